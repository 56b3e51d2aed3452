// The plot beside QCustomPlot, in one process, interleaved: the same marks
// (lines and 2-pixel circles, no anti-aliasing on either side), widgets
// shown offscreen at 640x480. Each workload prints the median time of both
// and the median of the paired ratios (ours / peer). A repaint repaints the
// whole figure on both sides; after a data change each side shows it its own
// way (ours: the event loop paints what the plot marked; QCustomPlot:
// replot(), then the event loop). An optional argument runs the workloads
// whose name contains it.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QGridLayout>
#include <QMap>
#include <QPainter>

#include <qcustomplot.h>

#include "PdfPlot.h"
#include "Plot.h"

using namespace zelmar;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double msOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

double series(int i)
{
    return std::sin(i / 50.0) + 0.2 * std::sin(i * 0.9);
}

// ---- ours ----

struct Ours {
    std::unique_ptr<Plot> plot;
    QList<PlotCurve*> curves;

    explicit Ours(int curveCount, int points)
    {
        plot = std::make_unique<Plot>();
        plot->resize(kWidth, kHeight);
        plot->showLegend(false);
        for (int c = 0; c < curveCount; ++c) {
            PlotCurve* curve = plot->addCurve(QString("c%1").arg(c));
            QVector<float> x(points), y(points);
            for (int i = 0; i < points; ++i) {
                x[i] = float(i);
                y[i] = float(c + series(i));
            }
            curve->addValues(x, y);
            curves.append(curve);
        }
        plot->show();
        repaint();
    }
    // The whole figure, the view with the curves included.
    void repaint()
    {
        plot->plotArea()->update();
        plot->repaint();
        QCoreApplication::processEvents();
    }
    // After a data change: the plot asks for the repaint of what changed,
    // the event loop paints it.
    void refresh() { QCoreApplication::processEvents(); }
    void appendEach(int i)
    {
        for (int c = 0; c < curves.size(); ++c)
            curves[c]->addValue(float(i), float(c + series(i)));
    }
};

// ---- the toolkit's floor ----

// What any widget showing the same points pays to close: a plain widget
// holding the arrays, painting every point (one line per pixel column),
// with or without three hidden children in a grid layout as the figure
// has (its area and rulers).
class BareFigure : public QWidget {
public:
    QVector<float> x, y;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (x.isEmpty())
            return;
        QVector<float> low(width(), 1e30f), high(width(), -1e30f);
        const float toColumn = float(width() - 1) / std::max(1.0f, x.last());
        for (int i = 0; i < x.size(); ++i) {
            const int c = int(x[i] * toColumn);
            low[c] = std::min(low[c], y[i]);
            high[c] = std::max(high[c], y[i]);
        }
        for (int c = 0; c < width(); ++c) {
            if (low[c] <= high[c])
                painter.drawLine(c, int(240 - 100 * low[c]), c, int(240 - 100 * high[c]));
        }
    }
};

template <bool WithChildren>
struct Bare {
    std::unique_ptr<BareFigure> plot;

    Bare(int, int points)
    {
        plot = std::make_unique<BareFigure>();
        plot->resize(kWidth, kHeight);
        plot->x.resize(points);
        plot->y.resize(points);
        for (int i = 0; i < points; ++i) {
            plot->x[i] = float(i);
            plot->y[i] = float(series(i));
        }
        if (WithChildren) {
            auto* grid = new QGridLayout(plot.get());
            for (int k = 0; k < 3; ++k) {
                auto* child = new QWidget(plot.get());
                child->setVisible(false);
                grid->addWidget(child, 1 + k / 2, 1 + k % 2);
            }
        }
        plot->show();
        plot->repaint();
        QCoreApplication::processEvents();
    }
};

// ---- QCustomPlot ----

struct Peer {
    std::unique_ptr<QCustomPlot> plot;
    QList<QCPGraph*> graphs;

    explicit Peer(int curveCount, int points)
    {
        plot = std::make_unique<QCustomPlot>();
        plot->resize(kWidth, kHeight);
        plot->setNotAntialiasedElements(QCP::aeAll);
        for (int c = 0; c < curveCount; ++c) {
            QCPGraph* graph = plot->addGraph();
            graph->setPen(QPen(QColor(Qt::GlobalColor(Qt::red + c % 12))));
            graph->setLineStyle(QCPGraph::lsLine);
            graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black), QBrush(), 2));
            QVector<double> x(points), y(points);
            for (int i = 0; i < points; ++i) {
                x[i] = i;
                y[i] = c + series(i);
            }
            graph->setData(x, y, true);
            graphs.append(graph);
        }
        plot->rescaleAxes();
        plot->show();
        repaint();
    }
    void repaint()
    {
        plot->replot(QCustomPlot::rpImmediateRefresh);
        QCoreApplication::processEvents();
    }
    // After a data change: replot() with its default refresh, then the
    // event loop paints.
    void refresh()
    {
        plot->replot();
        QCoreApplication::processEvents();
    }
    void appendEach(int i)
    {
        for (int c = 0; c < graphs.size(); ++c)
            graphs[c]->addData(i, c + series(i));
        plot->rescaleAxes();
    }
};

// Runs both sides `rounds` times, alternating which goes first.
void paired(const char* name, int rounds, const std::function<double()>& ours, const std::function<double()>& peer)
{
    std::vector<double> a, b, ratio;
    for (int r = 0; r < rounds; ++r) {
        double ta, tb;
        if (r % 2 == 0) {
            ta = ours();
            tb = peer();
        } else {
            tb = peer();
            ta = ours();
        }
        a.push_back(ta);
        b.push_back(tb);
        ratio.push_back(ta / std::max(tb, 1e-6));
    }
    std::printf("%-46s ours %9.3f ms   QCustomPlot %9.3f ms   ratio %.2f\n", name, median(a), median(b), median(ratio));
    std::fflush(stdout);
}

void repaintWorkload(const char* name, int curves, int points, int rounds)
{
    Ours ours(curves, points);
    Peer peer(curves, points);
    paired(
        name, rounds, [&] { return msOf([&] { ours.repaint(); }); }, [&] { return msOf([&] { peer.repaint(); }); });
}

void appendWorkload(const char* name, int curves, int points, int rounds)
{
    Ours ours(curves, points);
    Peer peer(curves, points);
    int nextOurs = points;
    int nextPeer = points;
    paired(
        name, rounds, [&] { return msOf([&] { ours.appendEach(nextOurs++), ours.refresh(); }); },
        [&] { return msOf([&] { peer.appendEach(nextPeer++), peer.refresh(); }); });
}

void windowWorkload(int rounds)
{
    Ours ours(1, 0);
    ours.plot->setMaxVisibleItems(100);
    ours.plot->keepAllData(false);
    Peer peer(1, 0);
    int nextOurs = 0;
    int nextPeer = 0;
    paired(
        "append+repaint every 10, 100-point window", rounds,
        [&] {
            return msOf([&] {
                for (int k = 0; k < 10; ++k)
                    ours.appendEach(nextOurs++);
                ours.refresh();
            });
        },
        [&] {
            return msOf([&] {
                QCPGraph* graph = peer.graphs.first();
                for (int k = 0; k < 10; ++k, ++nextPeer)
                    graph->addData(nextPeer, series(nextPeer));
                graph->data()->removeBefore(nextPeer - 101);
                peer.plot->xAxis->setRange(nextPeer - 101, nextPeer - 1);
                graph->rescaleValueAxis();
                peer.refresh();
            });
        });
}

void probabilityWorkload(int rounds)
{
    const int places = 5000;
    Ours ours(0, 0);
    ours.plot->setFixedYAxis(0, 1);
    auto* curve = new PdfPlotCurve("Posterior", nullptr, ours.plot.get());
    ours.plot->addCurve(curve);
    Peer peer(1, 0);
    peer.plot->yAxis->setRange(0, 1);
    QMap<int, float> data;
    QMap<int, int> weights;
    int round = 0;
    auto refill = [&] {
        ++round;
        for (int i = 1; i <= places; ++i) {
            data[i] = float(std::fabs(std::sin(i * 0.01 + round)));
            weights[i] = i % 7;
        }
    };
    paired(
        "probability curve 5,000 places setData+repaint", rounds,
        [&] {
            refill();
            return msOf([&] {
                curve->setData(data, weights, 0);
                ours.refresh();
            });
        },
        [&] {
            refill();
            return msOf([&] {
                QVector<double> x, y;
                x.reserve(data.size());
                y.reserve(data.size());
                for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
                    x.append(it.key());
                    y.append(it.value());
                }
                peer.graphs.first()->setData(x, y, true);
                peer.plot->xAxis->rescale();
                peer.refresh();
            });
        });
}

// Loading n points into an empty curve of a figure already shown, without
// the repaint.
void loadWorkload(const char* name, int n, int rounds)
{
    Ours ours(1, 0);
    Peer peer(1, 0);
    QVector<float> xf(n), yf(n);
    QVector<double> xd(n), yd(n);
    for (int i = 0; i < n; ++i) {
        xf[i] = float(i);
        yf[i] = float(series(i));
        xd[i] = i;
        yd[i] = series(i);
    }
    paired(
        name, rounds,
        [&] {
            PlotCurve* curve = ours.curves.first();
            curve->clear();
            return msOf([&] { curve->addValues(xf, yf); });
        },
        [&] {
            QCPGraph* graph = peer.graphs.first();
            graph->data()->clear();
            return msOf([&] { graph->setData(xd, yd, true); });
        });
}

// Closing as a window does it: hidden, deleted, and whatever the deletion
// posted (deferred deletes, layout requests) processed. QCustomPlot's figure
// depends on the allocator's state: run alone, freeing its point arrays
// returns their pages to the system (munmap, heap trim) and costs most of
// its close; after the other workloads have raised glibc's mmap threshold
// it does not (GLIBC_TUNABLES=glibc.malloc.mmap_threshold=67108864:
// glibc.malloc.trim_threshold=268435456 shows the same alone). Both sides
// share one heap, so either state is fair to both.
template <typename Side>
double closeOne(int curves, int points)
{
    auto* side = new Side(curves, points);
    return msOf([&] {
        side->plot->hide();
        delete side;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    });
}

void closeWorkload(const char* name, int curves, int points, int rounds)
{
    paired(
        name, rounds, [&] { return closeOne<Ours>(curves, points); }, [&] { return closeOne<Peer>(curves, points); });
}

// The same close for the plain widgets above: the part of a close no figure
// can take off, since hiding and tearing down the window costs it too.
void closeFloorWorkload(int rounds)
{
    paired(
        "floor: closing a plain widget of 1 x 100,000", rounds, [&] { return closeOne<Bare<false>>(1, 100000); },
        [&] { return closeOne<Peer>(1, 100000); });
    paired(
        "floor: the same with 3 hidden children, grid", rounds, [&] { return closeOne<Bare<true>>(1, 100000); },
        [&] { return closeOne<Peer>(1, 100000); });
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap the figure holds per point once the caller has let go of the arrays
// it loaded from (a curve may share them rather than copy).
void memoryWorkload()
{
    const int n = 1000000;
    Ours ours(0, 0);
    Peer peer(0, 0);
    size_t before = heapInUse();
    {
        QVector<float> xf(n), yf(n);
        for (int i = 0; i < n; ++i) {
            xf[i] = float(i);
            yf[i] = float(series(i));
        }
        ours.plot->addCurve("memory")->addValues(xf, yf);
    }
    const double oursBytes = double(heapInUse() - before) / n;
    before = heapInUse();
    {
        QVector<double> xd(n), yd(n);
        for (int i = 0; i < n; ++i) {
            xd[i] = i;
            yd[i] = series(i);
        }
        peer.plot->addGraph()->setData(xd, yd, true);
    }
    const double peerBytes = double(heapInUse() - before) / n;
    std::printf("%-46s ours %9.1f B    QCustomPlot %9.1f B    ratio %.2f\n", "bytes per point (1,000,000 points)",
                oursBytes, peerBytes, oursBytes / peerBytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // A second argument multiplies every workload's rounds, for profiling.
    const int times = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 1;
    auto run = [&](const char* name, const std::function<void()>& work) {
        if (only.isEmpty() || QString(name).contains(only))
            work();
    };
    run("repaint10x1000", [&] { repaintWorkload("repaint, 10 x 1,000", 10, 1000, 31 * times); });
    run("append10x1000", [&] { appendWorkload("append 1 to each of 10 x 1,000 + repaint", 10, 1000, 31 * times); });
    run("window", [&] { windowWorkload(101 * times); });
    run("pdf", [&] { probabilityWorkload(21 * times); });
    run("repaint1x10000", [&] { repaintWorkload("repaint, 1 x 10,000", 1, 10000, 31 * times); });
    run("append1x10000", [&] { appendWorkload("append 1 to 1 x 10,000 + repaint", 1, 10000, 31 * times); });
    run("repaint1x100000", [&] { repaintWorkload("repaint, 1 x 100,000", 1, 100000, 21 * times); });
    run("append1x100000", [&] { appendWorkload("append 1 to 1 x 100,000 + repaint", 1, 100000, 21 * times); });
    run("repaint10x100000", [&] { repaintWorkload("repaint, 10 x 100,000", 10, 100000, 11 * times); });
    run("load100000", [&] { loadWorkload("loading 100,000 points", 100000, 21 * times); });
    run("memory", [] { memoryWorkload(); });
    // A close takes a fraction of a millisecond on either side, as much as
    // the machine's noise: more rounds than the other workloads.
    run("close100000", [&] { closeWorkload("closing a figure of 1 x 100,000", 1, 100000, 31 * times); });
    run("close10x10000", [&] { closeWorkload("closing a figure of 10 x 10,000", 10, 10000, 31 * times); });
    run("close1000000", [&] { closeWorkload("closing a figure of 1 x 1,000,000", 1, 1000000, 5 * times); });
    run("closefloor", [&] { closeFloorWorkload(31 * times); });
    run("load1000000", [&] { loadWorkload("loading 1,000,000 points", 1000000, 7 * times); });
    return 0;
}
