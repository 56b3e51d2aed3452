// Points, curves and threshold lines of the plotting toolkit.
#include <QFocusEvent>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>

#include <korvo/ULogger.h>

#include "Plot.h"

namespace zelmar {

namespace {

// Shared pens: every point holds one of two, which keeps the per-point
// state small and lets the view compare pens cheaply.
const QPen& outlinePen(int width)
{
    static const QPen thin(QBrush(Qt::black), 1);
    static const QPen thick(QBrush(Qt::black), 2);
    return width == 2 ? thick : thin;
}

// Points and segments inside a plot are drawn by the plot's view in one
// pass; anywhere else they paint themselves.
void setDrawnByPlot(QGraphicsItem* item, bool drawnByPlot)
{
    item->setFlag(QGraphicsItem::ItemHasNoContents, drawnByPlot);
}

// Destroys the items newest first: a scene finds and drops its most recent
// items cheaply, while dropping its oldest moves every later one.
void deleteItems(QList<QGraphicsItem*>& items)
{
    while (!items.isEmpty())
        delete items.takeLast();
}

// The view does not follow the contents of items it draws itself.
void repaintScene(QGraphicsScene* scene)
{
    if (scene)
        scene->update();
}

const char* kThresholdItemsError = "A threshold must has only 3 items (1 PlotItem + 1 QGraphicsLineItem + 1 PlotItem)";

// A segment whose bounding rectangle comes from its end points: the stock
// one strokes the whole line for every wide pen, on every move.
class PlotSegment : public QGraphicsLineItem {
public:
    QRectF boundingRect() const override
    {
        const QLineF l = line();
        // Half the pen on each side, with room for the corners of the caps.
        const qreal margin = pen().widthF() * 0.75 + 1;
        return QRectF(l.p1(), l.p2()).normalized().adjusted(-margin, -margin, margin, margin);
    }
};

} // namespace

// ---- PlotItem ----

PlotItem::PlotItem(double dataX, double dataY, double width) : QGraphicsEllipseItem(0, 0, width, width)
{
    _data = QPointF(dataX, dataY);
    init(width);
}

PlotItem::PlotItem(const QPointF& data, double width) : QGraphicsEllipseItem(0, 0, width, width), _data(data)
{
    init(width);
}

void PlotItem::init(double)
{
    setZValue(1);
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    setPen(outlinePen(1));
}

void PlotItem::ensureDescriptionText()
{
    if (_text)
        return;
    _text = new QGraphicsSimpleTextItem(this);
    _text->setVisible(false);
}

PlotItem::~PlotItem()
{
    if (_previousItem && _nextItem) {
        _previousItem->setNextItem(_nextItem);
    } else if (_previousItem) {
        _previousItem->_nextItem = nullptr;
    } else if (_nextItem) {
        _nextItem->_previousItem = nullptr;
    }
}

void PlotItem::setData(const QPointF& data)
{
    _data = data;
    if (_text && _text->isVisibleTo(this))
        _text->setText(descriptionText());
}

QString PlotItem::descriptionText() const
{
    return QString("(%1,%2)").arg(QString::number(_data.x(), 'g', 6), QString::number(_data.y(), 'g', 6));
}

bool PlotItem::isDescriptionShown() const
{
    return _text && _text->isVisibleTo(this);
}

void PlotItem::setPreviousItem(PlotItem* previousItem)
{
    if (_previousItem == previousItem)
        return;
    _previousItem = previousItem;
    if (previousItem)
        previousItem->setNextItem(this);
}

void PlotItem::setNextItem(PlotItem* nextItem)
{
    if (_nextItem == nextItem)
        return;
    _nextItem = nextItem;
    if (nextItem)
        nextItem->setPreviousItem(this);
}

void PlotItem::showDescription(bool shown)
{
    if (!shown) {
        setPen(outlinePen(1));
        if (_text)
            _text->setVisible(false);
        repaintScene(scene());
        return;
    }
    setPen(outlinePen(2));
    repaintScene(scene());
    ensureDescriptionText();
    _text->setText(descriptionText());
    if (QGraphicsScene* s = scene()) {
        const qreal sw = s->sceneRect().width();
        const QPointF p = pos();
        const QSizeF t = _text->boundingRect().size();
        qreal x = p.x() - t.width();
        if (p.x() - t.width() < 0)
            x = 0;
        else if (p.x() + t.width() > sw)
            x = sw - t.width();
        qreal y = p.y() - t.height();
        if (y < 0)
            y = 0;
        _text->setPos(mapFromScene(QPointF(x, y)));
    }
    _text->setVisible(true);
}

void PlotItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (scene() && !scene()->focusItem())
        showDescription(true);
    else {
        setPen(outlinePen(2));
        repaintScene(scene());
    }
    QGraphicsEllipseItem::hoverEnterEvent(event);
}

void PlotItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (!hasFocus())
        showDescription(false);
    QGraphicsEllipseItem::hoverLeaveEvent(event);
}

void PlotItem::focusInEvent(QFocusEvent* event)
{
    showDescription(true);
    QGraphicsEllipseItem::focusInEvent(event);
}

void PlotItem::focusOutEvent(QFocusEvent* event)
{
    showDescription(false);
    QGraphicsEllipseItem::focusOutEvent(event);
}

void PlotItem::keyReleaseEvent(QKeyEvent* event)
{
    PlotItem* target = nullptr;
    if (event->key() == Qt::Key_Right) {
        for (target = _nextItem; target && !target->isVisible(); target = target->_nextItem) {
        }
    } else if (event->key() == Qt::Key_Left) {
        for (target = _previousItem; target && !target->isVisible(); target = target->_previousItem) {
        }
    }
    if (target) {
        clearFocus();
        target->setFocus(Qt::OtherFocusReason);
    }
    QGraphicsEllipseItem::keyReleaseEvent(event);
}

// ---- PlotCurve ----

PlotCurve::PlotCurve(const QString& name, QObject* parent) : QObject(parent), _name(name) {}

PlotCurve::PlotCurve(const QString& name, const QVector<float>& x, const QVector<float>& y, QObject* parent)
    : QObject(parent), _name(name)
{
    setData(x, y);
}

PlotCurve::PlotCurve(const QString& name, QVector<PlotItem*> data, QObject* parent) : QObject(parent), _name(name)
{
    setData(data);
}

PlotCurve::~PlotCurve()
{
    if (_plot) {
        Plot* plot = _plot;
        detach(plot);
        plot->forgetCurve(this);
    }
    UDEBUG("%s", _name.toStdString().c_str());
    deleteItems(_items);
}

float PlotCurve::nextX() const
{
    if (_items.isEmpty())
        return _xStart;
    return static_cast<float>(static_cast<PlotItem*>(_items.last())->data().x()) + _xIncrement;
}

void PlotCurve::_addValue(PlotItem* data)
{
    if (!data) {
        UERROR("Data is null ?!?");
        return;
    }
    const float x = static_cast<float>(data->data().x());
    const float y = static_cast<float>(data->data().y());
    if (_minMax.size() != 4)
        _minMax.assign(4, 0.0f);
    QGraphicsScene* scene = _plot ? _plot->scene() : nullptr;
    if (_items.isEmpty()) {
        _minMax = {x, x, y, y};
    } else {
        auto* last = static_cast<PlotItem*>(_items.last());
        data->setPreviousItem(last);
        auto* segment = new PlotSegment();
        segment->setPen(_pen);
        segment->setVisible(false);
        _items.append(segment);
        if (scene) {
            setDrawnByPlot(segment, true);
            scene->addItem(segment);
        }
        if (x < _minMax[0])
            _minMax[0] = x;
        if (x > _minMax[1])
            _minMax[1] = x;
        if (y < _minMax[2])
            _minMax[2] = y;
        if (y > _minMax[3])
            _minMax[3] = y;
    }
    _items.append(data);
    data->setVisible(false);
    if (scene) {
        setDrawnByPlot(data, true);
        scene->addItem(data);
    }
}

void PlotCurve::addValue(PlotItem* data)
{
    if (!data)
        return;
    _addValue(data);
    Q_EMIT dataChanged(this);
}

void PlotCurve::addValue(float y)
{
    _addValue(new PlotItem(nextX(), y, 2));
    Q_EMIT dataChanged(this);
}

void PlotCurve::addValue(float x, float y)
{
    _addValue(new PlotItem(x, y, 2));
    Q_EMIT dataChanged(this);
}

void PlotCurve::addValue(const QString& y)
{
    bool ok = false;
    const float value = y.toFloat(&ok);
    if (!ok) {
        UERROR("Value not valid, must be a number, received %s", y.toStdString().c_str());
        return;
    }
    addValue(value);
}

void PlotCurve::addValues(QVector<PlotItem*>& data)
{
    for (PlotItem* item : data)
        _addValue(item);
    Q_EMIT dataChanged(this);
}

void PlotCurve::addValues(const QVector<float>& xs, const QVector<float>& ys)
{
    const int n = std::min(xs.size(), ys.size());
    for (int i = 0; i < n; ++i)
        _addValue(new PlotItem(xs[i], ys[i], 2));
    Q_EMIT dataChanged(this);
}

void PlotCurve::addValues(const QVector<float>& ys)
{
    for (float y : ys)
        _addValue(new PlotItem(nextX(), y, 2));
    Q_EMIT dataChanged(this);
}

void PlotCurve::setData(const QVector<float>& x, const QVector<float>& y)
{
    if (x.size() != y.size()) {
        UERROR("Data vectors have not the same size.");
        return;
    }
    clear();
    for (int i = 0; i < x.size(); ++i) {
        _addValue(new PlotItem(x[i], y[i], 2));
        Q_EMIT dataChanged(this);
    }
}

void PlotCurve::setData(QVector<PlotItem*>& data)
{
    clear();
    for (PlotItem* item : data) {
        if (!item)
            continue;
        _addValue(item);
        Q_EMIT dataChanged(this);
    }
}

void PlotCurve::clear()
{
    UDEBUG("%s", _name.toStdString().c_str());
    deleteItems(_items);
    repaintScene(_plot ? _plot->scene() : nullptr);
}

int PlotCurve::removeItem(int index)
{
    // An odd index is a segment: only points can be removed.
    if (index < 0 || index >= _items.size() || index % 2 != 0)
        return index;
    if (index > 0) {
        delete _items.takeAt(index - 1);
        --index;
    } else if (_items.size() > 1) {
        delete _items.takeAt(1);
    }
    auto* item = static_cast<PlotItem*>(_items.takeAt(index));
    if (_minMax.size() == 4) {
        const float x = static_cast<float>(item->data().x());
        const float y = static_cast<float>(item->data().y());
        if (x == _minMax[0] || x == _minMax[1] || y == _minMax[2] || y == _minMax[3])
            updateMinMax();
    }
    delete item;
    repaintScene(_plot ? _plot->scene() : nullptr);
    return index;
}

void PlotCurve::removeItem(PlotItem* item)
{
    if (_items.isEmpty() || !item)
        return;
    if (_items.first() == item) {
        if (_items.size() > 1)
            delete _items.takeAt(1);
        _items.removeFirst();
    } else {
        const int index = _items.indexOf(item, 1);
        if (index < 0)
            return;
        delete _items.takeAt(index - 1);
        _items.removeAt(index - 1);
    }
    if (QGraphicsScene* scene = item->scene()) {
        scene->removeItem(item);
        repaintScene(scene);
    }
    setDrawnByPlot(item, false);
    // Keep the chain of the remaining points closed; the caller owns the point now.
    PlotItem* previous = item->previousItem();
    PlotItem* next = item->nextItem();
    item->setPreviousItem(nullptr);
    item->setNextItem(nullptr);
    if (previous && next) {
        previous->setNextItem(next);
    } else if (previous) {
        previous->setNextItem(nullptr);
    } else if (next) {
        next->setPreviousItem(nullptr);
    }
}

QPointF PlotCurve::getItemData(int index)
{
    if (index >= 0 && index < _items.size() && index % 2 == 0)
        return static_cast<PlotItem*>(_items.at(index))->data();
    UERROR("Wrong index, not pointing on a PlotItem");
    return QPointF(0, 0);
}

void PlotCurve::getData(QVector<float>& x, QVector<float>& y) const
{
    x.clear();
    y.clear();
    const int n = (_items.size() + 1) / 2;
    x.reserve(n);
    y.reserve(n);
    for (int i = 0; i < _items.size(); i += 2) {
        const QPointF& d = static_cast<PlotItem*>(_items.at(i))->data();
        x.append(static_cast<float>(d.x()));
        y.append(static_cast<float>(d.y()));
    }
}

void PlotCurve::setPen(const QPen& pen)
{
    _pen = pen;
    for (int i = 1; i < _items.size(); i += 2)
        static_cast<QGraphicsLineItem*>(_items.at(i))->setPen(_pen);
    repaintScene(_plot ? _plot->scene() : nullptr);
}

void PlotCurve::setBrush(const QBrush& brush)
{
    _brush = brush;
    UWARN("Not used...");
}

void PlotCurve::setVisible(bool visible)
{
    _visible = visible;
    for (QGraphicsItem* item : qAsConst(_items))
        item->setVisible(visible);
    repaintScene(_plot ? _plot->scene() : nullptr);
}

bool PlotCurve::isMinMaxValid() const
{
    return !_minMax.empty();
}

void PlotCurve::updateMinMax()
{
    if (_items.isEmpty()) {
        _minMax.clear();
        return;
    }
    const QPointF& first = static_cast<PlotItem*>(_items.first())->data();
    float x = static_cast<float>(first.x());
    float y = static_cast<float>(first.y());
    _minMax = {x, x, y, y};
    for (int i = 2; i < _items.size(); i += 2) {
        const QPointF& d = static_cast<PlotItem*>(_items.at(i))->data();
        x = static_cast<float>(d.x());
        y = static_cast<float>(d.y());
        if (x < _minMax[0])
            _minMax[0] = x;
        if (x > _minMax[1])
            _minMax[1] = x;
        if (y < _minMax[2])
            _minMax[2] = y;
        if (y > _minMax[3])
            _minMax[3] = y;
    }
}

void PlotCurve::attach(Plot* plot)
{
    if (!plot || plot == _plot)
        return;
    setParent(plot);
    if (_plot)
        _plot->removeCurve(this);
    _plot = plot;
    QGraphicsScene* scene = plot->scene();
    for (QGraphicsItem* item : qAsConst(_items)) {
        setDrawnByPlot(item, true);
        scene->addItem(item);
    }
    repaintScene(scene);
}

void PlotCurve::detach(Plot* plot)
{
    UDEBUG("curve=\"%s\" from plot=\"%s\"", _name.toStdString().c_str(),
           plot ? plot->objectName().toStdString().c_str() : "");
    if (!plot || plot != _plot)
        return;
    _plot = nullptr;
    QGraphicsScene* scene = plot->scene();
    // Newest first, as in deleteItems.
    for (auto it = _items.crbegin(); it != _items.crend(); ++it) {
        if ((*it)->scene())
            (*it)->scene()->removeItem(*it);
        setDrawnByPlot(*it, false);
    }
    repaintScene(scene);
}

void PlotCurve::update(float scaleX, float scaleY, float offsetX, float offsetY, int xDir, int yDir, bool allDataKept)
{
    if (_items.isEmpty())
        return;
    const float sx = xDir >= 0 ? 1.0f : -1.0f;
    const float sy = yDir >= 0 ? 1.0f : -1.0f;
    auto mapX = [&](const QPointF& d) { return (sx * static_cast<float>(d.x()) + offsetX) * scaleX; };
    auto mapY = [&](const QPointF& d) { return (sy * static_cast<float>(d.y()) + offsetY) * scaleY; };
    QGraphicsScene* scene = _plot ? _plot->scene() : nullptr;
    const qreal sceneWidth = scene ? scene->sceneRect().width() : 0;
    bool dropping = false;
    for (int i = _items.size() - 1; i >= 0; --i) {
        if (i % 2 == 0) {
            auto* point = static_cast<PlotItem*>(_items.at(i));
            if (!dropping) {
                const qreal w = point->rect().width();
                point->setPos(mapX(point->data()) - w / 2, mapY(point->data()) - w / 2);
                if (!point->isVisible())
                    point->setVisible(true);
            } else if (allDataKept) {
                if (!point->isVisible())
                    break;
                point->setVisible(false);
            } else {
                i = removeItem(i);
            }
        } else {
            auto* segment = static_cast<QGraphicsLineItem*>(_items.at(i));
            if (!dropping) {
                const QPointF& older = static_cast<PlotItem*>(_items.at(i - 1))->data();
                const QPointF& newer = static_cast<PlotItem*>(_items.at(i + 1))->data();
                const float x1 = mapX(older);
                const float x2 = mapX(newer);
                segment->setLine(x1, mapY(older), x2, mapY(newer));
                if (!segment->isVisible())
                    segment->setVisible(true);
                if (x2 >= x1)
                    dropping = x2 < -(x2 - x1);
                else
                    dropping = x2 > sceneWidth + (x1 - x2);
            } else if (allDataKept) {
                segment->setVisible(false);
            }
        }
    }
}

// ---- ThresholdCurve ----

ThresholdCurve::ThresholdCurve(const QString& name, float value, Qt::Orientation orientation, QObject* parent)
    : PlotCurve(name, parent), _orientation(orientation)
{
    if (orientation == Qt::Horizontal) {
        addValue(new PlotItem(0, value, 2));
        addValue(new PlotItem(1, value, 2));
    } else {
        addValue(new PlotItem(value, 0, 2));
        addValue(new PlotItem(value, 1, 2));
    }
}

ThresholdCurve::~ThresholdCurve() = default;

void ThresholdCurve::setThreshold(float threshold)
{
    UDEBUG("%f", threshold);
    if (_items.size() != 3) {
        UERROR("%s", kThresholdItemsError);
        return;
    }
    for (int i : {0, 2}) {
        auto* point = static_cast<PlotItem*>(_items.at(i));
        QPointF d = point->data();
        if (_orientation == Qt::Horizontal)
            d.setY(threshold);
        else
            d.setX(threshold);
        point->setData(d);
    }
}

void ThresholdCurve::setOrientation(Qt::Orientation orientation)
{
    if (orientation == _orientation)
        return;
    _orientation = orientation;
    if (_items.size() != 3) {
        UERROR("%s", kThresholdItemsError);
        return;
    }
    for (int i : {0, 2}) {
        auto* point = static_cast<PlotItem*>(_items.at(i));
        const QPointF d = point->data();
        point->setData(QPointF(d.y(), d.x()));
    }
}

void ThresholdCurve::update(float scaleX, float scaleY, float offsetX, float offsetY, int xDir, int yDir,
                            bool allDataKept)
{
    Q_UNUSED(allDataKept);
    if (_items.size() == 3 && plot()) {
        const QRectF sceneRect = plot()->scene()->sceneRect();
        auto* first = static_cast<PlotItem*>(_items.first());
        auto* last = static_cast<PlotItem*>(_items.last());
        if (_orientation == Qt::Horizontal) {
            first->setData(QPointF(-offsetX / xDir, first->data().y()));
            last->setData(QPointF((sceneRect.width() / scaleX - offsetX) / xDir, last->data().y()));
        } else {
            first->setData(QPointF(first->data().x(), -offsetY / yDir));
            last->setData(QPointF(last->data().x(), (sceneRect.height() / scaleY - offsetY) / yDir));
        }
        updateMinMax();
    } else {
        UERROR("%s", kThresholdItemsError);
    }
    // A line is never trimmed like old data: a vertical line left of the view
    // would otherwise lose its points for good.
    PlotCurve::update(scaleX, scaleY, offsetX, offsetY, xDir, yDir, true);
}

} // namespace zelmar
