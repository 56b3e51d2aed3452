// The main window's cost per statistics record: processStats on the GUI
// thread and handleEvent on a bus-like thread, for an extended record with a
// 640x480 image, a loop-closure image, 400 words in each, posterior and
// likelihood over 1,000 places, every dock shown and images kept.
// BENCH_NO_KEEP=1 leaves the image cache off, BENCH_NO_DOCKS=1 hides the two
// distribution docks, to tell the parts of the cost apart.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <opencv2/core/core_c.h>
#include <opencv2/core/mat.hpp>

#include <korvo/ULogger.h>
#include <zelmar/core/Events.h>

#include "MainWindow.h"
#include "PreferencesDialog.h"

namespace {

class BenchWindow : public zelmar::MainWindow {
public:
    using zelmar::MainWindow::handleEvent;
};

zelmar::Statistics makeRecord(int id, cv::RNG& rng)
{
    zelmar::Statistics stats;
    stats.setExtended(true);
    stats.setRefImageId(id);
    stats.setLoopClosureId(id > 10 ? id - 10 : 0);
    cv::Mat image(480, 640, CV_8UC3);
    rng.fill(image, cv::RNG::UNIFORM, 0, 255);
    IplImage ipl = cvIplImage(image);
    stats.setRefImage(&ipl);
    stats.setLoopClosureImage(&ipl);
    std::multimap<int, cv::KeyPoint> refWords, loopWords;
    for (int i = 0; i < 400; ++i) {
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
        posterior[place] = rng.uniform(0.f, 0.001f);
        likelihood[place] = rng.uniform(0.f, 2.f);
        weights[place] = place % 4;
    }
    stats.setPosterior(posterior);
    stats.setLikelihood(likelihood);
    stats.setWeights(weights);
    for (const auto& [key, value] : zelmar::Statistics::defaultData())
        stats.addStatistic(key, value + float(rng.uniform(0., 10.)));
    stats.addStatistic(zelmar::Statistics::kLoopHighest_hypothesis_id(), float(std::max(1, id - 10)));
    stats.addStatistic(zelmar::Statistics::kLoopHighest_hypothesis_value(), 0.6f);
    return stats;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("ZELMAR_INI", (home.path() + "/zelmar.ini").toLocal8Bit());
    qputenv("ZELMAR_WORKING_DIR", (home.path() + "/Zelmar").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        QSettings settings(home.path() + "/zelmar.ini", QSettings::IniFormat);
        settings.setValue("Core/Zelmar/WorkingDirectory", home.path() + "/Zelmar");
    }

    BenchWindow window;
    ULogger::setType(ULogger::kTypeNoLog);
    window.resize(1280, 800);
    for (const char* dock : {"dockWidget_posterior", "dockWidget_likelihood", "dockWidget_statsV2"})
        window.findChild<QDockWidget*>(dock)->show();
    window.findChild<zelmar::PreferencesDialog*>()
        ->findChild<QCheckBox*>("general_checkBox_imagesKept")
        ->setChecked(true);
    window.show();
    QApplication::processEvents();
    window.changeState(zelmar::MainWindow::kDetecting);

    cv::RNG rng(7);
    const int warmup = 5;
    const int runs = 60;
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
        QMetaObject::invokeMethod(&window, "processStats", Qt::DirectConnection, Q_ARG(zelmar::Statistics, stats));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        const double withRepaint = double(timer.nsecsElapsed()) / 1e6;
        if (i >= warmup) {
            display.push_back(ms);
            repainted.push_back(withRepaint);
        }
    }

    std::vector<double> intake;
    for (int i = 0; i < warmup + runs; ++i) {
        zelmar::ZelmarEvent event(records[std::size_t(i) % records.size()]);
        double ms = 0;
        std::thread bus([&] {
            QElapsedTimer timer;
            timer.start();
            window.handleEvent(&event);
            ms = double(timer.nsecsElapsed()) / 1e6;
        });
        bus.join();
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
    window.changeState(zelmar::MainWindow::kIdle);
    return 0;
}
