// Asynchronous events delivered per second to one handler, and the cost of
// copying a full statistics record.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include <korvo/UEvent.h>
#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/UTimer.h>
#include <zelmar/core/Statistics.h>

namespace {

class SmallEvent : public UEvent {
public:
    std::string getClassName() const override { return "SmallEvent"; }
};

class Counter : public UEventsHandler {
public:
    ~Counter() override { UEventsManager::removeHandler(this); }
    // Atomic, so main may read it whichever thread the bus calls handleEvent on.
    std::atomic<long> count{0};

protected:
    void handleEvent(UEvent*) override { ++count; }
};

// The caller owns the image and frees it with cvReleaseImage.
IplImage* colourImage()
{
    IplImage* image = cvCreateImage(cvSize(640, 480), IPL_DEPTH_8U, 3);
    // imageSize counts bytes, all three channels included; the cast keeps the low byte of i * 31,
    // which gives a varied but repeatable pattern.
    for (int i = 0; i < image->imageSize; ++i)
        image->imageData[i] = static_cast<char>(i * 31);
    return image;
}

} // namespace

int main()
{
    Counter counter;
    UEventsManager::addHandler(&counter);
    const long events = 1000000;
    UTimer timer;
    for (long i = 0; i < events; ++i)
        UEventsManager::post(new SmallEvent);
    // The measured span runs from the first post through flush, so allocating and queueing the
    // events is part of the rate.
    UEventsManager::flush();
    const double seconds = timer.ticks();
    std::printf("bus: %ld async events delivered in %.3f s: %.0f events/s\n", counter.count.load(), seconds,
                events / seconds);

    zelmar::Statistics record;
    record.setExtended(true);
    IplImage* a = colourImage();
    IplImage* b = colourImage();
    record.setRefImage(a);
    record.setLoopClosureImage(b);
    // The record is still copied below, after both images are freed here, so it must not merely
    // borrow these pointers.
    cvReleaseImage(&a);
    cvReleaseImage(&b);
    std::multimap<int, cv::KeyPoint> words;
    // The ids are distinct, one keypoint for each word; y wraps at 480, so word 499 lies at (499,
    // 19).
    for (int i = 0; i < 500; ++i)
        words.emplace(i, cv::KeyPoint(float(i % 640), float(i % 480), 8));
    record.setRefWords(words);
    record.setLoopWords(words);
    std::map<int, float> posterior;
    for (int i = 0; i < 1000; ++i)
        posterior[i] = 0.001f;
    record.setPosterior(posterior);
    record.setLikelihood(posterior);
    for (const auto& [key, value] : zelmar::Statistics::defaultData())
        record.addStatistic(key, value + 1);

    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        UTimer t;
        zelmar::Statistics copy(record);
        times.push_back(t.ticks() * 1000.0);
        // Checked after the time is taken, so neither this test nor the copy's destruction is
        // counted; a copy without its image ends the run with status 1.
        if (!copy.refImage())
            return 1;
    }
    // Once sorted, index 100 of the 200 times is the upper of the two middle values and the last
    // one is the maximum.
    std::sort(times.begin(), times.end());
    std::printf("record copy (2 x 640x480x3 images, 2 x 500 words, 2 x 1000 places): median %.3f ms, max %.3f ms\n",
                times[times.size() / 2], times.back());
    return 0;
}
