/*
 * Tests the About dialog and the progress dialog from the outside, through their public calls and
 * the child widgets that findChild returns. Each test builds its own dialog on the stack, so no
 * dialog state passes from one test to the next. The progress tests follow one life cycle: a reset
 * dialog counts steps and refuses to close, reaching the maximum finishes it, and clear() puts it
 * back to running. Setting the value to maximumSteps() is how they bring about the finish.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

#include <zelmar/core/Zelmar.h>

#include "AboutDialog.h"
#include "DetailedProgressDialog.h"
#include "InstalledData.h"
#include "ProductInfo.h"
#include "TestSupport.h"

using zelmar::DetailedProgressDialog;

namespace {

// Searches the children by type without a name, so a second progress bar in the dialog could
// change which one the tests read. The same holds for the three helpers below and their widget
// types.
QProgressBar* bar(DetailedProgressDialog& d)
{
    return d.findChild<QProgressBar*>();
}
QLabel* label(DetailedProgressDialog& d)
{
    return d.findChild<QLabel*>();
}
QPushButton* closeButton(DetailedProgressDialog& d)
{
    return d.findChild<QPushButton*>();
}
QCheckBox* closeCheck(DetailedProgressDialog& d)
{
    return d.findChild<QCheckBox*>();
}

} // namespace

// Qt Test runs the private slots in the order of declaration. endWithAutoClose_data is not a test
// of its own: it fills the table whose rows endWithAutoClose fetches.
class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aboutShowsProductAndVersion();
    void aboutCloseDismisses();
    void progressStartsReset();
    void incrementNeverCompletes();
    void appendTextLogsWithoutMovingTheBar();
    void closeIsRefusedWhileRunning();
    void endWithoutAutoCloseStaysOpen();
    void endWithAutoClose_data();
    void endWithAutoClose();
    void autoCloseIsReadAtTheEnd();
    void clearReturnsToRunning();
};

void TestDialogs::aboutShowsProductAndVersion()
{
    zelmar::AboutDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("aboutDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Zelmar"));
    QCOMPARE(dialog.size(), QSize(543, 368));
    auto* version = dialog.findChild<QLabel*>("label_version");
    QVERIFY(version);
    QCOMPARE(version->text(), QString::fromStdString(zelmar::Zelmar::getVersion()));
    // Two empty strings would pass the comparison above.
    QVERIFY(!version->text().isEmpty());

    auto* title = dialog.findChild<QLabel*>("label");
    QVERIFY(title->text().contains("font-size:14pt"));
    QVERIFY(title->text().contains("font-weight:700"));
    QVERIFY(dialog.findChild<QLabel*>("label_9")->wordWrap());
    QVERIFY(dialog.findChild<QLabel*>("label_9")->text().endsWith("monitor the core process. "));
    QCOMPARE(dialog.findChild<QLabel*>("label_8")->text(), QString::fromLatin1(zelmar::product::kAuthors));
    // The owner's notice names the licence and links to its installed text.
    auto* notice = dialog.findChild<QLabel*>("label_5");
    QVERIFY(notice->text().startsWith(QString::fromLatin1(zelmar::product::kOwnerNotice)));
    const QString licence = zelmar::installedDataFile(QString::fromLatin1(zelmar::product::kLicencePath));
    QVERIFY(!licence.isEmpty());
    // Compared in encoded form, because a path with spaces or other special characters is written
    // differently in a URL.
    QVERIFY(notice->text().contains(QUrl::fromLocalFile(licence).toString(QUrl::FullyEncoded)));
    QVERIFY(notice->openExternalLinks());

    // The links lead to the documentation installed beside the library
    // (the build tree mirrors the installed layout), never to the network.
    const struct {
        const char* name;
        const char* text;
        const char* path;
    } links[] = {{"label_HomePage_2", "Source page", zelmar::product::kSourcePagePath},
                 {"label_HomePage_3", "Home page", zelmar::product::kHomePagePath}};
    for (const auto& link : links) {
        auto* l = dialog.findChild<QLabel*>(link.name);
        QVERIFY(l);
        QVERIFY(l->openExternalLinks());
        const QString file = zelmar::installedDataFile(QString::fromLatin1(link.path));
        QVERIFY2(!file.isEmpty(), link.path);
        QCOMPARE(l->text(), QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded), link.text));
    }

    // Both logos come from the resource collection.
    auto* logo = dialog.findChild<QLabel*>("label_10");
    QCOMPARE(logo->pixmap().size(), QSize(256, 256));
    QVERIFY(logo->hasScaledContents());
    QVERIFY(logo->maximumSize().width() <= 100 && logo->maximumSize().height() <= 100);
    QCOMPARE(dialog.findChild<QLabel*>("label_3")->pixmap().size(), QSize(225, 61));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The layout settles the label's real size when the dialog is shown, so the limit is checked
    // again here, with a pixmap 256 pixels wide inside.
    QVERIFY(logo->width() <= 100);
    zelmar::test::saveScreenshot(&dialog, "aboutDialog");
}

void TestDialogs::aboutCloseDismisses()
{
    zelmar::AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Close);
    // Close has the reject role in a QDialogButtonBox, which is why the result below is Rejected.
    box->button(QDialogButtonBox::Close)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestDialogs::progressStartsReset()
{
    DetailedProgressDialog dialog(nullptr, Qt::WindowFlags());
    QCOMPARE(bar(dialog)->minimum(), 0);
    QCOMPARE(dialog.maximumSteps(), 1);
    // A QProgressBar after a reset holds one less than its minimum, here 0 - 1 = -1, so the first
    // step brings it to 0.
    QCOMPARE(bar(dialog)->value(), -1);
    QVERIFY(label(dialog)->text().isEmpty());
    QVERIFY(label(dialog)->wordWrap());
    QVERIFY(dialog.findChild<QPlainTextEdit*>()->toPlainText().isEmpty());
    QVERIFY(dialog.findChild<QPlainTextEdit*>()->isReadOnly());
    QCOMPARE(closeCheck(dialog)->text(), QStringLiteral("Close when done."));
    QVERIFY(!closeCheck(dialog)->isChecked());
    QCOMPARE(closeButton(dialog)->text(), QStringLiteral("Close"));
    QVERIFY(!closeButton(dialog)->isEnabled());
}

// Reaching the maximum would finish the run, so incrementStep() has to raise the maximum before
// the value gets there. From -1 of 1, three steps give 0, 1 and 2, and the maximum ends at 3.
void TestDialogs::incrementNeverCompletes()
{
    DetailedProgressDialog dialog;
    dialog.show();
    for (int i = 0; i < 3; ++i)
        dialog.incrementStep();
    QCOMPARE(bar(dialog)->value(), 2);
    QCOMPARE(dialog.maximumSteps(), 3);
    QVERIFY(!closeButton(dialog)->isEnabled());
    QVERIFY(!dialog.close());

    // From 2 of 10, twelve more steps give 2 + 12 = 14. That is past the maximum just set, which
    // has moved on to 15, again one above the value.
    dialog.setMaximumSteps(10);
    for (int i = 0; i < 12; ++i)
        dialog.incrementStep();
    QCOMPARE(bar(dialog)->value(), 14);
    QCOMPARE(dialog.maximumSteps(), 15);
    QVERIFY(dialog.isVisible());
}

void TestDialogs::appendTextLogsWithoutMovingTheBar()
{
    DetailedProgressDialog dialog;
    dialog.appendText("Loading dictionary...");
    dialog.appendText("Loading memory...");
    QCOMPARE(label(dialog)->text(), QStringLiteral("Loading memory..."));
    QCOMPARE(dialog.findChild<QPlainTextEdit*>()->toPlainText(),
             QStringLiteral("Loading dictionary...\nLoading memory..."));
    QCOMPARE(bar(dialog)->value(), -1);
}

void TestDialogs::closeIsRefusedWhileRunning()
{
    DetailedProgressDialog dialog;
    // Auto close without delay is switched on to show that it has no effect until the run has
    // finished.
    dialog.setAutoClose(true, 0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.incrementStep();
    QVERIFY(!dialog.close()); // the window's close box
    // QDialog turns Escape into reject(), so the key and the direct call below must both be
    // refused, like the close box.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.reject();
    QVERIFY(dialog.isVisible());
}

void TestDialogs::endWithoutAutoCloseStaysOpen()
{
    DetailedProgressDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.appendText("last step");
    // The maximum is still the initial 1, so this is setValue(1), which finishes the run. The
    // label then gives up the last text for the final message.
    dialog.setValue(dialog.maximumSteps());
    QVERIFY(dialog.isVisible());
    QCOMPARE(label(dialog)->text(), QStringLiteral("Finished!"));
    QVERIFY(closeButton(dialog)->isEnabled());
    zelmar::test::saveScreenshot(&dialog, "progressDialogFinished");
    closeButton(dialog)->click();
    QVERIFY(!dialog.isVisible());
}

void TestDialogs::endWithAutoClose_data()
{
    QTest::addColumn<int>("delay");
    QTest::newRow("at once") << 0;
    QTest::newRow("after one second") << 1;
    QTest::newRow("negative delay is none") << -5;
}

void TestDialogs::endWithAutoClose()
{
    QFETCH(int, delay);
    DetailedProgressDialog dialog;
    dialog.setAutoClose(true, delay);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QElapsedTimer clock;
    // Started before setValue() so that the measured time covers the whole delay.
    clock.start();
    dialog.setValue(dialog.maximumSteps());
    // Without a delay the dialog must be hidden by the time setValue() returns; no event loop runs
    // in between.
    if (delay <= 0) {
        QVERIFY(!dialog.isVisible());
        return;
    }
    QVERIFY(dialog.isVisible());
    // Keeps processing events while it waits, which the delayed close needs in order to happen.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 3000);
    // The bound is below the full 1000 ms because a timer may fire slightly early.
    QVERIFY(clock.elapsed() >= 900);
}

void TestDialogs::autoCloseIsReadAtTheEnd()
{
    DetailedProgressDialog dialog;
    dialog.setAutoClose(true, 0);
    dialog.show();
    dialog.incrementStep();
    closeCheck(dialog)->setChecked(false); // the user changes their mind
    // With the earlier setting still in force the dialog would hide here at once, as in the "at
    // once" row above. It stays, so the check box is read at the finish.
    dialog.setValue(dialog.maximumSteps());
    QVERIFY(dialog.isVisible());
}

void TestDialogs::clearReturnsToRunning()
{
    DetailedProgressDialog dialog;
    dialog.setAutoClose(false, 3);
    dialog.setMaximumSteps(5);
    dialog.show();
    dialog.appendText("step");
    dialog.setValue(5);
    QVERIFY(closeButton(dialog)->isEnabled());
    dialog.clear();
    QVERIFY(label(dialog)->text().isEmpty());
    QCOMPARE(bar(dialog)->value(), -1);
    // clear() resets the value and the texts but keeps the maximum, so a new run counts towards 5
    // again.
    QCOMPARE(dialog.maximumSteps(), 5);
    QVERIFY(dialog.findChild<QPlainTextEdit*>()->toPlainText().isEmpty());
    QVERIFY(!closeButton(dialog)->isEnabled());
    QVERIFY(!closeCheck(dialog)->isChecked());
    QVERIFY(!dialog.close());
    QVERIFY(dialog.isVisible());
}

ZELMAR_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
