// ctest-labels: threads
#include <QtTest>

#include <opencv2/core.hpp>

#include <sqlite3.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include <korvo/UConversion.h>
#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/StatisticsLog.h>
#include <zelmar/core/Zelmar.h>

#include "memory/LtmDatabase.h"
#include "BusRecorder.h"
#include "HostileImages.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

using Recorder = test::BusRecorder;
using test::Frame;

// Small memories so that a short sequence closes loops.
ParametersMap smallMemory(const QString& directory, const ParametersMap& more = {})
{
    // With these sizes the newest 3 places sit in short-term memory, so after 16 images without
    // any transfer 13 are in working memory. Tests below count on both the 3 and the 5.
    ParametersMap map{{Parameters::kMemMaxStMemSize(), "3"},
                      {Parameters::kZelmarMinMemorySizeForLoopDetection(), "5"},
                      // Deterministic words: the index is rebuilt on the same thread.
                      {Parameters::kKpParallelized(), "false"},
                      {Parameters::kZelmarWorkingDirectory(), directory.toStdString()}};
    // Assigned by key, so a caller's value replaces the default above instead of being ignored as
    // a duplicate.
    for (const auto& p : more)
        map[p.first] = p.second;
    return map;
}

// A file that cannot be opened reads as an empty array, the same as a file with no content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the places in the database of a directory, or gives -1 when it cannot be opened, which no
// expected count can match. Call it once the core has stopped, since stopping is what saves the
// places still in RAM.
int storedPlaces(const QString& directory)
{
    LtmDatabase db;
    std::string error;
    return db.open((directory + "/LTM.db").toStdString(), {}, error) ? static_cast<int>(db.places().size()) : -1;
}

// Same convention as storedPlaces(): -1 stands for a database that did not open.
int lastStoredId(const QString& directory)
{
    LtmDatabase db;
    std::string error;
    return db.open((directory + "/LTM.db").toStdString(), {}, error) ? db.lastId() : -1;
}

float sum(const std::vector<Statistics>& records, const std::string& key)
{
    float total = 0.0f;
    for (const Statistics& s : records)
        total += s.value(key);
    return total;
}

// Places held in RAM, working and short-term together. Places moved to the database are not
// counted, so this equals the stored count only in runs where nothing was transferred.
float memorySize(const Statistics& s)
{
    return s.value(Statistics::kMemoryWorking_memory_size()) + s.value(Statistics::kMemoryShort_time_memory_size());
}

} // namespace

// Has to stand at global scope, outside the anonymous namespace, because the macro specialises a
// Qt template.
Q_DECLARE_METATYPE(ParametersMap)

class TestLtm : public QObject {
    Q_OBJECT

    DemoSequence::Options _options;
    // Filled once by initTestCase() and only read afterwards, so the tests do not depend on the
    // order they run in.
    std::vector<Frame> _frames; // index 0 is image 1
    // For each image id, the ids the demo sequence reports as revisited by it; the reference that
    // loop closures are scored against.
    std::map<int, std::vector<int>> _truth;

    // Feeds images first..last, each after the previous record arrived;
    // before(id) runs before posting image id. The core stops at the end,
    // which saves its memory.
    std::vector<Statistics> run(const ParametersMap& parameters, int first, int last,
                                const std::function<void(int)>& before = {}, Recorder* recorder = nullptr)
    {
        // Here the id and the frame number are the same, so the ids can be looked up directly in
        // _truth.
        std::vector<std::pair<int, int>> images;
        for (int id = first; id <= last; ++id)
            images.emplace_back(id, id);
        return run(parameters, images, before, recorder);
    }
    // Posts each frame under its id: (id, frame).
    std::vector<Statistics> run(const ParametersMap& parameters, const std::vector<std::pair<int, int>>& images,
                                const std::function<void(int)>& before = {}, Recorder* recorder = nullptr)
    {
        // Used only when the caller passes no recorder. A caller that needs the log or the init
        // events after the run, or one recorder across several runs, passes its own.
        Recorder own;
        Recorder& r = recorder ? *recorder : own;
        // A shared recorder may still hold the records of an earlier run. With 16 of them, the
        // first wait below is for 17 records, and only those from index 16 on are returned.
        const size_t already = r.records().size();
        Zelmar core(parameters);
        // Registered and started before the first post, so that the core is there to receive every
        // image.
        UEventsManager::addHandler(&core);
        core.start();
        size_t expected = already;
        for (const auto& image : images) {
            if (before)
                before(image.first);
            // Frame numbers count from 1 and the vector from 0: frame 1 is _frames[0].
            const Frame& f = _frames[static_cast<size_t>(image.second - 1)];
            UEventsManager::post(new ImageEvent(f.image, image.first, f.keypoints, f.descriptors));
            // One image is in flight at a time. When the wait fails the run ends early and returns
            // fewer records than images, which is why callers compare the size before they index
            // the result.
            if (!r.waitRecords(++expected))
                break;
        }
        // Unregistered before it is stopped, and both before the local core goes out of scope, so
        // that the events manager is not left with a pointer to a destroyed handler.
        UEventsManager::removeHandler(&core);
        core.kill();
        const std::vector<Statistics> all = r.records();
        return std::vector<Statistics>(all.begin() + static_cast<long>(already), all.end());
    }

    // Correct loop closures, -1 when one is wrong.
    int correctLoops(const std::vector<Statistics>& records,
                     const std::map<int, std::vector<int>>* truth = nullptr) const
    {
        // Keyed by the image that closed the loop, so ids must be unique within the records; a
        // repeated id would keep only its last closure.
        std::map<int, int> accepted;
        for (const Statistics& s : records)
            if (s.loopClosureId() > 0)
                accepted[s.refImageId()] = s.loopClosureId();
        const LoopClosureScore score = scoreLoopClosures(truth ? *truth : _truth, accepted);
        // One wrong closure spoils the result: 5 accepted and 5 correct give 5, 5 accepted and 4
        // correct give -1. No closure at all gives 0, so a test for more than 0 asks for at least
        // one closure and no wrong one.
        return score.correct == score.accepted ? score.correct : -1;
    }

    // Before images first..last the time limit is passed at once.
    static std::function<void(int)> forgetAt(int first, int last)
    {
        // Captures by value because the function outlives this call. forgetAt(8, 9) posts the tiny
        // limit before image 8 and lifts it before image 10, so images 8 and 9 run under it. If
        // the run ends before image last + 1, the limit is not lifted.
        return [=](int id) {
            if (id == first)
                UEventsManager::post(new ParamEvent({{Parameters::kZelmarTimeThr(), "0.0001"}}));
            else if (id == last + 1)
                UEventsManager::post(new ParamEvent({{Parameters::kZelmarTimeThr(), "0"}}));
        };
    }

private Q_SLOTS:
    void initTestCase()
    {
        ULogger::setType(0);
        ULogger::level_ = 1;
        ULogger::eventLevel_ = 1;
        _options.laps = 2;
        _options.imagesPerLap = 16;
        const DemoSequence demo(_options);
        _frames = test::demoFrames(demo, 200);
        // Two laps of 16 images: ids 1 to 16 are the first lap and 17 to 32 the second, a split
        // that many tests use as lap and lap + 1.
        for (int id = 1; id <= demo.imagesCount(); ++id) {
            QVERIFY(!_frames[size_t(id - 1)].keypoints.empty());
            _truth[id] = demo.revisitedIds(id);
        }
    }

    void timeLimitTransfersToTheDatabase_data()
    {
        QTest::addColumn<QString>("timeThr");
        QTest::addColumn<int>("minSignaturesToSave");
        QTest::addColumn<bool>("transfers");
        // The row without a limit is the control: it gives the size that working memory reaches
        // when nothing leaves, which the other two rows must stay below.
        QTest::newRow("no limit") << "0" << 1 << false;
        QTest::newRow("tiny limit, saved at once") << "0.0001" << 1 << true;
        QTest::newRow("tiny limit, saved in chunks") << "0.0001" << 5 << true;
    }
    void timeLimitTransfersToTheDatabase()
    {
        QFETCH(QString, timeThr);
        QFETCH(int, minSignaturesToSave);
        QFETCH(bool, transfers);
        QTemporaryDir dir;
        const std::vector<Statistics> records =
            run(smallMemory(dir.path(), {{Parameters::kZelmarTimeThr(), timeThr.toStdString()},
                                         {Parameters::kMemDelayRequired(), "2"},
                                         // No hypothesis brings its neighbours back:
                                         // WM holds what the transfers leave.
                                         {Parameters::kZelmarRetrievalThr(), "1"},
                                         {Parameters::kMemRecentWmRatio(), "0.25"},
                                         {Parameters::kMemSimilarityThr(), "1"},
                                         {Parameters::kDbMinSignaturesToSave(), std::to_string(minSignaturesToSave)},
                                         {Parameters::kDbMinWordsToSave(), "1000000"}}),
                1, _options.imagesPerLap);
        // Checked first because records.back() below needs at least one record, and a run that
        // timed out may have none.
        QCOMPARE(records.size(), size_t(_options.imagesPerLap));
        const float removed = sum(records, Statistics::kMemorySignatures_removed());
        const Statistics& last = records.back();
        if (!transfers) {
            QCOMPARE(removed, 0.0f);
            // 16 images less the 3 still in short-term memory leave 13.
            QCOMPARE(last.value(Statistics::kMemoryWorking_memory_size()), float(_options.imagesPerLap - 3));
        } else {
            QVERIFY(removed > 0.0f);
            // Once places can leave, a late image no longer makes WM grow
            // by its own place: only the places retrieved for it, which the
            // delay holds, may add to it for a while. The places loop
            // detection needs stay, whatever the time.
            bool leaving = false;
            // Working memory size in the previous record, the base for the growth check.
            float size = 0.0f;
            for (const Statistics& s : records) {
                const float now = s.value(Statistics::kMemoryWorking_memory_size());
                const float retrieved = s.value(Statistics::kMemorySignatures_reactivated());
                // With 9 places before and 2 retrieved, up to 11 are allowed. The flag is raised
                // only after this check, so the record with the first removal is not held to it;
                // the limit applies from the following record on.
                if (leaving)
                    QVERIFY2(now <= size + retrieved, qPrintable(QString("WM %1 after %2").arg(now).arg(size)));
                leaving |= s.value(Statistics::kMemorySignatures_removed()) > 0.0f;
                size = now;
            }
            // The lower bound is the minimum for loop detection set in smallMemory(); the upper
            // one is the 13 of the row without a limit, so some places must still be out at the
            // end.
            QVERIFY(size >= 5.0f && size < float(_options.imagesPerLap - 3));
            // Written while the run goes on, whatever the chunk of the commits.
            QVERIFY(last.value(Statistics::kMemoryDatabase_size()) > 0.0f);
            // Opened only now that run() has stopped its core; the database must hold at least one
            // place marked as long-term, not just places saved at shutdown.
            LtmDatabase db;
            std::string error;
            QVERIFY(db.open(dir.filePath("LTM.db").toStdString(), {}, error));
            QVERIFY(!db.ids(LtmDatabase::kLongTerm).empty());
        }
        // Stopping saves every place, wherever it was.
        QCOMPARE(storedPlaces(dir.path()), _options.imagesPerLap);
    }

    void strongHypothesisBringsBackItsNeighbours()
    {
        QTemporaryDir dir;
        // The first lap in order, the second backwards: the oldest places
        // leave for the database in the middle of the first lap and are met
        // again at the end of the second, after their newer neighbours.
        const int lap = _options.imagesPerLap;
        std::vector<std::pair<int, int>> images;
        std::map<int, std::vector<int>> truth;
        for (int id = 1; id <= 2 * lap; ++id) {
            // With a lap of 16, id 17 shows frame 32 and id 32 shows frame 17, so the second lap
            // is played from its end to its start.
            const int frame = id <= lap ? id : 3 * lap + 1 - id;
            images.emplace_back(id, frame);
            // The truth is looked up by frame but stored under the posted id, since the two differ
            // in the second lap. First-lap ids in the lists need no translation, because there the
            // id is the frame.
            truth[id] = _truth.at(frame);
        }
        const std::vector<Statistics> records =
            run(smallMemory(dir.path(), {{Parameters::kMemDelayRequired(), "0"},
                                         {Parameters::kMemRecentWmRatio(), "0.6"},
                                         {Parameters::kDbMinSignaturesToSave(), "1"}}),
                images, forgetAt(8, 9));
        QCOMPARE(records.size(), size_t(2 * lap));
        QVERIFY(sum(records, Statistics::kMemorySignatures_removed()) > 0.0f);
        int reactivations = 0;
        for (const Statistics& s : records) {
            const float count = s.value(Statistics::kMemorySignatures_reactivated());
            if (count <= 0.0f)
                continue;
            ++reactivations;
            // The test leaves this parameter unset, so the default is the cap in force.
            QVERIFY(count <= float(Parameters::defaultZelmarMaxRetrieved()));
            // What is brought back must belong to the strongest hypothesis of the same image, not
            // to some other place.
            QCOMPARE(s.value(Statistics::kLoopReactivateId()), s.value(Statistics::kLoopHighest_hypothesis_id()));
        }
        // Without this the loop above would pass when nothing was ever brought back.
        QVERIFY(reactivations > 0);
        // A place back from the database is recognised again.
        bool recognised = false;
        // Both conditions must hold in one record: the hypothesis had been reactivated and the
        // closure on it was accepted.
        for (const Statistics& s : records)
            recognised |= s.value(Statistics::kHypothesis_reactivated()) > 0.0f && s.loopClosureId() > 0;
        QVERIFY(recognised);
        // Needs the local truth: _truth describes the second lap in forward order.
        QVERIFY(correctLoops(records, &truth) > 0);
    }

    void revisitedPlaceComesBackWithoutALink()
    {
        QTemporaryDir dir;
        // Two laps the same way; the first lap's start leaves for the
        // database before its end, so no place in working memory links to
        // where the second lap begins: only the image's words find it.
        const int lap = _options.imagesPerLap;
        // forgetAt(8, 16) keeps the limit on from image 8 to image 16 and lifts it before image
        // 17, the first of the second lap.
        const std::vector<Statistics> records =
            run(smallMemory(dir.path(), {{Parameters::kMemDelayRequired(), "0"},
                                         {Parameters::kDbMinSignaturesToSave(), "1"}}),
                1, 2 * lap, forgetAt(lap / 2, lap));
        QCOMPARE(records.size(), size_t(2 * lap));
        // Points at index 16, the record of image 17, so the loop below looks at the second lap
        // only.
        const auto firstLap = records.begin() + lap;
        bool reactivated = false, recognised = false;
        for (auto s = firstLap; s != records.end(); ++s) {
            if (s->value(Statistics::kMemorySignatures_reactivated()) > 0.0f) {
                reactivated = true;
                QVERIFY(s->value(Statistics::kLoopReactivateId()) > 0.0f);
            }
            // Only closures on ids 1 to 8 count, the early part of the lap; recognising a later
            // place would not show that the start was found again.
            recognised |= s->loopClosureId() > 0 && s->loopClosureId() <= lap / 2;
        }
        QVERIFY(reactivated);
        QVERIFY(recognised);
        QVERIFY(correctLoops(records) > 0);
    }

    // Drives the core by hand instead of through run(), which waits for each record and so would
    // not let images queue up.
    void waitingImagesAreKeptUnchanged()
    {
        QTemporaryDir dir;
        const int count = 8;
        Recorder recorder;
        {
            // Stored losslessly: what the queue did to them shows.
            Zelmar core(smallMemory(dir.path(),
                                    {{Parameters::kZelmarSMStateBufferSize(), "0"}, {Parameters::kDbImageFormat(), "1"}}));
            UEventsManager::addHandler(&core);
            core.start();
            // All at once: most of them wait behind the first.
            for (int id = 1; id <= count; ++id) {
                const Frame& f = _frames[size_t(id - 1)];
                UEventsManager::post(new ImageEvent(f.image, id, f.keypoints, f.descriptors));
            }
            // All 8 records are required, so an image dropped from the queue fails here before any
            // pixel is compared.
            QVERIFY(recorder.waitRecords(count));
            UEventsManager::removeHandler(&core);
            core.kill();
        }
        // The inner scope has ended, so the core is stopped and destroyed before the file is
        // opened here.
        LtmDatabase db;
        std::string error;
        QVERIFY2(db.open(dir.filePath("LTM.db").toStdString(), {}, error), error.c_str());
        for (int id = 1; id <= count; ++id) {
            const cv::Mat stored = db.loadImage(id);
            const cv::Mat& posted = _frames[size_t(id - 1)].image;
            // Size and type come first because cv::norm() throws on matrices that differ in them.
            // The infinity norm is the largest difference of any element, so 0 means that every
            // pixel is equal.
            QCOMPARE(stored.size(), posted.size());
            QCOMPARE(stored.type(), posted.type());
            QCOMPARE(cv::norm(stored, posted, cv::NORM_INF), 0.0);
        }
    }

    void saveAndReloadKeepPlaces_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("inMemory");
        QTest::newRow("command") << false << false;
        QTest::newRow("command, database in memory") << false << true;
        QTest::newRow("restart") << true << false;
        QTest::newRow("restart, database in memory") << true << true;
    }
    // Reaches the second lap from a stored first lap in two ways: by a second core on the same
    // directory, or by a reset command to the running core. The checks afterwards are the same for
    // both.
    void saveAndReloadKeepPlaces()
    {
        QFETCH(bool, restart);
        QFETCH(bool, inMemory);
        QTemporaryDir dir;
        const ParametersMap parameters =
            smallMemory(dir.path(), {{Parameters::kDbSqlite3InMemory(), inMemory ? "true" : "false"}});
        const int lap = _options.imagesPerLap;
        Recorder recorder;
        std::vector<Statistics> records;
        if (restart) {
            records = run(parameters, 1, lap, {}, &recorder);
            // run() skips the records already in the shared recorder, so appending its result
            // gives 32 records with none repeated.
            const std::vector<Statistics> second = run(parameters, lap + 1, 2 * lap, {}, &recorder);
            records.insert(records.end(), second.begin(), second.end());
        } else {
            records = run(
                parameters, 1, 2 * lap,
                [&](int id) {
                    // Posted before image 17, so records[16] is the first one made after the
                    // reload.
                    if (id == lap + 1)
                        UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdResetMemory));
                },
                &recorder);
            // Confirms that the reset really went through a reload; otherwise the same figures
            // could come from a memory that was left untouched.
            QVERIFY(recorder.waitLog("reloaded"));
        }
        QCOMPARE(records.size(), size_t(2 * lap));
        // The places of the first lap are all there for the second.
        QCOMPARE(memorySize(records[size_t(lap)]), memorySize(records[size_t(lap - 1)]) + 1.0f);
        QCOMPARE(records[size_t(lap)].refImageId(), lap + 1);
        // Scores second-lap records only.
        QVERIFY(correctLoops(std::vector<Statistics>(records.begin() + lap, records.end())) > 0);
        // The two counts agree because no time limit is set here: every place is still in RAM at
        // the last record and is then saved.
        QCOMPARE(storedPlaces(dir.path()), int(memorySize(records.back())));
    }

    void deletedMemoryStartsAnew()
    {
        QTemporaryDir dir;
        Recorder recorder;
        const std::vector<Statistics> records = run(
            smallMemory(dir.path(), {{Parameters::kMemSimilarityThr(), "1"}}), 1, 8,
            [&](int id) {
                // Posted before the eighth image, when images 1 to 7 are in memory; hence the 7
                // places in the log message and the single place in the last record.
                if (id == 8)
                    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdDeleteMemory));
            },
            &recorder);
        QVERIFY(recorder.waitLog("Memory deleted (7 places)"));
        QCOMPARE(records.size(), size_t(8));
        QCOMPARE(memorySize(records[6]), 7.0f);
        QCOMPARE(memorySize(records[7]), 1.0f);
        // The dictionary restarted with the new memory.
        QVERIFY(records[7].value(Statistics::kKeypointDictionary_size()) <= float(_frames[7].keypoints.size()));
        // The bound above could also hold for a small old dictionary, so the size must drop as
        // well.
        QVERIFY(records[7].value(Statistics::kKeypointDictionary_size()) <
                records[6].value(Statistics::kKeypointDictionary_size()));
        QCOMPARE(storedPlaces(dir.path()), 1);
        // The statistics log restarted with the new memory: header and one image.
        std::ifstream log((dir.path() + "/" + StatisticsLog::fileName()).toStdString());
        int lines = 0;
        for (std::string line; std::getline(log, line);)
            ++lines;
        QCOMPARE(lines, 2);
    }

    // The source starts again from its first image after Edit > Delete
    // memory: the new memory numbers its places as the source does.
    void idsRestartWithADeletedMemory()
    {
        QTemporaryDir dir;
        Recorder recorder;
        std::vector<std::pair<int, int>> images;
        for (int id = 1; id <= 5; ++id)
            images.emplace_back(id, id);
        // Frames 6 and 7 are posted as ids 1 and 2, as a restarted source would number them.
        images.emplace_back(1, 6);
        images.emplace_back(2, 7);
        // Counts posts because ids repeat here: id 1 comes both first and sixth, so it cannot tell
        // when to delete.
        int posted = 0;
        const std::vector<Statistics> records = run(
            smallMemory(dir.path(), {{Parameters::kMemSimilarityThr(), "1"}}), images,
            [&](int) {
                if (++posted == 6)
                    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdDeleteMemory));
            },
            &recorder);
        QVERIFY(recorder.waitLog("Memory deleted (5 places)"));
        QCOMPARE(records.size(), size_t(7));
        QCOMPARE(records[4].refImageId(), 5);
        // The sixth image keeps the id 1 that it was posted with and does not continue at 6.
        QCOMPARE(records[5].refImageId(), 1);
        QCOMPARE(records[6].refImageId(), 2);
    }

    void mapGraphIsAcceptedByDot()
    {
#if defined(__SANITIZE_THREAD__)
        // Starting dot forks this multi-threaded process, which the thread sanitizer cannot follow.
        QSKIP("not under the thread sanitizer");
#endif
        const QString dot = QStandardPaths::findExecutable("dot");
        if (dot.isEmpty())
            QSKIP("Graphviz's dot is not installed");
        QTemporaryDir dir;
        const QString graph = dir.filePath("map.dot");
        Recorder recorder;
        // The limit on images 8 and 9 sends places to the database, and a maximum of 0 retrieved
        // keeps them there, so the graph has places of both memories. The 8 images past the first
        // lap give it loop closures to draw.
        run(
            smallMemory(dir.path(), {{Parameters::kMemDelayRequired(), "0"},
                                     {Parameters::kMemRecentWmRatio(), "0.6"},
                                     {Parameters::kZelmarMaxRetrieved(), "0"},
                                     {Parameters::kDbMinSignaturesToSave(), "1"}}),
            1, _options.imagesPerLap + 8,
            [&](int id) {
                // Building the function anew for each id is harmless, as it keeps no state between
                // calls.
                forgetAt(8, 9)(id);
                if (id == _options.imagesPerLap + 8)
                    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdGenerateGraph, graph.toStdString()));
            },
            &recorder);
        // Waits for the message before the file is read, so that a missing graph is reported as
        // such and not as wrong content.
        QVERIFY(recorder.waitLog("Map graph written"));
        const QByteArray text = readAll(graph);
        QVERIFY(text.startsWith("graph places {"));
        // Places of both memories, neighbour and loop closure links.
        QVERIFY(text.contains("fillcolor=lightgrey"));
        QVERIFY(text.contains(" -- "));
        QVERIFY(text.contains("color=red"));
        QProcess process;
        process.start(dot, {"-Tsvg", graph});
        QVERIFY(process.waitForFinished(20000));
        // dot parses the whole file and ends with an error code on bad syntax, which the text
        // checks above cannot detect.
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QVERIFY(process.readAllStandardOutput().contains("<svg"));
    }

    void refusedGraphPathWritesNothing_data()
    {
        // WD stands for the temporary directory, which is not known until the test body runs. The
        // relative and empty paths have no WD and are passed on as written.
        QTest::addColumn<QString>("path");
        QTest::newRow("relative") << "map.dot";
        QTest::newRow("missing directory") << "WD/missing/map.dot";
        QTest::newRow("not a dot file") << "WD/map.txt";
        QTest::newRow("a directory") << "WD/folder.dot";
        QTest::newRow("the memory database") << "WD/LTM.db";
        QTest::newRow("empty") << "";
    }
    void refusedGraphPathWritesNothing()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        // Created up front so that the row for a directory meets a real one whose name ends in
        // .dot.
        QVERIFY(QDir(dir.path()).mkdir("folder.dot"));
        path.replace("WD", dir.path());
        Recorder recorder;
        run(
            smallMemory(dir.path()), 1, 3,
            [&](int id) {
                // Sent before the last image, so the core is still running when the refusal is
                // due.
                if (id == 3)
                    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdGenerateGraph, path.toStdString()));
            },
            &recorder);
        QVERIFY(recorder.waitLog("The map graph is not written"));
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        // Sorted by character code, which puts capitals before small letters; the expected list is
        // written in that order.
        files.sort();
        QCOMPARE(files, (QStringList{"LTM.db", StatisticsLog::fileName(), "folder.dot"}));
        QVERIFY(QDir(dir.filePath("folder.dot")).isEmpty());
        // For the row that names LTM.db this also shows that the database was not overwritten by a
        // graph.
        QCOMPARE(storedPlaces(dir.path()), 3);
    }

    void corruptDatabaseIsReportedAndLeftAlone_data()
    {
        QTest::addColumn<bool>("inMemory");
        QTest::newRow("file") << false;
        QTest::newRow("in memory") << true;
    }
    void corruptDatabaseIsReportedAndLeftAlone()
    {
        QFETCH(bool, inMemory);
        QTemporaryDir dir;
        const QString path = dir.filePath("LTM.db");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 4096 equal bytes lack the header that SQLite looks for, so the file is not taken for
            // a database.
            file.write(QByteArray(4096, '\x5a'));
        }
        const QByteArray before = readAll(path);
        Recorder recorder;
        // The tiny limit with no delay presses the core to move places out, although there is no
        // usable database to move them to.
        const std::vector<Statistics> records = run(
            smallMemory(dir.path(), {{Parameters::kDbSqlite3InMemory(), inMemory ? "true" : "false"},
                                     {Parameters::kZelmarTimeThr(), "0.0001"},
                                     {Parameters::kMemDelayRequired(), "0"}}),
            1, 6,
            [&](int id) {
                if (id == 6) {
                    // Reload and save are the two commands that would go to the file; both are
                    // sent before the last image.
                    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdResetMemory));
                    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdDumpMemory));
                }
            },
            &recorder);
        bool reported = false;
        // The error must name the file, so that a user can tell which database was not read.
        for (const auto& init : recorder.inits())
            reported |=
                init.first == ZelmarEventInit::kError && init.second.find(path.toStdString()) != std::string::npos;
        QVERIFY(reported);
        // Detection goes on with the memory in RAM.
        QCOMPARE(records.size(), size_t(6));
        QVERIFY(recorder.waitLog("nothing changed"));
        QCOMPARE(readAll(path), before);
    }

    // Memories someone else wrote or damaged: refused with the reason, or read
    // safely; the run goes on with every image either way.
    void hostileMemoryIsRefusedOrReadSafely_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("refusal"); // empty: read safely
        QTest::newRow("word of 2^30 values") << "UPDATE Word SET descriptor_size = 1073741824 WHERE id = 1"
                                             << "the word 1 has a descriptor of 1073741824 values";
        // 1073741825 values of 4 bytes are 4294967300 bytes, which wraps to 4 in 32 bits; a size
        // check made after the multiplication would let the word through.
        QTest::newRow("word of 2^30+1 values, size*4 wrapping")
            << "UPDATE Word SET descriptor_size = 1073741825 WHERE id = 1" << "the word 1 has a descriptor of 1073741825";
        QTest::newRow("dimension of the dictionary changed")
            << "UPDATE Admin SET dictionary_dimension = 100" << "the memory's have 100 values";
        // The blob of 400 bytes matches 100 floats, so the word agrees with itself and differs
        // only from the length of the other words.
        QTest::newRow("a word of another length")
            << "UPDATE Word SET descriptor_size = 100, descriptor = zeroblob(400) WHERE id = 3"
            << "the word 3 has a descriptor of 100 values";
        // One below the largest int: adding 2 to such a weight would overflow.
        QTest::newRow("weights near the largest int") << "UPDATE Node SET weight = 2147483646" << QString();
        QTest::newRow("images that are BMP headers alone") << "UPDATE Image SET data = ?1" << QString();
        QTest::newRow("built with an incremental dictionary, run with a fixed one") << "fixed"
                                                                                  << "was built with an incremental";
    }
    // A first run builds a memory of 10 places, the database or the parameters are then altered,
    // and a second run on the same directory must still process images 11 to 20.
    void hostileMemoryIsRefusedOrReadSafely()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath("LTM.db");
        ParametersMap parameters = smallMemory(dir.path());
        QCOMPARE(run(parameters, 1, 10).size(), size_t(10));
        if (tamper == "fixed") {
            // Three random words as wide as the real descriptors, so only the kind of dictionary
            // disagrees with the memory. The block closes the file, which completes it before the
            // second run reads it.
            cv::FileStorage words(dir.filePath("fixed.yml").toStdString(), cv::FileStorage::WRITE);
            cv::Mat rows(3, _frames.front().descriptors.cols, CV_32F);
            cv::randu(rows, 0, 1);
            words << "words" << rows;
            parameters[Parameters::kKpIncrementalDictionary()] = "false";
            parameters[Parameters::kKpDictionaryPath()] = dir.filePath("fixed.yml").toStdString();
        } else {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.toLocal8Bit().constData(), &db), SQLITE_OK);
            sqlite3_stmt* stmt = nullptr;
            QCOMPARE(sqlite3_prepare_v2(db, tamper.toUtf8().constData(), -1, &stmt, nullptr), SQLITE_OK);
            const std::vector<unsigned char> bmp = test::bmpHeaderOnly(16000, 16000);
            // Only the image row has a ?1; for the others SQLite reports that there is no such
            // parameter, and the update runs without it. SQLITE_STATIC makes no copy, so bmp has
            // to live until the statement is finalized.
            sqlite3_bind_blob(stmt, 1, bmp.data(), int(bmp.size()), SQLITE_STATIC);
            QCOMPARE(sqlite3_step(stmt), SQLITE_DONE);
            // Finalized before the close, because sqlite3_close() refuses to close a connection
            // with an open statement.
            sqlite3_finalize(stmt);
            sqlite3_close(db);
        }
        // Taken after the tampering, so a refused run is compared with the altered file and not
        // with the first one.
        const QByteArray before = readAll(path);
        Recorder recorder;
        const std::vector<Statistics> records = run(parameters, 11, 20, {}, &recorder);
        QCOMPARE(records.size(), size_t(10));
        bool refused = false;
        // An empty refusal is contained in every string, so in the rows to be read any error that
        // names the database counts as a refusal and fails the comparison below.
        for (const auto& init : recorder.inits())
            refused |= init.first == ZelmarEventInit::kError && QString::fromStdString(init.second).contains(refusal) &&
                       QString::fromStdString(init.second).contains(path);
        QCOMPARE(refused, !refusal.isEmpty());
        if (refused)
            QCOMPARE(readAll(path), before);
        else
            QCOMPARE(lastStoredId(dir.path()), 20); // every place of the second run saved
    }

    void localizationOnlyKeepsNoNewPlace()
    {
        QTemporaryDir dir;
        const int lap = _options.imagesPerLap;
        const std::vector<Statistics> records = run(smallMemory(dir.path()), 1, 2 * lap, [&](int id) {
            if (id == lap + 1)
                UEventsManager::post(new ParamEvent({{Parameters::kMemIncrementalMemory(), "false"}}));
        });
        QCOMPARE(records.size(), size_t(2 * lap));
        // Each second-lap image is processed and then not kept, so the size stays at that of image
        // 16.
        for (int i = lap; i < 2 * lap; ++i)
            QCOMPARE(memorySize(records[size_t(i)]), memorySize(records[size_t(lap - 1)]));
        // The second lap is recognised in the places of the first (except
        // those still in STM, which never reach WM now).
        std::map<int, int> accepted;
        for (int i = lap; i < 2 * lap; ++i)
            if (records[size_t(i)].loopClosureId() > 0)
                accepted[records[size_t(i)].refImageId()] = records[size_t(i)].loopClosureId();
        // At least 8 of the 16 images must close a correct loop. Unlike correctLoops(), this looks
        // at the correct count alone.
        QVERIFY(scoreLoopClosures(_truth, accepted).correct >= lap / 2);
        // Stopping must not add the images that were only localized: the database holds as many
        // places as RAM did.
        QCOMPARE(storedPlaces(dir.path()), int(memorySize(records.back())));
    }
};

// The .moc file included next is needed because the Q_OBJECT class is declared in this source and
// not in a header.
ZELMAR_TEST_MAIN(TestLtm)
#include "tst_ltm.moc"
