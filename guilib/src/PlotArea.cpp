// The plotting area: grid, curves and the scene's few items painted on one
// widget, and the input its items need passed on to the scene.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>
#include <QtMath>

#include "Plot.h"
#include "PlotArea.h"

namespace zelmar {

namespace {

// Marks, one bit per pixel, which pixels already got a point's ellipse.
class PixelMask {
public:
    void reset(const QRect& bounds)
    {
        _bounds = bounds;
        _bits.assign((size_t(bounds.width()) * size_t(bounds.height()) + 63) / 64, 0);
    }
    // True the first time a pixel is marked.
    bool mark(int x, int y)
    {
        if (!_bounds.contains(x, y))
            return false;
        const size_t i = size_t(y - _bounds.top()) * size_t(_bounds.width()) + size_t(x - _bounds.left());
        const uint64_t bit = uint64_t(1) << (i % 64);
        if (_bits[i / 64] & bit)
            return false;
        _bits[i / 64] |= bit;
        return true;
    }

private:
    QRect _bounds;
    std::vector<uint64_t> _bits;
};

// One point's ellipse, rendered once and copied pixel by pixel.
struct StampPixel {
    int dx;
    int dy;
    quint32 argb;
};
struct Stamp {
    qreal width;
    QColor ink;
    QVector<StampPixel> pixels;
    QImage image;
    QPoint origin;
};

// Scratch space of one paint. Areas are painted one at a time, in the GUI
// thread: they share it rather than each keeping buffers the size of its
// area, and point stamps, for as long as it lives, to be given back when it
// closes.
struct PaintScratch {
    // Transparent layer of the marks; at least as large as the frame drawn.
    QImage layer;
    PixelMask mask;
    QPolygonF polyline;
    QList<Stamp> stamps;
};

PaintScratch& paintScratch()
{
    static PaintScratch scratch;
    return scratch;
}

// The ellipse of a point of `width` in `ink`, made once for every figure.
const Stamp& stampFor(qreal width, const QColor& ink)
{
    QList<Stamp>& stamps = paintScratch().stamps;
    for (const Stamp& stamp : stamps) {
        if (stamp.width == width && stamp.ink == ink)
            return stamp;
    }
    const QPen pen(ink, 1);
    const QRectF r(0, 0, width, width);
    const qreal margin = pen.widthF() / 2 + 2;
    const QRectF bounds = r.normalized().adjusted(-margin, -margin, margin, margin);
    const QPoint origin(qFloor(bounds.left()), qFloor(bounds.top()));
    const QSize size(qCeil(bounds.right()) - origin.x() + 1, qCeil(bounds.bottom()) - origin.y() + 1);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(-origin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    p.end();
    Stamp stamp{width, ink, {}, image, origin};
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const quint32 argb = reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
            if (qAlpha(argb) != 0)
                stamp.pixels.append(StampPixel{x + origin.x(), y + origin.y(), argb});
        }
    }
    // Widths and inks are few; a palette changing for ever stays bounded.
    if (stamps.size() >= 64)
        stamps.clear();
    stamps.append(stamp);
    return stamps.last();
}

// The scratch layer cleared over `size`, grown to it when smaller.
QImage& clearedLayer(const QSize& size)
{
    QImage& layer = paintScratch().layer;
    if (layer.width() < size.width() || layer.height() < size.height())
        layer = QImage(size.expandedTo(layer.size()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        std::memset(layer.scanLine(y), 0, size_t(size.width()) * 4);
    return layer;
}

// Points far outside the view are drawn at a bounded distance: the line's
// direction is all that shows of them.
inline float bounded(float v)
{
    return std::clamp(v, -1.0e6f, 1.0e6f);
}

} // namespace

// Draws a curve's polyline from its arrays. Where a curve is denser than
// the screen, the points falling in one pixel column are reduced to the
// first, lowest, highest and last of them, which draws the same pixels.
void plotDecimatedLine(const PlotCurve& curve, int begin, int end, QPolygonF& out)
{
    out.clear();
    const float* px = curve.points().xData();
    const float* py = curve.points().yData();
    const PlotMapping& m = curve.mapping();
    int column = std::numeric_limits<int>::min();
    QPointF first, low, high, last;
    int lowK = 0;
    int highK = 0;
    int count = 0;
    auto flush = [&]() {
        if (count == 0)
            return;
        out.append(first);
        if (count > 1) {
            const QPointF& a = lowK <= highK ? low : high;
            const QPointF& b = lowK <= highK ? high : low;
            if (a != first)
                out.append(a);
            if (b != a)
                out.append(b);
            if (last != b)
                out.append(last);
        }
    };
    for (int k = begin; k < end; ++k) {
        const float x = bounded(m.mapX(px[k]));
        const float y = bounded(m.mapY(py[k]));
        const int c = static_cast<int>(std::floor(x));
        const QPointF p(x, y);
        if (c != column) {
            flush();
            column = c;
            first = low = high = last = p;
            lowK = highK = k;
            count = 1;
            continue;
        }
        // Scene y grows downwards: the highest value is the smallest y.
        if (y > low.y()) {
            low = p;
            lowK = k;
        }
        if (y < high.y()) {
            high = p;
            highK = k;
        }
        last = p;
        ++count;
    }
    flush();
}

bool plotClipLine(const QRectF& rect, QLineF& line)
{
    // Liang-Barsky: the part of the segment inside the rectangle.
    const qreal dx = line.dx();
    const qreal dy = line.dy();
    qreal t0 = 0;
    qreal t1 = 1;
    const qreal p[4] = {-dx, dx, -dy, dy};
    const qreal q[4] = {line.x1() - rect.left(), rect.right() - line.x1(), line.y1() - rect.top(),
                        rect.bottom() - line.y1()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const qreal t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPointF a = line.p1();
    line = QLineF(a + QPointF(dx, dy) * t0, a + QPointF(dx, dy) * t1);
    return true;
}
namespace {

// Below this many points, drawing marks one by one costs less than
// clearing and blending a layer the size of the area.
constexpr int kSparsePoints = 2000;

QEvent::Type sceneMouseType(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
        return QEvent::GraphicsSceneMousePress;
    case QEvent::MouseButtonRelease:
        return QEvent::GraphicsSceneMouseRelease;
    case QEvent::MouseButtonDblClick:
        return QEvent::GraphicsSceneMouseDoubleClick;
    default:
        return QEvent::GraphicsSceneMouseMove;
    }
}

// Pixel of the corner of point k's ellipse, as an item at (x - w/2,
// y - w/2) has it.
QPoint cornerPixel(const PlotCurve& curve, int k)
{
    const PlotMapping& m = curve.mapping();
    const qreal w = curve.pointWidth();
    return QPoint(qRound(m.mapX(curve.points().xData()[k]) - w / 2), qRound(m.mapY(curve.points().yData()[k]) - w / 2));
}

} // namespace

PlotArea::PlotArea(Plot* plot, QWidget* parent) : QWidget(parent), _plot(plot)
{
    // Points are found under the mouse from the curves' data, not from items.
    setMouseTracking(true);
    // The arrow keys walk the points from the one clicked; the area takes
    // no focus of its own when the window is activated.
    setFocusPolicy(Qt::ClickFocus);
    // Hidden, it cannot hold the focus itself.
    setFocusProxy(plot);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Base);
    setVisible(false);
}

void PlotArea::setScene(QGraphicsScene* scene)
{
    releaseScene();
    _scene = scene;
    // An item that changes (a description shown, a point moved or gone)
    // repaints; the grid's lines hold no pixels of their own.
    connect(_scene, &QGraphicsScene::changed, this, [this] {
        if (_itemsDrawn || hasDrawnItems())
            updateArea();
    });
    followActivation();
    if (hasFocus()) {
        QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(_scene, &focusIn);
    }
}

bool PlotArea::sendToScene(QEvent* event)
{
    // Without a scene there is no item to take it.
    if (!_scene) {
        event->ignore();
        return false;
    }
    QApplication::sendEvent(_scene, event);
    return event->isAccepted();
}

void PlotArea::updateArea()
{
    _plot->update(geometry());
}

PlotArea::~PlotArea()
{
    releaseScene();
}

void PlotArea::releaseScene()
{
    if (!_scene)
        return;
    if (_sceneActive)
        setSceneActive(false);
    disconnect(_scene, nullptr, this, nullptr);
    _scene = nullptr;
}

void PlotArea::setSceneActive(bool active)
{
    // The scene counts activations: each one is matched by a deactivation.
    _sceneActive = active;
    QEvent event(active ? QEvent::WindowActivate : QEvent::WindowDeactivate);
    QApplication::sendEvent(_scene, &event);
}

bool PlotArea::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange: {
        const bool handled = QWidget::event(event);
        followActivation();
        return handled;
    }
    default:
        return QWidget::event(event);
    }
}

bool PlotArea::hasDrawnItems() const
{
    if (!_scene)
        return false;
    const QList<QGraphicsItem*> items = _scene->items(Qt::AscendingOrder);
    return std::any_of(items.begin(), items.end(),
                       [](const QGraphicsItem* item) { return !(item->flags() & QGraphicsItem::ItemHasNoContents); });
}

void PlotArea::followActivation()
{
    if (!_scene)
        return;
    const bool active = _plot->isVisible() && _plot->isActiveWindow();
    if (active != _sceneActive)
        setSceneActive(active);
}

bool PlotArea::sendMouseToScene(QMouseEvent* event)
{
    QGraphicsSceneMouseEvent sceneEvent(sceneMouseType(event->type()));
    sceneEvent.setWidget(this);
    const QPointF pos = event->position();
    sceneEvent.setScenePos(pos);
    sceneEvent.setPos(pos);
    sceneEvent.setScreenPos(event->globalPosition().toPoint());
    sceneEvent.setLastScenePos(_lastMouse);
    sceneEvent.setLastScreenPos(mapToGlobal(_lastMouse.toPoint()));
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        sceneEvent.setButtonDownScenePos(button, pos);
        sceneEvent.setButtonDownScreenPos(button, event->globalPosition().toPoint());
    }
    sceneEvent.setButtons(event->buttons());
    sceneEvent.setButton(event->button());
    sceneEvent.setModifiers(event->modifiers());
    sceneEvent.setSource(event->source());
    sceneEvent.setFlags(event->flags());
    sceneEvent.setAccepted(false);
    _lastMouse = pos;
    return sendToScene(&sceneEvent);
}

void PlotArea::paintEvent(QPaintEvent*)
{
    // Painted on its own only when grabbed: the figure paints it otherwise.
    // Hidden, it hears of no resize: the scene is compared with its size.
    if (_plot->_replotStale || _plot->sceneRect().size() != QSizeF(size()))
        _plot->replot();
    QPainter painter(this);
    paint(painter);
}

void PlotArea::paint(QPainter& painter)
{
    painter.fillRect(rect(), palette().brush(QPalette::Base));
    painter.save();
    // Nothing of a curve goes outside the frame, whatever the device.
    const QRectF frame = _plot->sceneRect();
    painter.setClipRect(frame, Qt::IntersectClip);
    drawGrid(&painter);
    drawCurves(&painter);
    painter.restore();
    _itemsDrawn = hasDrawnItems();
    if (_itemsDrawn)
        _scene->render(&painter, frame, frame, Qt::IgnoreAspectRatio);
    drawFrame(&painter);
}

void PlotArea::drawFrame(QPainter* painter)
{
    // The sunken panel a scroll area draws around its viewport.
    QStyleOptionFrame option;
    option.initFrom(this);
    option.frameShape = QFrame::StyledPanel;
    option.state |= QStyle::State_Sunken;
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.rect = rect();
    style()->drawControl(QStyle::CE_ShapedFrame, &option, painter, this);
}

void PlotArea::resizeEvent(QResizeEvent* event)
{
    _plot->_replotStale = true;
    QWidget::resizeEvent(event);
}

void PlotArea::mouseMoveEvent(QMouseEvent* event)
{
    _mouse = event->position();
    _mouseIn = true;
    // The readout is shown before a pan changes the rulers: showing it lays
    // the figure out, which must not move the area under a drag.
    _plot->showCoordinates(_mouse);
    if (_panning) {
        _plot->panBy(event->position() - _panFrom);
        _panFrom = event->position();
        _plot->showCoordinates(_mouse);
    }
    touchPointUnder(_mouse);
    sendMouseToScene(event);
    releaseUntouched();
}

void PlotArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _panning = true;
        _panFrom = event->position();
        _pressedAt = event->position();
    }
    // The click focus Qt gives a shown widget, through the figure.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    touchPointUnder(event->position());
    // A click on a point gives it the keyboard focus.
    sendMouseToScene(event);
    releaseUntouched();
}

void PlotArea::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click =
        event->button() == Qt::LeftButton && _panning && (event->position() - _pressedAt).manhattanLength() < 4;
    if (event->button() == Qt::LeftButton)
        _panning = false;
    sendMouseToScene(event);
    if (click)
        Q_EMIT _plot->dataClicked(_plot->dataAt(event->position()));
}

void PlotArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _plot->resetZoom();
    sendMouseToScene(event);
}

void PlotArea::wheelEvent(QWheelEvent* event)
{
    // One notch (120) zooms in or out by a fifth.
    const int delta = event->angleDelta().y();
    if (delta != 0) {
        _plot->zoomAt(event->position(), std::pow(0.8, delta / 120.0));
        _plot->showCoordinates(event->position());
    }
    event->accept();
}

void PlotArea::leaveEvent(QEvent* event)
{
    _mouseIn = false;
    _panning = false;
    _plot->hideCoordinates();
    // Items under the mouse get their hover leave.
    QGraphicsSceneEvent leave(QEvent::GraphicsSceneLeave);
    leave.setWidget(this);
    sendToScene(&leave);
    QWidget::leaveEvent(event);
    releaseUntouched();
}

void PlotArea::keyPressEvent(QKeyEvent* event)
{
    if (!sendToScene(event)) {
        _plot->_keyLeftByArea = event;
        QWidget::keyPressEvent(event);
    }
}

void PlotArea::keyReleaseEvent(QKeyEvent* event)
{
    if (!sendToScene(event)) {
        _plot->_keyLeftByArea = event;
        QWidget::keyReleaseEvent(event);
    }
    releaseUntouched();
}

void PlotArea::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    followActivation();
    sendToScene(event);
}

void PlotArea::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    sendToScene(event);
    releaseUntouched();
}

void PlotArea::touchPointUnder(const QPointF& scenePos)
{
    for (PlotCurve* curve : _plot->curves()) {
        if (!curve->isVisible() || curve->plot() != _plot)
            continue;
        const qreal tolerance = std::abs(curve->pointWidth()) / 2 + 1.5;
        const int k = curve->pointAt(scenePos, tolerance);
        if (k >= 0)
            curve->touchPoint(k);
    }
}

void PlotArea::releaseUntouched()
{
    const QList<QGraphicsItem*> underMouse = _mouseIn && _scene ? _scene->items(_mouse) : QList<QGraphicsItem*>();
    for (PlotCurve* curve : _plot->curves())
        curve->releaseUntouchedItems(underMouse);
}

void PlotArea::drawGrid(QPainter* painter)
{
    for (const QList<QGraphicsLineItem*>* lines : {&_plot->horizontalGridLines(), &_plot->verticalGridLines()}) {
        for (const QGraphicsLineItem* line : *lines) {
            painter->setPen(line->pen());
            painter->drawLine(line->line());
        }
    }
}

void PlotArea::drawCurves(QPainter* painter)
{
    const QList<PlotCurve*> curves = _plot->curves();
    for (const PlotCurve* curve : curves) {
        if (curve->isVisible() && curve->plot() == _plot)
            drawLine(painter, *curve);
    }
    const QTransform transform = painter->worldTransform();
    const bool stamped = transform.type() <= QTransform::TxTranslate && painter->paintEngine() &&
                         painter->paintEngine()->type() == QPaintEngine::Raster;
    int shown = 0;
    for (const PlotCurve* curve : curves)
        shown += curve->isVisible() ? curve->shownEnd() - curve->firstShownPoint() : 0;
    if (stamped && shown < kSparsePoints) {
        // Few points: each mark is drawn on its own.
        painter->setWorldTransform(QTransform());
        for (const PlotCurve* curve : curves) {
            if (curve->isVisible() && curve->plot() == _plot)
                stampEach(painter, *curve, QPoint(qRound(transform.dx()), qRound(transform.dy())));
        }
        painter->setWorldTransform(transform);
    } else if (stamped) {
        // Every mark goes into one transparent layer drawn at once.
        const QRect frame = _plot->sceneRect().toAlignedRect().adjusted(-4, -4, 4, 4);
        QImage& layer = clearedLayer(frame.size());
        bool any = false;
        for (const PlotCurve* curve : curves) {
            if (curve->isVisible() && curve->plot() == _plot)
                any = stampPoints(layer, *curve, frame) || any;
        }
        if (any) {
            painter->setWorldTransform(QTransform());
            painter->drawImage(frame.topLeft() + QPoint(qRound(transform.dx()), qRound(transform.dy())), layer,
                               QRect(QPoint(0, 0), frame.size()));
            painter->setWorldTransform(transform);
        }
    } else {
        for (const PlotCurve* curve : curves) {
            if (curve->isVisible() && curve->plot() == _plot)
                drawPoints(painter, *curve);
        }
    }
}

void PlotArea::drawLine(QPainter* painter, const PlotCurve& curve)
{
    int begin = curve.firstShownPoint();
    if (curve.isLineFromHiddenShown())
        --begin;
    begin = std::max(begin, curve.lineStart());
    const int end = curve.shownEnd();
    if (end - begin < 2)
        return;
    QPolygonF& polyline = paintScratch().polyline;
    plotDecimatedLine(curve, begin, end, polyline);
    QPen pen = curve.pen();
    pen.setColor(plotInk(palette(), pen.color()));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    if (painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster) {
        painter->drawPolyline(polyline.constData(), int(polyline.size()));
        return;
    }
    // Vector devices may ignore the clip: the line is cut at the frame.
    const QRectF frame = _plot->sceneRect();
    QPolygonF piece;
    for (int i = 1; i < polyline.size(); ++i) {
        QLineF segment(polyline[i - 1], polyline[i]);
        if (!plotClipLine(frame, segment)) {
            if (piece.size() > 1)
                painter->drawPolyline(piece);
            piece.clear();
            continue;
        }
        if (piece.isEmpty() || piece.last() != segment.p1()) {
            if (piece.size() > 1)
                painter->drawPolyline(piece);
            piece = QPolygonF{segment.p1()};
        }
        piece.append(segment.p2());
    }
    if (piece.size() > 1)
        painter->drawPolyline(piece);
}

// Each distinct pixel gets one ellipse, copied from an ellipse rendered
// once into the layer; true when any was.
bool PlotArea::stampPoints(QImage& layer, const PlotCurve& curve, const QRect& frame)
{
    const int begin = curve.firstShownPoint();
    const int end = curve.shownEnd();
    if (end <= begin)
        return false;
    const Stamp& stamp = stampFor(curve.pointWidth(), plotInk(palette()));
    PixelMask& mask = paintScratch().mask;
    mask.reset(frame);
    const int width = frame.width();
    const int height = frame.height();
    auto* bits = reinterpret_cast<quint32*>(layer.bits());
    const int stride = int(layer.bytesPerLine() / 4);
    for (int k = begin; k < end; ++k) {
        const QPoint c = cornerPixel(curve, k);
        if (!mask.mark(c.x(), c.y()))
            continue;
        const int ox = c.x() - frame.left();
        const int oy = c.y() - frame.top();
        for (const StampPixel& p : stamp.pixels) {
            const int x = ox + p.dx;
            const int y = oy + p.dy;
            if (x >= 0 && y >= 0 && x < width && y < height)
                bits[y * stride + x] = p.argb;
        }
    }
    return true;
}

void PlotArea::stampEach(QPainter* painter, const PlotCurve& curve, const QPoint& shift)
{
    const int begin = curve.firstShownPoint();
    const int end = curve.shownEnd();
    if (end <= begin)
        return;
    const Stamp& stamp = stampFor(curve.pointWidth(), plotInk(palette()));
    PixelMask& mask = paintScratch().mask;
    mask.reset(_plot->sceneRect().toAlignedRect().adjusted(-4, -4, 4, 4));
    for (int k = begin; k < end; ++k) {
        const QPoint c = cornerPixel(curve, k);
        if (mask.mark(c.x(), c.y()))
            painter->drawImage(c + shift + stamp.origin, stamp.image);
    }
}

// Ellipses drawn one by one, for devices other than a raster image.
void PlotArea::drawPoints(QPainter* painter, const PlotCurve& curve)
{
    const int begin = curve.firstShownPoint();
    const int end = curve.shownEnd();
    if (end <= begin)
        return;
    PixelMask& mask = paintScratch().mask;
    mask.reset(_plot->sceneRect().toAlignedRect().adjusted(-4, -4, 4, 4));
    const PlotMapping& m = curve.mapping();
    const qreal w = curve.pointWidth();
    painter->setPen(QPen(plotInk(palette()), 1));
    painter->setBrush(Qt::NoBrush);
    for (int k = begin; k < end; ++k) {
        const QPoint c = cornerPixel(curve, k);
        if (!mask.mark(c.x(), c.y()) || !_plot->sceneRect().contains(c))
            continue;
        painter->drawEllipse(
            QRectF(m.mapX(curve.points().xData()[k]) - w / 2, m.mapY(curve.points().yData()[k]) - w / 2, w, w));
    }
}

} // namespace zelmar
