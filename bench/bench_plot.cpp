// Cost of the plot's three hot paths: a scrolling curve fed one point at a
// time, a probability curve rewritten as a whole, and a dense repaint.
#include <cmath>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>

#include "PdfPlot.h"
#include "Plot.h"

using namespace zelmar;

namespace {

// Repaints the plot and lets the view draw the scene changes it caused.
void repaint(Plot& plot)
{
    plot.repaint();
    QCoreApplication::processEvents();
}

double ms(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

void scrollingCurve()
{
    Plot plot;
    plot.resize(640, 480);
    plot.keepAllData(false);
    plot.setMaxVisibleItems(100);
    plot.show();
    repaint(plot);
    PlotCurve* curve = plot.addCurve("curve");
    const int n = 10000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        curve->addValue(float(std::sin(i / 10.0)));
        if (i % 10 == 9)
            repaint(plot);
    }
    const double total = ms(timer);
    std::printf("append %d points, repaint every 10, limit 100: %.1f ms, %.3f ms per append + repaint share, "
                "%.3f ms per repaint cycle; %d items left\n",
                n, total, total / n, total / (n / 10), curve->itemsSize());
}

void probabilityCurve()
{
    Plot plot;
    plot.resize(640, 480);
    plot.setFixedYAxis(0, 1);
    plot.show();
    repaint(plot);
    auto* curve = new PdfPlotCurve("Posterior", nullptr, &plot);
    plot.addCurve(curve);
    const int places = 5000;
    const int rounds = 20;
    QMap<int, float> data;
    QMap<int, int> weights;
    for (int i = 1; i <= places; ++i) {
        data.insert(i, 1.0f / i);
        weights.insert(i, i % 7);
    }
    QElapsedTimer timer;
    timer.start();
    curve->setData(data, weights, 0);
    const double firstSet = ms(timer);
    repaint(plot);
    const double first = ms(timer);
    double setTotal = 0;
    double total = 0;
    for (int r = 0; r < rounds; ++r) {
        for (auto it = data.begin(); it != data.end(); ++it)
            it.value() = float(std::fabs(std::sin(it.key() * 0.01 + r)));
        timer.restart();
        curve->setData(data, weights, 0);
        setTotal += ms(timer);
        repaint(plot);
        total += ms(timer);
    }
    std::printf("setData of %d places: first %.2f ms (+ repaint %.2f ms); reused %.2f ms (+ repaint %.2f ms)\n", places,
                firstSet, first, setTotal / rounds, total / rounds);
}

void denseRepaint()
{
    Plot plot;
    plot.resize(640, 480);
    plot.show();
    repaint(plot);
    QList<PlotCurve*> curves;
    for (int c = 0; c < 10; ++c) {
        PlotCurve* curve = plot.addCurve(QString("curve %1").arg(c));
        QVector<float> y;
        for (int i = 0; i < 1000; ++i)
            y.append(float(c + std::sin(i / 50.0)));
        curve->addValues(y);
        curves.append(curve);
    }
    repaint(plot);
    const int rounds = 20;
    QElapsedTimer timer;
    double moved = 0;
    double movedPlot = 0;
    double still = 0;
    for (int r = 0; r < rounds; ++r) {
        // A new point on every curve moves the x range: every item moves.
        for (PlotCurve* curve : curves)
            curve->addValue(float(r % 3));
        timer.start();
        plot.repaint(); // replot: every item placed
        movedPlot += ms(timer);
        QCoreApplication::processEvents(); // the view draws the moved scene
        moved += ms(timer);
        timer.restart();
        repaint(plot);
        still += ms(timer);
    }
    std::printf("repaint of 10 curves x 1000 points: %.2f ms after the range moved (placing %.2f ms, "
                "drawing %.2f ms), %.2f ms unchanged\n",
                moved / rounds, movedPlot / rounds, (moved - movedPlot) / rounds, still / rounds);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An optional argument runs one case alone, for a profiler.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == "scroll")
        scrollingCurve();
    if (only.isEmpty() || only == "pdf")
        probabilityCurve();
    if (only.isEmpty() || only == "dense")
        denseRepaint();
    return 0;
}
