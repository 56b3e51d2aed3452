// The cost of replacing the keypoints of an image view when records arrive
// back to back (no turn of the event loop between adding and clearing): N
// keypoints added, then cleared by the scene's own clear() and by
// ImageView::clearScene(), for N from a usual image (400) to a place that
// gathered a whole run's words (a similarity threshold of 0).
#include <cstdio>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QRandomGenerator>

#include "ImageView.h"
#include "KeypointItem.h"

namespace {

void addKeypoints(zelmar::ImageView& view, int count, QRandomGenerator& rng)
{
    for (int i = 0; i < count; ++i) {
        auto* item = new zelmar::KeypointItem(rng.bounded(640.0), rng.bounded(480.0), 12,
                                              QStringLiteral("word %1").arg(i), QColor(255, 0, 0, 128));
        view.scene()->addItem(item);
        item->setZValue(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    zelmar::ImageView view;
    view.resize(640, 480);
    view.show();
    QRandomGenerator rng(7);
    // Five records back to back, then the event loop runs: clearing by the
    // scene's clear() and by clearScene().
    std::printf("%8s %10s %22s %22s\n", "N", "add ms", "5 records clear() ms", "5 records clearScene() ms");
    for (int n : {400, 2000, 5000, 10000, 20000, 40000}) {
        QElapsedTimer timer;
        timer.start();
        addKeypoints(view, n, rng);
        const double add = timer.nsecsElapsed() / 1e6;
        app.processEvents();
        double ms[2];
        for (int way = 0; way < 2; ++way) {
            timer.restart();
            for (int record = 0; record < 5; ++record) {
                if (way == 0)
                    view.scene()->clear();
                else
                    view.clearScene();
                addKeypoints(view, n, rng);
            }
            app.processEvents();
            ms[way] = timer.nsecsElapsed() / 1e6;
        }
        view.clearScene();
        app.processEvents();
        std::printf("%8d %10.1f %22.1f %22.1f\n", n, add, ms[0], ms[1]);
    }
    return 0;
}
