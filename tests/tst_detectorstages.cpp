#include <QtTest>

#include <opencv2/core.hpp>

#include "detector/Detector.h"

using namespace zelmar;

namespace {

// A dictionary searched exactly, on this thread.
VWDictionary exactDictionary()
{
    VWDictionary dictionary;
    VWDictionary::Options kp;
    kp.nnStrategy = VWDictionary::kNNNaive;
    kp.parallelized = false;
    dictionary.setOptions(kp);
    return dictionary;
}

// A unit descriptor along axis a, leaning towards axes b and c.
cv::Mat leaning(int a, int b = 0, float towardsB = 0.0f, int c = 0, float towardsC = 0.0f)
{
    cv::Mat d = cv::Mat::zeros(1, 64, CV_32F);
    d.at<float>(a) = 1.0f;
    d.at<float>(b) += towardsB;
    d.at<float>(c) += towardsC;
    return d / cv::norm(d);
}

// Distinct random descriptors, one place's worth.
cv::Mat descriptorsOf(int seed, int rows = 40)
{
    cv::Mat d(rows, 64, CV_32F);
    cv::RNG rng(static_cast<uint64>(seed));
    rng.fill(d, cv::RNG::UNIFORM, 0.0f, 1.0f);
    return d;
}

// A detector whose places reach WM at once and whose dictionary search is
// exact. A recognised place keeps its id (folded, it would become the image
// that recognised it as soon as that one reaches WM) unless folded is set.
void configure(Detector& detector, bool folded = false)
{
    Memory::Options mem;
    mem.maxStMemSize = 1;
    detector.memory.setOptions(mem);
    LongTermMemory::Options lt = detector.ltm.options();
    lt.databaseCleaned = folded;
    detector.ltm.setOptions(lt);
    VWDictionary::Options kp;
    kp.nnStrategy = VWDictionary::kNNNaive;
    kp.parallelized = false;
    detector.dictionary.setOptions(kp);
    detector.options.minMemorySize = 0;
}

// Runs the stages up to the likelihood.
void upToLikelihood(Detector& detector, Detector::Iteration& it, int id, const cv::Mat& descriptors)
{
    it.imageId = id;
    it.descriptors = descriptors;
    it.keypoints.assign(static_cast<size_t>(descriptors.rows), cv::KeyPoint(10.0f, 10.0f, 3.0f));
    QVERIFY(detector.signature(it));
    detector.likelihood(it);
}

// Places 1 to count, of distinct images.
void addPlaces(Detector& detector, int count)
{
    for (int id = 1; id <= count; ++id) {
        Detector::Iteration it;
        upToLikelihood(detector, it, id, descriptorsOf(id));
    }
}

// Image imageId, a view of place, recognised as it with a strong belief;
// returns the place its loop closed on.
int recognise(Detector& detector, int imageId, int place)
{
    Detector::Iteration it;
    upToLikelihood(detector, it, imageId, descriptorsOf(place));
    it.hypothesisId = place;
    it.hypothesisValue = 0.9f;
    detector.verification(it);
    return it.loopClosureId;
}

int bestPlace(const std::map<int, float>& likelihood)
{
    int best = 0;
    float value = -1.0f;
    for (const auto& l : likelihood)
        if (l.first != BayesFilter::kVirtualPlaceId && l.second > value) {
            value = l.second;
            best = l.first;
        }
    return best;
}

// Keypoints at random places of a 320x240 image, the same for the same seed.
std::vector<cv::KeyPoint> layoutOf(int seed, int count)
{
    cv::RNG rng(static_cast<uint64>(seed) + 1000);
    std::vector<cv::KeyPoint> keypoints;
    for (int i = 0; i < count; ++i)
        keypoints.emplace_back(rng.uniform(0.0f, 320.0f), rng.uniform(0.0f, 240.0f), 3.0f);
    return keypoints;
}

// Places 1 to count, of distinct images whose words lie apart.
void addLaidOutPlaces(Detector& detector, int count)
{
    for (int id = 1; id <= count; ++id) {
        Detector::Iteration it;
        it.imageId = id;
        it.descriptors = descriptorsOf(id);
        it.keypoints = layoutOf(id, it.descriptors.rows);
        QVERIFY(detector.signature(it));
        detector.likelihood(it);
    }
}

// Image imageId: words first to first + shared - 1 of place, moved a little
// (or mirrored), among words of its own; a strong belief in the place.
// Returns the place its loop closed on.
int verifyView(Detector& detector, int imageId, int place, int first, int shared, bool mirrored)
{
    const cv::Mat placeDescriptors = descriptorsOf(place);
    const std::vector<cv::KeyPoint> placeLayout = layoutOf(place, placeDescriptors.rows);
    Detector::Iteration it;
    it.imageId = imageId;
    it.descriptors = descriptorsOf(1000 + imageId, 30);
    it.keypoints = layoutOf(1000 + imageId, 30);
    for (int i = first; i < first + shared; ++i) {
        it.descriptors.push_back(placeDescriptors.row(i));
        cv::KeyPoint k = placeLayout[static_cast<size_t>(i)];
        k.pt = mirrored ? cv::Point2f(320.0f - k.pt.x, k.pt.y) : k.pt + cv::Point2f(6.0f, -4.0f);
        it.keypoints.push_back(k);
    }
    if (!detector.signature(it))
        return -1;
    detector.likelihood(it);
    it.hypothesisId = place;
    it.hypothesisValue = 0.9f;
    detector.verification(it);
    return it.loopClosureId;
}

} // namespace

class TestDetectorStages : public QObject {
    Q_OBJECT

private slots:
    void likelihoodFavoursTheRevisitedPlace();
    void aRecognisedPlaceTakesItsNewerView_data();
    void aRecognisedPlaceTakesItsNewerView();
    void badSignatureGoesOnWithARevisitOnly_data();
    void badSignatureGoesOnWithARevisitOnly();
    void signatureRefusesMismatchedDescriptors();
    void verificationRejectsAFallingHypothesis_data();
    void verificationRejectsAFallingHypothesis();
    void filterKeepsTheHypothesisPreviousValue();
    void highestHypothesisIsTheFullestNeighbourhood_data();
    void highestHypothesisIsTheFullestNeighbourhood();
    void hypothesisFollowsTheImageAfterAJump_data();
    void hypothesisFollowsTheImageAfterAJump();
    void wordlessImageMovesTheBeliefOn();
    void verificationNeedsTheImageToPointAtTheHypothesis_data();
    void verificationNeedsTheImageToPointAtTheHypothesis();
    void oneWordDoesNotSwallowTheNextDescriptors();
    void quantizeReportsTheNearestExistingWords();
    void nearbyWordVotesShareADescriptorsVote_data();
    void nearbyWordVotesShareADescriptorsVote();
    void newWordsVoteForThePlaceOfTheirNearestWords_data();
    void newWordsVoteForThePlaceOfTheirNearestWords();
    void layoutOfTheSharedWordsIsTold_data();
    void layoutOfTheSharedWordsIsTold();
    void aStartOnFewWordsWaitsForASecondImage_data();
    void aStartOnFewWordsWaitsForASecondImage();
    void aPoorViewOfAPoorPlaceStartsWhenPointedAtTwice_data();
    void aPoorViewOfAPoorPlaceStartsWhenPointedAtTwice();
    void aLoopClosureGoingOnEndsAtANewPlace_data();
    void aLoopClosureGoingOnEndsAtANewPlace();
};

void TestDetectorStages::likelihoodFavoursTheRevisitedPlace()
{
    Detector detector;
    configure(detector);
    addPlaces(detector, 4);
    QCOMPARE(detector.memory.workingMemory(), (std::set<int>{1, 2, 3}));
    Detector::Iteration revisit;
    upToLikelihood(detector, revisit, 5, descriptorsOf(2));
    QVERIFY(!revisit.badSignature);
    QCOMPARE(bestPlace(revisit.likelihood), 2);
}

void TestDetectorStages::aRecognisedPlaceTakesItsNewerView_data()
{
    QTest::addColumn<bool>("folded");
    QTest::addColumn<int>("seenAs");
    // Image 7, a view of three quarters of place 2's words, is recognised
    // as place 2; once 7 reaches WM, a third view like it finds one place:
    // place 2, with 7's words, its own neighbours and 7's. Without folding it
    // finds 7, the closer view.
    QTest::newRow("folded into the older place") << true << 2;
    QTest::newRow("each view a place") << false << 7;
}

void TestDetectorStages::aRecognisedPlaceTakesItsNewerView()
{
    QFETCH(bool, folded);
    QFETCH(int, seenAs);
    Detector detector;
    configure(detector, folded);
    addPlaces(detector, 6);
    Detector::Iteration view;
    upToLikelihood(detector, view, 7, descriptorsOf(2).rowRange(0, 30));
    view.hypothesisId = 2;
    view.hypothesisValue = 0.9f;
    detector.verification(view);
    QCOMPARE(view.loopClosureId, 2);

    Detector::Iteration next;
    upToLikelihood(detector, next, 8, descriptorsOf(100));
    QCOMPARE(detector.memory.signature(7) != nullptr, !folded);
    QCOMPARE(detector.memory.wmNeighbors(2, 1).count(1), size_t(1));
    QCOMPARE(detector.memory.wmNeighbors(2, 1).count(3), size_t(1));
    QCOMPARE(detector.memory.signature(2)->wordCounts.size(), folded ? size_t(30) : size_t(40));

    Detector::Iteration third;
    upToLikelihood(detector, third, 9, descriptorsOf(2).rowRange(0, 30));
    QCOMPARE(bestPlace(third.likelihood), seenAs);
}

void TestDetectorStages::badSignatureGoesOnWithARevisitOnly_data()
{
    QTest::addColumn<int>("recognised");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("closedOn");
    // Places 1-2-3-4-5 in a chain; a poor view of place shown with the
    // filter's belief on place 2. recognised: the place the previous image
    // closed a loop with (0: none); closedOn: 0 when rejected.
    QTest::newRow("the revisit goes on") << 2 << 2 << 2;
    QTest::newRow("from the neighbour") << 1 << 2 << 2;
    QTest::newRow("no revisit before") << 0 << 2 << 0;
    QTest::newRow("a revisit elsewhere before") << 4 << 2 << 0;
    // A few words cannot choose between neighbours: the belief does.
    QTest::newRow("its few words point at a neighbour") << 2 << 1 << 2;
}

void TestDetectorStages::badSignatureGoesOnWithARevisitOnly()
{
    QFETCH(int, recognised);
    QFETCH(int, shown);
    QFETCH(int, closedOn);
    Detector detector;
    configure(detector);
    addPlaces(detector, 6);
    if (recognised > 0)
        QCOMPARE(recognise(detector, 7, recognised), recognised);
    Detector::Iteration poor;
    upToLikelihood(detector, poor, 8, descriptorsOf(shown).rowRange(0, 3));
    QVERIFY(poor.badSignature);
    // Its few words still point at the place.
    QCOMPARE(bestPlace(poor.likelihood), shown);
    poor.hypothesisId = 2;
    poor.hypothesisValue = 0.8f;
    detector.verification(poor);
    QCOMPARE(poor.loopClosureId, closedOn);
    QCOMPARE(poor.rejected, closedOn == 0);
}

void TestDetectorStages::signatureRefusesMismatchedDescriptors()
{
    Detector detector;
    configure(detector);
    Detector::Iteration it;
    it.imageId = 1;
    it.descriptors = descriptorsOf(1, 5);
    it.keypoints.assign(4, cv::KeyPoint(1.0f, 1.0f, 3.0f));
    QVERIFY(!detector.signature(it));
    QVERIFY(detector.memory.signatures().empty());
}

void TestDetectorStages::verificationRejectsAFallingHypothesis_data()
{
    QTest::addColumn<int>("recognised");
    QTest::addColumn<float>("previousValue");
    QTest::addColumn<bool>("accepted");
    // Places 1-2-3-4 in WM; the hypothesis is place 2 at 0.5, previousValue
    // its value for the previous image. recognised: the place the previous
    // image closed a loop with at 0.9 (0: none).
    QTest::newRow("rising") << 0 << 0.4f << true;
    QTest::newRow("falling from its peak") << 0 << 0.8f << false;
    QTest::newRow("another place led the previous image") << 4 << 0.3f << true;
    // A loop closure going on: the belief spreads along the path.
    QTest::newRow("falling while its loop closure goes on") << 2 << 0.8f << true;
    QTest::newRow("falling after a loop closure on a neighbour") << 1 << 0.8f << true;
    QTest::newRow("falling after a loop closure elsewhere") << 4 << 0.8f << false;
}

void TestDetectorStages::verificationRejectsAFallingHypothesis()
{
    QFETCH(int, recognised);
    QFETCH(float, previousValue);
    QFETCH(bool, accepted);
    Detector detector;
    configure(detector);
    detector.options.loopThr = 0.1f;
    detector.options.loopRatio = 0.9f;
    addPlaces(detector, 5);
    if (recognised > 0)
        QCOMPARE(recognise(detector, 6, recognised), recognised);
    Detector::Iteration it;
    upToLikelihood(detector, it, 7, descriptorsOf(2));
    it.hypothesisId = 2;
    it.hypothesisValue = 0.5f;
    it.previousValue = previousValue;
    detector.verification(it);
    QCOMPARE(it.loopClosureId, accepted ? 2 : 0);
    QCOMPARE(it.rejected, !accepted);
    QCOMPARE(it.ratio, 0.5f / previousValue);
}

// The ratio weighs the hypothesis against its own value for the previous
// image, not against whichever place led then.
void TestDetectorStages::filterKeepsTheHypothesisPreviousValue()
{
    Detector detector;
    configure(detector);
    addPlaces(detector, 8);
    std::map<int, float> likelihood;
    for (const int id : detector.memory.workingMemory())
        likelihood[id] = 1.0f;
    likelihood[BayesFilter::kVirtualPlaceId] = 1.0f;
    auto step = [&](int place) {
        Detector::Iteration it;
        it.likelihood = likelihood;
        it.likelihood[place] = 40.0f;
        detector.filter(it);
        return it;
    };
    Detector::Iteration it;
    for (int i = 0; i < 3; ++i) {
        it = step(2);
        QCOMPARE(it.hypothesisId, 2);
    }
    std::map<int, float> previous;
    float leaderValue = 0.0f;
    for (int i = 0; i < 6 && it.hypothesisId != 6; ++i) {
        previous = detector.bayes.posterior();
        leaderValue = it.hypothesisValue;
        it = step(6);
    }
    QCOMPARE(it.hypothesisId, 6);
    // The same neighbourhood, one image earlier.
    const int centre = highestHypothesis(it.posterior, detector.memory).centre;
    QVERIFY(std::abs(centre - 6) <= 1);
    QCOMPARE(it.previousValue, previous[centre - 1] + previous[centre] + previous[centre + 1]);
    QVERIFY(it.previousValue < leaderValue);
}

void TestDetectorStages::highestHypothesisIsTheFullestNeighbourhood_data()
{
    QTest::addColumn<QString>("posterior");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("centre");
    QTest::addColumn<float>("value");
    // Places 1-2-...-7 in a chain; "place:probability" pairs, -1 the virtual place.
    QTest::newRow("a single peak") << "-1:0.2 2:0.1 3:0.6 4:0.1" << 3 << 3 << 0.8f;
    QTest::newRow("belief spread ahead of its peak") << "-1:0.12 2:0.02 3:0.3 4:0.28 5:0.28" << 3 << 4 << 0.86f;
    QTest::newRow("three neighbours outweigh one place") << "-1:0.05 2:0.35 5:0.2 6:0.2 7:0.2" << 6 << 6 << 0.6f;
    QTest::newRow("end of the path") << "-1:0.2 1:0.5 2:0.3" << 1 << 1 << 0.8f;
    QTest::newRow("only the virtual place") << "-1:1" << 0 << 0 << 0.0f;
}

void TestDetectorStages::highestHypothesisIsTheFullestNeighbourhood()
{
    QFETCH(QString, posterior);
    QFETCH(int, id);
    QFETCH(int, centre);
    QFETCH(float, value);
    Detector detector;
    configure(detector);
    addPlaces(detector, 8);
    std::map<int, float> belief;
    for (const QString& pair : posterior.split(' ')) {
        const QStringList parts = pair.split(':');
        belief[parts[0].toInt()] = parts[1].toFloat();
    }
    const Hypothesis h = highestHypothesis(belief, detector.memory);
    QCOMPARE(h.id, id);
    QCOMPARE(h.centre, centre);
    QVERIFY(std::abs(h.value - value) < 1e-5f);
}

void TestDetectorStages::hypothesisFollowsTheImageAfterAJump_data()
{
    QTest::addColumn<float>("evidence");
    QTest::addColumn<float>("leftBehind");
    QTest::addColumn<bool>("follows");
    // The likelihood of the place the camera jumped to, and of place 2.
    QTest::newRow("moderate") << 15.0f << 1.0f << true;
    QTest::newRow("weak") << 6.0f << 1.0f << true;
    QTest::newRow("faint") << 3.0f << 1.0f << true;
    // The image still shows the place the belief is on: the filter decides.
    QTest::newRow("old place still shown") << 6.0f << 3.0f << false;
}

// The belief stays on places 1-3 for a few images after the camera jumped
// to place 10; while the image shows nothing of the place left behind, the
// hypothesis is where the image points, at the value of its own
// neighbourhood, before and after that neighbourhood holds the loop
// threshold's share.
void TestDetectorStages::hypothesisFollowsTheImageAfterAJump()
{
    QFETCH(float, evidence);
    QFETCH(float, leftBehind);
    QFETCH(bool, follows);
    Detector detector;
    configure(detector);
    addPlaces(detector, 14);
    std::map<int, float> flat;
    for (const int id : detector.memory.workingMemory())
        flat[id] = 1.0f;
    flat[BayesFilter::kVirtualPlaceId] = 1.0f;
    auto step = [&](int place, float value) {
        Detector::Iteration it;
        it.likelihood = flat;
        it.likelihood[place] = value;
        detector.filter(it);
        return it;
    };
    for (int i = 0; i < 4; ++i)
        QCOMPARE(step(2, 40.0f).hypothesisId, 2);
    bool lagged = false, reached = false;
    for (int i = 0; i < 8; ++i) {
        const std::map<int, float> previous = detector.bayes.posterior();
        Detector::Iteration it;
        it.likelihood = flat;
        it.likelihood[10] = evidence;
        it.likelihood[2] = leftBehind;
        detector.filter(it);
        reached = reached || neighbourhoodValue(it.posterior, detector.memory, 10) >= detector.options.loopThr;
        const Hypothesis fullest = highestHypothesis(it.posterior, detector.memory);
        if (fullest.id < 9) {
            lagged = true;
            QCOMPARE(it.hypothesisId, follows ? 10 : fullest.id);
            if (follows) {
                QCOMPARE(it.hypothesisValue, neighbourhoodValue(it.posterior, detector.memory, 10));
                QCOMPARE(it.previousValue, neighbourhoodValue(previous, detector.memory, 10));
            }
        } else {
            QCOMPARE(it.hypothesisId, fullest.id);
        }
    }
    QVERIFY(reached);
    // The case at stake: the fullest neighbourhood was still the old one.
    QVERIFY(lagged);
}

// An image without words says nothing of the place, but the camera moved on:
// the belief follows the links, and no loop closure comes of it.
void TestDetectorStages::wordlessImageMovesTheBeliefOn()
{
    Detector detector;
    configure(detector);
    addPlaces(detector, 8);
    for (int i = 0; i < 3; ++i) {
        Detector::Iteration it;
        it.likelihood[BayesFilter::kVirtualPlaceId] = 1.0f;
        for (const int id : detector.memory.workingMemory())
            it.likelihood[id] = id == 3 ? 40.0f : 1.0f;
        detector.filter(it);
    }
    const std::map<int, float> before = detector.bayes.posterior();
    Detector::Iteration poor;
    upToLikelihood(detector, poor, 9, cv::Mat());
    QVERIFY(poor.badSignature);
    QVERIFY(poor.likelihood.empty());
    detector.filter(poor);
    QVERIFY(!poor.posterior.empty());
    QVERIFY(poor.posterior.at(3) < before.at(3));
    QVERIFY(poor.posterior.at(5) > before.at(5));
    detector.verification(poor);
    QCOMPARE(poor.loopClosureId, 0);
}

void TestDetectorStages::verificationNeedsTheImageToPointAtTheHypothesis_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("closedOn");
    // Places 1-2-3-4-5-6-7-8 in a chain, 6 recognised as 1; the hypothesis is
    // place 1. Within its neighbourhood (and that of the place recognised as
    // it) the loop closes on the place the image shows (0: rejected).
    QTest::newRow("the hypothesis") << 1 << 1;
    QTest::newRow("its neighbour") << 2 << 2;
    QTest::newRow("two links away") << 3 << 0;
    QTest::newRow("a place recognised as it") << 6 << 6;
    QTest::newRow("a neighbour of the place recognised as it") << 7 << 7;
    QTest::newRow("a new place") << 20 << 0;
}

void TestDetectorStages::verificationNeedsTheImageToPointAtTheHypothesis()
{
    QFETCH(int, shown);
    QFETCH(int, closedOn);
    Detector detector;
    configure(detector);
    addPlaces(detector, 8);
    detector.memory.addLoopClosure(6, 1);
    // A belief the filter kept from earlier images.
    Detector::Iteration it;
    upToLikelihood(detector, it, 9, descriptorsOf(shown));
    it.hypothesisId = 1;
    it.hypothesisValue = 0.8f;
    detector.verification(it);
    QCOMPARE(it.loopClosureId, closedOn);
    QCOMPARE(it.rejected, closedOn == 0);
}

// A first image with a single keypoint: without a second word the ratio test
// cannot accept a match, so the next image's descriptors become words of their own.
void TestDetectorStages::oneWordDoesNotSwallowTheNextDescriptors()
{
    VWDictionary dictionary = exactDictionary();
    QCOMPARE(dictionary.quantize(descriptorsOf(1, 1)), std::vector<int>{1});
    const std::vector<int> ids = dictionary.quantize(descriptorsOf(2, 5));
    QCOMPARE(std::set<int>(ids.begin(), ids.end()).size(), size_t(5));
    QCOMPARE(dictionary.size(), 6);
    // The same descriptors again are those words.
    QCOMPARE(dictionary.quantize(descriptorsOf(2, 5)), ids);
}

void TestDetectorStages::quantizeReportsTheNearestExistingWords()
{
    VWDictionary dictionary = exactDictionary();
    // Words 1 and 2 are near-duplicates (two views of one thing), 3 is far.
    cv::Mat first;
    cv::vconcat(std::vector<cv::Mat>{leaning(0, 1, 0.1f), leaning(0, 2, 0.1f), leaning(5)}, first);
    std::vector<VWDictionary::Nearest> nearest;
    QCOMPARE(dictionary.quantize(first, &nearest), (std::vector<int>{1, 2, 3}));
    QCOMPARE(nearest.size(), size_t(3));
    for (const VWDictionary::Nearest& n : nearest)
        QCOMPARE(n.word1, 0); // nothing existed before

    // Halfway between words 1 and 2 the ratio test cannot choose: a new word,
    // whose nearest existing words are still reported.
    cv::Mat second;
    cv::vconcat(std::vector<cv::Mat>{leaning(0, 1, 0.05f, 2, 0.05f), leaning(5)}, second);
    QCOMPARE(dictionary.quantize(second, &nearest), (std::vector<int>{4, 3}));
    QCOMPARE(nearest.size(), size_t(2));
    QCOMPARE(std::set<int>({nearest[0].word1, nearest[0].word2}), (std::set<int>{1, 2}));
    QVERIFY(nearest[0].distance1 > 0.0f);
    QVERIFY(std::abs(nearest[0].distance1 - nearest[0].distance2) < 1e-4f);
    QVERIFY(nearest[0].distance1 < 0.01f);
    QCOMPARE(nearest[1].word1, 3);
    QVERIFY(nearest[1].distance1 < 1e-6f);
    QVERIFY(nearest[1].distance2 > 1.0f);
    // Without the output asked for, the same descriptors are those words now.
    QCOMPARE(dictionary.quantize(second), (std::vector<int>{4, 3}));
}

void TestDetectorStages::nearbyWordVotesShareADescriptorsVote_data()
{
    QTest::addColumn<int>("wordId");
    QTest::addColumn<float>("distance1");
    QTest::addColumn<float>("distance2");
    QTest::addColumn<int>("descriptors");
    QTest::addColumn<float>("voteFor7");
    QTest::addColumn<float>("voteFor8");
    // Words up to 10 existed; the descriptor's nearest words are 7 and 8
    // (squared distances), votes within 0.15 (0.0225 squared).
    QTest::newRow("a new word near one word") << 20 << 0.01f << 0.5f << 1 << 1.0f << 0.0f;
    QTest::newRow("a new word as near two words") << 20 << 0.01f << 0.012f << 1 << 0.5f << 0.5f;
    QTest::newRow("two such new words, one vote each word") << 20 << 0.01f << 0.012f << 2 << 1.0f << 1.0f;
    QTest::newRow("three new words near one word") << 20 << 0.01f << 0.5f << 3 << 1.0f << 0.0f;
    QTest::newRow("a new word far from every word") << 20 << 0.03f << 0.04f << 1 << 0.0f << 0.0f;
    QTest::newRow("a matched word votes as itself only") << 7 << 0.0f << 0.01f << 1 << 0.0f << 0.0f;
}

void TestDetectorStages::nearbyWordVotesShareADescriptorsVote()
{
    QFETCH(int, wordId);
    QFETCH(float, distance1);
    QFETCH(float, distance2);
    QFETCH(int, descriptors);
    QFETCH(float, voteFor7);
    QFETCH(float, voteFor8);
    const std::vector<int> ids(static_cast<size_t>(descriptors), wordId);
    const std::vector<VWDictionary::Nearest> nearest(ids.size(), {7, distance1, 8, distance2});
    const std::map<int, float> votes = nearbyWordVotes(ids, nearest, 10, 0.15f);
    const auto voteOf = [&](int word) { return votes.count(word) ? votes.at(word) : 0.0f; };
    QCOMPARE(voteOf(7), voteFor7);
    QCOMPARE(voteOf(8), voteFor8);
    QCOMPARE(votes.size(), size_t((voteFor7 > 0) + (voteFor8 > 0)));
}

void TestDetectorStages::newWordsVoteForThePlaceOfTheirNearestWords_data()
{
    QTest::addColumn<float>("nearbyWordDistance");
    QTest::addColumn<float>("noise");
    QTest::addColumn<bool>("placeScored");
    // The revisit's descriptors lie halfway between the two near-duplicate
    // words of each thing place 2 showed, plus noise: all become new words.
    QTest::newRow("no soft votes") << 0.0f << 0.0f << false;
    QTest::newRow("near words vote") << 0.15f << 0.0f << true;
    QTest::newRow("far words do not") << 0.15f << 0.12f << false;
}

void TestDetectorStages::newWordsVoteForThePlaceOfTheirNearestWords()
{
    QFETCH(float, nearbyWordDistance);
    QFETCH(float, noise);
    QFETCH(bool, placeScored);
    Detector detector;
    configure(detector);
    detector.options.nearbyWordDistance = nearbyWordDistance;
    // Place 2 saw each thing twice, from overlapping views.
    const cv::Mat things = descriptorsOf(2);
    cv::Mat otherView = things.clone(), halfway;
    cv::RNG rng(7);
    cv::Mat shift(things.size(), CV_32F);
    rng.fill(shift, cv::RNG::NORMAL, 0.0f, 0.03f);
    otherView += shift;
    cv::Mat place2;
    cv::vconcat(things, otherView, place2);
    halfway = things + shift * 0.5f;
    cv::Mat away(things.size(), CV_32F);
    rng.fill(away, cv::RNG::NORMAL, 0.0f, noise > 0 ? noise : 1e-9f);
    halfway += away;

    for (int id = 1; id <= 4; ++id) {
        Detector::Iteration it;
        upToLikelihood(detector, it, id, id == 2 ? place2 : descriptorsOf(id));
    }
    const int words = detector.dictionary.lastId();
    Detector::Iteration revisit;
    upToLikelihood(detector, revisit, 5, halfway);
    // Every descriptor of the revisit became a new word: it shares none with place 2.
    QCOMPARE(detector.dictionary.lastId(), words + things.rows);
    QVERIFY(!revisit.badSignature);
    QCOMPARE(revisit.likelihood.at(2) > 1.0f, placeScored);
    if (placeScored)
        QCOMPARE(bestPlace(revisit.likelihood), 2);
    // The place keeps its own words: nothing of the votes is stored.
    QCOMPARE(static_cast<int>(detector.memory.signature(5)->wordCounts.begin()->first), words + 1);
}

void TestDetectorStages::layoutOfTheSharedWordsIsTold_data()
{
    QTest::addColumn<int>("shared");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<int>("alongRows");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("chance");
    QTest::addColumn<bool>("shown");
    // shared: words laid out as in the place (or its mirror image), turned by
    // 5 degrees, 10% larger and moved; alongRows: words on the same rows as
    // in the place, each elsewhere along its row, as the lights of a night
    // shore repeat along it. A mirror image also fits a half turn along a band
    // across it: "shown" alone does not refuse it.
    QTest::newRow("a view of the place") << 30 << false << 10 << false << false << true;
    QTest::newRow("its mirror image") << 30 << true << 0 << true << true << true;
    QTest::newRow("a view of four words") << 4 << false << 0 << false << false << true;
    QTest::newRow("a mirror image of four words") << 4 << true << 0 << true << false << false;
    QTest::newRow("three words of a view are too few to tell") << 3 << false << 0 << false << false << false;
    QTest::newRow("words along the same rows only") << 0 << false << 12 << false << true << false;
    QTest::newRow("a few words along the same rows") << 0 << false << 6 << false << false << false;
}

void TestDetectorStages::layoutOfTheSharedWordsIsTold()
{
    QFETCH(int, shared);
    QFETCH(bool, mirror);
    QFETCH(int, alongRows);
    QFETCH(bool, mirrored);
    QFETCH(bool, chance);
    QFETCH(bool, shown);
    cv::RNG rng(3);
    std::multimap<int, cv::KeyPoint> placeWords, imageWords;
    const double angle = 5.0 * CV_PI / 180.0, scale = 1.1;
    for (int word = 1; word <= shared; ++word) {
        const cv::Point2f p(rng.uniform(0.0f, 320.0f), rng.uniform(0.0f, 240.0f));
        placeWords.emplace(word, cv::KeyPoint(p, 3.0f));
        const float x = mirror ? 320.0f - p.x : p.x;
        const cv::Point2f q(static_cast<float>(scale * (std::cos(angle) * x - std::sin(angle) * p.y) + 12.0),
                            static_cast<float>(scale * (std::sin(angle) * x + std::cos(angle) * p.y) - 7.0));
        imageWords.emplace(word, cv::KeyPoint(q, 3.0f));
    }
    const float rows[] = {160.0f, 180.0f, 200.0f};
    for (int k = 0; k < alongRows; ++k) {
        const int word = 100 + k;
        const float y = rows[k % 3];
        placeWords.emplace(word, cv::KeyPoint(rng.uniform(0.0f, 320.0f), y, 3.0f));
        imageWords.emplace(word, cv::KeyPoint(rng.uniform(0.0f, 320.0f), y, 3.0f));
    }
    // Words of one image only.
    for (int word = 200; word < 220; ++word) {
        placeWords.emplace(word, cv::KeyPoint(rng.uniform(0.0f, 320.0f), rng.uniform(0.0f, 240.0f), 3.0f));
        imageWords.emplace(word + 100, cv::KeyPoint(rng.uniform(0.0f, 320.0f), rng.uniform(0.0f, 240.0f), 3.0f));
    }
    Signature place, image;
    place.setWords(placeWords);
    image.setWords(imageWords);
    const HypothesisVerifier::Layout layout = HypothesisVerifier::layout(image, place);
    const QByteArray counts = QByteArray::number(layout.direct) + " as seen, " + QByteArray::number(layout.flipped) +
                              " mirrored of " + QByteArray::number(layout.pairs);
    QCOMPARE(layout.pairs, shared + alongRows);
    QVERIFY2(layout.mirrored() == mirrored, counts);
    QVERIFY2(layout.chance() == chance, counts);
    QVERIFY2(layout.shown() == shown, counts);
}

void TestDetectorStages::aStartOnFewWordsWaitsForASecondImage_data()
{
    QTest::addColumn<int>("shared");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("secondMirrored");
    QTest::addColumn<int>("secondPlace");
    QTest::addColumn<int>("firstLoop");
    QTest::addColumn<int>("secondLoop");
    // Both images share words with place 3 (or the second with place
    // secondPlace), each its own.
    QTest::newRow("four words as seen close at once") << 4 << false << false << 3 << 3 << 3;
    QTest::newRow("three words as seen wait for the next image") << 3 << false << false << 3 << 0 << 3;
    QTest::newRow("a neighbour of the place confirms it") << 3 << false << false << 4 << 0 << 4;
    QTest::newRow("a place far from it does not") << 3 << false << false << 1 << 0 << 0;
    QTest::newRow("three mirrored words do not wait") << 3 << true << true << 3 << 0 << 0;
    QTest::newRow("four mirrored words are refused") << 4 << true << true << 3 << 0 << 0;
    QTest::newRow("no start just after a mirror image of the place") << 4 << true << false << 3 << 0 << 0;
    QTest::newRow("a start after a mirror image of another place") << 4 << true << false << 1 << 0 << 1;
}

void TestDetectorStages::aStartOnFewWordsWaitsForASecondImage()
{
    QFETCH(int, shared);
    QFETCH(bool, mirrored);
    QFETCH(bool, secondMirrored);
    QFETCH(int, secondPlace);
    QFETCH(int, firstLoop);
    QFETCH(int, secondLoop);
    Detector detector;
    configure(detector);
    addLaidOutPlaces(detector, 6);
    QCOMPARE(verifyView(detector, 7, 3, 0, shared, mirrored), firstLoop);
    QCOMPARE(verifyView(detector, 8, secondPlace, shared, shared, secondMirrored), secondLoop);
}

void TestDetectorStages::aPoorViewOfAPoorPlaceStartsWhenPointedAtTwice_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("asSeen");
    QTest::addColumn<int>("views");
    QTest::addColumn<int>("closedOn");
    // Places 1-6 of 40 words, 7-9 of 12 words laid out apart, in a chain;
    // poor views in a row (4 words each), the first of place before (0: a
    // view of no place), the next ones (views) of place shown with the belief
    // on it, their words laid out as in the place or in another order.
    // closedOn: the place the loop closes on, 0 when all are rejected.
    QTest::newRow("a poor place pointed at twice") << 8 << 8 << true << 1 << 8;
    QTest::newRow("its neighbour pointed at before") << 7 << 8 << true << 1 << 8;
    QTest::newRow("a place far from it pointed at before") << 4 << 8 << true << 1 << 0;
    QTest::newRow("nothing pointed at before") << 0 << 8 << true << 1 << 0;
    // A start waiting for the next image to confirm it does not make them telling.
    QTest::newRow("its words lie unlike the place, twice") << 8 << 8 << false << 2 << 0;
    // Four words of forty: too few to tell the place, however often.
    QTest::newRow("a rich place pointed at twice") << 2 << 2 << true << 1 << 0;
}

void TestDetectorStages::aPoorViewOfAPoorPlaceStartsWhenPointedAtTwice()
{
    QFETCH(int, before);
    QFETCH(int, shown);
    QFETCH(bool, asSeen);
    QFETCH(int, views);
    QFETCH(int, closedOn);
    Detector detector;
    configure(detector);
    addPlaces(detector, 6);
    constexpr int kPoorWords = 12;
    for (int id = 7; id <= 9; ++id) {
        Detector::Iteration it;
        it.imageId = id;
        it.descriptors = descriptorsOf(id, kPoorWords);
        it.keypoints = layoutOf(id, kPoorWords);
        QVERIFY(detector.signature(it));
        detector.likelihood(it);
    }
    // Four words of place from row first on, moved a little (or in reverse order).
    auto view = [&](Detector::Iteration& it, int id, int place, int first, bool laidOut) {
        const bool poor = place > 6;
        it.imageId = id;
        it.descriptors =
            place == 0 ? descriptorsOf(99, 4) : descriptorsOf(place, poor ? kPoorWords : 40).rowRange(first, first + 4);
        it.keypoints.assign(4, cv::KeyPoint(10.0f, 10.0f, 3.0f));
        if (poor) {
            const std::vector<cv::KeyPoint> placeLayout = layoutOf(place, kPoorWords);
            for (int i = 0; i < 4; ++i) {
                it.keypoints[static_cast<size_t>(i)] = placeLayout[static_cast<size_t>(first + (laidOut ? i : 3 - i))];
                it.keypoints[static_cast<size_t>(i)].pt += cv::Point2f(6.0f, -4.0f);
            }
        }
        QVERIFY(detector.signature(it));
        detector.likelihood(it);
        QVERIFY(it.badSignature);
    };
    Detector::Iteration first;
    view(first, 10, before, 0, true);
    detector.verification(first);
    int closed = 0;
    for (int k = 1; k <= views && closed == 0; ++k) {
        Detector::Iteration next;
        view(next, 10 + k, shown, 4 * k, asSeen);
        QCOMPARE(bestPlace(next.likelihood), shown);
        next.hypothesisId = shown;
        next.hypothesisValue = 0.8f;
        detector.verification(next);
        QCOMPARE(next.rejected, next.loopClosureId == 0);
        closed = next.loopClosureId;
    }
    QCOMPARE(closed, closedOn);
}

void TestDetectorStages::aLoopClosureGoingOnEndsAtANewPlace_data()
{
    QTest::addColumn<float>("newPlaceBelief");
    QTest::addColumn<float>("newPlaceLead");
    QTest::addColumn<bool>("goesOn");
    // Place 2 recognised by the image before; the next image points at it
    // with the belief 0.3 on its neighbourhood. The virtual place's belief,
    // and its likelihood over place 2's.
    QTest::newRow("a new place for both the image and the belief") << 0.6f << 2.0f << false;
    QTest::newRow("a new place for the image only") << 0.2f << 2.0f << true;
    QTest::newRow("a new place for the belief only") << 0.6f << 0.5f << true;
    QTest::newRow("a known place for both") << 0.1f << 0.5f << true;
}

void TestDetectorStages::aLoopClosureGoingOnEndsAtANewPlace()
{
    QFETCH(float, newPlaceBelief);
    QFETCH(float, newPlaceLead);
    QFETCH(bool, goesOn);
    Detector detector;
    configure(detector);
    addPlaces(detector, 6);
    QCOMPARE(recognise(detector, 7, 2), 2);
    Detector::Iteration it;
    upToLikelihood(detector, it, 8, descriptorsOf(2));
    QCOMPARE(bestPlace(it.likelihood), 2);
    it.likelihood[BayesFilter::kVirtualPlaceId] = newPlaceLead * it.likelihood.at(2);
    it.posterior = {{BayesFilter::kVirtualPlaceId, newPlaceBelief}, {2, 0.3f}};
    it.hypothesisId = 2;
    it.hypothesisValue = 0.3f;
    detector.verification(it);
    QCOMPARE(it.loopClosureId, goesOn ? 2 : 0);
    QCOMPARE(it.rejected, !goesOn);
}

QTEST_GUILESS_MAIN(TestDetectorStages)
#include "tst_detectorstages.moc"
