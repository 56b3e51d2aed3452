// The figure widget: registry of curves, extents, replot, menu and export.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QImage>
#include <QImageWriter>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScrollBar>
#include <QSvgGenerator>
#include <QtMath>

#include <korvo/ULogger.h>

#include "Plot.h"

namespace zelmar {

QColor plotCurveColor(int counter)
{
    return QColor(static_cast<Qt::GlobalColor>(Qt::red + counter % 12));
}

QColor plotInk(const QPalette& palette, const QColor& colour)
{
    return colour == QColor(Qt::black) ? palette.color(QPalette::Text) : colour;
}

Qt::PenStyle plotThresholdStyle(int counter)
{
    return static_cast<Qt::PenStyle>(counter % 4 + 2);
}

QString plotCaptureFilePath(const QString& workingDirectory, const QString& objectName, qint64 msecsSinceEpoch,
                            const QString& format)
{
    const QString name = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString("yyMMddhhmmsszzz");
    return workingDirectory + "/ScreensCaptured/" + QString(objectName).replace(' ', '_') + "/" + name + "." + format;
}

namespace {

std::string toStd(const QString& text)
{
    return text.toStdString();
}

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

// Scratch space of one paint. Views are painted one at a time, in the GUI
// thread: they share it rather than each keeping buffers the size of its
// view for as long as it lives, to be given back when it closes.
struct PaintScratch {
    // Transparent layer of the marks; at least as large as the frame drawn.
    QImage layer;
    PixelMask mask;
    QPolygonF polyline;
};

PaintScratch& paintScratch()
{
    static PaintScratch scratch;
    return scratch;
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

// The view of a plot. The curves are drawn here, from their arrays, under
// the scene's few items (the points the mouse or the keyboard touches).
class PlotView : public QGraphicsView {
public:
    PlotView(Plot* plot, QWidget* parent) : QGraphicsView(parent), _plot(plot) {}

    void keepMouseTracking() { viewport()->setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // A data change repaints the view alone; the figure's own repaint
        // has placed the curves already.
        if (_plot->_replotStale)
            _plot->replot();
        QGraphicsView::paintEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        _plot->_replotStale = true;
        QGraphicsView::resizeEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        _mouse = mapToScene(event->position().toPoint());
        _mouseIn = true;
        if (_panning) {
            _plot->panBy(event->position() - _panFrom);
            _panFrom = event->position();
        }
        _plot->showCoordinates(_mouse);
        touchPointUnder(_mouse);
        QGraphicsView::mouseMoveEvent(event);
        releaseUntouched();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            _panning = true;
            _panFrom = event->position();
        }
        QGraphicsView::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            _panning = false;
        QGraphicsView::mouseReleaseEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            _plot->resetZoom();
        QGraphicsView::mouseDoubleClickEvent(event);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        // One notch (120) zooms in or out by a fifth; the view never scrolls.
        const int delta = event->angleDelta().y();
        if (delta != 0) {
            _plot->zoomAt(mapToScene(event->position().toPoint()), std::pow(0.8, delta / 120.0));
            _plot->showCoordinates(mapToScene(event->position().toPoint()));
        }
        event->accept();
    }

    void leaveEvent(QEvent* event) override
    {
        _mouseIn = false;
        _panning = false;
        _plot->hideCoordinates();
        QGraphicsView::leaveEvent(event);
        releaseUntouched();
    }

    void keyReleaseEvent(QKeyEvent* event) override
    {
        QGraphicsView::keyReleaseEvent(event);
        releaseUntouched();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QGraphicsView::focusOutEvent(event);
        releaseUntouched();
    }

    void drawBackground(QPainter* painter, const QRectF& rect) override
    {
        QGraphicsView::drawBackground(painter, rect);
        painter->save();
        // Nothing of a curve goes outside the frame, whatever the device.
        painter->setClipRect(sceneRect(), Qt::IntersectClip);
        drawGrid(painter);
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
            const QRect frame = sceneRect().toAlignedRect().adjusted(-4, -4, 4, 4);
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
        painter->restore();
    }

private:
    void touchPointUnder(const QPointF& scenePos)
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

    void releaseUntouched()
    {
        const QList<QGraphicsItem*> underMouse = _mouseIn ? scene()->items(_mouse) : QList<QGraphicsItem*>();
        for (PlotCurve* curve : _plot->curves())
            curve->releaseUntouchedItems(underMouse);
    }

    void drawGrid(QPainter* painter)
    {
        for (const QList<QGraphicsLineItem*>* lines : {&_plot->horizontalGridLines(), &_plot->verticalGridLines()}) {
            for (const QGraphicsLineItem* line : *lines) {
                painter->setPen(line->pen());
                painter->drawLine(line->line());
            }
        }
    }

    void drawLine(QPainter* painter, const PlotCurve& curve)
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
        const QRectF frame = sceneRect();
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

    // Pixel of the corner of point k's ellipse, as an item at (x - w/2,
    // y - w/2) has it.
    static QPoint cornerPixel(const PlotCurve& curve, int k)
    {
        const PlotMapping& m = curve.mapping();
        const qreal w = curve.pointWidth();
        return QPoint(qRound(m.mapX(curve.points().xData()[k]) - w / 2),
                      qRound(m.mapY(curve.points().yData()[k]) - w / 2));
    }

    // Each distinct pixel gets one ellipse, copied from an ellipse rendered
    // once into the layer; true when any was.
    bool stampPoints(QImage& layer, const PlotCurve& curve, const QRect& frame)
    {
        const int begin = curve.firstShownPoint();
        const int end = curve.shownEnd();
        if (end <= begin)
            return false;
        const Stamp& stamp = stampFor(curve.pointWidth());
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

    // Below this many points, drawing marks one by one costs less than
    // clearing and blending a layer the size of the view.
    static constexpr int kSparsePoints = 2000;

    void stampEach(QPainter* painter, const PlotCurve& curve, const QPoint& shift)
    {
        const int begin = curve.firstShownPoint();
        const int end = curve.shownEnd();
        if (end <= begin)
            return;
        const Stamp& stamp = stampFor(curve.pointWidth());
        PixelMask& mask = paintScratch().mask;
        mask.reset(sceneRect().toAlignedRect().adjusted(-4, -4, 4, 4));
        for (int k = begin; k < end; ++k) {
            const QPoint c = cornerPixel(curve, k);
            if (mask.mark(c.x(), c.y()))
                painter->drawImage(c + shift + stamp.origin, stamp.image);
        }
    }

    // Ellipses drawn one by one, for devices other than a raster image.
    void drawPoints(QPainter* painter, const PlotCurve& curve)
    {
        const int begin = curve.firstShownPoint();
        const int end = curve.shownEnd();
        if (end <= begin)
            return;
        PixelMask& mask = paintScratch().mask;
        mask.reset(sceneRect().toAlignedRect().adjusted(-4, -4, 4, 4));
        const PlotMapping& m = curve.mapping();
        const qreal w = curve.pointWidth();
        painter->setPen(QPen(plotInk(palette()), 1));
        painter->setBrush(Qt::NoBrush);
        for (int k = begin; k < end; ++k) {
            const QPoint c = cornerPixel(curve, k);
            if (!mask.mark(c.x(), c.y()) || !sceneRect().contains(c))
                continue;
            painter->drawEllipse(
                QRectF(m.mapX(curve.points().xData()[k]) - w / 2, m.mapY(curve.points().yData()[k]) - w / 2, w, w));
        }
    }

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

    const Stamp& stampFor(qreal width)
    {
        const QColor ink = plotInk(palette());
        for (const Stamp& stamp : _stamps) {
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
        _stamps.append(stamp);
        return _stamps.last();
    }

    Plot* _plot;
    QPointF _mouse;
    bool _mouseIn = false;
    bool _panning = false;
    QPointF _panFrom;
    QList<Stamp> _stamps;
};

Plot::Plot(QWidget* parent) : QWidget(parent)
{
    _maxVisibleItems = -1;
    _autoScreenCaptureFormat = "png";
    setupUi();
    showLegend(true);
    setMaxVisibleItems(0);
    showGrid(false);
    showRefreshRate(false);
    keepAllData(false);
    for (int i = 0; i < 4; ++i) {
        _axisMaximums[i] = 0;
        _axisMaximumsSet[i] = false;
    }
    _fixedAxis[0] = _fixedAxis[1] = false;
    _refreshIntervalTime.start();
    _refreshStartTime.start();
    _lowestRefreshRate = 99;
    _penStyleCount = std::rand() % 10 + 1;
    _workingDirectory = QDir::homePath();
}

Plot::~Plot()
{
    UDEBUG("%s", toStd(objectName()).c_str());
    _closing = true;
    // The legend goes with the plot: its entries need no telling which
    // curve leaves, one by one.
    delete _legend;
    _legend = nullptr;
    const QList<PlotCurve*> curves = _curves;
    _curves.clear();
    for (PlotCurve* curve : curves) {
        curve->detach(this);
        if (curve->parent() == this)
            delete curve;
        else
            disconnect(curve, nullptr, this, nullptr);
    }
    // The view reads the registry on focus and mouse events: it goes before
    // the plot's members do.
    delete _view;
    _view = nullptr;
}

void Plot::setupUi()
{
    _legend = new PlotLegend(this);
    _view = new PlotView(this, this);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* scene = new QGraphicsScene(0, 0, 0, 0, this);
    // The scene holds a handful of items that move at every repaint: a
    // spatial index would be rebuilt each time for nothing.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    _view->setScene(scene);
    // Points are found under the mouse from the curves' data, not from items.
    static_cast<PlotView*>(_view)->keepMouseTracking();
    _view->setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing);
    // The curves are drawn whole at every repaint of the view.
    _view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    _verticalAxis = new PlotAxis(Qt::Vertical, 0, 1, this);
    _horizontalAxis = new PlotAxis(Qt::Horizontal, 0, 1, this);
    _title = new QLabel(this);
    _xLabel = new QLabel(this);
    _refreshRate = new QLabel(this);
    _yLabel = new OrientableLabel("", Qt::Vertical, this);
    _yLabel->setOrientation(Qt::Vertical);
    for (QLabel* label : {_title, _xLabel, static_cast<QLabel*>(_yLabel), _refreshRate}) {
        label->setAlignment(Qt::AlignCenter);
        label->setVisible(false);
    }
    _title->setWordWrap(true);
    _xLabel->setWordWrap(true);
    _yLabel->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(_title, 0, 2);
    grid->addWidget(_yLabel, 1, 0);
    grid->addWidget(_verticalAxis, 1, 1);
    grid->addWidget(_view, 1, 2);
    grid->addWidget(_legend, 1, 3);
    grid->addWidget(_refreshRate, 2, 1);
    grid->addWidget(_horizontalAxis, 2, 2);
    grid->addWidget(_xLabel, 3, 2);
    grid->setColumnStretch(2, 1);

    connect(_legend, &PlotLegend::legendItemToggled, this, &Plot::showCurve);
    connect(_legend, &PlotLegend::legendItemRemoved, this, &Plot::removeCurve);
}

void Plot::createActions()
{
    auto make = [this](const QString& text, bool checkable) {
        auto* action = new QAction(text, this);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, &Plot::menuActionTriggered);
        return action;
    };
    _aShowLegend = make(tr("Show legend"), true);
    _aShowGrid = make(tr("Show grid"), true);
    _aShowRefreshRate = make(tr("Show refresh rate"), true);
    _aKeepAllData = make(tr("Keep all data"), true);
    _aLimit0 = make(tr("No maximum items shown"), true);
    _aLimit10 = make(tr("10"), true);
    _aLimit50 = make(tr("50"), true);
    _aLimit100 = make(tr("100"), true);
    _aLimit500 = make(tr("500"), true);
    _aLimit1000 = make(tr("1000"), true);
    _aLimitCustom = make("", true);
    _aLimitCustom->setVisible(false);
    _limitGroup = new QActionGroup(this);
    _limitGroup->setExclusive(true);
    for (QAction* a : {_aLimit0, _aLimit10, _aLimit50, _aLimit100, _aLimit500, _aLimit1000, _aLimitCustom})
        _limitGroup->addAction(a);
    _aAddVerticalLine = make(tr("Vertical line..."), false);
    _aAddHorizontalLine = make(tr("Horizontal line..."), false);
    _aChangeTitle = make(tr("Change title"), false);
    _aChangeXLabel = make(tr("Change X label..."), false);
    _aChangeYLabel = make(tr("Change Y label..."), false);
    _aYLabelVertical = make(tr("Vertical orientation"), true);
    _aSaveFigure = make(tr("Save figure..."), false);
    _aAutoScreenCapture = make(tr("Auto screen capture..."), true);
    _aClearData = make(tr("Clear data"), false);
    _aResetZoom = make(tr("Reset zoom"), false);
}

QMenu* Plot::contextMenu()
{
    if (!_menu) {
        // Made on first use: most figures are closed without it ever being
        // opened, and its entries cost more to destroy than the rest.
        createActions();
        createMenus();
    }
    syncMenu();
    return _menu;
}

void Plot::syncMenu()
{
    if (!_menu)
        return;
    _aShowLegend->setChecked(_legendShown);
    _aShowGrid->setChecked(_gridShown);
    _aShowRefreshRate->setChecked(_refreshRateShown);
    _aKeepAllData->setChecked(_allDataKept);
    _aAutoScreenCapture->setChecked(_autoCapture);
    _aYLabelVertical->setChecked(_yLabel->orientation() == Qt::Vertical);
    _aResetZoom->setEnabled(_zoomed);
    if (_customLimit > 0) {
        _aLimitCustom->setVisible(true);
        _aLimitCustom->setText(QString::number(_customLimit));
    }
    QAction* limit = _aLimitCustom;
    if (_maxVisibleItems < 1)
        limit = _aLimit0;
    for (QAction* a : {_aLimit10, _aLimit50, _aLimit100, _aLimit500, _aLimit1000}) {
        if (a->text().toInt() == _maxVisibleItems)
            limit = a;
    }
    limit->setChecked(true);
}

void Plot::createMenus()
{
    _menu = new QMenu(tr("Plot"), this);
    _menu->addAction(_aShowLegend);
    _menu->addAction(_aShowGrid);
    _menu->addAction(_aShowRefreshRate);
    _menu->addAction(_aKeepAllData);
    _menu->addSeparator()->setStatusTip(tr("Maximum items shown"));
    for (QAction* a : {_aLimit0, _aLimit10, _aLimit50, _aLimit100, _aLimit500, _aLimit1000, _aLimitCustom})
        _menu->addAction(a);
    _menu->addSeparator();
    QMenu* addLine = _menu->addMenu(tr("Add line"));
    addLine->addAction(_aAddHorizontalLine);
    addLine->addAction(_aAddVerticalLine);
    _menu->addSeparator();
    _menu->addAction(_aChangeTitle);
    _menu->addAction(_aChangeXLabel);
    QMenu* yLabel = _menu->addMenu(tr("Y label"));
    yLabel->addAction(_aChangeYLabel);
    yLabel->addAction(_aYLabelVertical);
    _menu->addAction(_aSaveFigure);
    _menu->addAction(_aAutoScreenCapture);
    _menu->addSeparator();
    _menu->addAction(_aClearData);
    _menu->addSeparator();
    _menu->addAction(_aResetZoom);
}

// ---- Curves ----

bool Plot::addCurve(PlotCurve* curve)
{
    if (!curve) {
        UERROR("The curve is null!");
        return false;
    }
    if (_curves.contains(curve))
        return true;
    _curves.append(curve);
    curve->attach(this);
    updateAxis(curve);
    curve->setXStart(_axisMaximums[1]);
    connect(curve, &PlotCurve::dataChanged, this, QOverload<>::of(&Plot::updateAxis));
    _legend->addItem(curve);
    UDEBUG("Curve \"%s\" added to plot \"%s\"", toStd(curve->name()).c_str(), toStd(objectName()).c_str());
    requestReplot();
    return true;
}

PlotCurve* Plot::addCurve(const QString& name)
{
    auto* curve = new PlotCurve(name, this);
    curve->setPen(getRandomPenColored());
    addCurve(curve);
    return curve;
}

ThresholdCurve* Plot::addThreshold(const QString& name, float value, Qt::Orientation orientation)
{
    auto* curve = new ThresholdCurve(name, value, orientation, this);
    QPen pen = curve->pen();
    pen.setStyle(plotThresholdStyle(_penStyleCount));
    ++_penStyleCount;
    curve->setPen(pen);
    if (addCurve(curve)) {
        update();
    } else {
        delete curve;
        curve = nullptr;
    }
    return curve;
}

QPen Plot::getRandomPenColored()
{
    return QPen(plotCurveColor(_penStyleCount++));
}

void Plot::removeCurve(const PlotCurve* curve)
{
    UDEBUG("Plot=\"%s\" removing curve=\"%s\"", toStd(objectName()).c_str(), curve ? toStd(curve->name()).c_str() : "");
    const qsizetype index = _curves.indexOf(const_cast<PlotCurve*>(curve));
    if (index < 0)
        return;
    PlotCurve* c = _curves.takeAt(index);
    c->detach(this);
    disconnect(c, nullptr, this, nullptr);
    _legend->removeLegendItem(c);
    if (c->parent() == this)
        delete c;
    updateAxis();
}

void Plot::forgetCurve(const PlotCurve* curve)
{
    if (_curves.removeAll(const_cast<PlotCurve*>(curve)) == 0)
        return;
    _legend->removeLegendItem(curve);
    updateAxis();
}

void Plot::removeCurves()
{
    const QList<PlotCurve*> curves = _curves;
    for (PlotCurve* curve : curves)
        removeCurve(curve);
    _curves.clear();
}

void Plot::showCurve(const PlotCurve* curve, bool shown)
{
    const qsizetype index = _curves.indexOf(const_cast<PlotCurve*>(curve));
    if (index < 0 || _curves[index]->isVisible() == shown)
        return;
    _curves[index]->setVisible(shown);
    updateAxis();
}

bool Plot::contains(const QString& name) const
{
    for (const PlotCurve* curve : _curves) {
        if (curve->name() == name)
            return true;
    }
    return false;
}

QStringList Plot::curveNames() const
{
    QStringList names;
    for (const PlotCurve* curve : _curves)
        names.append(curve->name());
    return names;
}

QList<PlotCurve*> Plot::curves() const
{
    return _curves;
}

QGraphicsScene* Plot::scene() const
{
    return _view->scene();
}

// ---- Extents ----

void Plot::setFixedXAxis(float x1, float x2)
{
    _fixedAxis[0] = true;
    _axisMaximums[0] = x1;
    _axisMaximums[1] = x2;
    _axisMaximumsSet[0] = _axisMaximumsSet[1] = true;
}

void Plot::setFixedYAxis(float y1, float y2)
{
    _fixedAxis[1] = true;
    _axisMaximums[2] = y1;
    _axisMaximums[3] = y2;
    _axisMaximumsSet[2] = _axisMaximumsSet[3] = true;
}

bool Plot::updateAxis(float x, float y)
{
    bool changed = false;
    auto widen = [&](int minIndex, float v) {
        if (!_axisMaximumsSet[minIndex] || v < _axisMaximums[minIndex]) {
            _axisMaximums[minIndex] = v;
            _axisMaximumsSet[minIndex] = true;
            changed = true;
        }
        if (!_axisMaximumsSet[minIndex + 1] || v > _axisMaximums[minIndex + 1]) {
            _axisMaximums[minIndex + 1] = v;
            _axisMaximumsSet[minIndex + 1] = true;
            changed = true;
        }
    };
    if (!_fixedAxis[0])
        widen(0, x);
    if (!_fixedAxis[1])
        widen(2, y);
    return changed;
}

bool Plot::updateAxis(float x1, float x2, float y1, float y2)
{
    const bool first = updateAxis(x1, y1);
    const bool second = updateAxis(x2, y2);
    return first || second;
}

void Plot::updateAxis(const PlotCurve* curve)
{
    if (!_curves.contains(const_cast<PlotCurve*>(curve)))
        return;
    const PlotCurve* c = curve;
    if (!c->isVisible() || c->itemsSize() == 0 || !c->isMinMaxValid())
        return;
    const std::vector<float>& mm = c->minMax();
    if (mm.size() != 4) {
        UERROR("minMax size != 4 ?!?");
        return;
    }
    updateAxis(mm[0], mm[1], mm[2], mm[3]);
    requestReplot();
}

void Plot::updateAxis()
{
    if (_closing)
        return;
    for (int axis = 0; axis < 2; ++axis) {
        if (_fixedAxis[axis])
            continue;
        for (int i = 2 * axis; i < 2 * axis + 2; ++i) {
            _axisMaximums[i] = 0;
            _axisMaximumsSet[i] = false;
        }
    }
    for (const PlotCurve* curve : qAsConst(_curves)) {
        if (!curve->isVisible() || !curve->isMinMaxValid())
            continue;
        const std::vector<float>& mm = curve->minMax();
        if (mm.size() != 4) {
            UERROR("minMax size != 4 ?!?");
            continue;
        }
        updateAxis(mm[0], mm[1], mm[2], mm[3]);
    }
    requestReplot();
    captureScreen();
}

void Plot::requestReplot()
{
    if (_closing)
        return;
    _replotStale = true;
    _view->viewport()->update();
    _verticalAxis->update();
    _horizontalAxis->update();
}

// ---- Settings ----

void Plot::setTitle(const QString& text)
{
    _title->setText(text);
    _title->setVisible(!text.isEmpty());
    update();
}

void Plot::setXLabel(const QString& text)
{
    _xLabel->setText(text);
    _xLabel->setVisible(!text.isEmpty());
    update();
}

void Plot::setYLabel(const QString& text, Qt::Orientation orientation)
{
    _yLabel->setText(text);
    _yLabel->setOrientation(orientation);
    _yLabel->setVisible(!text.isEmpty());
    syncMenu();
    update();
}

QString Plot::title() const
{
    return _title->text();
}
QString Plot::xLabel() const
{
    return _xLabel->text();
}
QString Plot::yLabel() const
{
    return _yLabel->text();
}

void Plot::showLegend(bool shown)
{
    _legendShown = shown;
    _legend->setVisible(shown);
    syncMenu();
    update();
}

void Plot::showGrid(bool shown)
{
    _gridShown = shown;
    syncMenu();
    update();
}

void Plot::showRefreshRate(bool shown)
{
    _refreshRateShown = shown;
    _refreshRate->setVisible(shown);
    syncMenu();
    update();
}

void Plot::keepAllData(bool kept)
{
    _allDataKept = kept;
    syncMenu();
}

void Plot::setMaxVisibleItems(int maxVisibleItems)
{
    // A value without an entry of its own gets the extra entry, which
    // stays offered once shown.
    static const int kEntries[] = {10, 50, 100, 500, 1000};
    if (maxVisibleItems >= 1 &&
        std::find(std::begin(kEntries), std::end(kEntries), maxVisibleItems) == std::end(kEntries))
        _customLimit = maxVisibleItems;
    _maxVisibleItems = maxVisibleItems;
    syncMenu();
}

void Plot::setWorkingDirectory(const QString& workingDirectory)
{
    if (QFileInfo(workingDirectory).isDir()) {
        _workingDirectory = workingDirectory;
    } else {
        UERROR("The directory \"%s\" doesn't exist", toStd(workingDirectory).c_str());
    }
}

// ---- Replot ----

void Plot::paintEvent(QPaintEvent* event)
{
    replot();
    QWidget::paintEvent(event);
}

namespace {

// Each extent with a value, and the ruler of that axis shows numbers.
bool hasExtent(const bool set[4], int axis)
{
    return set[2 * axis] || set[2 * axis + 1];
}

} // namespace

void Plot::replot()
{
    const QList<PlotCurve*> curves = _curves;
    if (_maxVisibleItems > 0) {
        PlotCurve* longest = nullptr;
        for (PlotCurve* curve : curves) {
            if (curve->isVisible() && (!longest || curve->itemsSize() > longest->itemsSize()))
                longest = curve;
        }
        if (longest && (longest->itemsSize() - 1) / 2 >= _maxVisibleItems)
            _axisMaximums[0] =
                static_cast<float>(longest->getItemData(longest->itemsSize() - 1 - 2 * _maxVisibleItems).x());
    }

    _replotStale = false;
    const float* extents = _zoomed ? _zoom : _axisMaximums;
    float xMin = extents[0];
    float xMax = extents[1];
    float yMin = extents[2];
    float yMax = extents[3];
    _verticalAxis->setLabelsShown(_zoomed || hasExtent(_axisMaximumsSet, 1));
    _horizontalAxis->setLabelsShown(_zoomed || hasExtent(_axisMaximumsSet, 0));
    _verticalAxis->setRounded(!_zoomed);
    _horizontalAxis->setRounded(!_zoomed);
    _verticalAxis->setAxis(yMin, yMax);
    _horizontalAxis->setAxis(xMin, xMax);

    QGraphicsScene* scene = _view->scene();
    const QRectF rect(0, 0, _view->width(), _view->height());
    if (scene->sceneRect() != rect)
        scene->setSceneRect(rect);
    // Scene coordinates start at the viewport's corner, whatever its frame.
    for (QScrollBar* bar : {_view->horizontalScrollBar(), _view->verticalScrollBar()}) {
        if (bar->value() != bar->minimum())
            bar->setValue(bar->minimum());
    }
    const float W = static_cast<float>(rect.width());
    const float H = static_cast<float>(rect.height());
    const int bH = _horizontalAxis->border();
    const int bV = _verticalAxis->border();

    const float scaleX = xMax == xMin ? 1.0f : (W - 2 * bH) / (xMax - xMin);
    const float scaleY = yMax == yMin ? 1.0f : (H - 2 * bV) / (yMax - yMin);
    _shown[0] = xMin;
    _shown[1] = xMax;
    _shown[2] = yMin;
    _shown[3] = yMax;
    _shownScale[0] = scaleX;
    _shownScale[1] = scaleY;
    _shownBorder[0] = bH;
    _shownBorder[1] = bV;
    // Data left of a zoomed range is only out of sight, never dropped.
    const bool keep = _zoomed || _allDataKept;
    for (PlotCurve* curve : curves) {
        if (curve->isVisible())
            curve->update(scaleX, scaleY, (bH - 2) / scaleX - xMin, (bV - 2) / scaleY + yMax, 1, -1, keep);
    }

    drawGrid(bH, bV, W, H);
    if (_refreshRateShown)
        updateRefreshRate();
}

void Plot::drawGrid(float bH, float bV, float W, float H)
{
    // Rebuilt only when it would change: a new line item asks the view for
    // a repaint of its own.
    const bool shown = _gridShown;
    const QVector<float> key{
        shown ? 1.0f : 0.0f, bH, bV, W, H, float(_verticalAxis->count()), float(_horizontalAxis->count())};
    if (key == _gridKey)
        return;
    _gridKey = key;
    qDeleteAll(_hDiv);
    _hDiv.clear();
    qDeleteAll(_vDiv);
    _vDiv.clear();
    if (!shown)
        return;
    QGraphicsScene* scene = _view->scene();
    // The view draws the grid beneath the curves; the items only hold it.
    auto line = [scene](qreal x1, qreal y1, qreal x2, qreal y2, const QPen& pen) {
        QGraphicsLineItem* item = scene->addLine(x1, y1, x2, y2, pen);
        item->setFlag(QGraphicsItem::ItemHasNoContents, true);
        return item;
    };
    const QPen solid(plotInk(_view->palette()));
    QPen dashed = solid;
    dashed.setStyle(Qt::DashLine);
    bH -= 2;
    bV -= 2;
    const int w = static_cast<int>(W - 2 * bH);
    const int h = static_cast<int>(H - 2 * bV);
    // A step of zero or less (a view shorter than its ticks) draws no lines
    // rather than looping for ever.
    const float stepY = static_cast<float>(h / _verticalAxis->count());
    if (stepY > 0) {
        for (float y = 0; y < stepY + h; y += 5 * stepY) {
            const float yy = y + bV;
            _hDiv.append(line(0, yy, bH, yy, solid));
            _hDiv.append(line(bH, yy, w + bH, yy, dashed));
            _hDiv.append(line(w + bH, yy, w + 2 * bH, yy, solid));
        }
    }
    const float stepX = static_cast<float>(w / _horizontalAxis->count());
    if (stepX > 0) {
        for (float x = 0; x < stepX + w; x += 5 * stepX) {
            const float xx = x + bH;
            _vDiv.append(line(xx, 0, xx, bV, solid));
            _vDiv.append(line(xx, bV, xx, h + bV, dashed));
            _vDiv.append(line(xx, h + bV, xx, h + 2 * bV, solid));
        }
    }
}

void Plot::updateRefreshRate()
{
    const qint64 interval = _refreshIntervalTime.restart();
    if (interval > 0) {
        const int rate = qRound(1000.0 / double(interval));
        if (rate > 0 && rate < _lowestRefreshRate)
            _lowestRefreshRate = rate;
    }
    if (_refreshStartTime.elapsed() > 100) {
        _refreshRate->setText(QString::number(_lowestRefreshRate));
        _lowestRefreshRate = 99;
        _refreshStartTime.restart();
    }
}

void Plot::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        // Points, their texts and the grid take their colours from it.
        _view->scene()->setPalette(palette());
        _gridKey.clear();
        requestReplot();
    }
    QWidget::changeEvent(event);
}

// ---- Mouse zoom and pan ----

QPointF Plot::dataAt(const QPointF& scenePos) const
{
    return QPointF((scenePos.x() - _shownBorder[0] + 2) / _shownScale[0] + _shown[0],
                   _shown[3] - (scenePos.y() - _shownBorder[1] + 2) / _shownScale[1]);
}

namespace {

// Float keeps about seven digits: a range narrower than that around its
// values, or wider than floats go, cannot be shown.
bool showableRange(double min, double max)
{
    const double span = max - min;
    const double magnitude = std::max(std::abs(min), std::abs(max));
    return span > 1e-5 * magnitude && span > 1e-30 && span < 1e30;
}

} // namespace

void Plot::zoomAt(const QPointF& scenePos, double factor)
{
    if (!(factor > 0))
        return;
    const QPointF anchor = dataAt(scenePos);
    float zoom[4];
    for (int axis = 0; axis < 2; ++axis) {
        const double at = axis == 0 ? anchor.x() : anchor.y();
        double min = _shown[2 * axis];
        double max = _shown[2 * axis + 1];
        // A range of one value has no scale yet: give it a unit around it.
        if (min == max) {
            min -= 0.5;
            max += 0.5;
        }
        min = at - (at - min) * factor;
        max = at + (max - at) * factor;
        if (!showableRange(min, max))
            return;
        zoom[2 * axis] = static_cast<float>(min);
        zoom[2 * axis + 1] = static_cast<float>(max);
    }
    std::copy(zoom, zoom + 4, _zoom);
    setZoomed(true);
}

void Plot::panBy(const QPointF& pixels)
{
    const double dx = pixels.x() / _shownScale[0];
    const double dy = pixels.y() / _shownScale[1];
    float moved[4];
    for (int i = 0; i < 4; ++i)
        moved[i] = static_cast<float>(_shown[i] + (i < 2 ? -dx : dy));
    if (!showableRange(moved[0], moved[1]) || !showableRange(moved[2], moved[3]))
        return;
    std::copy(moved, moved + 4, _zoom);
    setZoomed(true);
}

void Plot::resetZoom()
{
    if (_zoomed)
        setZoomed(false);
}

void Plot::setZoomed(bool zoomed)
{
    _zoomed = zoomed;
    syncMenu();
    // Placed at once: the next mouse event maps through the new range.
    if (_closing)
        return;
    replot();
    _view->viewport()->update();
    _verticalAxis->update();
    _horizontalAxis->update();
}

void Plot::showCoordinates(const QPointF& scenePos)
{
    if (!_coordinates) {
        // Made on first use: most figures are never hovered.
        _coordinates = new QLabel(_view->viewport());
        _coordinates->setObjectName("coordinates");
        _coordinates->setAttribute(Qt::WA_TransparentForMouseEvents);
        _coordinates->setAutoFillBackground(true);
        _coordinates->setBackgroundRole(QPalette::ToolTipBase);
        _coordinates->setForegroundRole(QPalette::ToolTipText);
        _coordinates->setContentsMargins(3, 1, 3, 1);
    }
    const QPointF data = dataAt(scenePos);
    _coordinates->setText(tr("x = %1, y = %2").arg(data.x(), 0, 'g', 6).arg(data.y(), 0, 'g', 6));
    _coordinates->adjustSize();
    const QWidget* viewport = _view->viewport();
    _coordinates->move(viewport->width() - _coordinates->width() - 2, 2);
    _coordinates->show();
}

void Plot::hideCoordinates()
{
    if (_coordinates)
        _coordinates->hide();
}

// ---- Menu, export and capture ----

void Plot::contextMenuEvent(QContextMenuEvent* event)
{
    // The chosen entry's triggered() does the work.
    contextMenu()->exec(event->globalPos());
}

void Plot::menuActionTriggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    if (action == _aShowLegend) {
        showLegend(action->isChecked());
    } else if (action == _aShowGrid) {
        showGrid(action->isChecked());
    } else if (action == _aShowRefreshRate) {
        showRefreshRate(action->isChecked());
    } else if (action == _aKeepAllData) {
        keepAllData(action->isChecked());
    } else if (action->actionGroup() == _limitGroup) {
        setMaxVisibleItems(action->text().toInt());
        updateAxis();
    } else if (action == _aAddHorizontalLine || action == _aAddVerticalLine) {
        addLineFromMenu(action);
    } else if (action == _aChangeTitle) {
        bool ok = false;
        const QString current = _title->text().isEmpty() ? objectName() : _title->text();
        const QString text =
            QInputDialog::getText(this, action->text(), tr("Title :"), QLineEdit::Normal, current, &ok);
        if (ok)
            setTitle(text);
    } else if (action == _aChangeXLabel) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, action->text(), tr("X axis label :"), QLineEdit::Normal, _xLabel->text(), &ok);
        if (ok)
            setXLabel(text);
    } else if (action == _aChangeYLabel) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, action->text(), tr("Y axis label :"), QLineEdit::Normal, _yLabel->text(), &ok);
        if (ok)
            setYLabel(text, _yLabel->orientation());
    } else if (action == _aYLabelVertical) {
        setYLabel(_yLabel->text(), action->isChecked() ? Qt::Vertical : Qt::Horizontal);
    } else if (action == _aSaveFigure) {
        exportFigure();
    } else if (action == _aAutoScreenCapture) {
        _autoCapture = action->isChecked();
        if (_autoCapture)
            selectScreenCaptureFormat();
    } else if (action == _aClearData) {
        for (PlotCurve* curve : qAsConst(_curves)) {
            if (!qobject_cast<ThresholdCurve*>(curve))
                curve->clear();
        }
        update();
    } else if (action == _aResetZoom) {
        resetZoom();
    } else {
        UWARN("Unknown action");
    }
}

void Plot::addLineFromMenu(QAction* action)
{
    const QString entry = action->text();
    const bool horizontal = action == _aAddHorizontalLine;
    bool ok = false;
    QString name = QInputDialog::getText(this, entry, tr("New line name :"), QLineEdit::Normal, QString(), &ok);
    while (ok) {
        if (name.isEmpty() || contains(name)) {
            QMessageBox::warning(this, entry, tr("The name is not valid or it is already used in this plot."),
                                 QMessageBox::Ok);
            name = QInputDialog::getText(this, entry, tr("New line name :"), QLineEdit::Normal, QString(), &ok);
            continue;
        }
        const float min = horizontal ? _axisMaximums[2] : _axisMaximums[0];
        const float max = horizontal ? _axisMaximums[3] : _axisMaximums[1];
        const QString prompt =
            tr("%1 value (min=%2, max=%3):")
                .arg(horizontal ? "Y" : "X", QString::number(min, 'g', 6), QString::number(max, 'g', 6));
        const double value = QInputDialog::getDouble(this, entry, prompt, (double(min) + double(max)) / 2, -2147483647,
                                                     2147483647, 4, &ok);
        if (ok)
            addThreshold(name, static_cast<float>(value), horizontal ? Qt::Horizontal : Qt::Vertical);
        return;
    }
}

void Plot::exportFigure()
{
    const QString fileName =
        QFileDialog::getSaveFileName(this, tr("Save figure to ..."), QDir::homePath() + "/" + objectName() + ".png",
                                     "*.png *.xpm *.jpg *.pdf *.svg");
    if (fileName.isEmpty())
        return;
    QString error;
    if (!saveFigure(fileName, error)) {
        UWARN("The figure was not saved to \"%s\": %s", toStd(fileName).c_str(), toStd(error).c_str());
        QMessageBox::warning(this, tr("Save figure..."), error);
    }
}

bool Plot::saveFigure(const QString& fileName, QString& error)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    QString format;
    if (suffix == "svg" || suffix == "pdf")
        format = suffix;
    else if (QImageWriter::supportedImageFormats().contains(suffix.toLower().toLatin1()))
        format = suffix.toLower();
    // Refused before anything is opened: the target is never truncated.
    if (format.isEmpty()) {
        error =
            tr("The figure was not saved: the format \"%1\" is not supported (png, xpm, jpg, pdf or svg).").arg(suffix);
        return false;
    }
    if (info.exists() && !info.isFile()) {
        error = tr("The figure was not saved: \"%1\" is not a regular file.").arg(fileName);
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = tr("The figure was not saved: %1").arg(file.errorString());
        return false;
    }
    const bool flatSwitched = !_legend->isFlat();
    if (flatSwitched)
        _legend->setFlat(true);
    const bool written = writeFigure(&file, format);
    if (flatSwitched)
        _legend->setFlat(false);
    if (!written) {
        file.cancelWriting();
        error = tr("The figure was not saved: it could not be written as %1.").arg(format);
        return false;
    }
    if (!file.commit()) {
        error = tr("The figure was not saved: %1").arg(file.errorString());
        return false;
    }
    return true;
}

bool Plot::writeFigure(QIODevice* device, const QString& format)
{
    // Painted over white rather than through a white palette: changing the
    // palette and back would repaint the whole figure once more afterwards.
    const RenderFlags flags = DrawChildren;
    const QRect frame(QPoint(0, 0), size());
    auto paint = [&](QPaintDevice* target) {
        QPainter painter;
        if (!painter.begin(target))
            return false;
        painter.fillRect(frame, Qt::white);
        render(&painter, QPoint(), QRegion(frame), flags);
        return painter.end();
    };
    if (format == "svg") {
        QSvgGenerator generator;
        generator.setOutputDevice(device);
        generator.setSize(size());
        generator.setViewBox(frame);
        generator.setResolution(logicalDpiX());
        return paint(&generator);
    }
    if (format == "pdf") {
        // One page the size of the figure, at screen resolution.
        QPdfWriter writer(device);
        writer.setResolution(logicalDpiX());
        const QSizeF points = QSizeF(size()) * 72.0 / logicalDpiX();
        const bool landscape = points.width() > points.height();
        const QPageSize page(landscape ? points.transposed() : points, QPageSize::Point, QString(),
                             QPageSize::ExactMatch);
        writer.setPageLayout(
            QPageLayout(page, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        return paint(&writer);
    }
    QImage image(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatioF());
    if (!paint(&image))
        return false;
    return image.save(device, format.toLatin1().constData());
}

void Plot::selectScreenCaptureFormat()
{
    bool ok = false;
    const QString format =
        QInputDialog::getItem(this, tr("Select format"), tr("Format:"), QStringList{"png", "jpg"}, 0, false, &ok);
    if (ok && !format.isEmpty())
        _autoScreenCaptureFormat = format;
    captureScreen();
}

void Plot::captureScreen()
{
    if (!_autoCapture)
        return;
    const QString path = plotCaptureFilePath(_workingDirectory, objectName(), QDateTime::currentMSecsSinceEpoch(),
                                             _autoScreenCaptureFormat);
    QDir dir(_workingDirectory);
    if (!dir.exists("ScreensCaptured"))
        dir.mkdir("ScreensCaptured");
    const QString sub = QString(objectName()).replace(' ', '_');
    QDir captures(_workingDirectory + "/ScreensCaptured");
    if (!captures.exists(sub))
        captures.mkdir(sub);
    grab().toImage().save(path);
}

} // namespace zelmar
