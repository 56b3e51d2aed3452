#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include <korvo/UEventsHandler.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Statistics.h>

namespace zelmar::test {

// An image as a camera posts it to the detector.
struct Frame {
    cv::Mat image;
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
};

// Every image of the demo sequence with its keypoints and descriptors, a
// given number of words per image.
std::vector<Frame> demoFrames(const DemoSequence& demo, int wordsPerImage);

// Records the statistics, init events and log lines posted on the bus, in
// order, as a window would receive them.
class BusRecorder : public UEventsHandler {
public:
    BusRecorder();
    ~BusRecorder() override;

    bool waitRecords(size_t count, int timeoutMs = 20000);
    // Waits for an init event of one of the two statuses ending a sequence.
    bool waitInitEnd(size_t sequences, int timeoutMs = 20000);
    // Waits for a log line holding part.
    bool waitLog(const std::string& part, int timeoutMs = 20000);
    std::vector<Statistics> records() const;
    std::vector<std::pair<int, std::string>> inits() const;

protected:
    void handleEvent(UEvent* event) override;

private:
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<Statistics> _records;
    std::vector<std::pair<int, std::string>> _inits;
    std::vector<std::string> _logs;
};

} // namespace zelmar::test
