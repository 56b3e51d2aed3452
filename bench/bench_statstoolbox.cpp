// Cost of feeding one statistics record to the toolbox: updateStat of 40 existing statistics, two
// of them plotted in open figures. Prints the time per record (the calls alone, and the calls plus
// the repaint that follows them on the event loop). Then the cost of opening a figure over a
// session of 20,000 records, its history read from the session store, and the store's size.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <korvo/ULogger.h>

#include "Plot.h"
#include "SessionStore.h"
#include "StatsToolBox.h"

namespace {

constexpr int kStatistics = 40;
constexpr int kWarmUp = 50;
constexpr int kRecords = 2000;

struct Summary {
    double mean = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
};

// Works on its own copy, so sorting leaves the caller's order alone. There must be at least one
// value, as the mean divides by the count.
Summary summarize(std::vector<double> ms)
{
    Summary s;
    std::sort(ms.begin(), ms.end());
    for (double v : ms)
        s.mean += v;
    s.mean /= static_cast<double>(ms.size());
    // For 2,000 records this is index 1000, the upper of the two middle values, and the p99 below
    // is index 1980.
    s.median = ms[ms.size() / 2];
    s.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    s.max = ms.back();
    return s;
}

void print(const char* what, const Summary& s)
{
    std::printf("%-34s mean %.4f ms  median %.4f ms  p99 %.4f ms  max %.4f ms\n", what, s.mean, s.median, s.p99, s.max);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ULogger::setType(ULogger::kTypeNoLog);

    const QStringList groups = {"Loop", "Memory", "Timing", "Keypoint", ""};
    QStringList keys;
    for (int i = 0; i < kStatistics; ++i)
        keys << QStringLiteral("%1/Statistic %2/ms").arg(groups.at(i % groups.size())).arg(i);

    zelmar::StatsToolBox box;
    box.resize(320, 600);
    box.show();
    for (const QString& key : keys)
        box.updateStat(key, 0, 0);
    box.addCurve(keys.at(0), true);
    box.addCurve(keys.at(kStatistics / 2), true);
    QApplication::processEvents();

    std::vector<double> calls;
    std::vector<double> withRepaint;
    calls.reserve(kRecords);
    withRepaint.reserve(kRecords);
    QElapsedTimer timer;
    for (int record = 1; record <= kWarmUp + kRecords; ++record) {
        timer.start();
        for (int i = 0; i < kStatistics; ++i)
            box.updateStat(keys.at(i), static_cast<float>(record), static_cast<float>((record * (i + 3)) % 97) * 0.37f);
        const double callMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        const double totalMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (record > kWarmUp) {
            calls.push_back(callMs);
            withRepaint.push_back(totalMs);
        }
    }

    std::printf("%d records, %d statistics each, 2 plotted in open figures\n", kRecords, kStatistics);
    print("updateStat x40 per record:", summarize(calls));
    print("with the repaint that follows:", summarize(withRepaint));
    box.closeFigures();

    // A figure opened over a long session, with its first paint.
    constexpr int kSession = 20000;
    zelmar::SessionStore store;
    zelmar::StatsToolBox late;
    late.setSessionStore(&store);
    late.resize(320, 600);
    late.show();
    for (int record = 1; record <= kSession; ++record) {
        zelmar::SessionRecord r;
        r.imageId = record;
        store.append(r);
        for (int i = 0; i < kStatistics; ++i)
            store.setValue(store.column(keys.at(i)), static_cast<float>((record * (i + 3)) % 97) * 0.37f);
    }
    for (const QString& key : keys)
        late.updateStat(key, kSession, 0);
    QApplication::processEvents();
    std::vector<double> opens;
    for (int k = 0; k < 15; ++k) {
        timer.start();
        late.addCurve(keys.at(k % kStatistics), true);
        late.figures().last()->window()->repaint();
        opens.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("session store: %d records x %d statistics, %zu bytes per record beyond its floats\n", kSession,
                store.columnCount(), zelmar::SessionStore::recordOverheadBytes());
    print("open a figure over 20,000 records:", summarize(opens));
    late.closeFigures();
    return 0;
}
