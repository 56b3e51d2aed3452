// Keypoint extraction times on a generated 640x480 colour scene with the
// default parameters: SURF and Star detection, SURF descriptors and the
// other descriptor strategies; all threads, then one thread. Then the
// keypoints SURF and Star find on the route photographs at 640x480 and
// 320x240 for a few thresholds.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <korvo/UTimer.h>
#include <zelmar/core/Features2d.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/PhotoRoute.h>

namespace {

cv::Mat makeScene(int width, int height)
{
    cv::RNG rng(11);
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(120, 120, 120));
    for (int i = 0; i < width * height / 700; ++i) {
        const cv::Point centre(rng.uniform(0, width), rng.uniform(0, height));
        const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
        if (rng.uniform(0, 2))
            cv::circle(image, centre, rng.uniform(3, 30), colour, cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(image, centre, centre + cv::Point(rng.uniform(4, 50), rng.uniform(4, 50)), colour,
                          cv::FILLED);
    }
    // Fine texture, as a camera's image has.
    cv::Mat noise(image.size(), CV_8UC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(8));
    image += noise;
    cv::GaussianBlur(image, image, cv::Size(0, 0), 1.0);
    return image;
}

// Median of the runs, in milliseconds.
double medianMs(const std::function<void()>& work, int runs = 15)
{
    work(); // warm-up
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        UTimer timer;
        work();
        times.push_back(timer.ticks() * 1000.0);
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

void measure(const cv::Mat& image, const char* threads)
{
    const zelmar::ParametersMap defaults = zelmar::Parameters::getDefaultParameters();
    const cv::Ptr<cv::Feature2D> surf = zelmar::createKeypointDetector(defaults);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    const double surfMs = medianMs([&] { surf->detectAndCompute(image, cv::noArray(), keypoints, descriptors); });
    std::printf("[%s] SURF detection + 64-value descriptors: %zu keypoints in %.1f ms\n", threads, keypoints.size(),
                surfMs);
    const double detectMs = medianMs([&] { surf->detect(image, keypoints); });
    std::printf("[%s] SURF detection with orientation: %.1f ms\n", threads, detectMs);

    zelmar::ParametersMap starParameters = defaults;
    starParameters[zelmar::Parameters::kKpDetectorStrategy()] = "1";
    const cv::Ptr<cv::Feature2D> star = zelmar::createKeypointDetector(starParameters);
    std::vector<cv::KeyPoint> starKeypoints;
    const double starMs = medianMs([&] { star->detect(image, starKeypoints); });
    std::printf("[%s] Star detection: %zu keypoints in %.1f ms\n", threads, starKeypoints.size(), starMs);

    surf->detect(image, keypoints);
    const char* names[] = {"SURF", "Color+SURF", "Laplacian+SURF", "SIFT", "Hue+SURF"};
    for (int strategy = zelmar::kDescriptorSurf; strategy <= zelmar::kDescriptorHueSurf; ++strategy) {
        const cv::Ptr<zelmar::StrategyDescriptor> describe =
            zelmar::StrategyDescriptor::create(static_cast<zelmar::DescriptorStrategy>(strategy));
        const double ms = medianMs([&] {
            std::vector<cv::KeyPoint> copy = keypoints;
            describe->compute(image, copy, descriptors);
        });
        std::printf("[%s] %s descriptors of %zu SURF keypoints: %.1f ms\n", threads, names[strategy], keypoints.size(),
                    ms);
    }
}

// Median keypoint count over the photographs for each threshold.
void countOnPhotographs(const cv::Size& size)
{
    std::vector<cv::Mat> photos;
    for (const std::string& path : zelmar::PhotoRoute::installedPhotos()) {
        const cv::Mat photo = cv::imread(path, cv::IMREAD_GRAYSCALE);
        if (photo.empty())
            continue;
        cv::Mat resized;
        cv::resize(photo, resized, size, 0, 0, cv::INTER_AREA);
        photos.push_back(resized);
    }
    if (photos.empty()) {
        std::printf("no photographs: %s\n", zelmar::PhotoRoute::missingPhotosMessage().c_str());
        return;
    }
    auto medianCount = [&](const cv::Ptr<cv::Feature2D>& detector) {
        std::vector<size_t> counts;
        for (const cv::Mat& photo : photos) {
            std::vector<cv::KeyPoint> keypoints;
            detector->detect(photo, keypoints);
            counts.push_back(keypoints.size());
        }
        std::nth_element(counts.begin(), counts.begin() + counts.size() / 2, counts.end());
        return counts[counts.size() / 2];
    };
    std::printf("%zu photographs at %dx%d, median keypoints:", photos.size(), size.width, size.height);
    for (double threshold : {100.0, 150.0, 300.0, 500.0, 1000.0})
        std::printf(" SURF %g: %zu;", threshold, medianCount(zelmar::SurfFeature::create(threshold)));
    for (int threshold : {15, 30, 60})
        std::printf(" Star %d: %zu;", threshold, medianCount(zelmar::StarDetector::create(45, threshold)));
    std::printf("\n");
}

} // namespace

int main()
{
    const cv::Mat image = makeScene(640, 480);
    std::printf("640x480 scene, default parameters\n");
    measure(image, "all threads");
    countOnPhotographs(cv::Size(640, 480));
    countOnPhotographs(cv::Size(320, 240));
    cv::setNumThreads(1);
    measure(image, "one thread");
    return 0;
}
