// ctest-labels: threads
#include <QtTest>

#include <algorithm>
#include <stdexcept>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <korvo/UConversion.h>
#include <korvo/UEvent.h>
#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>
#include <korvo/UThreadNode.h>
#include <korvo/UTimer.h>

#include "TestSupport.h"

namespace {

// Events created minus events destroyed. It is atomic because an event can be created on one
// thread and deleted on another; zero after a flush means the bus deleted what it was given.
std::atomic<int> g_liveEvents{0};

class CountedEvent : public UEvent {
public:
    explicit CountedEvent(int code = 0) : UEvent(code) { ++g_liveEvents; }
    ~CountedEvent() override { --g_liveEvents; }
    std::string getClassName() const override { return "CountedEvent"; }
};

// Stores what it receives, under a mutex, because asynchronous events arrive on the bus thread
// while the test reads. The getters return copies, so the caller can compare them without holding
// the lock. Its destructor unregisters it, which also covers a test that returns early after a
// failed check.
class Recorder : public UEventsHandler {
public:
    ~Recorder() override { UEventsManager::removeHandler(this); }
    std::vector<int> codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return _codes;
    }
    std::vector<std::string> names()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return _names;
    }
    std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return _messages;
    }
    std::thread::id lastThread()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return _lastThread;
    }
    std::atomic<int> calls{0};

protected:
    void handleEvent(UEvent* event) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        _codes.push_back(event->getCode());
        _names.push_back(event->getClassName());
        // Only log events carry a message, so _messages can be shorter than _codes and _names.
        if (event->getClassName() == "ULogEvent")
            _messages.push_back(static_cast<ULogEvent*>(event)->getMsg());
        _lastThread = std::this_thread::get_id();
    }

private:
    std::mutex mutex;
    std::vector<int> _codes;
    std::vector<std::string> _names;
    std::vector<std::string> _messages;
    std::thread::id _lastThread;
};

// Blocks inside handleEvent until released.
class BlockingHandler : public UEventsHandler {
public:
    ~BlockingHandler() override { UEventsManager::removeHandler(this); }
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> once{false};

protected:
    void handleEvent(UEvent*) override
    {
        // Later events pass straight through: setting a promise twice, or taking its future twice,
        // would throw.
        if (once.exchange(true))
            return;
        // Tells the test that the bus is now held inside this handler.
        entered.set_value();
        release.get_future().wait();
    }
};

// Detects calls that overlap or follow removal. The test sets removed once removeHandler has
// returned.
class SlowHandler : public UEventsHandler {
public:
    ~SlowHandler() override { UEventsManager::removeHandler(this); }
    std::atomic<bool> removed{false};
    std::atomic<int> callsAfterRemoval{0};
    std::atomic<int> calls{0};

protected:
    void handleEvent(UEvent*) override
    {
        ++calls;
        if (removed)
            ++callsAfterRemoval;
        // The flag is read again after the pause, so a call that began before removal but was
        // still running when removeHandler returned is counted too.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (removed)
            ++callsAfterRemoval;
    }
};

class CountingNode : public UThreadNode {
public:
    // The thread has to stop before this part of the object is destroyed, since it calls the
    // overridden mainLoop.
    ~CountingNode() override { kill(); }
    std::atomic<int> loops{0};

protected:
    void mainLoop() override
    {
        ++loops;
        waitFor(0.001);
    }
};

// Throws from its first loops, then counts quietly.
class ThrowingNode : public UThreadNode {
public:
    ~ThrowingNode() override { kill(); }
    std::atomic<int> loops{0};

protected:
    void mainLoop() override
    {
        // Works on a copy so that both tests below see the number of this very loop. Loop 1 throws
        // a standard exception and loop 2 an int, which a handler for std::exception would not
        // catch; from loop 3 on it returns normally.
        const int loop = ++loops;
        waitFor(0.001);
        if (loop == 1)
            throw std::runtime_error("out of memory, say");
        if (loop == 2)
            throw 42;
    }
};

// Returns an empty string if the file cannot be opened.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The event bus and the logger are global, so what one test changes would reach the next.
// cleanup() puts the logger back after each test.
class TestKorvo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Delivers events still queued before the logger settings change. QtTest calls this slot
        // even after a failed test.
        UEventsManager::flush();
        ULogger::setType(ULogger::kTypeConsole);
        ULogger::level_ = ULogger::kInfo;
        ULogger::eventLevel_ = ULogger::kFatal;
        ULogger::printTime_ = true;
    }

    void asyncEventsArriveInOrderOnTheBusThreadAndAreDeleted()
    {
        Recorder r;
        UEventsManager::addHandler(&r);
        for (int i = 0; i < 50; ++i)
            UEventsManager::post(new CountedEvent(i));
        // Waits until the queue has been delivered. Without it the checks below would race with
        // the bus thread.
        UEventsManager::flush();
        std::vector<int> expected(50);
        std::iota(expected.begin(), expected.end(), 0);
        // The codes 0 to 49 must come back in exactly the order they were posted.
        QCOMPARE(r.codes(), expected);
        QVERIFY(r.lastThread() != std::this_thread::get_id());
        QCOMPARE(g_liveEvents.load(), 0);
    }

    void syncPostDeliversOnTheCallersThread()
    {
        Recorder r;
        UEventsManager::addHandler(&r);
        // With false the event is handled before post() returns, so no flush is needed, and it has
        // already been deleted by then.
        r.post(new CountedEvent(7), false);
        QCOMPARE(r.codes(), std::vector<int>{7});
        QVERIFY(r.lastThread() == std::this_thread::get_id());
        QCOMPARE(g_liveEvents.load(), 0);
    }

    void handlerRegisteredTwiceIsCalledOnce()
    {
        Recorder r;
        UEventsManager::addHandler(&r);
        UEventsManager::addHandler(&r);
        UEventsManager::post(new CountedEvent(1));
        UEventsManager::flush();
        QCOMPARE(r.calls.load(), 1);
    }

    // Removal must guarantee that no call is running or will start once removeHandler returns;
    // only then may a handler be destroyed while others keep posting.
    void removedHandlerIsNeverCalledAgainUnderConcurrentPosting()
    {
        SlowHandler h;
        UEventsManager::addHandler(&h);
        std::atomic<bool> stop{false};
        std::thread poster([&] {
            while (!stop)
                UEventsManager::post(new CountedEvent(0));
        });
        // Waits until the handler is busy, so that removal happens in the middle of the traffic.
        QTRY_VERIFY(h.calls > 20);
        UEventsManager::removeHandler(&h);
        h.removed = true;
        // Posting goes on during this pause, giving a wrong late call the chance to show up.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
        // The poster must have ended before the flush; otherwise new events could keep the live
        // count above zero.
        poster.join();
        UEventsManager::flush();
        QCOMPARE(h.callsAfterRemoval.load(), 0);
        QVERIFY(!UEventsManager::isRegistered(&h));
        QCOMPARE(g_liveEvents.load(), 0);
    }

    void removalDoesNotWaitForAnotherBlockedHandler()
    {
        BlockingHandler blocked;
        Recorder other;
        UEventsManager::addHandler(&blocked);
        UEventsManager::addHandler(&other);
        UEventsManager::post(new CountedEvent(0));
        // From here on the bus is known to be stuck in the first handler. The time limit turns a
        // missing delivery into a failure instead of an endless wait.
        QVERIFY(blocked.entered.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready);
        // Runs on its own thread so that the test can time it. If removal waited for the blocked
        // handler, calling it directly would hang.
        auto removal = std::async(std::launch::async, [&] { UEventsManager::removeHandler(&other); });
        const bool returned = removal.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        // Release before checking the result: a failed check returns at once, and the future of
        // std::async waits for its task when destroyed.
        blocked.release.set_value();
        QVERIFY2(returned, "removing a handler waited for an unrelated blocked handler");
        UEventsManager::flush();
        // The event was still held by the blocked handler when this one was removed, so it must be
        // skipped.
        QCOMPARE(other.calls.load(), 0);
    }

    void handlerMayRemoveItselfWhileBeingCalled()
    {
        struct SelfRemover : UEventsHandler {
            std::atomic<int> calls{0};
            void handleEvent(UEvent*) override
            {
                ++calls;
                // Waiting here for running calls to finish would mean waiting for itself, so
                // removal from inside a handler must return. The second event then finds no
                // handler, leaving the count at 1.
                UEventsManager::removeHandler(this);
            }
        } h;
        UEventsManager::addHandler(&h);
        UEventsManager::post(new CountedEvent(0));
        UEventsManager::post(new CountedEvent(0));
        UEventsManager::flush();
        QCOMPARE(h.calls.load(), 1);
    }

    // A message is written if its level reaches level, and published if it reaches eventLevel. For
    // example, with level 3 and eventLevel 1, a message of level 1 is published but not written.
    // The fatal level, 4, is published even when eventLevel is 5.
    void loggerFiltersByLevelAndPublishesEvents_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("eventLevel");
        QTest::addColumn<int>("messageLevel");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("published");
        QTest::newRow("below level") << 2 << 4 << 1 << false << false;
        QTest::newRow("at level") << 2 << 4 << 2 << true << false;
        QTest::newRow("at event level") << 2 << 3 << 3 << true << true;
        QTest::newRow("event below written level") << 3 << 1 << 1 << false << true;
        QTest::newRow("fatal always published") << 0 << 4 << 4 << true << true;
        QTest::newRow("fatal published above event level") << 4 << 5 << 4 << true << true;
    }
    void loggerFiltersByLevelAndPublishesEvents()
    {
        QFETCH(int, level);
        QFETCH(int, eventLevel);
        QFETCH(int, messageLevel);
        QFETCH(bool, written);
        QFETCH(bool, published);
        QTemporaryDir dir;
        const QString path = dir.filePath("log.txt");
        ULogger::setType(ULogger::kTypeFile, path.toStdString(), false);
        ULogger::level_ = level;
        ULogger::eventLevel_ = eventLevel;
        Recorder r;
        UEventsManager::addHandler(&r);
        ULOGGER_LOG(messageLevel, "value %d of %s", 42, "answer");
        // Two flushes are needed: this one for the event, the next one for the text in the log
        // file.
        UEventsManager::flush();
        ULogger::flush();
        QCOMPARE(readFile(path).contains("value 42 of answer"), written);
        QCOMPARE(!r.codes().empty(), published);
        if (published) {
            QCOMPARE(r.codes().front(), messageLevel);
            QCOMPARE(r.names().front(), std::string("ULogEvent"));
            QCOMPARE(r.messages().front(), std::string("value 42 of answer"));
        }
    }

    void logLineCarriesLevelTimeFileLineAndFunction()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.txt");
        ULogger::setType(ULogger::kTypeFile, path.toStdString(), false);
        // One line without and one with a time stamp, to compare the two prefixes.
        ULogger::printTime_ = false;
        UWARN("%s", "plain");
        ULogger::printTime_ = true;
        // The UERROR call must stay on the very next line, as the expected line number is computed
        // from here.
        const int line = __LINE__ + 1;
        UERROR("%s", "stamped %d"); // outside text as argument, never as format
        ULogger::flush();
        // Skipping empty parts drops the piece after the final line break.
        const QStringList lines = readFile(path).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // Without a time stamp the file name follows the level directly; with one, a bracket comes
        // first, as checked for the second line.
        QVERIFY(lines[0].startsWith("[W] tst_korvo.cpp:"));
        QVERIFY(lines[0].endsWith("plain"));
        QVERIFY(lines[1].startsWith("[E] ("));
        QVERIFY(lines[1].contains(QString("tst_korvo.cpp:%1::logLineCarriesLevelTimeFileLineAndFunction()").arg(line)));
        QVERIFY(lines[1].endsWith("stamped %d"));
        QVERIFY(QRegularExpression(R"(\(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\))").match(lines[1]).hasMatch());
    }

    void fileTypeAppendsOrTruncates()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("log.txt").toStdString();
        ULogger::setType(ULogger::kTypeFile, path, false);
        ULogger::write("first\n");
        // The last argument chooses between appending (true) and starting with an empty file
        // (false).
        ULogger::setType(ULogger::kTypeFile, path, true);
        ULogger::write("second\n");
        ULogger::flush();
        QCOMPARE(readFile(QString::fromStdString(path)), QString("first\nsecond\n"));
        // Opening the file again without appending drops both earlier lines.
        ULogger::setType(ULogger::kTypeFile, path, false);
        ULogger::write("third\n");
        ULogger::flush();
        QCOMPARE(readFile(QString::fromStdString(path)), QString("third\n"));
    }

    void unopenableLogFileFallsBackToTheConsole()
    {
        // The folder does not exist, so the file cannot be created. The type reported afterwards
        // is the one really in use, not the one requested.
        ULogger::setType(ULogger::kTypeFile, "/nonexistent-dir/sub/log.txt", true);
        QCOMPARE(ULogger::type(), int(ULogger::kTypeConsole));
        ULogger::setType(ULogger::kTypeNoLog);
        QCOMPARE(ULogger::type(), int(ULogger::kTypeNoLog));
    }

    void nullFormatIsHarmless()
    {
        Recorder r;
        UEventsManager::addHandler(&r);
        const char* format = nullptr;
        // Uses the fatal level because such messages are published whatever the event level is.
        // One event with an empty message must arrive.
        ULogger::write(ULogger::kFatal, __FILE__, __LINE__, __func__, format);
        UEventsManager::flush();
        QCOMPARE(r.messages(), std::vector<std::string>{std::string()});
    }

    void str2Bool_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("value");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        // Counts as true, as does 1; the numbers are not limited to 0 and 1.
        QTest::newRow("2 (ticked box)") << "2" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("empty") << "" << false;
    }
    void str2Bool()
    {
        QFETCH(QString, text);
        QFETCH(bool, value);
        QCOMPARE(uStr2Bool(text.toStdString()), value);
        // Text made from a bool must read back as the same bool.
        QCOMPARE(uStr2Bool(uBool2str(value)), value);
    }

    // Digit runs are compared by value and the rest as text. So 2.png comes before 10.png,
    // although a plain text comparison would put 10.png first.
    void naturalOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        QTest::newRow("2 < 10") << "2.png" << "10.png" << true;
        QTest::newRow("10 > 9") << "10.png" << "9.png" << false;
        // 1 and 01 have the same value, so the next characters decide: the dot sorts before b.
        QTest::newRow("prefix") << "img1.jpg" << "img01b.jpg" << true;
        QTest::newRow("letters") << "a.png" << "b.png" << true;
        // An item must not be less than its equal, as sorting requires a strict order.
        QTest::newRow("equal") << "5.png" << "5.png" << false;
        // These 21 digits do not fit into 64 bits, so the runs cannot simply be converted to
        // integers.
        QTest::newRow("huge numbers") << "123456789012345678901.png" << "123456789012345678902.png" << true;
    }
    void naturalOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QCOMPARE(uNaturalLess(a.toStdString(), b.toStdString()), less);
    }

    void numberText()
    {
        // The short form matters: printed with full precision, the float 0.05 would show rounding
        // digits.
        QCOMPARE(uNumber2Str(0.05f), std::string("0.05"));
        QCOMPARE(uNumber2Str(150.0f), std::string("150"));
        // Large values switch to exponent form, so the text need not be plain digits.
        QCOMPARE(uNumber2Str(1e6), std::string("1e+06"));
        QCOMPARE(uStr2Int("abc"), 0);
        // The double space must not produce an additional element.
        QCOMPARE(uStr2FloatVector("0.1 0.24  0.18"), (std::vector<float>{0.1f, 0.24f, 0.18f}));
    }

    void fileUtilities()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("data.bin").toStdString();
        // A missing file has length -1, which sets it apart from an empty one.
        QCOMPARE(UFile::length(path), -1L);
        {
            // The inner block closes the file, so all 1234 bytes are written before the length is
            // read.
            QFile f(QString::fromStdString(path));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1234, 'x'));
        }
        QCOMPARE(UFile::length(path), 1234L);
        QCOMPARE(UFile::getName(path), std::string("data.bin"));
        QCOMPARE(UFile::getName("plain"), std::string("plain"));
        QCOMPARE(UFile::getExtension("a/b.tar.gz"), std::string("gz"));
        // Created out of order, so that the listing below has something to sort.
        for (const char* name : {"10.png", "2.png", "1.png"})
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        // Missing parent folders are created too. The new folder must not appear in the list of
        // file names.
        QVERIFY(UDirectory::makeDir(dir.filePath("sub/deeper").toStdString()));
        QCOMPARE(UDirectory::getFileNames(dir.path().toStdString()),
                 (std::vector<std::string>{"1.png", "2.png", "10.png", "data.bin"}));
        // An existing target makes the copy fail instead of being replaced.
        QVERIFY(!UFile::copyNoOverwrite(path, dir.filePath("1.png").toStdString()));
        QVERIFY(UFile::copyNoOverwrite(path, dir.filePath("copy.bin").toStdString()));
        QCOMPARE(UFile::length(dir.filePath("copy.bin").toStdString()), 1234L);
    }

    void threadNodeStartsAndKillJoins()
    {
        CountingNode node;
        QVERIFY(!node.isRunning());
        node.start();
        QVERIFY(node.isRunning());
        QTRY_VERIFY(node.loops > 3);
        node.kill();
        QVERIFY(!node.isRunning());
        // If kill() returned before the thread had ended, the counter could still rise during the
        // pause below.
        const int loops = node.loops;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCOMPARE(node.loops.load(), loops);
        node.start(); // restartable
        // The counter is not reset, so passing the old value shows that the second start really
        // runs.
        QTRY_VERIFY(node.loops > loops);
    }

    // An exception that escapes a thread's function ends the whole process, so the node has to
    // catch both kinds thrown by ThrowingNode.
    void exceptionNeverLeavesAThread()
    {
        // Lets errors reach the recorder as events.
        ULogger::eventLevel_ = ULogger::kError;
        Recorder r;
        UEventsManager::addHandler(&r);
        ThrowingNode node;
        node.start();
        // More than 3 loops means that both throwing loops are over and normal ones have followed.
        QTRY_VERIFY(node.loops > 3); // the thread lives on
        node.kill();
        UEventsManager::flush();
        const std::vector<std::string> messages = r.messages();
        QVERIFY(std::any_of(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("out of memory, say") != std::string::npos; }));
    }

    void timerTicksInSeconds()
    {
        UTimer timer;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const double t = timer.ticks();
        // The lower bound leaves a millisecond for rounding; the wide upper bound allows for a
        // heavily loaded machine.
        QVERIFY(t >= 0.029 && t < 5.0);
        timer.start();
        // start() sets the timer back to zero, so the new reading must be below the first one.
        QVERIFY(timer.ticks() < t);
    }
};

ZELMAR_TEST_MAIN(TestKorvo)
#include "tst_korvo.moc"
