// ctest-labels: threads
#include <QtTest>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <numeric>

#include <opencv2/core/utility.hpp>

#include <korvo/UConversion.h>
#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/Zelmar.h>

#include "detector/BayesFilter.h"
#include "detector/Detector.h"
#include "detector/Memory.h"
#include "BusRecorder.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

using Recorder = test::BusRecorder;
using test::Frame;

// What mutated() does to the second lap's images; kIntact leaves keypoints and descriptors as
// extracted.
enum Mutation { kIntact, kShuffledPositions, kDilutedWords };

// Small memories so that a short sequence can close loops.
ParametersMap smallMemory()
{
    // Short-term memory of 3 means that image 4 moves the first place to working memory. The tests
    // below count on that 3.
    return {{Parameters::kMemMaxStMemSize(), "3"}, {Parameters::kZelmarMinMemorySizeForLoopDetection(), "5"}};
}

// Places 1 to count of one word each, none merged, all but the last in WM.
void addChainOfPlaces(Memory& memory, int count)
{
    // With a short-term memory of 1 the newest place never reaches working memory, so callers ask
    // for one place more than they need: 41 added gives 40 in working memory.
    Memory::Options options;
    options.maxStMemSize = 1;
    options.similarityThr = 1.0f; // no rehearsal: every image is a place
    memory.setOptions(options);
    for (int id = 1; id <= count; ++id) {
        Signature s;
        s.id = id;
        // The word has the id of its place, so no two places share one; the scores of the tests
        // come from the tests, not from the words.
        s.setWords({{id, cv::KeyPoint()}});
        memory.add(s);
    }
}

// Entries of more win over those of map. The first map is taken by value, so the caller's stays as
// it was.
ParametersMap with(ParametersMap map, const ParametersMap& more)
{
    for (const auto& p : more)
        map[p.first] = p.second;
    return map;
}

} // namespace

// addColumn and QFETCH carry these types in a QVariant, which needs them declared as metatypes.
// The macro specialises a Qt template and so must stand outside the anonymous namespace.
Q_DECLARE_METATYPE(ParametersMap)
Q_DECLARE_METATYPE(Mutation)

class TestDetector : public QObject {
    Q_OBJECT

    DemoSequence::Options _options;
    std::vector<Frame> _frames; // index 0 is image 1
    // Image id to the ids of the earlier images it revisits, filled once in initTestCase and used
    // to score the closures found.
    std::map<int, std::vector<int>> _truth;

    // Returns a changed copy of image id, which starts at 1; the shared _frames are left for the
    // other tests.
    Frame mutated(int id, Mutation mutation) const
    {
        Frame f = _frames[static_cast<size_t>(id - 1)];
        // Copying a Frame copies only the header of its cv::Mat, so without the clone the
        // descriptors would still be those in _frames.
        f.descriptors = f.descriptors.clone();
        // Seeded by the image id: an image is changed the same way in every run, so a failure can
        // be repeated.
        cv::RNG rng(static_cast<uint64_t>(id));
        // A Fisher-Yates shuffle: rng.uniform excludes its upper bound, so for 3 keypoints it
        // picks among indices 0 to 2, then 0 to 1. Only pt is swapped; descriptor row i still goes
        // with keypoint i.
        if (mutation == kShuffledPositions) {
            // Same words, positions no camera motion can explain.
            for (size_t i = f.keypoints.size(); i > 1; --i)
                std::swap(f.keypoints[i - 1].pt, f.keypoints[static_cast<size_t>(rng.uniform(0, int(i)))].pt);
        } else if (mutation == kDilutedWords) {
            // As many noise descriptors again: the same shared words among
            // twice as many.
            cv::Mat noise(f.descriptors.size(), f.descriptors.type());
            rng.fill(noise, cv::RNG::UNIFORM, -1, 1);
            // Each descriptor row needs its keypoint, as an image whose counts differ is ignored.
            // The loop below therefore adds as many keypoints as rows were added here: 200 become
            // 400.
            f.descriptors.push_back(noise);
            // Taken before the loop, which appends to the same vector; testing against size()
            // there would never end.
            const size_t count = f.keypoints.size();
            for (size_t i = 0; i < count; ++i)
                f.keypoints.emplace_back(
                    cv::Point2f(rng.uniform(0.f, float(f.image.cols)), rng.uniform(0.f, float(f.image.rows))),
                    f.keypoints[i].size, -1, f.keypoints[i].response);
        }
        return f;
    }

    // Feeds images first..last as a camera would, each after the previous
    // record arrived; before(id) runs before posting image id.
    std::vector<Statistics> run(const ParametersMap& parameters, int first, int last, Mutation lapTwo = kIntact,
                                const std::function<void(int)>& before = {})
    {
        // Declared before the core, so it is destroyed after it.
        Recorder recorder;
        // A fresh working directory: the memory of a run is saved and reloaded.
        QTemporaryDir workingDirectory;
        ParametersMap all = parameters;
        // emplace keeps an entry that exists already: a working directory given by the caller wins
        // over the temporary one, which memoryCommandsWriteFiles relies on to find its files after
        // the run.
        all.emplace(Parameters::kZelmarWorkingDirectory(), workingDirectory.path().toStdString());
        Zelmar core(all);
        // On the bus before it starts and before the first image is posted, so that no event of
        // the run can miss it.
        UEventsManager::addHandler(&core);
        core.start();
        // Counts records, not ids, so a run may begin at any image.
        size_t expected = 0;
        for (int id = first; id <= last; ++id) {
            if (before)
                before(id);
            // With 16 images per lap, ids 1 to 16 stay intact and 17 to 32 get lapTwo's mutation:
            // the places are learnt from good images and only the revisits are changed.
            const Frame f = mutated(id, id > _options.imagesPerLap ? lapTwo : kIntact);
            UEventsManager::post(new ImageEvent(f.image, id, f.keypoints, f.descriptors));
            // Going on only after the record keeps images from piling up in the core's buffer,
            // where a limit would drop the older ones. If the wait fails the run ends early with
            // fewer records, which callers notice by comparing the count.
            if (!recorder.waitRecords(++expected))
                break;
        }
        // The reverse of the start: the core leaves the bus first, then its thread is stopped.
        UEventsManager::removeHandler(&core);
        core.kill();
        return recorder.records();
    }

    // Maps each image that closed a loop to the place it closed with. An id of 0 or less means no
    // closure and leaves no entry, so an empty map says that nothing was accepted.
    static std::map<int, int> loops(const std::vector<Statistics>& records)
    {
        std::map<int, int> accepted;
        for (const Statistics& s : records)
            if (s.loopClosureId() > 0)
                accepted[s.refImageId()] = s.loopClosureId();
        return accepted;
    }

private Q_SLOTS:
    // Qt Test calls this once before the other slots. It extracts the features of the whole
    // sequence a single time, since each test feeds the same frames again.
    void initTestCase()
    {
        ULogger::setType(0);
        // Tests take 2 * imagesPerLap as the last image and compare the number of records with
        // _frames.size(), so another number of laps here would break them.
        _options.laps = 2;
        _options.imagesPerLap = 16;
        const DemoSequence demo(_options);
        // Extraction on this thread alone: OpenCV's thread pool synchronises
        // where the thread sanitizer cannot see it.
        const int threads = cv::getNumThreads();
        cv::setNumThreads(1);
        // Fewer words than by default keep the suite fast.
        _frames = test::demoFrames(demo, 200);
        for (int id = 1; id <= demo.imagesCount(); ++id) {
            // If this fails, Qt Test runs none of the tests: an image without keypoints could not
            // be recognised on the second lap.
            QVERIFY(!_frames[size_t(id - 1)].keypoints.empty());
            _truth[id] = demo.revisitedIds(id);
        }
        // Only the extraction is held to one thread; the detector runs with the former number
        // again.
        cv::setNumThreads(threads);
    }

    // Each row is a full run over both laps and must reach the same scores, whatever the options.
    // Qt pairs this slot with the one of the same name without _data, and the column names must
    // match those in QFETCH.
    void revisitIsDetected_data()
    {
        QTest::addColumn<ParametersMap>("parameters");
        QTest::newRow("defaults") << smallMemory();
        QTest::newRow("tf-idf") << with(smallMemory(), {{Parameters::kKpTfIdfLikelihoodUsed(), "1"}});
        QTest::newRow("tf-idf normalized, no common signature")
            << with(smallMemory(), {{Parameters::kKpTfIdfLikelihoodUsed(), "2"},
                                    {Parameters::kKpTfIdfNormalized(), "1"},
                                    {Parameters::kMemCommonSignatureUsed(), "0"}});
        QTest::newRow("naive search") << with(smallMemory(), {{Parameters::kKpNNStrategy(), "0"}});
        QTest::newRow("kd-tree, minimum distance, not parallelized")
            << with(smallMemory(), {{Parameters::kKpNNStrategy(), "1"},
                                    {Parameters::kKpMinDistUsed(), "1"},
                                    {Parameters::kKpMinDist(), "0.5"},
                                    {Parameters::kKpParallelized(), "0"}});
        QTest::newRow("rehearsal with the last signature only")
            << with(smallMemory(), {{Parameters::kMemSimilarityOnlyLast(), "1"}});
    }

    void revisitIsDetected()
    {
        QFETCH(ParametersMap, parameters);
        const std::vector<Statistics> records = run(parameters, 1, 2 * _options.imagesPerLap);
        // One record for each of the 32 images; fewer mean that a wait in run() failed.
        QCOMPARE(records.size(), _frames.size());
        const LoopClosureScore score = scoreLoopClosures(_truth, loops(records));
        // No false closure is tolerated, while some missed ones are: the recall below only has to
        // reach 0.7.
        QCOMPARE(score.correct, score.accepted);
        QVERIFY2(score.recall() >= 0.7, qPrintable(QString::number(score.recall())));
        for (const Statistics& s : records) {
            // The checks below are about accepted closures: such a record must carry the image and
            // the words of the place, and the published statistics must name the same id.
            if (s.loopClosureId() <= 0)
                continue;
            QVERIFY(s.loopClosureImage() != nullptr);
            QVERIFY(!s.loopWords().empty());
            QCOMPARE(s.value(Statistics::kLoopClosure_id()), float(s.loopClosureId()));
            QCOMPARE(s.value(Statistics::kLoopHighest_hypothesis_id()), float(s.loopClosureId()));
        }
    }

    // The filter alone over a chain of places: a revisit that matches one
    // place after the other must win over the virtual place whatever the size
    // of the working memory, and chance matches must not.
    void filterFollowsARevisitAtAnyMemorySize_data()
    {
        // The same evidence is given at each size, so a filter whose belief thins out as places
        // are added would fail the larger rows.
        QTest::addColumn<int>("places");
        QTest::addColumn<bool>("revisit");
        for (const int places : {40, 400, 2000}) {
            QTest::addRow("%d places, revisit", places) << places << true;
            QTest::addRow("%d places, chance matches only", places) << places << false;
        }
    }

    void filterFollowsARevisitAtAnyMemorySize()
    {
        QFETCH(int, places);
        QFETCH(bool, revisit);
        Memory memory;
        // One more than needed, as the last place stays in short-term memory; the next check makes
        // sure of it.
        addChainOfPlaces(memory, places + 1);
        QCOMPARE(static_cast<int>(memory.workingMemory().size()), places);

        // Scores as the demo's: a revisited place shares about half its
        // words, a few others one word in fifty, chance is one word in 75.
        const float chance = 1.0f / 75.0f;
        BayesFilter bayes;
        // For 40 places the revisit goes through 10 to 17. A quarter of the way in, all of them
        // exist and lie away from both ends of the chain.
        const int first = places / 4, steps = 8;
        std::map<int, float> posterior;
        for (int step = 0; step < steps; ++step) {
            std::map<int, float> scores;
            // About one place in 13 gets a weak score, and the pattern moves with each step: 13,
            // 26 and 39 at step 0, but 11, 24 and 37 at step 1. It moves two places back per
            // image, so chance never follows the chain forward.
            for (const int id : memory.workingMemory())
                scores[id] = (id * 7 + step) % 13 == 0 ? 0.02f : 0.0f;
            // Set after the loop so that it replaces the weak score the place may have got there.
            if (revisit)
                scores[first + step] = 0.45f;
            posterior = bayes.update(scoresToLikelihood(scores, -1.0f, chance), memory);
        }
        // Place ids start at 1, so 0 stands for none chosen yet. The comparison is strict and the
        // map ordered by id, so of equal beliefs the lowest id wins.
        int best = 0;
        for (const auto& p : posterior)
            if (p.first != BayesFilter::kVirtualPlaceId && (best == 0 || p.second > posterior.at(best)))
                best = p.first;
        // A belief spread over adjacent places counts as one hypothesis: 0.3 on place 17 with 0.1
        // each on neighbours 16 and 18 makes 0.5. at() throws if a neighbour is not in the
        // posterior.
        float hypothesis = posterior.at(best);
        for (const auto& n : memory.wmNeighbors(best, 1))
            hypothesis += posterior.at(n.first);
        const float loopThr = Parameters::defaultZelmarLoopThr();
        if (revisit) {
            // The last place visited, 17 of 40: the belief must have moved along with the camera
            // and not stayed on an earlier match.
            QCOMPARE(best, first + steps - 1);
            // A revisit must clear the threshold twice over and chance must stay under it, so the
            // two cases are kept well apart.
            QVERIFY2(hypothesis >= 2 * loopThr, qPrintable(QString::number(hypothesis)));
        } else {
            QVERIFY2(hypothesis < loopThr, qPrintable(QString::number(hypothesis)));
            QVERIFY(posterior.at(BayesFilter::kVirtualPlaceId) > 0.5f);
        }
    }

    // Scores as a route through photographs gives them: the camera jumps
    // from one revisited place to another far from it, which shares a third
    // of its words with the image; a few places share a word or two, and
    // chance is about one word of an average place of 150. The prior of a
    // jump (a hundredth of the belief, spread over every place) costs an
    // image or two; the likelihood must not hold the belief back longer.
    // A few words shared (a strong change of light, a blur) are no better
    // than a look-alike's, unless they lie as in the place. images: 0 when
    // the belief must not follow within 10 images.
    void scoresFollowAJumpSoon_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<float>("score");
        QTest::addColumn<bool>("laidOut");
        QTest::addColumn<int>("images");
        QTest::newRow("300 places, a third of its words") << 300 << 0.33f << false << 3;
        QTest::newRow("2000 places, a third of its words") << 2000 << 0.33f << false << 2;
        QTest::newRow("300 places, a fifth of its words") << 300 << 0.2f << false << 3;
        // This row and the next differ only in laidOut: with equal scores, the layout alone
        // decides whether the belief may follow.
        QTest::newRow("300 places, a twentieth of its words, laid out as in it") << 300 << 0.05f << true << 4;
        QTest::newRow("300 places, a twentieth of its words anyhow") << 300 << 0.05f << false << 0;
    }

    void scoresFollowAJumpSoon()
    {
        QFETCH(int, places);
        QFETCH(float, score);
        QFETCH(bool, laidOut);
        QFETCH(int, images);
        Memory memory;
        addChainOfPlaces(memory, places + 1);
        // About 0.0087: the weak scores of 0.01 below lie just over chance, a score of 0.33 about
        // 38 times over it.
        const float chance = 1.3f / 150.0f;
        BayesFilter bayes;
        // Feeds one image that matches place and returns the strongest hypothesis. The filter is
        // captured by reference, so belief builds up from call to call; image only shifts the
        // pattern of weak scores.
        auto step = [&](int place, int image) {
            std::map<int, float> scores;
            for (const int id : memory.workingMemory())
                scores[id] = (id * 7 + image) % 31 == 0 ? 0.01f : 0.0f;
            scores[place] = score;
            return highestHypothesis(bayes.update(scoresToLikelihood(scores, -1.0f, chance, {}, laidOut), memory),
                                     memory);
        };
        // With 300 places the camera follows 60 to 67, then jumps to 240 and goes on from there.
        // The at most 10 images after the jump end at 249, still inside the chain.
        const int before = places / 5, after = places - places / 5;
        Hypothesis hypothesis;
        for (int image = 0; image < 8; ++image)
            hypothesis = step(before + image, image);
        // The belief must be on the first route before the jump means anything. Only the id is
        // checked here, as the weak rows need not reach the threshold.
        QCOMPARE(hypothesis.id, before + 7);
        int seen = 0;
        const float loopThr = Parameters::defaultZelmarLoopThr();
        // After seen images the last place shown is after + seen - 1. With seen at 0 that is 239
        // for 300 places, while the hypothesis is 67, so at least one image is fed.
        while (seen < 10 && (hypothesis.id != after + seen - 1 || hypothesis.value < loopThr)) {
            // Images 0 to 7 were used before the jump, so the pattern of weak scores goes on from
            // 8.
            hypothesis = step(after + seen, 8 + seen);
            ++seen;
        }
        // Worked out again because the loop also ends after 10 images without success.
        const bool followed = hypothesis.id == after + seen - 1 && hypothesis.value >= loopThr;
        if (images == 0)
            QVERIFY2(!followed, qPrintable(QString::number(seen)));
        else
            QVERIFY2(followed && seen <= images, qPrintable(QString::number(seen)));
    }

    // The camera leaves a revisited place for another known one far from it:
    // the belief follows within the images the likelihood needs to stand out
    // of a new place, not an image later.
    void filterJumpsToAFarRevisit_data()
    {
        // This test hands likelihoods straight to the filter, without scoresToLikelihood, so a
        // change in its result comes from the filter and its prediction.
        QTest::addColumn<float>("likelihood");
        QTest::addColumn<int>("images");
        QTest::newRow("strong evidence") << 40.0f << 3;
        QTest::newRow("fair evidence") << 12.0f << 5;
    }

    void filterJumpsToAFarRevisit()
    {
        QFETCH(float, likelihood);
        QFETCH(int, images);
        Memory memory;
        // 200 places in working memory, among them 20 and 150, which are 130 places apart and
        // cannot be reached by moving from neighbour to neighbour in a few images.
        addChainOfPlaces(memory, 201);
        BayesFilter bayes;
        // The hypothesis after one image of the place, and its value.
        auto step = [&](int place) {
            // Every place and the virtual one get 1, which favours none of them; only the place
            // seen stands out, by the factor under test.
            std::map<int, float> l{{BayesFilter::kVirtualPlaceId, 1.0f}};
            for (const int id : memory.workingMemory())
                l[id] = id == place ? likelihood : 1.0f;
            // Read only within this call; the pair returned holds copies, so the next update
            // cannot change an earlier hypothesis.
            const std::map<int, float>& posterior = bayes.update(l, memory);
            int best = 0;
            for (const auto& p : posterior)
                if (p.first != BayesFilter::kVirtualPlaceId && (best == 0 || p.second > posterior.at(best)))
                    best = p.first;
            float value = posterior.at(best);
            for (const auto& n : memory.wmNeighbors(best, 1))
                value += posterior.at(n.first);
            return std::make_pair(best, value);
        };
        std::pair<int, float> hypothesis;
        // The same place eight times, so that the belief is firmly on it and the jump has to
        // overcome it.
        for (int i = 0; i < 8; ++i)
            hypothesis = step(20);
        QCOMPARE(hypothesis.first, 20);
        // Images of the far place until the hypothesis is it, over the loop
        // closure threshold.
        int seen = 0;
        // Both conditions must hold to stop: the right place and enough belief. The limit of 10
        // ends the loop when the belief never follows.
        while (seen < 10 && (hypothesis.first != 150 || hypothesis.second < Parameters::defaultZelmarLoopThr())) {
            hypothesis = step(150);
            ++seen;
        }
        // An exact count: a filter that jumps sooner fails as well as one that jumps later.
        QCOMPARE(seen, images);
    }

    void sequenceWithoutRevisitGivesNoLoopClosure()
    {
        // The first lap only, in which no place is seen twice.
        const std::vector<Statistics> records = run(smallMemory(), 1, _options.imagesPerLap);
        QCOMPARE(records.size(), size_t(_options.imagesPerLap));
        QVERIFY(loops(records).empty());
        // Hypotheses were made, and all stayed below the threshold.
        bool hypothesis = false;
        for (const Statistics& s : records) {
            hypothesis = hypothesis || s.value(Statistics::kLoopHighest_hypothesis_id()) > 0;
            QVERIFY(s.value(Statistics::kLoopHighest_hypothesis_value()) < Parameters::defaultZelmarLoopThr());
        }
        // Without this the test would also pass if the detector had made no hypothesis at all.
        QVERIFY(hypothesis);
    }

    // Each mutation also runs with strategy 0, which must accept it. That shows the changed images
    // still give hypotheses, so when a verifying strategy finds no loop, the verification is the
    // cause.
    void verificationJudgesHypotheses_data()
    {
        QTest::addColumn<ParametersMap>("parameters");
        QTest::addColumn<Mutation>("mutation");
        QTest::addColumn<bool>("accepted");
        const std::string strategy = Parameters::kZelmarVhStrategy();
        QTest::newRow("none, shuffled positions")
            << with(smallMemory(), {{strategy, "0"}}) << kShuffledPositions << true;
        QTest::newRow("epipolar, intact") << with(smallMemory(), {{strategy, "2"}}) << kIntact << true;
        QTest::newRow("epipolar, shuffled positions")
            << with(smallMemory(), {{strategy, "2"}}) << kShuffledPositions << false;
        QTest::newRow("none, diluted words") << with(smallMemory(), {{strategy, "0"}}) << kDilutedWords << true;
        QTest::newRow("similarity 0.1, intact")
            << with(smallMemory(), {{strategy, "1"}, {Parameters::kVhSimilarity(), "0.1"}}) << kIntact << true;
        QTest::newRow("similarity, diluted words") << with(smallMemory(), {{strategy, "1"}}) << kDilutedWords << false;
    }

    void verificationJudgesHypotheses()
    {
        QFETCH(ParametersMap, parameters);
        QFETCH(Mutation, mutation);
        QFETCH(bool, accepted);
        const std::vector<Statistics> records = run(parameters, 1, 2 * _options.imagesPerLap, mutation);
        const std::map<int, int> found = loops(records);
        int rejected = 0;
        for (const Statistics& s : records) {
            // A rejection is recorded only for a hypothesis that had passed the threshold, and
            // such a record must not carry a closure.
            if (s.value(Statistics::kLoopRejectedHypothesis()) != 0.0f) {
                ++rejected;
                QVERIFY(s.value(Statistics::kLoopHighest_hypothesis_value()) >= Parameters::defaultZelmarLoopThr());
                QCOMPARE(s.loopClosureId(), 0);
            }
        }
        if (accepted) {
            // At least 8 of the 16 images of the second lap, which leaves room for images whose
            // hypothesis is not strong enough yet.
            QVERIFY(found.size() >= size_t(_options.imagesPerLap / 2));
        } else {
            QVERIFY(found.empty());
            // No closure alone could also mean no hypothesis; the count of rejections proves that
            // verification turned them down.
            QVERIFY(rejected >= _options.imagesPerLap / 2);
        }
    }

    // Rows with false change a setting that must stop the closures. Rows with true send a value
    // that cannot be used, and detection must go on as if it had not come.
    void paramEventChangesBehaviour_data()
    {
        QTest::addColumn<ParametersMap>("change");
        QTest::addColumn<bool>("loopsAfter");
        QTest::newRow("loop threshold 1") << ParametersMap{{Parameters::kZelmarLoopThr(), "1"}} << false;
        QTest::newRow("memory too small for hypotheses")
            << ParametersMap{{Parameters::kZelmarMinMemorySizeForLoopDetection(), "999"}} << false;
        QTest::newRow("every signature too small") << ParametersMap{{Parameters::kKpBadSignRatio(), "1"}} << false;
        QTest::newRow("invalid prediction is ignored")
            << ParametersMap{{Parameters::kBayesPredictionLC(), "0.1 x"}} << true;
        QTest::newRow("strategy out of range is ignored")
            << ParametersMap{{Parameters::kKpNNStrategy(), "7"}, {Parameters::kZelmarVhStrategy(), "-1"}} << true;
        QTest::newRow("unknown key is ignored") << ParametersMap{{"Kp/NoSuchKey", "1"}} << true;
    }

    void paramEventChangesBehaviour()
    {
        QFETCH(ParametersMap, change);
        QFETCH(bool, loopsAfter);
        const int lapTwo = _options.imagesPerLap + 1;
        // Posted just before image 17, once the record of image 16 has arrived, so the whole first
        // lap runs with the old parameters.
        const std::vector<Statistics> records = run(smallMemory(), 1, 2 * _options.imagesPerLap, kIntact, [&](int id) {
            if (id == lapTwo)
                UEventsManager::post(new ParamEvent(change));
        });
        QCOMPARE(records.size(), _frames.size());
        // Closures of all records are counted, but the first lap gives none, so those found were
        // made after the change.
        QCOMPARE(!loops(records).empty(), loopsAfter);
        // With too small a memory not even a hypothesis may be made, which is stricter than the
        // lack of closures that the other rows check.
        if (change.count(Parameters::kZelmarMinMemorySizeForLoopDetection()))
            for (const Statistics& s : records)
                if (s.refImageId() >= lapTwo)
                    QCOMPARE(s.value(Statistics::kLoopHighest_hypothesis_id()), 0.0f);
    }

    void statisticsArePresentAndPlausible()
    {
        // 20 images: one lap and the first four of the next, so that records with and without a
        // filled working memory are seen.
        const int count = _options.imagesPerLap + 4;
        const std::vector<Statistics> records = run(smallMemory(), 1, count);
        QCOMPARE(records.size(), size_t(count));
        float lastDictionary = 0;
        for (const Statistics& s : records) {
            QVERIFY(s.extended());
            // Each default key must be present in each record, also where a step had nothing to
            // do.
            for (const auto& key : Statistics::defaultData())
                QVERIFY2(s.data().count(key.first), key.first.c_str());
            const float total = s.value(Statistics::kTimingTotal());
            float steps = 0;
            for (const auto& key :
                 {Statistics::kTimingMemory_update(), Statistics::kTimingLikelihood_computation(),
                  Statistics::kTimingPosterior_computation(), Statistics::kTimingHypotheses_creation(),
                  Statistics::kTimingHypotheses_validation()}) {
                QVERIFY(s.value(key) >= 0);
                steps += s.value(key);
            }
            // The total covers the whole image, so it cannot be less than the sum of its steps.
            QVERIFY(total > 0 && total >= steps);
            QVERIFY(s.value(Statistics::kTimingMemory_update()) > 0);
            const float stm = s.value(Statistics::kMemoryShort_time_memory_size());
            const float wm = s.value(Statistics::kMemoryWorking_memory_size());
            QVERIFY(stm >= 1 && stm <= 3);
            QCOMPARE(int(wm + stm) + 0, int(s.weights().size() + stm));
            const float dictionary = s.value(Statistics::kKeypointDictionary_size());
            // The dictionary may grow or stay as it is from one image to the next, but never
            // shrink.
            QVERIFY(dictionary >= lastDictionary && dictionary > 0);
            lastDictionary = dictionary;
            QVERIFY(s.value(Statistics::kMemoryProcess_memory_used()) > 1);
            QVERIFY(s.value(Statistics::kKeypointResponse_threshold()) > 0);
            QVERIFY(s.refImage() != nullptr);
            QCOMPARE(s.refImage()->width, _options.width);
            const Frame& f = _frames[size_t(s.refImageId() - 1)];
            // Words can be fewer than keypoints, never more.
            QVERIFY(!s.refWords().empty() && s.refWords().size() <= f.keypoints.size());
            // The first three images fill short-term memory and leave working memory empty, so
            // there is no posterior yet. At image 4 one place is there and the posterior has two
            // entries.
            if (wm > 0) {
                QCOMPARE(s.posterior().size(), size_t(wm) + 1); // places and the virtual place
                const float sum = std::accumulate(s.posterior().begin(), s.posterior().end(), 0.0f,
                                                  [](float a, const auto& p) { return a + p.second; });
                // The posterior is a probability distribution; the tolerance allows for float
                // rounding in the sum.
                QVERIFY(qAbs(sum - 1.0f) < 1e-3f);
                QVERIFY(s.likelihood().count(-1));
                QCOMPARE(s.value(Statistics::kLoopVp_likelihood()), s.likelihood().at(-1));
            } else {
                QVERIFY(s.posterior().empty());
            }
        }
        // Working memory grows by one place per image once STM is full.
        QCOMPARE(records.back().value(Statistics::kMemoryWorking_memory_size()), float(count - 3));
    }

    void lightRecordWhenPublishingIsOff()
    {
        const std::vector<Statistics> records =
            run(with(smallMemory(), {{Parameters::kZelmarPublishStats(), "0"}}), 1, 2 * _options.imagesPerLap);
        QCOMPARE(records.size(), _frames.size());
        for (size_t i = 0; i < records.size(); ++i) {
            const Statistics& s = records[i];
            QVERIFY(!s.extended());
            // Even a light record keeps the id of its image, and the records arrive in the order
            // of the images.
            QCOMPARE(s.refImageId(), int(i) + 1);
            QVERIFY(s.data().empty() && s.refWords().empty() && s.posterior().empty());
            QVERIFY(s.refImage() == nullptr && s.loopClosureImage() == nullptr);
        }
        // Detection itself goes on.
        QVERIFY(!loops(records).empty());
    }

    // WD, BAD and GOOD stand for paths under a temporary directory that exists only once
    // initSequence runs; it puts them in. A lastStatus of -1 means that the change must cause no
    // init event.
    void initSequence_data()
    {
        QTest::addColumn<ParametersMap>("change");
        QTest::addColumn<int>("lastStatus");
        QTest::addColumn<QString>("text");
        QTest::newRow("working directory") << ParametersMap{{Parameters::kZelmarWorkingDirectory(), "WD"}}
                                           << int(ZelmarEventInit::kInitialized) << "Working directory: WD";
        QTest::newRow("working directory that cannot be made")
            << ParametersMap{{Parameters::kZelmarWorkingDirectory(), "WDBAD"}} << int(ZelmarEventInit::kError)
            << "Cannot create the working directory";
        QTest::newRow("nearest neighbour strategy")
            << ParametersMap{{Parameters::kKpNNStrategy(), "0"}} << int(ZelmarEventInit::kInitialized) << "naive";
        QTest::newRow("fixed dictionary without file")
            << ParametersMap{{Parameters::kKpIncrementalDictionary(), "0"}} << int(ZelmarEventInit::kError)
            << "A fixed dictionary needs the file";
        QTest::newRow("corrupt dictionary file")
            << ParametersMap{{Parameters::kKpIncrementalDictionary(), "0"}, {Parameters::kKpDictionaryPath(), "BAD"}}
            << int(ZelmarEventInit::kError) << "The dictionary \"BAD\"";
        QTest::newRow("fixed dictionary")
            << ParametersMap{{Parameters::kKpIncrementalDictionary(), "0"}, {Parameters::kKpDictionaryPath(), "GOOD"}}
            << int(ZelmarEventInit::kInitialized) << "Dictionary loaded: 3 words";
        QTest::newRow("no re-initialisation") << ParametersMap{{Parameters::kZelmarLoopThr(), "0.2"}} << -1 << "";
    }

    void initSequence()
    {
        QFETCH(ParametersMap, change);
        QFETCH(int, lastStatus);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        {
            // The block closes both files at its end, so they are written out before the core
            // reads them.
            std::ofstream bad(root + "/bad.yml");
            // The list is never closed, so the file exists but cannot be parsed.
            bad << "%YAML:1.0\nwords: [1, 2\n";
            cv::FileStorage good(root + "/good.yml", cv::FileStorage::WRITE);
            // As wide as the descriptors of the images, so that an image can be matched against
            // the words; its 3 rows are the 3 words expected in the text.
            cv::Mat words(3, _frames.front().descriptors.cols, CV_32F);
            cv::randu(words, 0, 1);
            good << "words" << words;
        }
        // Replaces only a value that is one of the names as a whole, so numbers such as 0.2 pass
        // through. WDBAD becomes a directory below the regular file bad.yml, which cannot be
        // created.
        auto resolve = [&](std::string value) {
            for (const auto& [name, file] : {std::pair<std::string, std::string>{"WD", "/wd"},
                                             {"WDBAD", "/bad.yml/wd"},
                                             {"BAD", "/bad.yml"},
                                             {"GOOD", "/good.yml"}})
                if (value == name)
                    value = root + file;
            return value;
        };
        for (auto& p : change)
            p.second = resolve(p.second);
        // The expected text holds the names within a sentence, so here they are replaced wherever
        // they occur.
        text.replace("WD", QString::fromStdString(root + "/wd"));
        text.replace("BAD", QString::fromStdString(root + "/bad.yml"));

        Recorder recorder;
        Zelmar core(ParametersMap{{Parameters::kZelmarWorkingDirectory(), root}});
        UEventsManager::addHandler(&core);
        core.start();
        // The first initialisation must be over before the change is posted, or its events would
        // mix with those of the second.
        QVERIFY(recorder.waitInitEnd(1));
        std::vector<std::pair<int, std::string>> inits = recorder.inits();
        QCOMPARE(inits.front().first, int(ZelmarEventInit::kInitializing));
        QCOMPARE(inits.back().first, int(ZelmarEventInit::kInitialized));
        // Skips the first and last events, checked above. Written as i + 1 < size() because size()
        // - 1 would wrap around on an empty list.
        for (size_t i = 1; i + 1 < inits.size(); ++i) {
            QCOMPARE(inits[i].first, int(ZelmarEventInit::kInfo));
            QVERIFY(!inits[i].second.empty());
        }
        // Where the events of the second initialisation begin in the recorded list.
        const size_t first = inits.size();

        UEventsManager::post(new ParamEvent(change));
        // An image after the change: its record proves the change was handled.
        const Frame& f = _frames.front();
        UEventsManager::post(new ImageEvent(f.image, 1, f.keypoints, f.descriptors));
        QVERIFY(recorder.waitRecords(1));
        inits = recorder.inits();
        UEventsManager::removeHandler(&core);
        if (lastStatus < 0) {
            // A change that needs no re-initialisation leaves the list as long as it was.
            QCOMPARE(inits.size(), first);
            return;
        }
        // At least two new events, the start and the end.
        QVERIFY(inits.size() > first + 1);
        QCOMPARE(inits[first].first, int(ZelmarEventInit::kInitializing));
        QCOMPARE(inits.back().first, lastStatus);
        bool found = false;
        for (size_t i = first; i < inits.size(); ++i)
            found = found || QString::fromStdString(inits[i].second).contains(text);
        QVERIFY2(found, qPrintable(text));
    }

    void bufferKeepsTheNewestImages_data()
    {
        QTest::addColumn<int>("bufferSize");
        // A new size sent before the images, -1: none.
        QTest::addColumn<int>("sentSize");
        QTest::addColumn<QList<int>>("processed");
        // A size of 0 sets no limit. Otherwise the oldest images give way: with a size of 2,
        // images 1 to 3 are dropped and 4 and 5 remain.
        QTest::newRow("one") << 1 << -1 << QList<int>{5};
        QTest::newRow("two") << 2 << -1 << QList<int>{4, 5};
        QTest::newRow("unbounded") << 0 << -1 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("unbounded by an event still waiting") << 1 << 0 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("two by an event still waiting") << 0 << 2 << QList<int>{4, 5};
    }

    void bufferKeepsTheNewestImages()
    {
        QFETCH(int, bufferSize);
        QFETCH(int, sentSize);
        QFETCH(QList<int>, processed);
        Recorder recorder;
        QTemporaryDir workingDirectory; // a memory of its own
        Zelmar core(ParametersMap{{Parameters::kZelmarSMStateBufferSize(), std::to_string(bufferSize)},
                                  {Parameters::kZelmarWorkingDirectory(), workingDirectory.path().toStdString()}});
        UEventsManager::addHandler(&core);
        // Sent before the images, it must already count when they arrive, although the core has
        // not started and handled it yet.
        if (sentSize >= 0)
            UEventsManager::post(
                new ParamEvent(ParametersMap{{Parameters::kZelmarSMStateBufferSize(), std::to_string(sentSize)}}));
        // Not started yet: the images wait in the buffer.
        for (int id = 1; id <= 5; ++id) {
            const Frame& f = _frames[size_t(id - 1)];
            UEventsManager::post(new ImageEvent(f.image, id, f.keypoints, f.descriptors));
        }
        // The events posted must have reached the core before its buffer is counted.
        UEventsManager::flush();
        QCOMPARE(core.imagesBuffered(), int(processed.size()));
        // Started only now: a running core would take images out while others still arrive, and
        // which were dropped would depend on timing.
        core.start();
        QVERIFY(recorder.waitRecords(size_t(processed.size())));
        UEventsManager::removeHandler(&core);
        core.kill();
        QList<int> ids;
        for (const Statistics& s : recorder.records())
            ids.append(s.refImageId());
        // The images kept must also be processed in the order they were posted.
        QCOMPARE(ids, processed);
        // The images dropped are not lost without a word: the records count them.
        QCOMPARE(recorder.records().back().value(Statistics::kMemoryImages_dropped()), float(5 - processed.size()));
    }

    void badImagesAreIgnored()
    {
        Recorder recorder;
        QTemporaryDir workingDirectory; // a memory of its own
        // The five images are posted without waiting for records, so the buffer must have no
        // limit; otherwise an image could be missing because it was dropped and not because it was
        // bad.
        Zelmar core(ParametersMap{{Parameters::kZelmarSMStateBufferSize(), "0"},
                                  {Parameters::kZelmarWorkingDirectory(), workingDirectory.path().toStdString()}});
        UEventsManager::addHandler(&core);
        core.start();
        const Frame& f = _frames.front();
        // Fewer descriptors than keypoints, then descriptors of another length.
        UEventsManager::post(new ImageEvent(f.image, 1, f.keypoints, f.descriptors.rowRange(0, 2)));
        UEventsManager::post(new ImageEvent(f.image, 2, f.keypoints, f.descriptors));
        // colRange gives a view whose rows are not contiguous in memory; the clone packs them.
        UEventsManager::post(
            new ImageEvent(f.image, 3, f.keypoints, f.descriptors.colRange(0, f.descriptors.cols / 2).clone()));
        // Reused ids (a restarted camera) become new places.
        UEventsManager::post(new ImageEvent(f.image, 1, f.keypoints, f.descriptors));
        // No keypoints and no descriptors: the counts agree, so this is a proper image without
        // words and gets a record.
        UEventsManager::post(new ImageEvent(f.image, 4, {}, cv::Mat()));
        QVERIFY(recorder.waitRecords(3));
        UEventsManager::removeHandler(&core);
        core.kill();
        const std::vector<Statistics> records = recorder.records();
        QCOMPARE(records.size(), size_t(3));
        QCOMPARE(records[0].refImageId(), 2);
        // Not the image posted as 3, which was ignored, but the one that reused id 1: it got the
        // next id after 2.
        QCOMPARE(records[1].refImageId(), 3);
        QCOMPARE(records[2].refImageId(), 4);
        QVERIFY(records[2].refWords().empty());
    }

    void memoryCommandsWriteFiles()
    {
        QTemporaryDir dir;
        const std::string graph = dir.path().toStdString() + "/map.dot";
        // The directory missing does not exist, so this file cannot be opened.
        const std::string unwritable = dir.path().toStdString() + "/missing/map.dot";
        // Giving the directory here keeps the dumps in dir, which outlives the run.
        run(with(smallMemory(), {{Parameters::kZelmarWorkingDirectory(), dir.path().toStdString()}}), 1,
            _options.imagesPerLap + 4, kIntact, [&](int id) {
                // Posted before the last image, whose record run() waits for, so the commands are
                // handled before the run ends. The one that cannot be written comes second to show
                // that those after it are still carried out.
                if (id == _options.imagesPerLap + 4) {
                    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdGenerateGraph, graph));
                    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdGenerateGraph, unwritable));
                    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdDumpMemory));
                    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdDumpPrediction));
                }
            });
        std::ifstream in(graph);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string dot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // rfind with position 0 looks only at the start of the string, so this tests the prefix.
        QVERIFY(dot.rfind("graph places {", 0) == 0);
        // Places seen one after the other are linked in the graph.
        QVERIFY(dot.find("  1 -- 2;") != std::string::npos);
        // The loop closures of the first images of the second lap.
        QVERIFY(dot.find("color=red") != std::string::npos);
        QVERIFY(!UFile::exists(unwritable));
        QVERIFY(UFile::length(dir.path().toStdString() + "/DumpMemory.txt") > 0);
        QVERIFY(UFile::length(dir.path().toStdString() + "/DumpPrediction.txt") > 0);
    }
};

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
ZELMAR_TEST_MAIN(TestDetector)
#include "tst_detector.moc"
