/*
 * Checks keypoint detection and description on one repeatable noise image, from parameters to the
 * resulting keypoints and descriptor rows. The first step detects everything without limits and
 * keeps it as a reference; later tests change a few parameters, run detection again and compare
 * counts, positions or responses with that reference. A fresh treatment object is built per
 * detect() call, while the tests on repeated use hold one themselves. Warnings are counted through
 * the event bus, which needs the logger's event level lowered beforehand.
 */
#include <QtTest>

#include <algorithm>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include <korvo/UEvent.h>
#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>

#include "TestSupport.h"
#include "zelmar/core/Camera.h"

using namespace zelmar;

namespace {

// Blurred noise: plenty of blobs for the detector, always the same.
cv::Mat texturedImage(int width = 200, int height = 150)
{
    // cv::Mat takes rows before columns, hence height first.
    cv::Mat noise(height, width, CV_8UC1);
    // The fixed seed makes each run produce the same image, so keypoint counts can be compared
    // between separate detections.
    cv::RNG rng(12345);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat blurred;
    // With a zero kernel size OpenCV derives the kernel from the sigma of 2.0.
    cv::GaussianBlur(noise, blurred, cv::Size(0, 0), 2.0);
    cv::Mat colour;
    // All three channels get the same value, so converting back to grey returns the original
    // image. The grey image test relies on this.
    cv::cvtColor(blurred, colour, cv::COLOR_GRAY2BGR);
    return colour;
}

// Base set for the tests: SIFT for both steps, no limit on the number of keypoints and no region
// cut. Entries in extra replace the base values of the same key.
ParametersMap siftParameters(const ParametersMap& extra = {})
{
    ParametersMap p = {{Parameters::kKpDetectorStrategy(), "2"},
                       {Parameters::kKpDescriptorStrategy(), "3"},
                       {Parameters::kKpWordsPerImage(), "0"},
                       {Parameters::kKpRoiRatios(), "0 0 0 0"}};
    for (const auto& [key, value] : extra)
        p[key] = value;
    return p;
}

// Builds a new treatment for each call, so nothing carries over from an earlier detection. Pass
// descriptors to receive the matrix with one row per keypoint.
std::vector<cv::KeyPoint> detect(const ParametersMap& parameters, const cv::Mat& image, cv::Mat* descriptors = nullptr)
{
    CamKeypointTreatment treatment(parameters);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat d;
    treatment.process(image, keypoints, d);
    if (descriptors)
        *descriptors = d;
    return keypoints;
}

// Returns the responses strongest first; sorting through reverse iterators gives descending order.
// This lets two sets be compared whatever order their keypoints come in.
std::vector<float> responses(const std::vector<cv::KeyPoint>& keypoints)
{
    std::vector<float> r;
    for (const cv::KeyPoint& k : keypoints)
        r.push_back(k.response);
    std::sort(r.rbegin(), r.rend());
    return r;
}

// Collects the warning lines of the logger.
class WarningCollector : public UEventsHandler {
public:
    WarningCollector() { UEventsManager::addHandler(this); }
    // Must happen in this class, while handleEvent and the members it uses still exist.
    ~WarningCollector() override { UEventsManager::removeHandler(this); }
    int count(const std::string& part)
    {
        // Flush before locking: pending events are delivered during the flush, and handleEvent
        // needs the same mutex to store them. Holding it here could block both sides.
        UEventsManager::flush();
        std::lock_guard<std::mutex> lock(_mutex);
        return static_cast<int>(std::count_if(_messages.begin(), _messages.end(),
                                              [&](const std::string& m) { return m.find(part) != std::string::npos; }));
    }

protected:
    void handleEvent(UEvent* event) override
    {
        // The class name and code are checked first, since the cast below does no check of its
        // own.
        if (event->getClassName() == "ULogEvent" && event->getCode() == ULogger::kWarning) {
            std::lock_guard<std::mutex> lock(_mutex);
            _messages.push_back(static_cast<const ULogEvent*>(event)->getMsg());
        }
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _messages;
};

} // namespace

// _image is filled when the object is created and _all in initTestCase, which QtTest runs before
// the other slots. Both are only read afterwards.
class TestKeypointTreatment : public QObject {
    Q_OBJECT

private:
    cv::Mat _image = texturedImage();
    std::vector<cv::KeyPoint> _all;

private Q_SLOTS:
    void initTestCase()
    {
        // Without this, warnings would not be published as events and WarningCollector would count
        // none. cleanupTestCase sets the level back.
        ULogger::eventLevel_ = ULogger::kWarning;
        cv::Mat descriptors;
        _all = detect(siftParameters(), _image, &descriptors);
        // The row with a limit of fifty only proves something if clearly more than 50 keypoints
        // are found.
        QVERIFY2(_all.size() > 60, qPrintable(QString::number(_all.size())));
        QCOMPARE(descriptors.rows, static_cast<int>(_all.size()));
        QCOMPARE(descriptors.cols, 128);
        QCOMPARE(descriptors.type(), CV_32F);
    }
    void cleanupTestCase() { ULogger::eventLevel_ = ULogger::kFatal; }

    void wordsPerImageKeepsTheStrongest_data()
    {
        QTest::addColumn<int>("words");
        QTest::newRow("one") << 1;
        QTest::newRow("ten") << 10;
        QTest::newRow("fifty") << 50;
        QTest::newRow("0 keeps all") << 0;
        QTest::newRow("more than found") << 100000;
    }
    void wordsPerImageKeepsTheStrongest()
    {
        QFETCH(int, words);
        cv::Mat descriptors;
        const std::vector<cv::KeyPoint> kept =
            detect(siftParameters({{Parameters::kKpWordsPerImage(), std::to_string(words)}}), _image, &descriptors);
        // Zero means no limit, and a limit above the number found, such as 100000, keeps them all.
        const std::size_t expected = words == 0 ? _all.size() : std::min<std::size_t>(words, _all.size());
        QCOMPARE(kept.size(), expected);
        QCOMPARE(descriptors.rows, static_cast<int>(expected));
        std::vector<float> strongest = responses(_all);
        strongest.resize(expected);
        // Responses are compared rather than keypoints because SIFT can return several keypoints
        // with the same response, for example one place with two orientations. Which of them
        // survives a cut does not matter.
        QCOMPARE(responses(kept), strongest);
    }

    void roiKeepsKeypointsInside_data()
    {
        QTest::addColumn<QString>("ratios");
        QTest::addColumn<QRectF>("inside"); // as fractions of the image
        QTest::newRow("whole image") << "0 0 0 0" << QRectF(0, 0, 1, 1);
        QTest::newRow("left half cut") << "0.5 0 0 0" << QRectF(0.5, 0, 0.5, 1);
        QTest::newRow("right half cut") << "0 0.5 0 0" << QRectF(0, 0, 0.5, 1);
        QTest::newRow("top and bottom quarters cut") << "0 0 0.25 0.25" << QRectF(0, 0.25, 1, 0.5);
        // The four ratios are the parts cut from left, right, top and bottom. Here the width left
        // is 1 - 0.1 - 0.2 = 0.7 and the height left is 1 - 0.3 - 0.1 = 0.6, starting at (0.1,
        // 0.3).
        QTest::newRow("all sides") << "0.1 0.2 0.3 0.1" << QRectF(0.1, 0.3, 0.7, 0.6);
    }
    void roiKeepsKeypointsInside()
    {
        QFETCH(QString, ratios);
        QFETCH(QRectF, inside);
        const std::vector<cv::KeyPoint> kept =
            detect(siftParameters({{Parameters::kKpRoiRatios(), ratios.toStdString()}}), _image);
        QVERIFY(!kept.empty());
        // For the 200 by 150 image the last row gives x 20, y 45, width 140 and height 90.
        const QRectF roi(inside.x() * _image.cols, inside.y() * _image.rows, inside.width() * _image.cols,
                         inside.height() * _image.rows);
        // One pixel of tolerance on each side allows for positions refined to fractions of a pixel
        // near the border. With the last row, x may lie between 19 and 161.
        for (const cv::KeyPoint& k : kept)
            QVERIFY2(roi.adjusted(-1, -1, 1, 1).contains(k.pt.x, k.pt.y),
                     qPrintable(QString("(%1, %2)").arg(k.pt.x).arg(k.pt.y)));
        // A region that cuts something must also lose keypoints; otherwise ignored ratios could go
        // unnoticed.
        if (inside != QRectF(0, 0, 1, 1))
            QVERIFY(kept.size() < _all.size());
    }

    void computeRoi_data()
    {
        QTest::addColumn<QString>("ratios");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QRect>("expected");
        // Invalid input yields the whole image, so the result is usable even when ok is false.
        const QRect whole(0, 0, 200, 100);
        QTest::newRow("zeros") << "0.0 0.0 0.0 0.0" << true << whole;
        // On 200 by 100 pixels: x = 0.1 * 200 = 20, y = 0.3 * 100 = 30, width = 0.7 * 200 = 140,
        // height = 0.6 * 100 = 60.
        QTest::newRow("all sides") << "0.1 0.2 0.3 0.1" << true << QRect(20, 30, 140, 60);
        QTest::newRow("extra spaces") << "  0.5  0 0 0 " << true << QRect(100, 0, 100, 100);
        QTest::newRow("empty") << "" << false << whole;
        QTest::newRow("three values") << "0.1 0.1 0.1" << false << whole;
        QTest::newRow("five values") << "0 0 0 0 0" << false << whole;
        QTest::newRow("not numbers") << "a b c d" << false << whole;
        QTest::newRow("trailing text") << "0.1 0 0 0x" << false << whole;
        QTest::newRow("negative") << "-0.1 0 0 0" << false << whole;
        QTest::newRow("one") << "1 0 0 0" << false << whole;
        // Opposite cuts that add up to exactly 1 leave no pixels and are refused, as are larger
        // sums such as 0.7 + 0.4 below.
        QTest::newRow("nothing left across") << "0.5 0.5 0 0" << false << whole;
        QTest::newRow("nothing left down") << "0 0 0.7 0.4" << false << whole;
    }
    void computeRoi()
    {
        QFETCH(QString, ratios);
        QFETCH(bool, valid);
        QFETCH(QRect, expected);
        // Starts as the opposite of the expected value, so the test fails if the function never
        // sets it.
        bool ok = !valid;
        // The qualified name is needed: inside the class, computeRoi alone would find this test
        // slot.
        const cv::Rect roi = zelmar::computeRoi(ratios.toStdString(), cv::Size(200, 100), &ok);
        QCOMPARE(ok, valid);
        QCOMPARE(QRect(roi.x, roi.y, roi.width, roi.height), expected);
    }

    void invalidRoiWarnsAndUsesWholeImage()
    {
        WarningCollector warnings;
        // Left and right cuts of 0.6 overlap, as they add up to 1.2.
        const std::vector<cv::KeyPoint> kept =
            detect(siftParameters({{Parameters::kKpRoiRatios(), "0.6 0.6 0 0"}}), _image);
        QCOMPARE(warnings.count("Kp/RoiRatios"), 1);
        QCOMPARE(kept.size(), _all.size());
    }

    void strategiesChooseDetectorAndDescriptor_data()
    {
        QTest::addColumn<int>("detector");
        QTest::addColumn<int>("descriptor");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("detectorWarnings");
        QTest::addColumn<int>("descriptorWarnings");
        QTest::newRow("defaults") << 0 << 0 << 64 << 0 << 0;
        QTest::newRow("SURF, colour") << 0 << 1 << 67 << 0 << 0;
        QTest::newRow("Star, Laplacian") << 1 << 2 << 65 << 0 << 0;
        QTest::newRow("sift") << 2 << 3 << 128 << 0 << 0;
        QTest::newRow("sift, hue") << 2 << 4 << 66 << 0 << 0;
        // An unknown number is not fatal: detection goes on, the descriptor width is the same as
        // in the defaults row, and one warning is logged for the strategy concerned.
        QTest::newRow("unknown detector") << 7 << 0 << 64 << 1 << 0;
        QTest::newRow("unknown descriptor") << 0 << 9 << 64 << 0 << 1;
    }
    void strategiesChooseDetectorAndDescriptor()
    {
        QFETCH(int, detector);
        QFETCH(int, descriptor);
        QFETCH(int, columns);
        QFETCH(int, detectorWarnings);
        QFETCH(int, descriptorWarnings);
        // Created before the treatment so that warnings raised in its constructor are counted as
        // well.
        WarningCollector warnings;
        // The blurred noise has little contrast for Star's default threshold.
        ParametersMap p = siftParameters({{Parameters::kKpDetectorStrategy(), std::to_string(detector)},
                                          {Parameters::kKpDescriptorStrategy(), std::to_string(descriptor)},
                                          {Parameters::kStarResponseThreshold(), "10"}});
        CamKeypointTreatment treatment(p);
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        // A second run must not repeat the warning; the expected counts are totals over
        // construction, both runs and the repeated parseParameters call.
        for (int i = 0; i < 2; ++i)
            treatment.process(_image, keypoints, descriptors);
        treatment.parseParameters(p); // same strategies again: no new line
        QCOMPARE(warnings.count("detector strategy"), detectorWarnings);
        QCOMPARE(warnings.count("descriptor strategy"), descriptorWarnings);
        QVERIFY(!keypoints.empty());
        // The reference in _all was made with SIFT, so a count comparison only makes sense for
        // that detector.
        if (detector == 2)
            QCOMPARE(keypoints.size(), _all.size());
        QCOMPARE(descriptors.rows, static_cast<int>(keypoints.size()));
        QCOMPARE(descriptors.cols, columns);
    }

    void siftThresholdsAreHonoured()
    {
        // A higher contrast threshold drops weak keypoints; more than half of the reference must
        // go.
        const std::size_t strict = detect(siftParameters({{Parameters::kSIFTThreshold(), "0.05"}}), _image).size();
        QVERIFY2(strict < _all.size() / 2, qPrintable(QString("%1 of %2").arg(strict).arg(_all.size())));
        // This threshold works the other way round: a lower value filters out more edge-like
        // keypoints.
        const std::size_t fewEdges = detect(siftParameters({{Parameters::kSIFTEdgeThreshold(), "1.5"}}), _image).size();
        QVERIFY2(fewEdges < _all.size(), qPrintable(QString("%1 of %2").arg(fewEdges).arg(_all.size())));
    }

    void parseParametersAdoptsOnlyPresentKeys()
    {
        CamKeypointTreatment treatment(siftParameters({{Parameters::kKpWordsPerImage(), "10"}}));
        // The map holds only the region, so the limit of 10 from the constructor must remain in
        // force.
        treatment.parseParameters({{Parameters::kKpRoiRatios(), "0.5 0 0 0"}});
        treatment.parseParameters({{Parameters::kKpWordsPerImage(), "-4"}}); // refused
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        treatment.process(_image, keypoints, descriptors);
        QCOMPARE(keypoints.size(), std::size_t(10));
        // Half of 200 is 100, less one pixel of tolerance, so x must be at least 99. This shows
        // that the region survived the later, refused call.
        for (const cv::KeyPoint& k : keypoints)
            QVERIFY(k.pt.x >= _image.cols / 2 - 1);
    }

    void greyAndEmptyImages()
    {
        cv::Mat grey;
        cv::cvtColor(_image, grey, cv::COLOR_BGR2GRAY);
        QCOMPARE(detect(siftParameters(), grey).size(), _all.size());

        CamKeypointTreatment treatment(siftParameters());
        // The outputs start filled so that the test sees them being cleared, not merely left
        // alone.
        std::vector<cv::KeyPoint> keypoints(3);
        cv::Mat descriptors = cv::Mat::ones(3, 128, CV_32F);
        treatment.process(cv::Mat(), keypoints, descriptors);
        QVERIFY(keypoints.empty());
        QVERIFY(descriptors.empty());
        // The same object must keep working after an empty image. A uniform image offers no
        // keypoints, and its descriptors must then be empty as well.
        treatment.process(cv::Mat(60, 80, CV_8UC3, cv::Scalar::all(128)), keypoints, descriptors); // flat
        QVERIFY(keypoints.empty());
        QVERIFY(descriptors.empty());
    }
};

ZELMAR_TEST_MAIN(TestKeypointTreatment)
#include "tst_keypointtreatment.moc"
