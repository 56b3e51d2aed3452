#include <QtTest>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/Zelmar.h>

#include "TestSupport.h"

using namespace zelmar;

namespace {

// The records the core posts on the bus.
class Records : public UEventsHandler {
public:
    Records() { UEventsManager::addHandler(this); }
    ~Records() override { UEventsManager::removeHandler(this); }
    std::vector<Statistics> wait(size_t count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _wake.wait_for(lock, std::chrono::seconds(60), [&] { return _records.size() >= count; });
        return _records;
    }

protected:
    void handleEvent(UEvent* event) override
    {
        if (event->getClassName() != "ZelmarEvent")
            return;
        std::lock_guard<std::mutex> lock(_mutex);
        _records.push_back(static_cast<ZelmarEvent*>(event)->getStats());
        _wake.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<Statistics> _records;
};

struct Frame {
    cv::Mat image;
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
};

// The core run in a process of its own (tests/helpers/zelmar_corerun.cpp),
// each output line stamped with the time it was read.
class CoreRun {
public:
    CoreRun(const QString& directory, int first, int last, const QStringList& options = {})
    {
        _process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&_process, &QProcess::readyRead, [this] { read(); });
        _clock.start();
        _process.start(ZELMAR_CORERUN,
                       QStringList{directory, QString::number(first), QString::number(last)} + options);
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

    // Runs images 1..5 and stops: a saved memory to start from.
    static void prepareMemory(const QString& directory)
    {
        CoreRun run(directory, 1, 5);
        QVERIFY(run.finish());
        QCOMPARE(run.exitCode(), 0);
    }

    // Runs the frames through a core; all at once, or each after the
    // record of the one before.
    std::vector<Statistics> runCore(const QString& directory, const ParametersMap& more, bool burst)
    {
        ParametersMap parameters{{Parameters::kZelmarWorkingDirectory(), directory.toStdString()},
                                 {Parameters::kZelmarSMStateBufferSize(), "0"},
                                 {Parameters::kMemMaxStMemSize(), "3"},
                                 {Parameters::kMemDelayRequired(), "0"},
                                 {Parameters::kMemRecentWmRatio(), "0"},
                                 {Parameters::kMemSimilarityThr(), "1"},
                                 {Parameters::kZelmarMaxRetrieved(), "0"}};
        for (const auto& p : more)
            parameters[p.first] = p.second;
        Records records;
        std::vector<Statistics> all;
        {
            Zelmar core(parameters);
            UEventsManager::addHandler(&core);
            core.start();
            for (size_t i = 0; i < _frames.size(); ++i) {
                const Frame& f = _frames[i];
                UEventsManager::post(new ImageEvent(f.image, static_cast<int>(i) + 1, f.keypoints, f.descriptors));
                if (!burst)
                    records.wait(i + 1);
            }
            all = records.wait(_frames.size());
            UEventsManager::removeHandler(&core);
            core.kill();
        }
        return all;
    }

    std::vector<Frame> _frames;

private Q_SLOTS:
    void initTestCase()
    {
        ULogger::setType(0);
        DemoSequence::Options options;
        options.laps = 1;
        options.imagesPerLap = 40;
        const DemoSequence demo(options);
        ParametersMap extraction = Parameters::getDefaultParameters();
        extraction[Parameters::kKpWordsPerImage()] = "200";
        CamKeypointTreatment keypointTreatment(extraction);
        for (int id = 1; id <= demo.imagesCount(); ++id) {
            Frame f;
            f.image = demo.image(id);
            keypointTreatment.process(f.image, f.keypoints, f.descriptors);
            _frames.push_back(f);
        }
    }

    void imagesLateForTheirWaitLeaveTheWorkingMemory()
    {
        // The time limit: well above what processing one image takes here.
        QTemporaryDir paced;
        float slowest = 0.0f;
        const std::vector<Statistics> alone = runCore(paced.path(), {{Parameters::kZelmarTimeThr(), "0"}}, false);
        QCOMPARE(alone.size(), _frames.size());
        for (const Statistics& s : alone)
            slowest = std::max(slowest, s.value(Statistics::kTimingTotal()));
        const float limitMs = std::max(2.0f * slowest, 5.0f);

        // All images at once: the last ones wait for the others in the queue.
        QTemporaryDir dir;
        const std::vector<Statistics> burst =
            runCore(dir.path(), {{Parameters::kZelmarTimeThr(), std::to_string(limitMs / 1000.0f)}}, true);
        QCOMPARE(burst.size(), _frames.size());
        float removed = 0.0f;
        for (const Statistics& s : burst)
            removed += s.value(Statistics::kMemorySignatures_removed());
        QVERIFY2(removed > 0.0f, qPrintable(QString("limit %1 ms").arg(limitMs)));
        // Each late image sheds few places, not the working memory at once.
        for (const Statistics& s : burst)
            QVERIFY(s.value(Statistics::kMemorySignatures_removed()) <= 2.0f ||
                    s.value(Statistics::kTimingTotal()) > limitMs);
        QCOMPARE(Database(dir.filePath("LTM.db")).column("SELECT count(*) FROM Node"),
                 QStringList{QString::number(_frames.size())});
    }

    void killedRunKeepsItsPlaces_data()
    {
        QTest::addColumn<int>("killAfterMs");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("early") << 1200 << QStringList();
        QTest::newRow("later") << 2500 << QStringList();
        QTest::newRow("while places leave for the database") << 2000 << kTransfers;
        QTest::newRow("no rehearsal") << 1500 << QStringList{"Mem/SimilarityThr=1"};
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
            QVERIFY2(stored.contains(place.first),
                     qPrintable(QString("place %1, made %2 ms before the kill, is lost")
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

    void failedSavesAreReportedAtOnce_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("saved");
        QTest::newRow("read-only database") << "read-only" << false;
        QTest::newRow("locked past the busy timeout") << "locked" << false;
        QTest::newRow("locked for a moment") << "locked briefly" << true;
        QTest::newRow("full disk") << "full" << false;
    }
    void failedSavesAreReportedAtOnce()
    {
        QFETCH(QString, failure);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const QString path = dir.filePath("LTM.db");
        prepareMemory(dir.path());
        QStringList options;
        Database locker(path);
        QVERIFY(locker.isOpen());
        if (failure == "read-only") {
            // As root, permissions only hold for another user.
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
            for (const QString& file : QDir(dir.path()).entryList(QDir::Files))
                QVERIFY(::chmod(QFile::encodeName(dir.filePath(file)).constData(), 0666) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
            options << "--unprivileged";
        } else if (failure.startsWith("locked")) {
            QVERIFY(locker.exec("BEGIN EXCLUSIVE"));
            if (failure == "locked briefly")
                QTimer::singleShot(1000, [&] { locker.exec("COMMIT"); });
        } else if (failure == "full") {
            options << "--file-size-limit" << QString::number(QFileInfo(path).size() + 32 * 1024);
        }
        CoreRun run(dir.path(), 6, 40, options);
        QVERIFY(run.finish());
        locker.exec("COMMIT");
        const int reported = run.lineOf("not saved");
        const int lastPlace = run.lineOf("place 40 ");
        QVERIFY2(lastPlace >= 0, qPrintable(run.output()));
        if (saved) {
            QVERIFY2(reported < 0, qPrintable(run.output()));
            QCOMPARE(run.exitCode(), 0);
            QVERIFY(Database(path).ids("SELECT id FROM Node").contains(40));
            return;
        }
        // Said while the run goes on, and again by the exit code.
        QVERIFY2(reported >= 0 && reported < lastPlace, qPrintable(run.output()));
        QCOMPARE(run.exitCode(), 3);
        verifyConsistent(path);
    }
};

ZELMAR_TEST_MAIN(TestLongRun)
#include "tst_longrun.moc"
