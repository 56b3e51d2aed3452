/*
 * Gathers what passes over the event bus and lets a test block until enough of it has arrived.
 * handleEvent() files each event under one mutex and wakes the waiting methods, which then check
 * their own condition again. demoFrames() stands apart and prepares images with keypoints and
 * descriptors that a test can post.
 */
#include "BusRecorder.h"

#include <chrono>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Parameters.h>
#include <korvo/UConversion.h>

namespace zelmar::test {

std::vector<Frame> demoFrames(const DemoSequence& demo, int wordsPerImage)
{
    ParametersMap extraction = Parameters::getDefaultParameters();
    extraction[Parameters::kKpWordsPerImage()] = uNumber2Str(wordsPerImage);
    CamKeypointTreatment keypointTreatment(extraction);
    std::vector<Frame> frames;
    for (int id = 1; id <= demo.imagesCount(); ++id) {
        // A new Frame for each image: copies of a cv::Mat share their pixels, so a reused one
        // could let process() write over the descriptors of earlier frames.
        Frame f;
        f.image = demo.image(id);
        keypointTreatment.process(f.image, f.keypoints, f.descriptors);
        frames.push_back(f);
    }
    return frames;
}

BusRecorder::BusRecorder()
{
    UEventsManager::addHandler(this);
}

BusRecorder::~BusRecorder()
{
    UEventsManager::removeHandler(this);
}

bool BusRecorder::waitRecords(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(_mutex);
    // The count runs from construction, not from this call: with three records already in,
    // waitRecords(3) returns at once.
    return _wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _records.size() >= count; });
}

bool BusRecorder::waitInitEnd(size_t sequences, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t ends = 0;
        // Success and failure both end a sequence; other statuses are passed over. A sequence
        // ending in kInitialized and one ending in kError make two.
        for (const auto& i : _inits)
            ends += i.first == ZelmarEventInit::kInitialized || i.first == ZelmarEventInit::kError ? 1 : 0;
        return ends >= sequences;
    });
}

bool BusRecorder::waitLog(const std::string& part, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& l : _logs)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    });
}

std::vector<Statistics> BusRecorder::records() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Returns a copy, so the caller can go through it while further events arrive.
    return _records;
}

std::vector<std::pair<int, std::string>> BusRecorder::inits() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _inits;
}

void BusRecorder::handleEvent(UEvent* event)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const std::string name = event->getClassName();
    if (name == "ZelmarEvent")
        _records.push_back(static_cast<ZelmarEvent*>(event)->getStats());
    else if (name == "ZelmarEventInit")
        _inits.emplace_back(static_cast<ZelmarEventInit*>(event)->getStatus(),
                            static_cast<ZelmarEventInit*>(event)->getInfo());
    else if (name == "ULogEvent")
        _logs.push_back(static_cast<ULogEvent*>(event)->getMsg());
    else
        return;
    // The three kinds of wait share one condition variable, so all are woken and those not yet
    // satisfied go back to sleep.
    _wake.notify_all();
}

} // namespace zelmar::test
