#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QtTest>

#include <thread>

#include "TestSupport.h"
#include "UnattendedRun.h"

using zelmar::UnattendedRun;

namespace {

enum Kind { kQuestion, kInformation, kInput, kWarning };

// Shows the box as the window would and returns the button pressed (or
// Cancel for an input dialog that was not accepted).
int show(Kind kind, QMessageBox::StandardButton defaultButton)
{
    const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
    switch (kind) {
    case kQuestion:
        return QMessageBox::question(nullptr, "Stopping process...", "Are you sure?", yesNo, defaultButton);
    case kInformation:
        return QMessageBox::information(nullptr, "Working directory", "By default...");
    case kInput: {
        bool ok = false;
        QInputDialog::getItem(nullptr, "Select format", "Format:", {"png", "jpg"}, 0, false, &ok);
        return ok ? QMessageBox::Ok : QMessageBox::Cancel;
    }
    case kWarning:
        return QMessageBox::warning(nullptr, "Zelmar", "Camera initialization failed...");
    }
    return -1;
}

} // namespace

class TestUnattendedRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UnattendedRun::setEnabled(true); }
    void cleanupTestCase() { UnattendedRun::setEnabled(false); }

    // Each box is answered at once; a person (the answerer, as a fallback
    // that keeps a failing test from hanging) is never needed.
    void everyBoxIsAnsweredWithoutAnyone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("fails");
        // The row that ends the run comes last: once it has failed, the run
        // is over and no later box even shows.
        QTest::newRow("question, default No") << int(kQuestion) << int(QMessageBox::No) << int(QMessageBox::No)
                                              << false;
        QTest::newRow("question, default Yes") << int(kQuestion) << int(QMessageBox::Yes) << int(QMessageBox::Yes)
                                               << false;
        QTest::newRow("information") << int(kInformation) << 0 << int(QMessageBox::Ok) << false;
        QTest::newRow("input dialog is cancelled") << int(kInput) << 0 << int(QMessageBox::Cancel) << false;
        QTest::newRow("warning ends the run") << int(kWarning) << 0 << -1 << true;
    }
    void everyBoxIsAnsweredWithoutAnyone()
    {
        QFETCH(int, kind);
        QFETCH(int, defaultButton);
        QFETCH(int, answer);
        QFETCH(bool, fails);
        zelmar::test::DialogAnswerer person;
        person.reject(10000);
        const int pressed = show(Kind(kind), QMessageBox::StandardButton(defaultButton));
        QVERIFY(!person.answered());
        if (answer >= 0)
            QCOMPARE(pressed, answer);
        QCOMPARE(UnattendedRun::hasFailed(), fails);
    }

    void failingOutsideTheGuiThreadIsHeardThere()
    {
        UnattendedRun::setEnabled(false);
        UnattendedRun::setEnabled(true); // a new run
        QVERIFY(!UnattendedRun::hasFailed());
        std::thread worker([] { UnattendedRun::fail("from the bus thread"); });
        worker.join();
        QTRY_VERIFY(UnattendedRun::hasFailed());
    }
};

ZELMAR_TEST_MAIN(TestUnattendedRun)
#include "tst_unattendedrun.moc"
