#include "RunProgress.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <korvo/UConversion.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Events.h>

namespace zelmar::host {

namespace {

// An image the core drops without a record (a bad image) must not stop the
// run: the camera goes on after this long.
constexpr auto kLongestWait = std::chrono::seconds(10);

// Rounds to whole seconds before choosing the form, so 3599.6 becomes 1:00:00 and 75.4 becomes
// 1:15.
std::string clockText(double seconds)
{
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof(text), "%ld:%02ld", total / 60, total % 60);
    return text;
}

} // namespace

std::string progressLineText(int done, int total, double elapsedSeconds, int loopClosures)
{
    const double rate = elapsedSeconds > 0.0 ? done / elapsedSeconds : 0.0;
    char text[160];
    std::string line;
    if (total > 0) {
        std::snprintf(text, sizeof(text), "%d/%d images", done, total);
        line = text;
    } else {
        line = std::to_string(done) + " images";
    }
    line += ", " + uFixedText(rate, 1) + " images/s";
    if (total > 0)
        line += ", " + (rate > 0.0 ? clockText((total - done) / rate) : std::string("?")) + " left";
    line += ", " + std::to_string(loopClosures) + (loopClosures == 1 ? " loop closure" : " loop closures");
    return line;
}

RunProgress::~RunProgress() { UEventsManager::removeHandler(this); }

void RunProgress::handleEvent(UEvent* event)
{
    const std::string name = event->getClassName();
    if (name == "ZelmarEvent") {
        if (static_cast<ZelmarEvent*>(event)->getStats().loopClosureId() > 0)
            ++_loopClosures;
        ++_processed;
    } else if (name == "CameraEvent" && event->getCode() == CameraEvent::kCodeNoMoreImages) {
        _sourceEnded = true;
    } else if (name == "ULogEvent" && event->getCode() >= ULogger::kError) {
        // Without a window, stderr is where an error is seen as it happens.
        std::fprintf(stderr, "zelmar: %s\n", static_cast<const ULogEvent*>(event)->getMsg().c_str());
    }
}

// Takes ownership of treatment, which may be null; progress is only referenced and must outlive
// this object. A waiting of 0 would hold back even the first image.
PacedTreatment::PacedTreatment(CamPostTreatment* treatment, const RunProgress& progress, int waiting)
    : _treatment(treatment), _progress(progress), _waiting(std::max(1, waiting))
{
}

PacedTreatment::~PacedTreatment() = default;

void PacedTreatment::process(const cv::Mat& image, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors)
{
    if (_treatment)
        _treatment->process(image, keypoints, descriptors);
    // The keypoints of this image are made while the core works on the
    // previous one; the image itself waits for room.
    const auto start = std::chrono::steady_clock::now();
    while (!_cancelled && _posted - _lost - _progress.processed() - (_refused ? _refused() : 0) >= _waiting) {
        if (std::chrono::steady_clock::now() - start > kLongestWait) {
            UWARN("The detector published nothing for %d s: the next image goes on", int(kLongestWait.count()));
            ++_lost;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ++_posted;
}

} // namespace zelmar::host
