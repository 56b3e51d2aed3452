#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>

class QGraphicsItem;
class QImage;
class QGraphicsScene;

namespace zelmar {

class Plot;
class PlotCurve;

// The plotting area of a figure: the grid, the curves from their arrays,
// then the few scene items the curves hand out (points under the mouse or
// the keyboard focus, their descriptions). Its coordinates are the scene's.
// Mouse, keyboard, focus and activation reach the scene's items through it,
// as a graphics view would pass them.
//
// The widget is laid out but never shown: the figure paints it and passes
// it the mouse over its rectangle, and it takes the keyboard focus. A shown
// child would cost the figure at every hide, activation change and close.
class PlotArea : public QWidget {
public:
    PlotArea(Plot* plot, QWidget* parent);
    ~PlotArea() override;

    // The scene of the figure's items, null until the figure makes one.
    QGraphicsScene* scene() const { return _scene; }
    // Takes the figure's scene, made late: it is told what the area
    // already holds (activation, focus).
    void setScene(QGraphicsScene* scene);
    // Paints the area on a painter whose origin is the area's corner.
    void paint(QPainter& painter);
    // The scene is active while the figure is shown in the active window.
    void followActivation();
    // Leaves the scene deactivated and unheard, before it goes.
    void releaseScene();
    // Repaints the area's part of the figure.
    void updateArea();
    // An event the figure passes on, handled as if sent to the area but not
    // passed on to the figure again.
    bool takeEvent(QEvent* event) { return this->event(event); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Passes an event on to the scene, if any; true when it took it.
    bool sendToScene(QEvent* event);
    // Passes a mouse event on to the scene; true when an item took it.
    bool sendMouseToScene(QMouseEvent* event);
    // Whether the scene holds an item that paints (grid lines do not).
    bool hasDrawnItems() const;
    void setSceneActive(bool active);
    void touchPointUnder(const QPointF& scenePos);
    void releaseUntouched();
    void drawFrame(QPainter* painter);
    void drawGrid(QPainter* painter);
    void drawCurves(QPainter* painter);
    void drawLine(QPainter* painter, const PlotCurve& curve);
    bool stampPoints(QImage& layer, const PlotCurve& curve, const QRect& frame);
    void stampEach(QPainter* painter, const PlotCurve& curve, const QPoint& shift);
    void drawPoints(QPainter* painter, const PlotCurve& curve);

    Plot* _plot;
    QGraphicsScene* _scene = nullptr;
    bool _sceneActive = false;
    // Whether the last paint drew scene items: their going repaints too.
    bool _itemsDrawn = false;
    QPointF _mouse;
    QPointF _lastMouse;
    bool _mouseIn = false;
    bool _panning = false;
    QPointF _panFrom;
    QPointF _pressedAt;
};

} // namespace zelmar
