// ctest-labels: threads
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

#include <atomic>
#include <memory>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>

#include "ConsoleWidget.h"
#include "TestSupport.h"

using zelmar::ConsoleWidget;

namespace {

// Built with 2, the number that logEventsArriveFromTheBus also gives its warning, so the class
// name has to tell the two events apart.
class OtherEvent : public UEvent {
public:
    OtherEvent() : UEvent(2) {}
    std::string getClassName() const override { return "OtherEvent"; }
};

// Counts every event it receives.
class Counter : public UEventsHandler {
public:
    Counter() { UEventsManager::addHandler(this); }
    ~Counter() override { UEventsManager::removeHandler(this); }
    // Atomic because the bus thread counts while the test reads from the GUI thread.
    std::atomic<int> received{0};

protected:
    void handleEvent(UEvent*) override { ++received; }
};

// Finds the edit by its object name, so renaming it in the form makes this return null and breaks
// the helpers below.
QTextEdit* textEdit(ConsoleWidget& console)
{
    return console.findChild<QTextEdit*>("textEdit");
}

// Splitting an empty text gives one empty string, so last() is valid even before the first message
// arrives.
QStringList lines(ConsoleWidget& console)
{
    return textEdit(console)->toPlainText().split('\n');
}

// Takes the colour of the first fragment, which stands for the whole line only as long as each
// message has one colour. Lines count from 0.
QColor lineColor(ConsoleWidget& console, int line)
{
    const QTextBlock block = textEdit(console)->document()->findBlockByNumber(line);
    return block.begin().fragment().charFormat().foreground().color();
}

} // namespace

class TestConsoleWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formIsBuilt();
    void keepsTheLast100Lines();
    void colourFollowsTheLevel_data();
    void colourFollowsTheLevel();
    void colourIsSetForEveryMessage();
    void markupIsShownAsWritten();
    void logEventsArriveFromTheBus();
    void fatalMessageWaitsForTheBoxOnTheGuiThread();
    void fatalMessageOnTheGuiThreadShowsTheBoxDirectly();
    void otherRemovalDoesNotWaitForTheFatalBox();
    void destroyingTheConsoleReleasesAWaitingBus();
    void destroyingTheConsoleDuringTheBox();
};

void TestConsoleWidget::formIsBuilt()
{
    auto console = std::make_unique<ConsoleWidget>();
    QCOMPARE(console->objectName(), QStringLiteral("consoleWidget"));
    QCOMPARE(console->size(), QSize(400, 300));
    QCOMPARE(console->windowTitle(), QStringLiteral("consoleWidget"));
    QTextEdit* edit = textEdit(*console);
    QVERIFY(edit);
    QVERIFY(edit->isReadOnly());
    QCOMPARE(edit->lineWrapMode(), QTextEdit::NoWrap);
    QCOMPARE(edit->font().pointSize(), 10);
    QVERIFY(UEventsManager::isRegistered(console.get()));
    // Serves only as a key for asking the bus after the deletion; it must not be dereferenced.
    const ConsoleWidget* raw = console.get();
    console.reset();
    QVERIFY(!UEventsManager::isRegistered(raw));

    QWidget parent;
    // Owned by the parent, which deletes it at the end of the test. A name given by the owner has
    // to replace the default one.
    auto* named = new ConsoleWidget(&parent);
    named->setObjectName("dockConsole");
    QCOMPARE(named->objectName(), QStringLiteral("dockConsole"));
}

void TestConsoleWidget::keepsTheLast100Lines()
{
    ConsoleWidget console;
    for (int i = 0; i < 150; ++i)
        console.appendMsg(QStringLiteral("message %1").arg(i), i % 4);
    // Messages 0 to 149 were added and 100 are kept, so the oldest 50 are gone and the first one
    // left is 50.
    const QStringList shown = lines(console);
    QCOMPARE(shown.size(), 100);
    QCOMPARE(shown.first(), QStringLiteral("message 50"));
    QCOMPARE(shown.last(), QStringLiteral("message 149"));
}

void TestConsoleWidget::colourFollowsTheLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QColor>("color");
    QTest::newRow("debug") << 0 << QColor(Qt::darkGreen);
    QTest::newRow("info") << 1 << QColor(Qt::black);
    QTest::newRow("warning") << 2 << QColor(Qt::darkYellow);
    QTest::newRow("error") << 3 << QColor(Qt::darkRed);
    // Goes straight to appendMsg, with nobody there to answer a box: appending a fatal message
    // only writes the line, and the box belongs to the handling of the event.
    QTest::newRow("fatal") << 4 << QColor(Qt::darkRed);
    QTest::newRow("no such level") << 7 << QColor(Qt::black);
    QTest::newRow("negative") << -1 << QColor(Qt::black);
}

void TestConsoleWidget::colourFollowsTheLevel()
{
    QFETCH(int, level);
    QFETCH(QColor, color);
    ConsoleWidget console;
    // Leaves a dark yellow line first, so a black second line proves that the colour was set and
    // not merely never changed.
    console.appendMsg("first", 2);
    console.appendMsg("second", level);
    QCOMPARE(lineColor(console, 1), color);
}

void TestConsoleWidget::colourIsSetForEveryMessage()
{
    ConsoleWidget console;
    console.appendMsg("careful", 2);
    console.appendMsg("all fine", 1);
    console.appendMsg("details", 0);
    QCOMPARE(lines(console), (QStringList{"careful", "all fine", "details"}));
    QCOMPARE(lineColor(console, 0), QColor(Qt::darkYellow));
    QCOMPARE(lineColor(console, 1), QColor(Qt::black));
    QCOMPARE(lineColor(console, 2), QColor(Qt::darkGreen));
}

void TestConsoleWidget::markupIsShownAsWritten()
{
    ConsoleWidget console;
    // Read as HTML, the tags would vanish from the text and the file name with them.
    console.appendMsg("<b>Can't open</b> <file> & more", 3);
    QCOMPARE(lines(console), QStringList{"<b>Can't open</b> <file> & more"});
}

void TestConsoleWidget::logEventsArriveFromTheBus()
{
    ConsoleWidget console;
    UEventsManager::post(new OtherEvent());
    UEventsManager::post(new ULogEvent("from the bus", 2));
    // Polled, as the event is handled on the bus thread and its line turns up only once the GUI
    // event loop runs.
    QTRY_COMPARE(lines(console).last(), QStringLiteral("from the bus"));
    QCOMPARE(lines(console).size(), 1); // the other event left no line
    QCOMPARE(lineColor(console, 0), QColor(Qt::darkYellow));

    // The logger's published messages reach the console too.
    const int savedEventLevel = ULogger::eventLevel_;
    ULogger::eventLevel_ = ULogger::kWarning;
    UERROR("%s", "logged error");
    // The level is static, so it is put back before the checks, where a failure would return early
    // and leave it changed.
    ULogger::eventLevel_ = savedEventLevel;
    QTRY_COMPARE(lines(console).last(), QStringLiteral("logged error"));
    QCOMPARE(lineColor(console, 1), QColor(Qt::darkRed));
}

void TestConsoleWidget::fatalMessageWaitsForTheBoxOnTheGuiThread()
{
    ConsoleWidget console;
    Counter later; // registered after the console: served once it returns
    zelmar::test::DialogAnswerer answerer;
    // Starts at -1, so a callback that never ran cannot pass for one that saw no events.
    int seenWhileShown = -1;
    bool onGuiThread = false;
    answerer.answer([&](QWidget* dialog) {
        seenWhileShown = later.received;
        onGuiThread = dialog->thread() == QApplication::instance()->thread();
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        box->button(QMessageBox::Ok)->click();
    });
    UEventsManager::post(new ULogEvent("disk on fire", ULogger::kFatal));
    QTRY_VERIFY(answerer.answered());
    QCOMPARE(seenWhileShown, 0); // the bus thread was held by the box
    QVERIFY(onGuiThread);
    QCOMPARE(answerer.lastTitle(), QStringLiteral("Fatal error occurred"));
    QCOMPARE(answerer.lastText(), QStringLiteral("Error! :\n \"disk on fire\"\nThe application will now exit..."));
    UEventsManager::flush();
    QCOMPARE(later.received.load(), 1);
    // Polled too, because the line may be written only after the box has closed.
    QTRY_COMPARE(lines(console), QStringList{"disk on fire"});
    QCOMPARE(lineColor(console, 0), QColor(Qt::darkRed));
}

void TestConsoleWidget::fatalMessageOnTheGuiThreadShowsTheBoxDirectly()
{
    ConsoleWidget console;
    zelmar::test::DialogAnswerer answerer;
    // Set up before posting: post() does not return until the box is closed, so nothing after it
    // could press the button.
    answerer.pressButton(QMessageBox::Ok);
    // With false the event is handled on the calling thread, here the GUI thread. Waiting for the
    // GUI thread to show the box would then block it on itself, so the console has to open the box
    // directly.
    UEventsManager::post(new ULogEvent("synchronous", ULogger::kFatal), false);
    QVERIFY(answerer.answered()); // shown before post() returned
    QCOMPARE(answerer.lastTitle(), QStringLiteral("Fatal error occurred"));
    QTRY_COMPARE(lines(console), QStringList{"synchronous"});
}

void TestConsoleWidget::otherRemovalDoesNotWaitForTheFatalBox()
{
    ConsoleWidget console;
    auto other = std::make_unique<Counter>();
    zelmar::test::DialogAnswerer answerer;
    bool removedWhileShown = false;
    answerer.answer([&](QWidget* dialog) {
        // The bus thread is inside the console's handler; removing another
        // handler from the GUI thread must return at once.
        other.reset();
        // Reached only if the removal returned. Had it waited for the bus thread, which itself
        // waits for this box, neither could have gone on.
        removedWhileShown = true;
        qobject_cast<QMessageBox*>(dialog)->button(QMessageBox::Ok)->click();
    });
    UEventsManager::post(new ULogEvent("fatal", ULogger::kFatal));
    QTRY_VERIFY(answerer.answered());
    QVERIFY(removedWhileShown);
    UEventsManager::flush();
}

void TestConsoleWidget::destroyingTheConsoleReleasesAWaitingBus()
{
    auto console = std::make_unique<ConsoleWidget>();
    std::atomic<bool> handling{false};
    // A direct connection runs the lambda on the thread that emits, so the flag is set while the
    // GUI event loop stands still. It is atomic because that is the bus thread.
    connect(
        console.get(), &ConsoleWidget::msgReceived, console.get(), [&] { handling = true; }, Qt::DirectConnection);
    UEventsManager::post(new ULogEvent("fatal", ULogger::kFatal));
    // Wait, without running the GUI event loop, until the bus thread is in
    // the handler; then destroy the console before the box can show.
    QElapsedTimer clock;
    clock.start();
    // QTRY_VERIFY would process events and let the box open, so this loop yields instead. It gives
    // up after five seconds, and the check below reports the failure.
    while (!handling && clock.elapsed() < 5000)
        QThread::yieldCurrentThread();
    QVERIFY(handling);
    console.reset();
    UEventsManager::flush(); // the bus thread is free again
    // Gives a request still queued for the GUI thread the chance to open its box, which the next
    // line would notice.
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::activeModalWidget()); // and the request went with the console
}

void TestConsoleWidget::destroyingTheConsoleDuringTheBox()
{
    auto console = std::make_unique<ConsoleWidget>();
    zelmar::test::DialogAnswerer answerer;
    // Captures the pointer by reference, so the test itself can see afterwards that the console is
    // gone.
    answerer.answer([&](QWidget* dialog) {
        console.reset(); // the box has no parent, so it survives
        QVERIFY(dialog->isVisible());
        qobject_cast<QMessageBox*>(dialog)->button(QMessageBox::Ok)->click();
    });
    UEventsManager::post(new ULogEvent("fatal", ULogger::kFatal));
    QTRY_VERIFY(answerer.answered());
    QVERIFY(!console);
    // Returns only if the bus thread was released, although the console it was serving died while
    // the box was open.
    UEventsManager::flush();
}

ZELMAR_TEST_MAIN(TestConsoleWidget)
#include "tst_consolewidget.moc"
