/*
 * Checks the keypoint detectors and descriptors on images generated in memory, mostly one random
 * scene and a copy of it turned by 25 degrees and scaled by 0.8. Both are built on first use and
 * then shared by the tests, which must leave their pixels alone. Since the warp between them is
 * known, the tests can compute where a scene keypoint should reappear and count how many are found
 * or matched there. The other tests use small drawn images whose right answer follows from the
 * drawing, or compare two ways of getting the same result. Most limits are lower bounds tuned to
 * this scene, so a change to its size, seed or drawing order can move them.
 */
#include <QtTest>

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include <zelmar/core/Features2d.h>
#include <zelmar/core/Parameters.h>

#include "TestSupport.h"
#include "features/FeatureImages.h"
#include "features/SurfDescriptor.h"

using namespace zelmar;

// Makes cv::Mat known to Qt's meta-type system, which the image column of
// badOrTinyImagesGiveNothing_data relies on.
Q_DECLARE_METATYPE(cv::Mat)

namespace {

// Discs, boxes and ellipses of random colours on grey, slightly blurred.
cv::Mat makeScene(int width, int height, int seed)
{
    // The seed fixes the stream of draws. Adding, removing or reordering a draw below changes the
    // later shapes too, and with them the keypoint counts that the tests compare with fixed
    // limits.
    cv::RNG rng(seed);
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(120, 120, 120));
    // One shape per 700 pixels: 480 x 360 gives 172800 / 700 = 246 shapes, enough for them to
    // overlap.
    const int shapes = width * height / 700;
    for (int i = 0; i < shapes; ++i) {
        const cv::Point centre(rng.uniform(0, width), rng.uniform(0, height));
        const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
        const int radius = rng.uniform(3, 30);
        // The upper bound of uniform is exclusive, so the draw is 0, 1 or 2 and the default branch
        // stands for 2.
        switch (rng.uniform(0, 3)) {
        case 0:
            cv::circle(image, centre, radius, colour, cv::FILLED, cv::LINE_AA);
            break;
        case 1:
            cv::rectangle(image, centre, centre + cv::Point(rng.uniform(4, 50), rng.uniform(4, 50)), colour,
                          cv::FILLED);
            break;
        default:
            // The + 1 keeps the short half-axis from getting too thin: a radius of 3 gives 3 / 2 +
            // 1 = 2.
            cv::ellipse(image, centre, cv::Size(radius, radius / 2 + 1), rng.uniform(0, 180), 0, 360, colour,
                        cv::FILLED, cv::LINE_AA);
        }
    }
    // With a size of (0, 0) OpenCV derives the kernel size from the sigma of 1.0.
    cv::GaussianBlur(image, image, cv::Size(0, 0), 1.0);
    return image;
}

const cv::Mat& scene()
{
    // Built by the first call and returned by reference afterwards. A copy of a cv::Mat shares its
    // pixels, so a test that wants to draw on the scene has to clone it first.
    static const cv::Mat image = makeScene(480, 360, 7);
    return image;
}

// The scene rotated by 25 degrees and scaled by 0.8 about its centre.
struct Transformed {
    cv::Mat image;
    // Maps scene coordinates to coordinates in image, the direction that apply() needs to predict
    // where a keypoint goes.
    cv::Matx23d warp;
};
const Transformed& transformedScene()
{
    // The lambda runs once, on the first call, so the matrix and the image made from it can't get
    // out of step.
    static const Transformed t = [] {
        Transformed r;
        const cv::Mat& image = scene();
        // The centre (240, 180) maps to itself, but the output keeps the size of the scene, so
        // some corners leave it: (480, 0) lands near (353, -32). Callers therefore have to skip
        // keypoints that are no longer in view.
        cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(image.cols / 2.0f, image.rows / 2.0f), 25, 0.8);
        r.warp = cv::Matx23d(m);
        // The uncovered corners get the scene's background grey; another colour would draw long
        // artificial edges along the border of the turned scene.
        cv::warpAffine(image, r.image, m, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar(120, 120, 120));
        return r;
    }();
    return t;
}

// Applies the 2x2 part and then the translation in double precision, and narrows only the result
// to float.
cv::Point2f apply(const cv::Matx23d& warp, const cv::Point2f& p)
{
    return cv::Point2f(static_cast<float>(warp(0, 0) * p.x + warp(0, 1) * p.y + warp(0, 2)),
                       static_cast<float>(warp(1, 0) * p.x + warp(1, 1) * p.y + warp(1, 2)));
}

// Keypoints of the scene whose transformed position lies well inside the
// transformed image, and the fraction of them found again there (within
// `tolerance` pixels and at a similar scale).
struct Repeatability {
    // Number of original keypoints that could be found again, which is the denominator of
    // fraction. Callers check it too, as a high fraction of a handful would prove little.
    int visible = 0;
    double fraction = 0;
};
// Counts an original keypoint once, at the first moved keypoint that fits it. The pairing is not
// one to one: a single moved keypoint may confirm several originals that lie close together.
Repeatability repeatability(const std::vector<cv::KeyPoint>& original, const std::vector<cv::KeyPoint>& moved,
                            float tolerance)
{
    const Transformed& t = transformedScene();
    const float margin = 20;
    Repeatability r;
    int found = 0;
    for (const cv::KeyPoint& k : original) {
        const cv::Point2f p = apply(t.warp, k.pt);
        // For the 480 x 360 image this keeps x from 20 to 460 and y from 20 to 340. Nearer the
        // border a detector's filters may not fit, so a miss there would say nothing about
        // repeatability.
        if (p.x < margin || p.y < margin || p.x > t.image.cols - margin || p.y > t.image.rows - margin)
            continue;
        ++r.visible;
        // Sizes shrink with the image. A keypoint of size 10 is expected at 8 and accepted between
        // 5 and 12.8, both ends excluded.
        const float expectedSize = 0.8f * k.size;
        for (const cv::KeyPoint& m : moved) {
            if (cv::norm(m.pt - p) <= tolerance && m.size > expectedSize / 1.6f && m.size < expectedSize * 1.6f) {
                ++found;
                break;
            }
        }
    }
    // With nothing visible the fraction is 0 rather than a division by zero, so the caller's lower
    // bound fails.
    r.fraction = r.visible ? static_cast<double>(found) / r.visible : 0;
    return r;
}

// Any name other than "SURF" gives the Star detector, so a misspelt name in a data row would
// quietly test Star.
cv::Ptr<cv::Feature2D> detectorNamed(const QString& name)
{
    if (name == "SURF")
        return SurfFeature::create();
    return StarDetector::create();
}

} // namespace

// Qt Test calls the slot ending in _data first and then runs the slot of the same name once per
// row, where QFETCH reads the row's columns by name. A _data slot whose name doesn't match its
// test is not used.
class TestFeatures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keypointsRepeatOnRotatedAndScaledCopy_data();
    void keypointsRepeatOnRotatedAndScaledCopy();
    void descriptorsMatchAcrossTransformedCopy_data();
    void descriptorsMatchAcrossTransformedCopy();
    void higherThresholdGivesFewerKeypoints_data();
    void higherThresholdGivesFewerKeypoints();
    void responsesHaveTheScaleOfGreyLevels_data();
    void responsesHaveTheScaleOfGreyLevels();
    void starParametersChangeTheResult_data();
    void starParametersChangeTheResult();
    void uprightGivesZeroAngles();
    void strongestDescribedAsDetectedKeptAndDescribedApart_data();
    void strongestDescribedAsDetectedKeptAndDescribedApart();
    void descriptorsFollowTheKeypointBetweenPixels_data();
    void descriptorsFollowTheKeypointBetweenPixels();
    void descriptorSizesFollowStrategyAndExtended_data();
    void descriptorSizesFollowStrategyAndExtended();
    void colourValuesDescribeTheKeypointsColour_data();
    void colourValuesDescribeTheKeypointsColour();
    void laplacianSignTellsDarkFromBrightBlobs();
    void maskLimitsTheKeypoints_data();
    void maskLimitsTheKeypoints();
    void keypointsOutsideTheImageAreDropped();
    void badOrTinyImagesGiveNothing_data();
    void badOrTinyImagesGiveNothing();
    void factoriesFollowTheParameters();
};

void TestFeatures::keypointsRepeatOnRotatedAndScaledCopy_data()
{
    QTest::addColumn<QString>("detector");
    QTest::addColumn<double>("minFraction");
    QTest::newRow("SURF") << "SURF" << 0.6;
    QTest::newRow("Star") << "Star" << 0.5;
}

void TestFeatures::keypointsRepeatOnRotatedAndScaledCopy()
{
    QFETCH(QString, detector);
    QFETCH(double, minFraction);
    cv::Ptr<cv::Feature2D> d = detectorNamed(detector);
    std::vector<cv::KeyPoint> original, moved;
    d->detect(scene(), original);
    d->detect(transformedScene().image, moved);
    const Repeatability r = repeatability(original, moved, 3.0f);
    qInfo("%s: %d visible keypoints, %.0f%% repeated", qPrintable(detector), r.visible, 100 * r.fraction);
    // The fraction is judged only on a sample of at least 50 keypoints, so that a few lucky hits
    // can't pass the test.
    QVERIFY2(r.visible >= 50, qPrintable(QString::number(r.visible)));
    QVERIFY2(r.fraction >= minFraction, qPrintable(QString::number(r.fraction)));
}

void TestFeatures::descriptorsMatchAcrossTransformedCopy_data()
{
    QTest::addColumn<QString>("detector");
    QTest::addColumn<int>("strategy");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<double>("minCorrect");
    // Strategies travel as int because that is the type of the column; the test casts them back to
    // the enum. minCorrect is the share of matches that must lie at the right place.
    QTest::newRow("SURF SURF") << "SURF" << int(kDescriptorSurf) << false << 0.8;
    QTest::newRow("SURF SURF extended") << "SURF" << int(kDescriptorSurf) << true << 0.8;
    QTest::newRow("SURF Color+SURF") << "SURF" << int(kDescriptorColorSurf) << false << 0.8;
    QTest::newRow("SURF Laplacian+SURF") << "SURF" << int(kDescriptorLaplacianSurf) << false << 0.8;
    QTest::newRow("SURF SIFT") << "SURF" << int(kDescriptorSift) << false << 0.8;
    QTest::newRow("SURF Hue+SURF") << "SURF" << int(kDescriptorHueSurf) << false << 0.8;
    // Star keypoints with a SURF descriptor have to meet a lower limit than SURF's own keypoints.
    QTest::newRow("Star SURF") << "Star" << int(kDescriptorSurf) << false << 0.65;
}

void TestFeatures::descriptorsMatchAcrossTransformedCopy()
{
    QFETCH(QString, detector);
    QFETCH(int, strategy);
    QFETCH(bool, extended);
    QFETCH(double, minCorrect);
    cv::Ptr<cv::Feature2D> d = detectorNamed(detector);
    cv::Ptr<StrategyDescriptor> describe =
        StrategyDescriptor::create(static_cast<DescriptorStrategy>(strategy), extended);
    const Transformed& t = transformedScene();
    std::vector<cv::KeyPoint> original, moved;
    d->detect(scene(), original);
    d->detect(t.image, moved);
    cv::Mat a, b;
    // compute() may remove keypoints from the vector it is given, so original and moved must be
    // read only after it. Row i of a then belongs to original[i], which the row counts below
    // confirm and the match indices rely on.
    describe->compute(scene(), original, a);
    describe->compute(t.image, moved, b);
    QCOMPARE(a.rows, static_cast<int>(original.size()));
    QCOMPARE(b.rows, static_cast<int>(moved.size()));
    QCOMPARE(a.cols, describe->descriptorSize());

    std::vector<cv::DMatch> matches;
    // With cross-checking a pair survives only if each descriptor is the other's nearest. queryIdx
    // then indexes a and original, trainIdx indexes b and moved.
    cv::BFMatcher(cv::NORM_L2, true).match(a, b, matches);
    int visible = 0, correct = 0;
    for (const cv::DMatch& m : matches) {
        const cv::Point2f p = apply(t.warp, original[m.queryIdx].pt);
        // Matches whose true position lies near or beyond the border are left out, since their
        // counterpart may not exist in the transformed image.
        if (p.x < 20 || p.y < 20 || p.x > t.image.cols - 20 || p.y > t.image.rows - 20)
            continue;
        ++visible;
        if (cv::norm(moved[m.trainIdx].pt - p) <= 4)
            ++correct;
    }
    const double fraction = visible ? static_cast<double>(correct) / visible : 0;
    qInfo("%d cross-checked matches, %.0f%% correct", visible, 100 * fraction);
    QVERIFY2(visible >= 40, qPrintable(QString::number(visible)));
    QVERIFY2(fraction >= minCorrect, qPrintable(QString::number(fraction)));
}

// A black square on white: SURF's lobes, each the mean of its box, differ by
// about 300 grey levels (determinant about 1e5); Star's inner and outer means
// by about 200. Responses of another scale would make the thresholds mean
// something else than they do elsewhere.
void TestFeatures::responsesHaveTheScaleOfGreyLevels_data()
{
    QTest::addColumn<QString>("detector");
    QTest::addColumn<int>("side");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    // The upper limit for Star is the largest difference that two means of 8-bit pixels can have.
    // Responses normalised to 0..1 would fall below the lower limits.
    QTest::newRow("SURF") << "SURF" << 9 << 5e4 << 1.5e5;
    QTest::newRow("Star") << "Star" << 9 << 100.0 << 255.0;
}

void TestFeatures::responsesHaveTheScaleOfGreyLevels()
{
    QFETCH(QString, detector);
    QFETCH(int, side);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    cv::Mat image(96, 96, CV_8UC1, cv::Scalar(255));
    // A side of 9 starts at 48 - 4 = 44 and covers pixels 44 to 52, so the middle pixel is exactly
    // 48, where the search below expects the keypoint.
    image(cv::Rect(48 - side / 2, 48 - side / 2, side, side)).setTo(0);
    // Both thresholds, 1000 and 30, lie well below the lowest accepted responses, so the range
    // check decides and not the detector's cut-off. The casts give the two branches of the
    // conditional a common type.
    cv::Ptr<cv::Feature2D> d =
        detector == "SURF" ? cv::Ptr<cv::Feature2D>(SurfFeature::create(1000)) : cv::Ptr<cv::Feature2D>(StarDetector::create(45, 30));
    std::vector<cv::KeyPoint> keypoints;
    d->detect(image, keypoints);
    // Takes the first keypoint within 1.5 pixels of the square's centre; keypoints elsewhere, such
    // as at its corners, are ignored.
    const auto centre = std::find_if(keypoints.begin(), keypoints.end(), [](const cv::KeyPoint& k) {
        return std::abs(k.pt.x - 48) < 1.5 && std::abs(k.pt.y - 48) < 1.5;
    });
    QVERIFY(centre != keypoints.end());
    const double response = std::abs(centre->response);
    QVERIFY2(response >= lowest && response <= highest, qPrintable(QString::number(response)));
}

void TestFeatures::higherThresholdGivesFewerKeypoints_data()
{
    QTest::addColumn<QString>("detector");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("SURF") << "SURF" << 150 << 600;
    QTest::newRow("Star") << "Star" << 30 << 120;
}

void TestFeatures::higherThresholdGivesFewerKeypoints()
{
    QFETCH(QString, detector);
    QFETCH(int, low);
    QFETCH(int, high);
    // Makes a new detector for each threshold, so that only the threshold differs between the two
    // runs. For Star it is the second argument, after the maximum size.
    auto detect = [&](int threshold) {
        cv::Ptr<cv::Feature2D> d;
        if (detector == "SURF")
            d = SurfFeature::create(threshold);
        else
            d = StarDetector::create(45, threshold);
        std::vector<cv::KeyPoint> keypoints;
        d->detect(scene(), keypoints);
        return keypoints;
    };
    const std::vector<cv::KeyPoint> many = detect(low);
    const std::vector<cv::KeyPoint> few = detect(high);
    // Without this check an empty result would pass the comparison of sizes and the loop over the
    // responses.
    QVERIFY(!few.empty());
    QVERIFY2(few.size() < many.size(), qPrintable(QString("%1 vs %2").arg(few.size()).arg(many.size())));
    // The stronger keypoints are among the weaker threshold's.
    for (const cv::KeyPoint& k : few)
        QVERIFY(std::abs(k.response) >= high);
}

void TestFeatures::starParametersChangeTheResult_data()
{
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<int>("lineProjected");
    QTest::addColumn<int>("lineBinarized");
    QTest::addColumn<int>("nonmaxSize");
    QTest::addColumn<int>("comparison"); // -1 fewer keypoints than the defaults, 1 more
    QTest::addColumn<int>("maxCount");   // 0: no bound
    QTest::newRow("wider suppression") << 45 << 10 << 8 << 15 << -1 << 0;
    // A suppression window far larger than the 480 x 360 scene leaves at most two keypoints.
    QTest::newRow("window over the whole image") << 45 << 100000 << 100000 << 100000 << -1 << 2;
    QTest::newRow("no line suppression") << 45 << 100000 << 100000 << 5 << 1 << 0;
    // A round blob has a ratio of 4: below that every keypoint is a line.
    QTest::newRow("projected lines below 4") << 45 << 3 << 8 << 5 << -1 << 5;
    QTest::newRow("binarised lines below 4") << 45 << 10 << 3 << 5 << -1 << 5;
    // With comparison and maxCount both 0 the counts are not compared; this row is there for the
    // size check that depends on maxSize being 8.
    QTest::newRow("smaller sizes") << 8 << 10 << 8 << 5 << 0 << 0;
}

void TestFeatures::starParametersChangeTheResult()
{
    QFETCH(int, maxSize);
    QFETCH(int, lineProjected);
    QFETCH(int, lineBinarized);
    QFETCH(int, nonmaxSize);
    QFETCH(int, comparison);
    QFETCH(int, maxCount);
    std::vector<cv::KeyPoint> defaults, changed;
    StarDetector::create()->detect(scene(), defaults);
    // The response threshold stays at 30 in each row, so a difference in the counts comes from the
    // columns.
    StarDetector::create(maxSize, 30, lineProjected, lineBinarized, nonmaxSize)->detect(scene(), changed);
    const QString counts = QString("%1 vs %2 by default").arg(changed.size()).arg(defaults.size());
    if (comparison < 0)
        QVERIFY2(changed.size() < defaults.size(), qPrintable(counts));
    if (comparison > 0)
        QVERIFY2(changed.size() > defaults.size(), qPrintable(counts));
    if (maxCount)
        QVERIFY2(static_cast<int>(changed.size()) <= maxCount, qPrintable(counts));
    // An empty result is accepted only in rows that set an upper bound, where almost nothing is
    // meant to be left.
    QVERIFY(!changed.empty() || maxCount);
    // Tied to the value in the "smaller sizes" row: if that row's maxSize changes, this block is
    // skipped without a failure.
    if (maxSize == 8) {
        // Outer radius 8 has inner radius 4: keypoints of 9 pixels at most,
        // where the defaults find larger ones.
        auto larger = [](const cv::KeyPoint& k) { return k.size > 9; };
        // Shows first that the defaults do find larger keypoints, otherwise the next check would
        // hold without proving anything.
        QVERIFY(std::any_of(defaults.begin(), defaults.end(), larger));
        QVERIFY(std::none_of(changed.begin(), changed.end(), larger));
    }
}

void TestFeatures::uprightGivesZeroAngles()
{
    std::vector<cv::KeyPoint> upright, oriented;
    cv::Mat descriptors;
    // The last argument is the upright flag. The two detectors differ only in it, and this one
    // also runs the descriptor step, which must leave the angles at zero too.
    SurfFeature::create(150, 4, 2, false, true)->detectAndCompute(scene(), cv::noArray(), upright, descriptors);
    SurfFeature::create(150, 4, 2, false, false)->detect(scene(), oriented);
    QVERIFY(!upright.empty());
    for (const cv::KeyPoint& k : upright)
        QCOMPARE(k.angle, 0.0f);
    // Angles within a degree of 0 or 360 count as not turned, so small deviations on either side
    // of the wrap-around don't pass for an orientation.
    const auto turned = std::count_if(oriented.begin(), oriented.end(),
                                      [](const cv::KeyPoint& k) { return k.angle > 1 && k.angle < 359; });
    QVERIFY(turned > static_cast<long>(oriented.size()) / 2);
}

void TestFeatures::strongestDescribedAsDetectedKeptAndDescribedApart_data()
{
    QTest::addColumn<int>("strongest");
    QTest::addColumn<bool>("upright");
    // A strongest of 0 means no limit: the test then skips keepStrongest and still expects both
    // ways to give the same keypoints.
    QTest::newRow("all kept") << 0 << false;
    QTest::newRow("a few kept") << 25 << false;
    QTest::newRow("a few kept, upright") << 25 << true;
    QTest::newRow("more asked than found") << 100000 << false;
}

void TestFeatures::strongestDescribedAsDetectedKeptAndDescribedApart()
{
    QFETCH(int, strongest);
    QFETCH(bool, upright);
    const cv::Ptr<SurfFeature> surf = SurfFeature::create(150, 4, 2, false, upright);
    std::vector<cv::KeyPoint> apart, together;
    cv::Mat apartDescriptors, togetherDescriptors;
    surf->detect(scene(), apart);
    // More than 25 keypoints are needed for the rows that keep 25 to drop any at all.
    QVERIFY(apart.size() > 25);
    if (strongest > 0)
        features::keepStrongest(apart, static_cast<size_t>(strongest));
    surf->compute(scene(), apart, apartDescriptors);
    // The combined call must give the same keypoints in the same order as detecting, cutting and
    // describing in separate steps. The loop below compares by index, so a mere change of order
    // would fail too.
    surf->detectStrongestAndCompute(scene(), cv::noArray(), strongest, together, togetherDescriptors);
    QCOMPARE(together.size(), apart.size());
    for (size_t k = 0; k < apart.size(); ++k) {
        QCOMPARE(together[k].pt, apart[k].pt);
        QCOMPARE(together[k].size, apart[k].size);
        QCOMPARE(together[k].angle, apart[k].angle);
        QCOMPARE(together[k].response, apart[k].response);
    }
    // NORM_INF of two matrices is their largest absolute difference, so 0 demands equal values in
    // every element.
    QCOMPARE(cv::norm(togetherDescriptors, apartDescriptors, cv::NORM_INF), 0.0);
}

void TestFeatures::descriptorsFollowTheKeypointBetweenPixels_data()
{
    QTest::addColumn<float>("size");
    QTest::addColumn<float>("angle");
    QTest::newRow("smallest scale") << 3.2f << 0.0f;
    QTest::newRow("smallest scale, turned") << 3.2f << 30.0f;
    QTest::newRow("larger scale, turned") << 7.0f << 100.0f;
}

// A keypoint moved by a fiftieth of a pixel keeps almost the same descriptor:
// samples taken at the nearest pixel would jump by a whole pixel as the
// keypoint crosses a pixel's middle.
void TestFeatures::descriptorsFollowTheKeypointBetweenPixels()
{
    QFETCH(float, size);
    QFETCH(float, angle);
    cv::Mat grey;
    cv::cvtColor(scene(), grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::KeyPoint> keypoints;
    // Each place gives two neighbouring entries: 60.49 rounds to pixel 60 and 60.51 to pixel 61,
    // so the small shift crosses the middle in x and y. Steps of 30 keep the .49 at each place.
    // The grid has 8 rows and 12 columns, 96 pairs in all.
    for (float y = 60.49f; y < 300; y += 30)
        for (float x = 60.49f; x < 420; x += 30)
            for (float dx : {0.0f, 0.02f})
                keypoints.emplace_back(x + dx, y + dx, size, angle);
    // Described at the keypoint's own angle: the orientation estimate is not under test.
    cv::Mat integral;
    cv::integral(grey, integral, CV_64F);
    const features::BoxSums sums(integral);
    // Allocated before the loop because surfDescriptor writes through a bare row pointer; 64
    // floats is the length of a SURF descriptor that is not extended.
    cv::Mat descriptors(static_cast<int>(keypoints.size()), 64, CV_32F);
    for (int k = 0; k < descriptors.rows; ++k)
        features::surfDescriptor(sums, keypoints[k], false, descriptors.ptr<float>(k));
    std::vector<double> changes;
    // Steps by two to compare each keypoint with its own shifted twin; rows 1 and 2 already belong
    // to different places.
    for (int k = 0; k + 1 < descriptors.rows; k += 2)
        changes.push_back(cv::norm(descriptors.row(k), descriptors.row(k + 1)));
    std::sort(changes.begin(), changes.end());
    const double largest = changes.back();
    qInfo("descriptor change: median %.4f, largest %.4f", changes[changes.size() / 2], largest);
    QVERIFY2(largest < 0.03, qPrintable(QString::number(largest)));
}

void TestFeatures::descriptorSizesFollowStrategyAndExtended_data()
{
    QTest::addColumn<int>("strategy");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("size");
    // Each size is the SURF part, 64 or 128 when extended, plus the extra values of the strategy:
    // 3 for colour, 1 for the Laplacian sign, 2 for hue. Extended Color+SURF is thus 128 + 3 =
    // 131. SIFT has 128 and no SURF part.
    QTest::newRow("SURF") << int(kDescriptorSurf) << false << 64;
    QTest::newRow("SURF extended") << int(kDescriptorSurf) << true << 128;
    QTest::newRow("Color+SURF") << int(kDescriptorColorSurf) << false << 67;
    QTest::newRow("Color+SURF extended") << int(kDescriptorColorSurf) << true << 131;
    QTest::newRow("Laplacian+SURF") << int(kDescriptorLaplacianSurf) << false << 65;
    QTest::newRow("SIFT") << int(kDescriptorSift) << true << 128;
    QTest::newRow("Hue+SURF") << int(kDescriptorHueSurf) << false << 66;
}

void TestFeatures::descriptorSizesFollowStrategyAndExtended()
{
    QFETCH(int, strategy);
    QFETCH(bool, extended);
    QFETCH(int, size);
    std::vector<cv::KeyPoint> keypoints;
    SurfFeature::create()->detect(scene(), keypoints);
    QVERIFY(!keypoints.empty());
    cv::Ptr<StrategyDescriptor> describe =
        StrategyDescriptor::create(static_cast<DescriptorStrategy>(strategy), extended);
    QCOMPARE(describe->descriptorSize(), size);
    cv::Mat descriptors;
    describe->compute(scene(), keypoints, descriptors);
    QCOMPARE(descriptors.rows, static_cast<int>(keypoints.size()));
    QCOMPARE(descriptors.cols, size);
    QCOMPARE(descriptors.type(), CV_32F);
    if (strategy != kDescriptorSift) {
        // The SURF part has unit length.
        const int surfSize = extended ? 128 : 64;
        // Only the SURF columns enter the norm; the extra values come after them and would make
        // the row longer than 1.
        for (int r = 0; r < descriptors.rows; ++r)
            QVERIFY(std::abs(cv::norm(descriptors.row(r).colRange(0, surfSize)) - 1.0) < 1e-4);
    }
}

void TestFeatures::colourValuesDescribeTheKeypointsColour_data()
{
    QTest::addColumn<cv::Scalar>("bgr");
    QTest::addColumn<int>("strategy");
    QTest::addColumn<std::vector<float>>("expected");
    // The sine of 120 degrees, about 0.866. The expected hue is a point at the hue's angle: red at
    // 0 degrees is (1, 0), green at 120 is (-0.5, h), blue at 240 is (-0.5, -h).
    const float h = std::sqrt(3.0f) / 2;
    // Colour values come in the image's blue, green, red order and are scaled to 0..1, so 51
    // becomes 51 / 255 = 0.2.
    QTest::newRow("red colour") << cv::Scalar(0, 0, 255) << int(kDescriptorColorSurf) << std::vector<float>{0, 0, 1};
    QTest::newRow("grey colour") << cv::Scalar(51, 51, 51) << int(kDescriptorColorSurf)
                                 << std::vector<float>{0.2f, 0.2f, 0.2f};
    QTest::newRow("red hue") << cv::Scalar(0, 0, 255) << int(kDescriptorHueSurf) << std::vector<float>{1, 0};
    QTest::newRow("green hue") << cv::Scalar(0, 255, 0) << int(kDescriptorHueSurf) << std::vector<float>{-0.5f, h};
    // A pale colour shortens the hue vector: (255 - 128) / 255 = 0.498 gives about (-0.249,
    // -0.431). Grey has no hue and ends at (0, 0), so it doesn't pass for red.
    QTest::newRow("pale blue hue") << cv::Scalar(255, 128, 128) << int(kDescriptorHueSurf)
                                   << std::vector<float>{-0.5f * 127 / 255, -h * 127 / 255};
    QTest::newRow("grey hue") << cv::Scalar(90, 90, 90) << int(kDescriptorHueSurf) << std::vector<float>{0, 0};
}

void TestFeatures::colourValuesDescribeTheKeypointsColour()
{
    QFETCH(cv::Scalar, bgr);
    QFETCH(int, strategy);
    QFETCH(std::vector<float>, expected);
    const cv::Mat image(60, 60, CV_8UC3, bgr);
    // The second keypoint is 2 pixels from the left and bottom borders. In a uniform image it must
    // give the same colour as the first, which fails if pixels beyond the border are counted as
    // black.
    std::vector<cv::KeyPoint> keypoints{cv::KeyPoint(30, 30, 8), cv::KeyPoint(2, 57, 8)};
    cv::Mat descriptors;
    StrategyDescriptor::create(static_cast<DescriptorStrategy>(strategy))->compute(image, keypoints, descriptors);
    QCOMPARE(descriptors.rows, 2);
    for (int r = 0; r < descriptors.rows; ++r) {
        for (std::size_t c = 0; c < expected.size(); ++c) {
            // The extra values start at column 64, right after the SURF part that is not extended.
            const float value = descriptors.at<float>(r, 64 + static_cast<int>(c));
            QVERIFY2(
                std::abs(value - expected[c]) < 1e-3,
                qPrintable(QString("row %1 value %2: %3 instead of %4").arg(r).arg(c).arg(value).arg(expected[c])));
        }
    }
}

void TestFeatures::laplacianSignTellsDarkFromBrightBlobs()
{
    cv::Mat image(120, 240, CV_8UC1, cv::Scalar(128));
    cv::circle(image, cv::Point(60, 60), 8, cv::Scalar(20), cv::FILLED, cv::LINE_AA);
    cv::circle(image, cv::Point(180, 60), 8, cv::Scalar(240), cv::FILLED, cv::LINE_AA);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    SurfFeature::create()->detect(image, keypoints);
    StrategyDescriptor::create(kDescriptorLaplacianSurf)->compute(image, keypoints, descriptors);
    int dark = 0, bright = 0;
    for (std::size_t k = 0; k < keypoints.size(); ++k) {
        // Column 64 holds the sign of the Laplacian: 1 for a blob darker than its surroundings, -1
        // for a brighter one.
        const float sign = descriptors.at<float>(static_cast<int>(k), 64);
        if (cv::norm(keypoints[k].pt - cv::Point2f(60, 60)) < 3) {
            QCOMPARE(sign, 1.0f);
            ++dark;
        } else if (cv::norm(keypoints[k].pt - cv::Point2f(180, 60)) < 3) {
            QCOMPARE(sign, -1.0f);
            ++bright;
        }
    }
    // Keypoints away from both discs are skipped in the loop, so these two checks make sure that
    // each disc was really tested.
    QVERIFY(dark > 0);
    QVERIFY(bright > 0);
}

void TestFeatures::maskLimitsTheKeypoints_data()
{
    QTest::addColumn<QString>("detector");
    QTest::newRow("SURF") << "SURF";
    QTest::newRow("Star") << "Star";
}

void TestFeatures::maskLimitsTheKeypoints()
{
    QFETCH(QString, detector);
    cv::Mat mask = cv::Mat::zeros(scene().size(), CV_8UC1);
    // Opens columns 0 to 239 of the 480; the right half stays 0 and is closed to keypoints.
    mask.colRange(0, mask.cols / 2).setTo(255);
    std::vector<cv::KeyPoint> all, masked;
    detectorNamed(detector)->detect(scene(), all);
    detectorNamed(detector)->detect(scene(), masked, mask);
    QVERIFY(!masked.empty());
    QVERIFY(masked.size() < all.size());
    // The mask is judged at the nearest pixel: an x of 239.4 rounds to 239 and is allowed, 239.6
    // rounds to 240 and is not.
    for (const cv::KeyPoint& k : masked)
        QVERIFY2(cvRound(k.pt.x) < mask.cols / 2, qPrintable(QString::number(k.pt.x)));
}

void TestFeatures::keypointsOutsideTheImageAreDropped()
{
    // Three of the five must go: one left of the image, one below its 360 rows and one of size 0.
    // The vector itself is shortened and the remaining two keep their order, so the rows of the
    // descriptors still line up with it.
    std::vector<cv::KeyPoint> keypoints{cv::KeyPoint(50, 50, 10), cv::KeyPoint(-5, 50, 10), cv::KeyPoint(50, 500, 10),
                                        cv::KeyPoint(60, 60, 0), cv::KeyPoint(100, 80, 12)};
    cv::Mat descriptors;
    StrategyDescriptor::create(kDescriptorColorSurf)->compute(scene(), keypoints, descriptors);
    QCOMPARE(static_cast<int>(keypoints.size()), 2);
    QCOMPARE(keypoints[0].pt, cv::Point2f(50, 50));
    QCOMPARE(keypoints[1].pt, cv::Point2f(100, 80));
    QCOMPARE(descriptors.rows, 2);
}

void TestFeatures::badOrTinyImagesGiveNothing_data()
{
    QTest::addColumn<cv::Mat>("image");
    // Says whether a given keypoint can be described. Small images have no keypoints to detect but
    // can still be described, while empty, 16-bit and two-channel ones give nothing in either
    // step.
    QTest::addColumn<bool>("describable");
    QTest::newRow("empty") << cv::Mat() << false;
    QTest::newRow("1x1") << cv::Mat(1, 1, CV_8UC1, cv::Scalar(9)) << true;
    QTest::newRow("7x5 colour") << cv::Mat(5, 7, CV_8UC3, cv::Scalar(1, 2, 3)) << true;
    cv::Mat small(6, 6, CV_8UC1);
    cv::randu(small, 0, 256);
    QTest::newRow("6x6 noise") << small << true;
    QTest::newRow("8x8 flat") << cv::Mat(8, 8, CV_8UC1, cv::Scalar(77)) << true;
    QTest::newRow("1x400 line") << cv::Mat(1, 400, CV_8UC1, cv::Scalar(200)) << true;
    cv::Mat deep;
    // The factor of 256 keeps the scene's contrast, 120 becoming 30720, so the depth is the reason
    // for finding nothing and not a faint image.
    scene().convertTo(deep, CV_16UC3, 256);
    QTest::newRow("16-bit") << deep << false;
    QTest::newRow("2 channels") << cv::Mat(100, 100, CV_8UC2, cv::Scalar(1, 2)) << false;
}

void TestFeatures::badOrTinyImagesGiveNothing()
{
    QFETCH(cv::Mat, image);
    QFETCH(bool, describable);
    for (const QString& name : {QString("SURF"), QString("Star")}) {
        // Starts with a leftover keypoint: the detector has to clear the vector even when it can't
        // use the image.
        std::vector<cv::KeyPoint> keypoints{cv::KeyPoint(0, 0, 4)};
        detectorNamed(name)->detect(image, keypoints);
        QVERIFY2(keypoints.empty(), qPrintable(name));
    }
    std::vector<cv::KeyPoint> keypoints;
    // Filled beforehand for the same reason; old descriptors must not remain beside an empty list
    // of keypoints.
    cv::Mat descriptors(3, 3, CV_32F);
    SurfFeature::create()->detectAndCompute(image, cv::noArray(), keypoints, descriptors);
    QVERIFY(keypoints.empty());
    QVERIFY(descriptors.empty());
    // Walks the strategies by number, so it relies on the enum's values running without gaps from
    // kDescriptorSurf to kDescriptorHueSurf.
    for (int strategy = kDescriptorSurf; strategy <= kDescriptorHueSurf; ++strategy) {
        // A point at (0.5, 0.5) lies inside even the 1x1 image, so it isn't dropped for its
        // position.
        std::vector<cv::KeyPoint> given{cv::KeyPoint(0.5f, 0.5f, 2)};
        cv::Mat out;
        StrategyDescriptor::create(static_cast<DescriptorStrategy>(strategy))->compute(image, given, out);
        // SIFT needs 8x8 pixels at least.
        const bool described = describable && (strategy != kDescriptorSift || std::min(image.cols, image.rows) >= 8);
        // The 7x5 image has a shorter side of 5 and gets a row from each strategy but SIFT; the
        // 8x8 image gets one from SIFT as well.
        QCOMPARE(out.rows, described ? 1 : 0);
        if (described)
            QCOMPARE(static_cast<int>(given.size()), 1);
    }
}

void TestFeatures::factoriesFollowTheParameters()
{
    ParametersMap parameters = Parameters::getDefaultParameters();
    // dynamicCast gives an empty pointer for another type, so the check that follows tests which
    // detector was chosen as well as that there is one.
    auto surf = createKeypointDetector(parameters).dynamicCast<SurfFeature>();
    QVERIFY(surf);
    QCOMPARE(surf->hessianThreshold(), 150.0);
    QCOMPARE(surf->octaves(), 4);
    QCOMPARE(surf->octaveLayers(), 2);

    // The same map is changed step by step to the end of the test, so each setting made here still
    // holds in the later parts.
    parameters[Parameters::kSURFHessianThreshold()] = "800";
    parameters[Parameters::kSURFOctaves()] = "3";
    parameters[Parameters::kSURFExtended()] = "true";
    parameters[Parameters::kSURFUpright()] = "true";
    surf = createKeypointDetector(parameters).dynamicCast<SurfFeature>();
    QVERIFY(surf);
    QCOMPARE(surf->hessianThreshold(), 800.0);
    QCOMPARE(surf->octaves(), 3);
    QVERIFY(surf->isExtended());
    QVERIFY(surf->isUpright());

    parameters[Parameters::kKpDetectorStrategy()] = "1";
    parameters[Parameters::kStarMaxSize()] = "16";
    parameters[Parameters::kStarResponseThreshold()] = "55";
    auto star = createKeypointDetector(parameters).dynamicCast<StarDetector>();
    QVERIFY(star);
    QCOMPARE(star->maxSize(), 16);
    QCOMPARE(star->responseThreshold(), 55);

    // A detector number without a detector gives an empty pointer instead of falling back to a
    // default.
    parameters[Parameters::kKpDetectorStrategy()] = "2";
    QVERIFY(!createKeypointDetector(parameters));

    parameters[Parameters::kKpDescriptorStrategy()] = "2";
    cv::Ptr<StrategyDescriptor> describe = createKeypointDescriptor(parameters);
    QVERIFY(describe);
    QCOMPARE(describe->strategy(), kDescriptorLaplacianSurf);
    // 128 + 1, because the extended flag set above for SURF is still in the map and applies to the
    // descriptor too.
    QCOMPARE(describe->descriptorSize(), 129);
    parameters[Parameters::kKpDescriptorStrategy()] = "5";
    QVERIFY(!createKeypointDescriptor(parameters));
}

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header; its meta-object code needs the full class definition.
ZELMAR_TEST_MAIN(TestFeatures)
#include "tst_features.moc"
