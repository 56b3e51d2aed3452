// The main window's cost per statistics record: processStats on the GUI
// thread and handleEvent on a bus-like thread, for an extended record with a
// 640x480 image, a loop-closure image, 400 words in each, posterior and
// likelihood over 1,000 places, every dock shown and images kept.
// Then a long run of BENCH_RECORDS (20,000) records with images kept in the
// default cache: the window's RSS after 1,000 and after all of them, the
// store's bytes per record beyond its floats, a rewind to records across the
// run with its repaint, and opening a figure over the whole run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fstream>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>

#include <opencv2/core/core_c.h>
#include <opencv2/core/mat.hpp>

#include <korvo/ULogger.h>
#include <zelmar/core/Events.h>

#include "MainWindow.h"
#include "Plot.h"
#include "PreferencesDialog.h"
#include "SessionStore.h"
#include "StatsToolBox.h"

namespace {

// The using declaration makes handleEvent public here, so main can call it directly from its own
// thread and time it without an event manager in between.
class BenchWindow : public zelmar::MainWindow {
public:
    using zelmar::MainWindow::handleEvent;
};

// Builds one record with the load of a heavy real one. Everything random comes from the caller's
// generator, so the same seed and the same order of calls give the same records.
zelmar::Statistics makeRecord(int id, cv::RNG& rng)
{
    zelmar::Statistics stats;
    stats.setExtended(true);
    stats.setRefImageId(id);
    stats.setLoopClosureId(id > 10 ? id - 10 : 0);
    cv::Mat image(480, 640, CV_8UC3);
    rng.fill(image, cv::RNG::UNIFORM, 0, 255);
    // The header points at the pixels of image without copying them, so both must stay alive
    // through the two calls that follow.
    IplImage ipl = cvIplImage(image);
    stats.setRefImage(&ipl);
    stats.setLoopClosureImage(&ipl);
    std::multimap<int, cv::KeyPoint> refWords, loopWords;
    for (int i = 0; i < 400; ++i) {
        // The ids run from 1 + id * 200 to 19999 + id * 200, so record 1 draws from 201 to 20199
        // and record 2 from 401 to 20399. The multimap keeps repeated ids, so each image has
        // exactly 400 words.
        refWords.emplace(rng.uniform(1, 20000) + id * 200,
                         cv::KeyPoint(rng.uniform(0.f, 640.f), rng.uniform(0.f, 480.f), rng.uniform(9.f, 40.f)));
        loopWords.emplace(rng.uniform(1, 20000) + id * 200,
                          cv::KeyPoint(rng.uniform(0.f, 640.f), rng.uniform(0.f, 480.f), rng.uniform(9.f, 40.f)));
    }
    stats.setRefWords(refWords);
    stats.setLoopWords(loopWords);
    std::map<int, float> posterior, likelihood;
    std::map<int, int> weights;
    for (int place = 1; place <= 1000; ++place) {
        // With 1,000 places below 0.001 each, the posterior sums to less than 1, as a probability
        // distribution with some mass left over would.
        posterior[place] = rng.uniform(0.f, 0.001f);
        likelihood[place] = rng.uniform(0.f, 2.f);
        weights[place] = place % 4;
    }
    stats.setPosterior(posterior);
    stats.setLikelihood(likelihood);
    stats.setWeights(weights);
    // Walks the default keys so that each of them has a value in the record, which gives the
    // window its full set of statistics to handle.
    for (const auto& [key, value] : zelmar::Statistics::defaultData())
        stats.addStatistic(key, value + float(rng.uniform(0., 10.)));
    // Set after the loop, so these fixed values are the last ones given for their keys. The id is
    // kept at 1 or more, even for the first ten records.
    stats.addStatistic(zelmar::Statistics::kLoopHighest_hypothesis_id(), float(std::max(1, id - 10)));
    stats.addStatistic(zelmar::Statistics::kLoopHighest_hypothesis_value(), 0.6f);
    return stats;
}

// Takes the resident size from Linux's /proc. stol skips the blanks before the number and stops at
// the unit after it. Where the file or the line does not exist the result is 0.
long rssKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Sorts its own copy, so the caller's order is kept. The list must not be empty. An even count
// takes the upper middle value: 60 times give index 30, the 31st smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Home, settings and working directory all point into this temporary directory, so the run
    // does not touch the user's own. They are set before the application and window exist, and the
    // directory is declared first so that it is removed after both are gone.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("ZELMAR_INI", (home.path() + "/zelmar.ini").toLocal8Bit());
    qputenv("ZELMAR_WORKING_DIR", (home.path() + "/Zelmar").toLocal8Bit());
    // Only a default: a platform already chosen in the environment is kept, so the same
    // measurements can be made on a real display. Qt reads the variable when the application is
    // constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        // The scope matters: QSettings writes its changes to disk at the latest when destroyed, so
        // the file is complete before the window is built.
        QSettings settings(home.path() + "/zelmar.ini", QSettings::IniFormat);
        settings.setValue("Core/Zelmar/WorkingDirectory", home.path() + "/Zelmar");
    }

    BenchWindow window;
    ULogger::setType(ULogger::kTypeNoLog);
    window.resize(1280, 800);
    // The names must match the object names of the window's docks, because findChild returns null
    // for an unknown name and the call on it would crash.
    for (const char* dock : {"dockWidget_posterior", "dockWidget_likelihood", "dockWidget_statsV2"})
        window.findChild<QDockWidget*>(dock)->show();
    window.findChild<zelmar::PreferencesDialog*>()
        ->findChild<QCheckBox*>("general_checkBox_imagesKept")
        ->setChecked(true);
    window.show();
    // Lets the layout and the first paint happen now, so they do not fall into the first timed
    // record.
    QApplication::processEvents();
    window.changeState(zelmar::MainWindow::kDetecting);

    cv::RNG rng(7);
    const int warmup = 5;
    const int runs = 60;
    // Built ahead of the timed loops, which only cycle through these eight, so generating noise
    // images is not part of any measured time.
    std::vector<zelmar::Statistics> records;
    for (int i = 0; i < 8; ++i)
        records.push_back(makeRecord(i + 1, rng));

    std::vector<double> display;
    std::vector<double> repainted;
    for (int i = 0; i < warmup + runs; ++i) {
        zelmar::Statistics stats = records[std::size_t(i) % records.size()];
        stats.setRefImageId(100 + i);
        QElapsedTimer timer;
        timer.start();
        // A direct connection runs the slot on this thread before returning, so the timer covers
        // all of it. The slot is looked up by name and argument type; if either stops matching,
        // invokeMethod returns false and nothing is called.
        QMetaObject::invokeMethod(&window, "processStats", Qt::DirectConnection, Q_ARG(zelmar::Statistics, stats));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // Runs the paints that the slot has only requested. The timer is not restarted, so the
        // second figure includes the first.
        QApplication::processEvents();
        const double withRepaint = double(timer.nsecsElapsed()) / 1e6;
        // The first five rounds fill caches and allocate buffers, and are left out of both lists.
        if (i >= warmup) {
            display.push_back(ms);
            repainted.push_back(withRepaint);
        }
    }

    std::vector<double> intake;
    for (int i = 0; i < warmup + runs; ++i) {
        zelmar::ZelmarEvent event(records[std::size_t(i) % records.size()]);
        double ms = 0;
        // The timer starts inside the thread, so creating the thread is not counted. The join
        // below guarantees that ms is written before it is read and that event outlives the call.
        std::thread bus([&] {
            QElapsedTimer timer;
            timer.start();
            window.handleEvent(&event);
            ms = double(timer.nsecsElapsed()) / 1e6;
        });
        bus.join();
        // Drops what the call queued for the window. Otherwise 65 records would pile up and be
        // processed later, inside the long run's first processEvents.
        QCoreApplication::removePostedEvents(&window);
        if (i >= warmup)
            intake.push_back(ms);
    }

    std::printf("processStats: median %.2f ms, max %.2f ms over %d records\n", median(display),
                *std::max_element(display.begin(), display.end()), runs);
    std::printf("processStats + repaint: median %.2f ms, max %.2f ms\n", median(repainted),
                *std::max_element(repainted.begin(), repainted.end()));
    std::printf("handleEvent:  median %.3f ms, max %.3f ms over %d records\n", median(intake),
                *std::max_element(intake.begin(), intake.end()), runs);
    // ---- a long run: the session store at the scale of a day's run ----
    const int total =
        qEnvironmentVariableIsSet("BENCH_RECORDS") ? qEnvironmentVariableIntValue("BENCH_RECORDS") : 20000;
    window.changeState(zelmar::MainWindow::kIdle);
    window.changeState(zelmar::MainWindow::kStartingDetection);
    window.changeState(zelmar::MainWindow::kDetecting);
    // Photographs compress better than noise: smooth images with some grain,
    // a different one each record.
    std::vector<zelmar::Statistics> photos;
    for (int i = 0; i < 16; ++i) {
        zelmar::Statistics stats = records[std::size_t(i) % records.size()];
        cv::Mat image(480, 640, CV_8UC3);
        // Each channel is a ramp shifted by the image number. At x 100, y 50 in image 2 the values
        // are 126, 114 and 150 plus a grain of 0 to 23. Channels wrap at 256.
        for (int y = 0; y < image.rows; ++y)
            for (int x = 0; x < image.cols; ++x)
                image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar((x + i * 13) % 256), uchar((y * 2 + i * 7) % 256),
                                                      uchar((x + y + rng.uniform(0, 24)) % 256));
        IplImage ipl = cvIplImage(image);
        stats.setRefImage(&ipl);
        stats.setLoopClosureImage(&ipl);
        photos.push_back(stats);
    }
    long rssAt1000 = 0;
    QElapsedTimer runTimer;
    runTimer.start();
    for (int i = 1; i <= total; ++i) {
        zelmar::Statistics stats = photos[std::size_t(i) % photos.size()];
        stats.setRefImageId(i);
        // Here the closure follows the record number: records 1 to 10 have none, and record 11
        // closes with 1.
        stats.setLoopClosureId(i > 10 ? i - 10 : 0);
        QMetaObject::invokeMethod(&window, "processStats", Qt::DirectConnection, Q_ARG(zelmar::Statistics, stats));
        // The event loop gets a turn every 50 records, 400 times in the default run, so the window
        // keeps painting without painting dominating the run time.
        if (i % 50 == 0)
            QApplication::processEvents();
        if (i == 1000)
            rssAt1000 = rssKilobytes();
    }
    // Finishes the events still pending, so that the final memory reading is taken with the window
    // settled.
    QApplication::processEvents();
    const long rssAtEnd = rssKilobytes();
    const zelmar::SessionStore& store = window.sessionStore();
    std::printf("long run: %d records in %.1f s, %d statistics each, %d images cached (%.0f MB of %.0f MB)\n", total,
                double(runTimer.elapsed()) / 1000.0, store.columnCount(), store.cachedImages(),
                double(store.imageCacheUsed()) / 1e6, double(store.imageCacheBytes()) / 1e6);
    std::printf("store: %zu bytes per record beyond its floats (%d floats of 4 bytes)\n",
                zelmar::SessionStore::recordOverheadBytes(), store.columnCount());
    std::printf("RSS: %.1f MB after 1,000 records, %.1f MB after %d: %.1f MB more\n", double(rssAt1000) / 1024,
                double(rssAtEnd) / 1024, total, double(rssAtEnd - rssAt1000) / 1024);

    // Rewind to records spread over the run (the first ones long out of the
    // cache and of the details), each with its repaint.
    std::vector<double> rewinds;
    for (int k = 0; k < 40; ++k) {
        // The stride scatters the visits instead of walking in order: with 20,000 records the
        // indices start 0, 7919, 15838, 3757. No index repeats within the 40 rounds.
        const int index = int((long(k) * 7919) % total);
        QElapsedTimer timer;
        timer.start();
        window.showRecord(index);
        // repaint paints immediately, where update would leave the work to the event loop and
        // outside the timer.
        window.repaint();
        rewinds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> recentRewinds;
    for (int k = 0; k < 40; ++k) {
        QElapsedTimer timer;
        timer.start();
        // Steps back three records at a time from the newest: in the default run from index 19,999
        // down to 19,882.
        window.showRecord(total - 1 - k * 3);
        window.repaint();
        recentRewinds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    window.showRecord(-1);
    std::printf("rewind + repaint, anywhere in the run: median %.2f ms, max %.2f ms over %zu\n", median(rewinds),
                *std::max_element(rewinds.begin(), rewinds.end()), rewinds.size());
    std::printf("rewind + repaint, last 120 records:  median %.2f ms, max %.2f ms over %zu\n", median(recentRewinds),
                *std::max_element(recentRewinds.begin(), recentRewinds.end()), recentRewinds.size());

    // A figure opened over the whole run, shown and painted.
    auto* box = window.findChild<zelmar::StatsToolBox*>();
    std::vector<double> opens;
    const QStringList keys = store.keys();
    for (int k = 0; k < 5; ++k) {
        QElapsedTimer timer;
        timer.start();
        box->addCurve(keys.at(k % keys.size()), true);
        // Taken right after addCurve, on the understanding that the newest figure is last in the
        // list and is the one that received the curve.
        zelmar::Plot* plot = box->figures().last();
        plot->window()->repaint();
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        QVector<float> x, y;
        // Read after the time is recorded, so copying the points out does not count as part of
        // opening the figure.
        plot->curves().first()->getData(x, y);
        if (k == 0)
            std::printf("figure over the run holds %d points\n", int(x.size()));
    }
    std::printf("open a figure over %d records (with its paint): median %.2f ms, max %.2f ms\n", total, median(opens),
                *std::max_element(opens.begin(), opens.end()));
    box->closeFigures();
    window.changeState(zelmar::MainWindow::kIdle);
    // The times are printed and not judged, so the exit status does not depend on how fast the
    // window was.
    return 0;
}
