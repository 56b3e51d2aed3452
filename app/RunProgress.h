#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <korvo/UEventsHandler.h>
#include <zelmar/core/Camera.h>

namespace zelmar::host {

// The progress line of a run without a window: images done / total (total
// -1 when unknown), rate, time left and loop closures so far.
std::string progressLineText(int done, int total, double elapsedSeconds, int loopClosures);

// Counts what the core and the camera publish during a run, and says every
// error logged on stderr as it comes.
class RunProgress : public UEventsHandler {
public:
    ~RunProgress() override;
    int processed() const { return _processed; }
    int loopClosures() const { return _loopClosures; }
    bool sourceEnded() const { return _sourceEnded; }

protected:
    void handleEvent(UEvent* event) override;

private:
    std::atomic<int> _processed{0};
    std::atomic<int> _loopClosures{0};
    std::atomic<bool> _sourceEnded{false};
};

// Runs the keypoint treatment, then holds the camera's thread until the core
// has room for the image: images go as fast as the core digests them and
// none is dropped from its bounded queue.
class PacedTreatment : public CamPostTreatment {
public:
    // waiting: images the core may hold before the camera waits (at least 1).
    PacedTreatment(CamPostTreatment* treatment, const RunProgress& progress, int waiting);
    ~PacedTreatment() override;
    void process(const cv::Mat& image, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) override;
    // Lets a waiting camera go at once (before the camera is deleted).
    void cancel() { _cancelled = true; }
    // Images the core refused without a record: they are not waited for.
    void setRefusedImages(std::function<int()> refused) { _refused = std::move(refused); }
    int posted() const { return _posted; }

private:
    std::unique_ptr<CamPostTreatment> _treatment;
    const RunProgress& _progress;
    const int _waiting;
    std::atomic<int> _posted{0};
    // Images given up on: the core published no record for them.
    int _lost = 0;
    std::atomic<bool> _cancelled{false};
    std::function<int()> _refused;
};

} // namespace zelmar::host
