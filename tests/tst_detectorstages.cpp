#include <QtTest>

#include <opencv2/core.hpp>

#include "detector/Detector.h"

using namespace zelmar;

namespace {

// Distinct random descriptors, one place's worth.
cv::Mat descriptorsOf(int seed, int rows = 40)
{
    cv::Mat d(rows, 64, CV_32F);
    cv::RNG rng(static_cast<uint64>(seed));
    rng.fill(d, cv::RNG::UNIFORM, 0.0f, 1.0f);
    return d;
}

// A detector whose places reach WM at once and whose dictionary search is exact.
void configure(Detector& detector)
{
    Memory::Options mem;
    mem.maxStMemSize = 1;
    detector.memory.setOptions(mem);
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

} // namespace

class TestDetectorStages : public QObject {
    Q_OBJECT

private slots:
    void likelihoodFavoursTheRevisitedPlace();
    void badSignatureGetsNoLikelihood();
    void signatureRefusesMismatchedDescriptors();
    void verificationRejectsAFallingHypothesis();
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

void TestDetectorStages::badSignatureGetsNoLikelihood()
{
    Detector detector;
    configure(detector);
    addPlaces(detector, 3);
    Detector::Iteration poor;
    upToLikelihood(detector, poor, 4, descriptorsOf(1, 3));
    QVERIFY(poor.badSignature);
    QVERIFY(poor.likelihood.empty());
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

void TestDetectorStages::verificationRejectsAFallingHypothesis()
{
    Detector detector;
    configure(detector);
    detector.options.loopThr = 0.1f;
    detector.options.loopRatio = 0.9f;
    addPlaces(detector, 3);
    // A strong hypothesis is accepted (no verification strategy), a weaker
    // one right after is not.
    Detector::Iteration strong;
    upToLikelihood(detector, strong, 4, descriptorsOf(4));
    strong.hypothesisId = 1;
    strong.hypothesisValue = 0.8f;
    detector.verification(strong);
    QCOMPARE(strong.loopClosureId, 1);
    QVERIFY(!strong.rejected);

    Detector::Iteration weaker;
    upToLikelihood(detector, weaker, 5, descriptorsOf(5));
    weaker.hypothesisId = 2;
    weaker.hypothesisValue = 0.5f;
    detector.verification(weaker);
    QCOMPARE(weaker.loopClosureId, 0);
    QVERIFY(weaker.rejected);
    QCOMPARE(weaker.ratio, 0.5f / 0.8f);
}

QTEST_GUILESS_MAIN(TestDetectorStages)
#include "tst_detectorstages.moc"
