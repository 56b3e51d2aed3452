#include <QtTest>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "detector/Memory.h"
#include "detector/VWDictionary.h"
#include "memory/LongTermMemory.h"
#include "memory/WorkingMemoryCeiling.h"

using namespace zelmar;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// The core run in a process of its own (tests/helpers/zelmar_corerun.cpp),
// each output line stamped with the time it was read.
class CoreRun {
public:
    CoreRun(const QString& directory, int first, int last, const QStringList& options = {})
    {
        _process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&_process, &QProcess::readyRead, [this] { read(); });
        _clock.start();
        _process.start(ZELMAR_CORERUN, QStringList{directory, QString::number(first), QString::number(last)} + options);
    }
    ~CoreRun()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(10000);
        }
    }

    // Kills the process with SIGKILL; returns the time of the kill.
    qint64 kill()
    {
        const qint64 at = _clock.elapsed();
        _process.kill();
        _process.waitForFinished(10000);
        read();
        return at;
    }
    bool finish(int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (_process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs)
            QTest::qWait(20);
        read();
        return _process.state() == QProcess::NotRunning;
    }
    int exitCode() const { return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1; }
    qint64 processId() const { return _process.processId(); }

    // Place ids printed so far, with the time each line was read.
    QList<QPair<int, qint64>> places() const
    {
        QList<QPair<int, qint64>> found;
        for (const auto& line : _lines)
            if (line.first.startsWith("place "))
                found.append({line.first.section(' ', 1, 1).toInt(), line.second});
        return found;
    }
    // Index of the first line holding text, -1 when none.
    int lineOf(const QString& text) const
    {
        for (int i = 0; i < _lines.size(); ++i)
            if (_lines[i].first.contains(text))
                return i;
        return -1;
    }
    QString line(int index) const { return _lines.value(index).first; }
    QString output() const
    {
        QStringList all;
        for (const auto& line : _lines)
            all.append(line.first);
        return all.join('\n');
    }

private:
    void read()
    {
        while (_process.canReadLine())
            _lines.append({QString::fromUtf8(_process.readLine()).trimmed(), _clock.elapsed()});
    }

    QProcess _process;
    QElapsedTimer _clock;
    QList<QPair<QString, qint64>> _lines;
};

// A read connection to the memory database, for the checks.
class Database {
public:
    explicit Database(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(_db);
            _db = nullptr;
        }
    }
    ~Database() { sqlite3_close(_db); }
    bool isOpen() const { return _db != nullptr; }
    sqlite3* get() const { return _db; }

    // The first column of every row of a query.
    QStringList column(const char* sql) const
    {
        QStringList values;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return {QString("error: %1").arg(sqlite3_errmsg(_db))};
        while (sqlite3_step(stmt) == SQLITE_ROW)
            values.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
        sqlite3_finalize(stmt);
        return values;
    }
    QSet<int> ids(const char* sql) const
    {
        QSet<int> found;
        for (const QString& id : column(sql))
            found.insert(id.toInt());
        return found;
    }
    bool exec(const char* sql) { return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* _db = nullptr;
};

// A killed core leaves at most this much of its last places unsaved.
constexpr qint64 kMaxLossMs = 1000;

const QStringList kTransfers{"Zelmar/TimeThr=0.0001", "Mem/DelayRequired=0", "Db/MinSignaturesToSave=1"};

} // namespace

// A memory whose places never merge, with transfers that wait for nothing:
// what leaves working memory is the transfer policy's choice alone.
struct TransferFixture {
    TransferFixture()
    {
        Memory::Options memoryOptions;
        memoryOptions.maxStMemSize = 1;
        memoryOptions.similarityThr = 1.0f;
        memory.setOptions(memoryOptions);
        options.delayRequired = 0;
        options.recentWmRatio = 0.0f;
    }
    Memory memory;
    VWDictionary dictionary;
    LongTermMemory ltm{memory, dictionary};
    LongTermMemory::Options options;
};

class TestLongRun : public QObject {
    Q_OBJECT

    // What a restart must find in a memory database: a sound file whose
    // words, links and places agree.
    static void verifyConsistent(const QString& path)
    {
        Database db(path);
        QVERIFY(db.isOpen());
        QCOMPARE(db.column("PRAGMA integrity_check"), QStringList{"ok"});
        QCOMPARE(db.column("PRAGMA foreign_key_check"), QStringList());
        // A place's words are in the dictionary, its links reach places.
        QCOMPARE(db.column("SELECT DISTINCT word_id FROM Map_Node_Word WHERE word_id NOT IN (SELECT id FROM Word)"),
                 QStringList());
        QCOMPARE(db.column("SELECT from_id FROM Link WHERE from_id NOT IN (SELECT id FROM Node) "
                           "OR to_id NOT IN (SELECT id FROM Node)"),
                 QStringList());
        // The dictionary's ids have no gap.
        QCOMPARE(db.column("SELECT count(*) = coalesce(max(id), 0) FROM Word"), QStringList{"1"});
    }

    // Runs images 1..5 and stops: a saved memory to start from, small (no
    // images) so that a disk as large as it is fills at the first commit.
    static void prepareMemory(const QString& directory)
    {
        CoreRun run(directory, 1, 5, {"Mem/RawDataKept=false"});
        QVERIFY(run.finish());
        QCOMPARE(run.exitCode(), 0);
    }

private Q_SLOTS:
    void lateImagesMakePlacesLeave_data()
    {
        QTest::addColumn<float>("processing");
        QTest::addColumn<float>("waited");
        QTest::addColumn<float>("workingMemory");
        QTest::addColumn<int>("removed");
        // Limit 0.7 s, ten places in WM, no image before: one slow image
        // takes out the place it brought, whatever its time.
        QTest::newRow("in time") << 0.3f << 0.3f << 0.25f << 0;
        QTest::newRow("processing twice the limit") << 1.4f << 0.0f << 1.2f << 1;
        QTest::newRow("processing a hundred times the limit") << 70.0f << 0.0f << 60.0f << 1;
        QTest::newRow("processing just over the limit") << 0.75f << 0.0f << 0.6f << 1;
        QTest::newRow("late for its wait, WM the larger part") << 0.1f << 1.0f << 0.08f << 2;
        QTest::newRow("late for its wait, WM a small part") << 0.1f << 1.0f << 0.02f << 0;
    }
    void lateImagesMakePlacesLeave()
    {
        QFETCH(float, processing);
        QFETCH(float, waited);
        QFETCH(float, workingMemory);
        QFETCH(int, removed);
        TransferFixture fixture;
        Memory& memory = fixture.memory;
        LongTermMemory& ltm = fixture.ltm;
        ltm.setOptions(fixture.options);
        for (int id = 1; id <= 11; ++id) {
            Signature s;
            s.id = id;
            s.setWords({{id, cv::KeyPoint()}});
            memory.add(s);
        }
        QCOMPARE(memory.workingMemory().size(), size_t(10));
        LongTermMemory::ImageTime time;
        time.processing = processing;
        time.waited = waited;
        time.workingMemory = workingMemory;
        QCOMPARE(ltm.transfer(time, 0, {}, 0), removed);
        QCOMPARE(memory.workingMemory().size(), size_t(10 - removed));
    }

    void placesAroundTheHypothesisStay_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("iterationsAfter");
        QTest::addColumn<std::vector<int>>("staying");
        QTest::newRow("the hypothesis alone") << 0 << 0 << std::vector<int>{20};
        QTest::newRow("two links around it") << 2 << 0 << std::vector<int>{18, 19, 20, 21, 22};
        // Once the hypothesis left them, they may go after the usual delay.
        QTest::newRow("the hypothesis gone since") << 2 << 10 << std::vector<int>();
    }
    // Places retrieved for a hypothesis stay while it points at them, not
    // only for the delay after they came back: they would leave and come
    // back image after image.
    void placesAroundTheHypothesisStay()
    {
        QFETCH(int, depth);
        QFETCH(int, iterationsAfter);
        QFETCH(std::vector<int>, staying);
        TransferFixture fixture;
        Memory& memory = fixture.memory;
        LongTermMemory& ltm = fixture.ltm;
        fixture.options.delayRequired = 10;
        fixture.options.timeThr = 0.1f;
        ltm.setOptions(fixture.options);
        for (int id = 1; id <= 41; ++id) {
            Signature s;
            s.id = id;
            s.setWords({{id, cv::KeyPoint()}});
            memory.add(s);
        }
        for (int i = 0; i < 20; ++i)
            ltm.nextIteration();
        ltm.keepAround(20, depth);
        for (int i = 0; i < iterationsAfter; ++i)
            ltm.nextIteration();
        LongTermMemory::ImageTime time;
        time.processing = 1.0f;
        // Everything but the kept places may leave.
        const int removed = ltm.transfer(time, 100, {}, 0);
        QCOMPARE(removed, 40 - static_cast<int>(staying.size()));
        for (const int id : staying)
            QVERIFY2(memory.inWorkingMemory(id), qPrintable(QString("place %1 left").arg(id)));
    }

    void ceilingFollowsTheWindows_data()
    {
        // How the mean time of a window follows the WM it was taken at.
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        // 0.25 ms per place: the limit (0.1 s) at 400 places, the aim at 320.
        QTest::newRow("time in proportion to WM") << 0 << 250 << 400;
        // 0.3 s whatever WM holds: the cuts are given back.
        QTest::newRow("time not WM's") << 1 << 400 << 700;
        // The machine is busy, 0.3 s per image, then less busy, 0.15 s,
        // still over the limit: the cuts made as the load went down look
        // useful. WM keeps half of the largest memory that met the time.
        QTest::newRow("load going down") << 2 << 300 << 700;
    }
    // WM grows to 700 places in time, then the time passes the limit: the
    // ceiling over the last half of the windows stays within lowest..highest.
    void ceilingFollowsTheWindows()
    {
        QFETCH(int, model);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        constexpr int kWindow = 30;
        WorkingMemoryCeiling ceiling;
        WorkingMemoryCeiling::Options options;
        options.limit = 0.1f;
        options.window = kWindow;
        ceiling.setOptions(options);
        int size = 0, lowestSeen = std::numeric_limits<int>::max(), highestSeen = 0;
        bool grown = false;
        int windowsGrown = 0;
        constexpr int kGrown = 700, kWindows = 200;
        for (int window = 0; window < kWindows; ++window) {
            grown = grown || size >= kGrown;
            float seconds = grown ? 0.00025f * static_cast<float>(size) : 0.00005f * static_cast<float>(size);
            if (grown && model == 1)
                seconds = 0.3f;
            else if (grown && model == 2)
                seconds = windowsGrown < 3 ? 0.3f : 0.15f;
            windowsGrown += grown ? 1 : 0;
            for (int image = 0; image < kWindow; ++image)
                ceiling.add(seconds, size, size);
            // WM grows by one place per image up to the ceiling, and goes
            // down to it at once.
            const int bound = ceiling.ceiling() > 0 ? ceiling.ceiling() : kGrown;
            size = std::min({bound, kGrown, size + kWindow});
            if (window >= kWindows / 2) {
                lowestSeen = std::min(lowestSeen, ceiling.ceiling());
                highestSeen = std::max(highestSeen, ceiling.ceiling());
            }
        }
        QVERIFY2(lowestSeen >= lowest && highestSeen <= highest,
                 qPrintable(QString("ceiling %1..%2").arg(lowestSeen).arg(highestSeen)));
    }

    void workingMemoryFollowsTheTime_data()
    {
        QTest::addColumn<float>("fixedSeconds");
        QTest::addColumn<float>("secondsPerPlace");
        QTest::addColumn<int>("spikeEvery");
        QTest::addColumn<int>("retrievedPerImage");
        QTest::addColumn<int>("lagImages");
        QTest::addColumn<float>("busySeconds");
        QTest::addColumn<float>("churnSeconds");
        QTest::addColumn<int>("maxWords");
        QTest::addColumn<bool>("meetsTime");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        // Limit 0.1 s; the time an image takes grows with WM: 0.02 s and
        // 0.2 ms per place reach the limit at 400 places, the aim (0.08 s)
        // at 300.
        QTest::newRow("time grows with WM") << 0.02f << 0.0002f << 0 << 0 << 0 << 0.0f << 0.0f << 0 << true << 250 << 400;
        QTest::newRow("a spike now and then") << 0.02f << 0.0002f << 25 << 0 << 0 << 0.0f << 0.0f << 0 << true << 230 << 400;
        QTest::newRow("places retrieved with every image")
            << 0.02f << 0.0002f << 0 << 2 << 0 << 0.0f << 0.0f << 0 << true << 250 << 400;
        // The time follows the memory late (words leave the dictionary after
        // their places): WM must settle, not swing between its floor and far
        // past the limit.
        QTest::newRow("time follows WM late") << 0.02f << 0.0002f << 0 << 0 << 100 << 0.0f << 0.0f << 0 << true << 230 << 400;
        QTest::newRow("late, with spikes and retrievals")
            << 0.02f << 0.0002f << 25 << 2 << 100 << 0.0f << 0.0f << 0 << true << 200 << 400;
        QTest::newRow("much time per place") << 0.01f << 0.002f << 0 << 0 << 60 << 0.0f << 0.0f << 0 << true << 30 << 45;
        // The words of the places bound WM below what the time allows.
        QTest::newRow("words bound WM") << 0.02f << 0.0002f << 0 << 0 << 0 << 0.0f << 0.0f << 200 << true << 190 << 200;
        // From a third of the run on, the machine is busy: every image takes
        // 0.2 s more whatever WM holds. Cuts that do not pay are given back:
        // WM keeps about what it had rather than losing it for nothing.
        QTest::newRow("a busy machine") << 0.02f << 0.0002f << 0 << 0 << 0 << 0.2f << 0.0f << 0 << false << 280 << 400;
        // Busy, and a smaller WM costs more (its places leave and come back
        // again): cutting makes it worse, WM takes its places back.
        QTest::newRow("cuts that make it slower")
            << 0.02f << 0.0002f << 0 << 0 << 0 << 0.1f << 0.0003f << 0 << false << 280 << 400;
        // WM costs nothing but every image is over the limit: WM does not
        // grow, and never goes below its floor.
        QTest::newRow("every image slow") << 0.3f << 0.0f << 0 << 0 << 0 << 0.0f << 0.0f << 0 << false << 30 << 30;
        QTest::newRow("every image slow, places retrieved")
            << 0.3f << 0.0f << 0 << 2 << 0 << 0.0f << 0.0f << 0 << false << 30 << 30;
    }
    // Images at full rate, each one a new place: WM settles under the size
    // where an image takes the time allowed and stays there (the second
    // half of the run within lowest..highest, its mean time within the
    // limit where WM can bring it there), a spike moves out a place or two,
    // and places seen again stay while the others leave.
    void workingMemoryFollowsTheTime()
    {
        QFETCH(float, fixedSeconds);
        QFETCH(float, secondsPerPlace);
        QFETCH(int, spikeEvery);
        QFETCH(int, retrievedPerImage);
        QFETCH(int, lagImages);
        QFETCH(float, busySeconds);
        QFETCH(float, churnSeconds);
        QFETCH(int, maxWords);
        QFETCH(bool, meetsTime);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        constexpr int kImages = 3000;
        constexpr int kFloor = 30;
        TransferFixture fixture;
        Memory& memory = fixture.memory;
        LongTermMemory& ltm = fixture.ltm;
        LongTermMemory::Options& options = fixture.options;
        options.timeThr = 0.1f;
        options.maxRetrieved = retrievedPerImage;
        options.minWorkingMemory = kFloor;
        options.maxWordsInMemory = maxWords;
        ltm.setOptions(options);
        std::vector<int> weighted;
        std::vector<int> sizes;
        double secondHalfSeconds = 0.0;
        int largestSize = 0;
        int highestSeen = 0;
        int lowestSeen = std::numeric_limits<int>::max();
        for (int id = 1; id <= kImages; ++id) {
            ltm.nextIteration();
            Signature s;
            s.id = id;
            s.setWords({{id, cv::KeyPoint()}});
            memory.add(s);
            ltm.entered(id);
            // A place in twenty is seen again and gains weight.
            if (id % 20 == 0 && id < kImages / 2) {
                memory.addWeight(id - 1, 1);
                weighted.push_back(id - 1);
            }
            // The neighbours of an old place come back, as a hypothesis brings them.
            const int old = id > 2 ? 1 + (id * 37) % (id - 2) : 0;
            const int retrieved = old > 0 ? ltm.retrieve(old, 1, retrievedPerImage) : 0;
            const int size = static_cast<int>(memory.workingMemory().size());
            sizes.push_back(size);
            const int timedSize = sizes[static_cast<size_t>(std::max(0, static_cast<int>(sizes.size()) - 1 - lagImages))];
            LongTermMemory::ImageTime time;
            time.workingMemory = secondsPerPlace * static_cast<float>(timedSize);
            time.processing = fixedSeconds + time.workingMemory;
            largestSize = std::max(largestSize, timedSize);
            if (id > kImages / 3)
                time.processing += busySeconds + churnSeconds * static_cast<float>(largestSize - timedSize);
            if (id > kImages / 2)
                secondHalfSeconds += time.processing;
            if (spikeEvery > 0 && id % spikeEvery == 0)
                time.processing = 100.0f * options.timeThr;
            ltm.transfer(time, retrieved, {id}, 0);
            const int after = static_cast<int>(memory.workingMemory().size());
            QVERIFY2(after >= std::min(size, kFloor), qPrintable(QString("%1 places after image %2").arg(after).arg(id)));
            if (id > kImages / 2) {
                highestSeen = std::max(highestSeen, after);
                lowestSeen = std::min(lowestSeen, after);
            }
        }
        const int size = static_cast<int>(memory.workingMemory().size());
        QVERIFY2(lowestSeen >= lowest && highestSeen <= highest,
                 qPrintable(QString("WM %1..%2 in the second half").arg(lowestSeen).arg(highestSeen)));
        // Spikes left out: they say nothing of WM.
        const double meanSeconds = secondHalfSeconds / (kImages / 2);
        if (meetsTime)
            QVERIFY2(meanSeconds <= options.timeThr, qPrintable(QString("%1 s per image").arg(meanSeconds)));
        // The weighted places are the last to leave.
        int weightedKept = 0;
        for (const int id : weighted)
            weightedKept += memory.inWorkingMemory(id) ? 1 : 0;
        QCOMPARE(weightedKept, std::min(static_cast<int>(weighted.size()), size));
        // The others thin out: the older half of the route keeps places of
        // no weight too, a good part of what the newer half keeps (the
        // newest places come in dense), where the oldest first would leave
        // it none. In a small WM the weighted places already cover the older
        // half: its places of no weight, close to them, go first.
        const int weightedCount = static_cast<int>(weighted.size());
        if (size > weightedCount + 20) {
            int older = 0, newer = 0;
            for (const int id : memory.workingMemory()) {
                if (memory.signature(id)->weight > 0)
                    continue;
                (id <= kImages / 2 ? older : newer) += 1;
            }
            const bool small = size < 3 * weightedCount;
            QVERIFY2(small ? older > 0 : older * 4 > newer,
                     qPrintable(QString("%1 older, %2 newer").arg(older).arg(newer)));
        }
    }

    void killedRunKeepsItsPlaces_data()
    {
        QTest::addColumn<int>("killAfterMs");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("early") << 1200 << QStringList();
        QTest::newRow("while places leave for the database") << 1500 << kTransfers;
        QTest::newRow("no rehearsal") << 1200 << QStringList{"Mem/SimilarityThr=1"};
    }
    void killedRunKeepsItsPlaces()
    {
        QFETCH(int, killAfterMs);
        QFETCH(QStringList, options);
        QTemporaryDir dir;
        const QString path = dir.filePath("LTM.db");
        qint64 killedAt = 0;
        QList<QPair<int, qint64>> made;
        {
            CoreRun run(dir.path(), 1, 1000, options);
            QTRY_VERIFY_WITH_TIMEOUT(!run.places().isEmpty(), 30000);
            const qint64 firstAt = run.places().first().second;
            QTRY_VERIFY_WITH_TIMEOUT(run.places().last().second - firstAt >= killAfterMs, 30000);
            killedAt = run.kill();
            made = run.places();
            QVERIFY2(run.lineOf("end ") < 0, "the run ended before it was killed");
        }
        verifyConsistent(path);
        Database db(path);
        const QSet<int> stored = db.ids("SELECT id FROM Node");
        int old = 0;
        for (const auto& place : made) {
            if (place.second > killedAt - kMaxLossMs) {
                continue;
            }
            ++old;
            QVERIFY2(stored.contains(place.first), qPrintable(QString("place %1, made %2 ms before the kill, is lost")
                                                                  .arg(place.first)
                                                                  .arg(killedAt - place.second)));
        }
        QVERIFY(old > 0);

        // A restart finds the places as they were and goes on with them.
        const QSet<int> inMemory = db.ids("SELECT id FROM Node WHERE parent_id IS NULL AND memory IN (1, 2)");
        const QSet<int> all = db.ids("SELECT id FROM Node WHERE parent_id IS NULL");
        const int next = *std::max_element(stored.begin(), stored.end()) + 1;
        CoreRun restart(dir.path(), next, next + 4, options);
        QVERIFY(restart.finish());
        QCOMPARE(restart.exitCode(), 0);
        const QString loaded = QString(": %1 places, %2 loaded in memory").arg(all.size()).arg(inMemory.size());
        QVERIFY2(restart.lineOf(loaded) >= 0, qPrintable(restart.output()));
        verifyConsistent(path);
        QVERIFY(db.ids("SELECT id FROM Node").contains(stored));
    }

    void failedSavesAreRetriedAndCounted_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("saved");
        QTest::newRow("read-only database") << "read-only" << false;
        QTest::newRow("locked past the end of the run") << "locked" << false;
        QTest::newRow("locked within the busy timeout") << "locked briefly" << true;
        // Several failed tries, then every place commits.
        QTest::newRow("locked in the middle of the run") << "locked a while" << true;
        QTest::newRow("full disk") << "full" << false;
        // The copy in RAM meets a journal beside the file when written back.
        QTest::newRow("in memory, written back past a journal") << "write-back" << false;
    }
    void failedSavesAreRetriedAndCounted()
    {
        QFETCH(QString, failure);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const QString path = dir.filePath("LTM.db");
        prepareMemory(dir.path());
        constexpr int kFirst = 6;
        // Past the first lap of 50: revisits fold places into older ones.
        constexpr int kLast = 60;
        // Each place is committed on its own: the first commit meets the failure.
        QStringList options{"Db/MinSignaturesToSave=1", "DbSqlite3/BusyTimeout=300"};
        Database locker(path);
        QVERIFY(locker.isOpen());
        // The core may be committing when the lock is taken.
        sqlite3_busy_timeout(locker.get(), 5000);
        if (failure == "read-only") {
            // As root, permissions only hold for another user.
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
            for (const QString& file : QDir(dir.path()).entryList(QDir::Files))
                QVERIFY(::chmod(QFile::encodeName(dir.filePath(file)).constData(), 0666) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
            options << "--unprivileged";
        } else if (failure == "full") {
            options << "--file-size-limit" << QString::number(QFileInfo(path).size() + 32 * 1024);
        } else if (failure == "write-back") {
            options << "DbSqlite3/InMemory=true";
        }
        CoreRun run(dir.path(), kFirst, kLast, options);
        if (failure == "write-back") {
            QTRY_VERIFY_WITH_TIMEOUT(!run.places().isEmpty(), 30000);
            QFile journal(path + "-wal");
            QVERIFY(journal.open(QIODevice::WriteOnly));
        }
        if (failure.startsWith("locked")) {
            // Once the memory is open: the lock meets the writes, not the open.
            QTRY_VERIFY_WITH_TIMEOUT(!run.places().isEmpty(), 30000);
            QVERIFY(locker.exec("BEGIN EXCLUSIVE"));
            if (failure == "locked briefly")
                QTimer::singleShot(100, [&] { locker.exec("COMMIT"); });
            else if (failure == "locked a while")
                QTimer::singleShot(2000, [&] { locker.exec("COMMIT"); });
        }
        QVERIFY(run.finish());
        locker.exec("COMMIT");
        const int lastPlace = run.lineOf(QString("place %1 ").arg(kLast));
        QVERIFY2(lastPlace >= 0, qPrintable(run.output()));
        const QStringList end = run.line(run.lineOf("end ")).split(' ');
        QCOMPARE(end.size(), 3);
        const int unsaved = end[2].toInt();
        QSet<int> stored;
        for (const int id : Database(path).ids("SELECT id FROM Node"))
            if (id >= kFirst)
                stored.insert(id);
        // Exact: every place of the run is either stored or counted.
        QCOMPARE(stored.size() + unsaved, kLast - kFirst + 1);
        if (saved) {
            QCOMPARE(unsaved, 0);
            QCOMPARE(run.exitCode(), 0);
            if (failure == "locked a while") {
                QVERIFY2(run.lineOf("not saved yet") >= 0, qPrintable(run.output()));
                QVERIFY2(run.lineOf("takes writes again") >= 0, qPrintable(run.output()));
            } else {
                QVERIFY2(run.lineOf("not saved") < 0, qPrintable(run.output()));
            }
            verifyConsistent(path);
            return;
        }
        // Said while the run goes on (at its end for a copy in RAM), and again by the exit code.
        const int reported = run.lineOf(failure == "write-back" ? "Cannot write the memory" : "not saved");
        QVERIFY2(reported >= 0 && (failure == "write-back" || reported < lastPlace), qPrintable(run.output()));
        QVERIFY(unsaved > 0);
        QCOMPARE(run.exitCode(), 3);
        verifyConsistent(path);
    }

    // One process per memory: the second is refused and says who has it;
    // the first goes on as if alone. A lock a killed process left is no lock.
    void secondProcessIsRefusedTheMemory_data()
    {
        QTest::addColumn<bool>("firstKilled");
        QTest::newRow("first running") << false;
        QTest::newRow("first killed") << true;
    }
    void secondProcessIsRefusedTheMemory()
    {
        QFETCH(bool, firstKilled);
        QTemporaryDir dir;
        const QString path = dir.filePath("LTM.db");
        CoreRun first(dir.path(), 1, 40);
        QTRY_VERIFY_WITH_TIMEOUT(!first.places().isEmpty(), 30000);
        if (firstKilled)
            first.kill();
        CoreRun second(dir.path(), 41, 45);
        QVERIFY(second.finish());
        const QString refusal = QString("is in use by another process (process %1)").arg(first.processId());
        if (firstKilled) {
            QCOMPARE(second.exitCode(), 0);
            QVERIFY2(second.lineOf("in use by another process") < 0, qPrintable(second.output()));
            return;
        }
        QCOMPARE(second.exitCode(), 3);
        QVERIFY2(second.lineOf(refusal) >= 0, qPrintable(second.output()));
        QVERIFY2(second.lineOf(dir.path()) >= 0, qPrintable(second.output()));
        QVERIFY(first.finish());
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(first.line(first.lineOf("end ")), QString("end 0 0"));
        const QSet<int> stored = Database(path).ids("SELECT id FROM Node");
        for (int id = 1; id <= 40; ++id)
            QVERIFY2(stored.contains(id), qPrintable(QString("place %1 is missing").arg(id)));
        QVERIFY(!stored.contains(41));
        verifyConsistent(path);
    }
};

ZELMAR_TEST_MAIN(TestLongRun)
#include "tst_longrun.moc"
