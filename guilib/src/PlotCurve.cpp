// Points, curves and threshold lines of the plotting toolkit.
#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>

#include <QFocusEvent>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QLineF>

#include <korvo/ULogger.h>

#include "Plot.h"

namespace zelmar {

namespace {

// Shared pens: every point on the default palette holds one of two.
QPen outlinePen(int width, const QGraphicsScene* scene)
{
    static const QPen thin(QBrush(Qt::black), 1);
    static const QPen thick(QBrush(Qt::black), 2);
    const QColor ink = scene ? plotInk(scene->palette()) : QColor(Qt::black);
    // With black ink any width but 2 gets the one pixel pen; another ink gets a pen of its own
    // with the width asked for.
    if (ink == QColor(Qt::black))
        return width == 2 ? thick : thin;
    return QPen(ink, width);
}

// Lowest and highest of a block of values and whether they never decrease.
struct BlockBounds {
    float low;
    float high;
    bool ascending;
};

// One pass over n > 0 values, in vector instructions where there are any;
// the order is checked only when asked.
BlockBounds blockBounds(const float* v, int n, bool checkOrder)
{
    // Starting from the first value gives right bounds for a single value, and starting the loop
    // at 1 means each value has a predecessor to compare with.
    BlockBounds b{v[0], v[0], true};
    int i = 1;
#if CV_SIMD
    const int lanes = cv::v_float32::nlanes;
    if (n > 2 * lanes) {
        cv::v_float32 low = cv::vx_setall_f32(v[0]);
        cv::v_float32 high = low;
        cv::v_float32 descents = cv::vx_setzero_f32();
        for (; i + lanes <= n; i += lanes) {
            const cv::v_float32 value = cv::vx_load(v + i);
            low = cv::v_min(low, value);
            high = cv::v_max(high, value);
            // The second load is shifted back by one, so each lane meets its predecessor, also
            // across block borders. With 4 lanes and n = 11 the blocks start at 1 and 5, and the
            // scalar loop below takes 9 and 10.
            if (checkOrder)
                descents = descents | (value < cv::vx_load(v + i - 1));
        }
        b.low = cv::v_reduce_min(low);
        b.high = cv::v_reduce_max(high);
        b.ascending = !cv::v_check_any(descents);
    }
#endif
    for (; i < n; ++i) {
        b.low = std::min(b.low, v[i]);
        b.high = std::max(b.high, v[i]);
        // Equal neighbours count as ascending, since only a strict drop clears the flag.
        b.ascending = b.ascending && !(v[i] < v[i - 1]);
    }
    if (!checkOrder)
        b.ascending = true;
    return b;
}

// Debug lines cost their arguments' conversions even when nothing is
// written: a closing figure skips them.
bool debugLogged()
{
    return ULogger::level_ <= ULogger::kDebug || ULogger::eventLevel_ <= ULogger::kDebug;
}

const char* kThresholdItemsError = "A threshold must has only 3 items (1 PlotItem + 1 QGraphicsLineItem + 1 PlotItem)";

} // namespace

// ---- PlotPoints ----

void PlotPoints::reserve(int n)
{
    // Sizes here count the points still kept; the dropped slots before _head are added on top
    // because they still occupy the arrays.
    _x.reserve(_head + n);
    _y.reserve(_head + n);
}

void PlotPoints::resize(int n)
{
    _x.resize(_head + n);
    _y.resize(_head + n);
}

void PlotPoints::append(const float* x, const float* y, int n)
{
    const qsizetype old = _x.size();
    _x.resize(old + n);
    _y.resize(old + n);
    std::copy(x, x + n, _x.data() + old);
    std::copy(y, y + n, _y.data() + old);
}

void PlotPoints::share(const QVector<float>& x, const QVector<float>& y)
{
    // QVector shares its buffer between copies until one of them is written, so this costs nothing
    // per point. The head must return to 0 because the new arrays have no dropped front.
    _x = x;
    _y = y;
    _head = 0;
}

void PlotPoints::get(QVector<float>& x, QVector<float>& y) const
{
    if (_head == 0) {
        x = _x;
        y = _y;
        return;
    }
    // With a dropped front the arrays hold stale values before _head, so only the kept range is
    // copied out.
    x = QVector<float>(xData(), xData() + size());
    y = QVector<float>(yData(), yData() + size());
}

void PlotPoints::removeFront(int n)
{
    // Dropping from the front only moves the head. With 10000 stored values the arrays are
    // compacted at a head of 5001, so a compaction moves fewer values than were dropped before it
    // and the cost per dropped point stays constant.
    _head += n;
    if (_head == _x.size()) {
        clear();
    } else if (_head > 4096 && _head * 2 > _x.size()) {
        // The dropped front is reclaimed once it outweighs what is kept.
        _x.remove(0, _head);
        _y.remove(0, _head);
        _head = 0;
    }
}

void PlotPoints::removeAt(int k)
{
    if (k == 0) {
        removeFront(1);
        return;
    }
    _x.remove(_head + k);
    _y.remove(_head + k);
}

void PlotPoints::clear()
{
    _x.clear();
    _y.clear();
    _head = 0;
}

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
    // Without this flag setFocus() has no effect, and the arrow key stepping in keyReleaseEvent
    // could not hand the focus on.
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    setPen(outlinePen(1, scene()));
}

void PlotItem::ensureDescriptionText()
{
    if (_text)
        return;
    // As a child item the label moves with the point and is destroyed with it. It is made on the
    // first showing, so points that were never described carry none.
    _text = new QGraphicsSimpleTextItem(this);
    _text->setVisible(false);
}

PlotItem::~PlotItem()
{
    // An item of a curve has to leave the curve's index of live items, or that index would keep a
    // dangling pointer. Code in PlotCurve that has already taken the item out sets _curve to null
    // first, which skips this branch.
    if (_curve) {
        _curve->forgetItem(this);
        return;
    }
    if (_previousItem && _nextItem) {
        // One call joins both neighbours, because setNextItem() also sets the back link of the
        // item it is given.
        _previousItem->setNextItem(_nextItem);
    } else if (_previousItem) {
        _previousItem->_nextItem = nullptr;
    } else if (_nextItem) {
        _nextItem->_previousItem = nullptr;
    }
}

void PlotItem::setData(const QPointF& data)
{
    // For an item of a curve the arrays hold the real value; writePoint() stores it there and
    // copies it back into _data.
    if (_curve)
        _curve->writePoint(_index, data);
    else
        _data = data;
    refreshText();
}

void PlotItem::refreshText()
{
    // Visibility is asked relative to this item, so a label that is switched on counts even while
    // the point itself is hidden.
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

PlotItem* PlotItem::previousItem() const
{
    // In a curve the neighbour is found by index and its item is made if needed. It is pinned
    // because the caller keeps the pointer, so releaseUntouchedItems() must not delete it.
    if (_curve)
        return _index > 0 ? _curve->itemFor(_index - 1, true) : nullptr;
    return _previousItem;
}

PlotItem* PlotItem::nextItem() const
{
    if (_curve)
        return _index + 1 < _curve->_points.size() ? _curve->itemFor(_index + 1, true) : nullptr;
    return _nextItem;
}

void PlotItem::setPreviousItem(PlotItem* previousItem)
{
    // The two setters call each other to keep both links in step; this test ends the recursion
    // once the link is already in place.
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
        setPen(outlinePen(1, scene()));
        if (_text)
            _text->setVisible(false);
        return;
    }
    setPen(outlinePen(2, scene()));
    ensureDescriptionText();
    _text->setText(descriptionText());
    if (QGraphicsScene* s = scene()) {
        _text->setBrush(plotInk(s->palette()));
        const qreal sw = s->sceneRect().width();
        const QPointF p = pos();
        const QSizeF t = _text->boundingRect().size();
        // The label goes up and to the left of the point, then is held inside the scene. In a
        // scene 200 wide with a label 60 wide, a point at 30 gives x = 0, one at 100 gives 40 and
        // one at 180 gives 140.
        qreal x = p.x() - t.width();
        if (p.x() - t.width() < 0)
            x = 0;
        else if (p.x() + t.width() > sw)
            x = sw - t.width();
        qreal y = p.y() - t.height();
        if (y < 0)
            y = 0;
        // The position was worked out in scene coordinates, but a child is placed in those of its
        // parent.
        _text->setPos(mapFromScene(QPointF(x, y)));
    }
    _text->setVisible(true);
}

void PlotItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    // While some item has the focus its description stays the one on display, and hovering another
    // point only thickens its outline.
    if (scene() && !scene()->focusItem())
        showDescription(true);
    else
        setPen(outlinePen(2, scene()));
    QGraphicsEllipseItem::hoverEnterEvent(event);
}

void PlotItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    // The focused point keeps its description when the mouse leaves; focusOutEvent() hides it
    // later.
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
    const int step = event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Left ? -1 : 0;
    PlotItem* target = nullptr;
    if (step != 0 && _curve) {
        // Only the shown points of the curve count, and among them those
        // whose item was hidden by hand are skipped.
        const PlotCurve* c = _curve;
        const int first = c->_firstShown;
        const int end = c->_shownEnd;
        // The search walks from the neighbour towards the pressed side and stops at the first
        // usable point. A point without an item gets one through touchPoint(), unpinned: the focus
        // it receives below is what protects it from releaseUntouchedItems().
        for (int k = _index + step; k >= first && k < end && !target; k += step) {
            PlotItem* existing = c->existingItem(k);
            if (!existing)
                target = _curve->touchPoint(k);
            else if (existing->isVisible())
                target = existing;
        }
    } else if (step > 0) {
        for (target = _nextItem; target && !target->isVisible(); target = target->_nextItem) {
        }
    } else if (step < 0) {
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
        // detach() sets _plot to null, so the pointer is kept for the call after it. Detaching
        // also takes the items out of the scene before they are deleted below.
        Plot* plot = _plot;
        detach(plot);
        plot->forgetCurve(this);
    }
    if (debugLogged())
        UDEBUG("%s", _name.toStdString().c_str());
    deleteItems();
}

void PlotCurve::deleteItems()
{
    // The map is emptied before anything is deleted, and each item loses its curve first, so the
    // item destructors do not come back through forgetItem() to change a map being walked.
    std::map<int, LiveItem> live;
    live.swap(_live);
    for (auto& entry : live) {
        entry.second.item->_curve = nullptr;
        delete entry.second.item;
    }
}

float PlotCurve::nextX() const
{
    // An empty curve starts at _xStart; otherwise the new x follows the last point, so a last x of
    // 4 with an increment of 0.5 gives 4.5.
    if (_points.isEmpty())
        return _xStart;
    return static_cast<float>(_points.x(_points.size() - 1)) + _xIncrement;
}

void PlotCurve::widenMinMax(float x, float y)
{
    if (x < _minMax[0])
        _minMax[0] = x;
    if (x > _minMax[1])
        _minMax[1] = x;
    if (y < _minMax[2])
        _minMax[2] = y;
    if (y > _minMax[3])
        _minMax[3] = y;
}

void PlotCurve::appendPoint(double x, double y)
{
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    if (_minMax.size() != 4)
        _minMax.assign(4, 0.0f);
    if (_points.isEmpty()) {
        // The first point replaces the extents instead of widening them, so values left from
        // before a clear() do not count.
        _minMax = {fx, fx, fy, fy};
        _sorted = true;
    } else {
        // Must run before the append, while the last stored point is still the predecessor. Equal
        // x values keep the curve sorted.
        _sorted = _sorted && x >= _points.x(_points.size() - 1);
        widenMinMax(fx, fy);
    }
    _points.append(x, y);
}

void PlotCurve::appendPoints(const float* x, const float* y, int n)
{
    if (n <= 0)
        return;
    const bool wasEmpty = _points.isEmpty();
    if (wasEmpty || _minMax.size() != 4) {
        // The first point goes the single way to set up the extents and the order flag, which the
        // block code below only combines with.
        appendPoint(x[0], y[0]);
        ++x;
        ++y;
        --n;
    }
    if (n == 0)
        return;
    // Read before the append because blockBounds() sees only the new block. With a last x of 5 and
    // a block of 3, 4 the block is ascending by itself, and only the comparison with this value
    // shows that the curve is not.
    const float last = _points.x(_points.size() - 1);
    _points.append(x, y, n);
    // Once the curve is unsorted the check is skipped; the true it then returns is harmless
    // because it is combined with _sorted.
    const BlockBounds bx = blockBounds(x, n, _sorted);
    const BlockBounds by = blockBounds(y, n, false);
    _minMax = {std::min(_minMax[0], bx.low), std::max(_minMax[1], bx.high), std::min(_minMax[2], by.low),
               std::max(_minMax[3], by.high)};
    _sorted = _sorted && !(x[0] < last) && bx.ascending;
}

void PlotCurve::sharePoints(const QVector<float>& x, const QVector<float>& y)
{
    _points.share(x, y);
    updateMinMax();
}

void PlotCurve::_addValue(PlotItem* data)
{
    if (!data) {
        UERROR("Data is null ?!?");
        return;
    }
    appendPoint(data->data().x(), data->data().y());
    // A caller's item stands for its point from now on.
    data->setPreviousItem(nullptr);
    data->setNextItem(nullptr);
    data->setVisible(false);
    // Pinned, because the caller may still hold the pointer. The new index lies at or past
    // _shownEnd, so the item stays hidden until the next update() extends the shown range.
    adopt(data, _points.size() - 1, true);
}

void PlotCurve::adopt(PlotItem* item, int k, bool pinned)
{
    // The curve and index are set before placeItem(), which reads the index to find the position.
    // From here on the curve owns the item and deletes it in deleteItems().
    item->_curve = this;
    item->_index = k;
    _live[k] = LiveItem{item, pinned};
    if (_plot && item->scene() != _plot->scene())
        _plot->scene()->addItem(item);
    placeItem(item);
}

void PlotCurve::placeItem(PlotItem* item) const
{
    const int k = item->_index;
    const bool shown = _visible && _mapped && k >= _firstShown && k < _shownEnd;
    if (_mapped) {
        // An item's position is its top left corner, so half the width is taken off to centre it:
        // a width of 8 around (100, 50) gives (96, 46).
        const qreal w = item->rect().width();
        const QPointF centre = scenePoint(k);
        const QPointF pos(centre.x() - w / 2, centre.y() - w / 2);
        // Position and visibility are set only when they differ, which spares the scene needless
        // updates when nothing moved.
        if (item->pos() != pos)
            item->setPos(pos);
    }
    if (item->isVisible() != shown)
        item->setVisible(shown);
}

PlotItem* PlotCurve::makeItem(int k) const
{
    return new PlotItem(_points.x(k), _points.y(k), _pointWidth);
}

PlotItem* PlotCurve::existingItem(int k) const
{
    // Looks up without creating; null means the point exists only in the arrays.
    const auto it = _live.find(k);
    return it == _live.end() ? nullptr : it->second.item;
}

PlotItem* PlotCurve::itemFor(int k, bool pinned)
{
    if (k < 0 || k >= _points.size())
        return nullptr;
    auto it = _live.find(k);
    if (it != _live.end()) {
        // Pinning is never undone here: once an item has been handed to a caller, a later touch by
        // the mouse does not make it disposable again.
        it->second.pinned = it->second.pinned || pinned;
        return it->second.item;
    }
    PlotItem* item = makeItem(k);
    adopt(item, k, pinned);
    return item;
}

PlotItem* PlotCurve::pointItem(int index)
{
    // Even indices are points and odd ones the segments between them, so index 4 is point 2.
    // Segments have no item and give null.
    if (index < 0 || index % 2 != 0)
        return nullptr;
    return itemFor(index / 2, true);
}

PlotItem* PlotCurve::touchPoint(int k)
{
    return itemFor(k, false);
}

void PlotCurve::releaseUntouchedItems(const QList<QGraphicsItem*>& underMouse)
{
    for (auto it = _live.begin(); it != _live.end();) {
        PlotItem* item = it->second.item;
        // Three kinds of item survive: those handed to callers, the one with the focus and those
        // under the mouse. The rest can be made again from the arrays.
        if (it->second.pinned || item->hasFocus() || underMouse.contains(item)) {
            ++it;
            continue;
        }
        // The entry is erased and the link cut before the delete, so the destructor leaves the map
        // alone and the iterator stays valid.
        it = _live.erase(it);
        item->_curve = nullptr;
        delete item;
    }
}

void PlotCurve::forgetItem(PlotItem* item)
{
    const auto it = _live.find(item->_index);
    // The entry is erased only if it really holds this item, since the index may by now belong to
    // another one.
    if (it != _live.end() && it->second.item == item)
        _live.erase(it);
    item->_curve = nullptr;
    item->_index = -1;
}

void PlotCurve::writePoint(int k, const QPointF& data)
{
    _points.set(k, data.x(), data.y());
    // The order flag is only ever cleared here, by comparing with both neighbours. Moving a
    // vertical threshold from 3 to 8 clears it after the first write, because the second point is
    // still at 3; updateMinMax() establishes it anew.
    if (_sorted && ((k > 0 && data.x() < _points.x(k - 1)) || (k + 1 < _points.size() && data.x() > _points.x(k + 1))))
        _sorted = false;
    if (PlotItem* item = existingItem(k)) {
        item->_data = data;
        item->refreshText();
    }
}

void PlotCurve::removeFrontPoints(int n)
{
    if (n <= 0)
        return;
    if (!_live.empty()) {
        // The map is rebuilt because its keys are point indices. For n = 3 the items of points 0
        // to 2 are deleted and the item of point 5 becomes that of point 2; an item the caller is
        // to keep must be forgotten before this call.
        std::map<int, LiveItem> live;
        live.swap(_live);
        for (auto& entry : live) {
            PlotItem* item = entry.second.item;
            if (entry.first < n) {
                item->_curve = nullptr;
                delete item;
            } else {
                item->_index = entry.first - n;
                _live.emplace(item->_index, entry.second);
            }
        }
    }
    _points.removeFront(n);
    // The shown range moves with the points and stops at 0 when its start was among those removed.
    _firstShown = std::max(0, _firstShown - n);
    _shownEnd = std::max(0, _shownEnd - n);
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
    appendPoint(nextX(), y);
    Q_EMIT dataChanged(this);
}

void PlotCurve::addValue(float x, float y)
{
    appendPoint(x, y);
    Q_EMIT dataChanged(this);
}

void PlotCurve::addValue(const QString& y)
{
    bool ok = false;
    // toFloat() reads the C locale whatever the user's settings, so the decimal sign is a point.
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
    // An empty curve given whole arrays keeps them: no copy, one pass for
    // the extents.
    if (_points.isEmpty() && !xs.isEmpty() && xs.size() == ys.size())
        sharePoints(xs, ys);
    else
        appendPoints(xs.constData(), ys.constData(), int(std::min(xs.size(), ys.size())));
    Q_EMIT dataChanged(this);
}

void PlotCurve::addValues(const QVector<float>& ys)
{
    _points.reserve(_points.size() + ys.size());
    // Each x is computed from the point just appended, so the values continue the curve at steps
    // of _xIncrement, and listeners hear of the whole batch once.
    for (float y : ys)
        appendPoint(nextX(), y);
    Q_EMIT dataChanged(this);
}

void PlotCurve::setData(const QVector<float>& x, const QVector<float>& y)
{
    if (x.size() != y.size()) {
        UERROR("Data vectors have not the same size.");
        return;
    }
    clear();
    _points.reserve(x.size());
    for (int i = 0; i < x.size(); ++i) {
        appendPoint(x[i], y[i]);
        Q_EMIT dataChanged(this);
    }
}

void PlotCurve::setData(QVector<PlotItem*>& data)
{
    // Deletes the items this curve already owns, so the vector must not contain any of them.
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
    deleteItems();
    _points.clear();
    _firstShown = 0;
    _shownEnd = 0;
    _lineFromHidden = false;
    _sorted = true;
    requestRepaint();
}

void PlotCurve::requestRepaint()
{
    if (_plot)
        _plot->requestReplot();
}

int PlotCurve::removeItem(int index)
{
    // An odd index is a segment: only points can be removed.
    if (index < 0 || index >= itemsSize() || index % 2 != 0)
        return index;
    const int k = index / 2;
    // Copied before the removal, as they decide afterwards whether the extents must be measured
    // again. That full pass is needed only when the point lay on one of the four limits.
    const float x = static_cast<float>(_points.x(k));
    const float y = static_cast<float>(_points.y(k));
    if (k == 0) {
        removeFrontPoints(1);
    } else {
        if (PlotItem* item = existingItem(k)) {
            forgetItem(item);
            delete item;
        }
        removeInnerPoint(k);
    }
    if (_minMax.size() == 4 && (x == _minMax[0] || x == _minMax[1] || y == _minMax[2] || y == _minMax[3]))
        updateMinMax();
    requestRepaint();
    // Gives the index just before the removed point, so removing index 4 returns 3; a refused
    // index comes back unchanged.
    return k > 0 ? index - 1 : 0;
}

void PlotCurve::removeInnerPoint(int k)
{
    // The items after the point move one index down with the arrays.
    std::map<int, LiveItem> live;
    // The point k must no longer have an item. It would keep the key k, and the item moving down
    // from k + 1 would then find its place taken and be left out of the map.
    live.swap(_live);
    for (auto& entry : live) {
        const int j = entry.first > k ? entry.first - 1 : entry.first;
        entry.second.item->_index = j;
        _live.emplace(j, entry.second);
    }
    _points.removeAt(k);
    if (_firstShown > k)
        --_firstShown;
    if (_shownEnd > k)
        --_shownEnd;
}

void PlotCurve::removeItem(PlotItem* item)
{
    if (_points.isEmpty() || !item || item->_curve != this)
        return;
    const int k = item->_index;
    // Forgotten before the points are removed, otherwise removeFrontPoints() would delete the
    // caller's item when it stands for point 0.
    forgetItem(item);
    // Taken out of the chain but not destroyed: the caller owns it again.
    if (QGraphicsScene* scene = item->scene())
        scene->removeItem(item);
    if (k == 0) {
        removeFrontPoints(1);
    } else {
        removeInnerPoint(k);
    }
    requestRepaint();
}

QPointF PlotCurve::getItemData(int index)
{
    if (index >= 0 && index < itemsSize() && index % 2 == 0)
        return QPointF(_points.x(index / 2), _points.y(index / 2));
    UERROR("Wrong index, not pointing on a PlotItem");
    return QPointF(0, 0);
}

void PlotCurve::getData(QVector<float>& x, QVector<float>& y) const
{
    _points.get(x, y);
}

void PlotCurve::setPen(const QPen& pen)
{
    _pen = pen;
    requestRepaint();
}

void PlotCurve::setBrush(const QBrush& brush)
{
    _brush = brush;
    UWARN("Not used...");
}

void PlotCurve::setVisible(bool visible)
{
    _visible = visible;
    for (auto& entry : _live)
        placeItem(entry.second.item);
    requestRepaint();
}

bool PlotCurve::isMinMaxValid() const
{
    return !_minMax.empty();
}

void PlotCurve::updateMinMax()
{
    const int n = _points.size();
    if (n == 0) {
        // Empty extents are what isMinMaxValid() reports as invalid.
        _minMax.clear();
        return;
    }
    const BlockBounds bx = blockBounds(_points.xData(), n, true);
    const BlockBounds by = blockBounds(_points.yData(), n, false);
    _minMax = {bx.low, bx.high, by.low, by.high};
    // A full pass is also the way back to sorted after writePoint() or an append has cleared the
    // flag.
    _sorted = bx.ascending;
}

void PlotCurve::attach(Plot* plot)
{
    if (!plot || plot == _plot)
        return;
    setParent(plot);
    if (_plot)
        _plot->removeCurve(this);
    _plot = plot;
    // Items made before the curve had a plot enter the scene here; later ones are added by
    // adopt().
    for (auto& entry : _live)
        plot->scene()->addItem(entry.second.item);
    requestRepaint();
}

void PlotCurve::detach(Plot* plot)
{
    if (debugLogged())
        UDEBUG("curve=\"%s\" from plot=\"%s\"", _name.toStdString().c_str(),
               plot ? plot->objectName().toStdString().c_str() : "");
    if (!plot || plot != _plot)
        return;
    _plot = nullptr;
    // QGraphicsScene::removeItem() gives up ownership, so the items live on with the curve and can
    // be attached to another plot.
    for (auto& entry : _live) {
        if (QGraphicsScene* scene = entry.second.item->scene())
            scene->removeItem(entry.second.item);
    }
    // Asked of the parameter because _plot is already null and requestRepaint() would do nothing.
    plot->requestReplot();
}

QPointF PlotCurve::scenePoint(int k) const
{
    return QPointF(_mapping.mapX(_points.x(k)), _mapping.mapY(_points.y(k)));
}

bool PlotCurve::isItemShown(int index) const
{
    if (!_visible || !_mapped || index < 0 || index >= itemsSize())
        return false;
    if (index % 2 == 0)
        return index / 2 >= _firstShown && index / 2 < _shownEnd;
    // Segment into point k from point k-1.
    const int k = index / 2 + 1;
    if (k - 1 < lineStart() || k >= _shownEnd)
        return false;
    // The segment into the first shown point starts at a hidden one, so it counts only while that
    // point is still stored. With _firstShown = 3 this concerns index 5, the segment from point 2
    // to point 3.
    return k > _firstShown || (k == _firstShown && _lineFromHidden);
}

QLineF PlotCurve::segmentLine(int index) const
{
    if (index < 1 || index >= itemsSize() || index % 2 == 0)
        return QLineF();
    // Index 3 is the segment from point 1 to point 2.
    const int k = index / 2 + 1;
    return QLineF(scenePoint(k - 1), scenePoint(k));
}

int PlotCurve::firstKeptPoint() const
{
    const int n = _points.size();
    const float* px = _points.xData();
    qreal sceneWidth = 0;
    if (_plot)
        sceneWidth = _plot->sceneRect().width();
    // A segment is out when it lies further beyond the left edge (or the
    // right edge for a reversed axis) than its own width.
    auto out = [&](int k) {
        const float x1 = _mapping.mapX(px[k - 1]);
        const float x2 = _mapping.mapX(px[k]);
        if (x2 >= x1)
            return x2 < -(x2 - x1);
        return x2 > sceneWidth + (x1 - x2);
    };
    int k = n - 1;
    if (_sorted && _mapping.signX * _mapping.scaleX > 0) {
        // Mapped x grows with the index: no segment ending at or right of
        // x = 0 can be out, so the search starts left of it.
        const double zero = (0.0 / _mapping.scaleX - _mapping.offsetX) / _mapping.signX;
        k = static_cast<int>(std::lower_bound(px, px + n, zero) - px);
        // lower_bound gives n when every point lies left of the view, one past the last segment's
        // end.
        k = std::min(k, n - 1);
    }
    // Going backwards finds the last segment that is out, and its end point is the first one kept.
    // Unsorted or reversed curves are scanned from their last point.
    for (; k >= 1; --k) {
        if (out(k))
            return k;
    }
    return 0;
}

void PlotCurve::update(float scaleX, float scaleY, float offsetX, float offsetY, int xDir, int yDir, bool allDataKept)
{
    // Stored first, since firstKeptPoint() and placeItem() below map through it. A direction
    // counts only by its sign, with 0 taken as positive.
    _mapping = PlotMapping{scaleX, scaleY, offsetX, offsetY, xDir >= 0 ? 1.0f : -1.0f, yDir >= 0 ? 1.0f : -1.0f};
    _mapped = true;
    if (_points.isEmpty()) {
        _firstShown = _shownEnd = 0;
        _lineFromHidden = false;
        return;
    }
    const int kept = firstKeptPoint();
    if (kept > 0 && !allDataKept) {
        // Here the old points are gone for good and the indices start at 0 again; in the other
        // branch they stay stored and are merely outside the shown range.
        removeFrontPoints(kept);
        if (_minMax.size() == 4)
            updateMinMax();
        _firstShown = 0;
        _lineFromHidden = false;
    } else {
        _firstShown = kept;
        _lineFromHidden = kept > 0;
    }
    _shownEnd = _points.size();
    // Runs last because the placing depends on the mapping, the range and the indices settled
    // above.
    for (auto& entry : _live)
        placeItem(entry.second.item);
}

int PlotCurve::pointAt(const QPointF& scenePos, qreal tolerance) const
{
    if (!_visible || !_mapped || _shownEnd <= _firstShown)
        return -1;
    const float* px = _points.xData();
    int begin = _firstShown;
    int end = _shownEnd;
    if (_sorted && _mapping.signX * _mapping.scaleX > 0) {
        const auto toData = [&](qreal sceneX) {
            return (sceneX / _mapping.scaleX - _mapping.offsetX) / _mapping.signX;
        };
        // When mapped x grows with the index, only points within the tolerance in x are
        // candidates. With a scale of 10, no offset, a position of 50 and a tolerance of 5 these
        // are the x values from 4.5 to 5.5. Otherwise the whole shown range is measured.
        begin = static_cast<int>(std::lower_bound(px + begin, px + end, toData(scenePos.x() - tolerance)) - px);
        end = static_cast<int>(std::upper_bound(px + begin, px + end, toData(scenePos.x() + tolerance)) - px);
    }
    int best = -1;
    qreal bestDistance = tolerance * tolerance;
    for (int k = begin; k < end; ++k) {
        const QPointF d = scenePoint(k) - scenePos;
        const qreal distance = d.x() * d.x() + d.y() * d.y();
        // Squared distances spare the root. A point exactly at the tolerance still counts, and of
        // two equally near points the later one wins.
        if (distance <= bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

// ---- ThresholdCurve ----

ThresholdCurve::ThresholdCurve(const QString& name, float value, Qt::Orientation orientation, QObject* parent)
    : PlotCurve(name, parent), _orientation(orientation)
{
    // Two points make three items, two points and one segment, which is the count the other
    // methods check. The 0 and 1 along the line only last until update() stretches it over the
    // view.
    if (orientation == Qt::Horizontal) {
        addValue(0.0f, value);
        addValue(1.0f, value);
    } else {
        addValue(value, 0.0f);
        addValue(value, 1.0f);
    }
}

ThresholdCurve::~ThresholdCurve() = default;

float ThresholdCurve::threshold() const
{
    if (_points.isEmpty())
        return 0.0f;
    // Both points share this coordinate, so the first is enough.
    return _orientation == Qt::Horizontal ? _points.y(0) : _points.x(0);
}

void ThresholdCurve::setThreshold(float threshold)
{
    UDEBUG("%f", threshold);
    if (itemsSize() != 3) {
        UERROR("%s", kThresholdItemsError);
        return;
    }
    for (int k : {0, 1}) {
        QPointF d(_points.x(k), _points.y(k));
        if (_orientation == Qt::Horizontal)
            d.setY(threshold);
        else
            d.setX(threshold);
        // writePoint() also refreshes the item of the point, if it has one, and its label.
        writePoint(k, d);
    }
}

void ThresholdCurve::setOrientation(Qt::Orientation orientation)
{
    if (orientation == _orientation)
        return;
    _orientation = orientation;
    if (itemsSize() != 3) {
        UERROR("%s", kThresholdItemsError);
        return;
    }
    for (int k : {0, 1})
        writePoint(k, QPointF(_points.y(k), _points.x(k)));
}

void ThresholdCurve::update(float scaleX, float scaleY, float offsetX, float offsetY, int xDir, int yDir,
                            bool allDataKept)
{
    Q_UNUSED(allDataKept);
    if (itemsSize() == 3 && plot()) {
        const QRectF sceneRect = plot()->sceneRect();
        if (_orientation == Qt::Horizontal) {
            // The ends are the data values at both edges of the scene, from the mapping solved
            // backwards. With a width of 400, a scale of 20, an offset of -5 and direction 1 the
            // line runs from 5 to 25. The directions divide here, so they must not be 0.
            writePoint(0, QPointF(-offsetX / xDir, _points.y(0)));
            writePoint(1, QPointF((sceneRect.width() / scaleX - offsetX) / xDir, _points.y(1)));
        } else {
            writePoint(0, QPointF(_points.x(0), -offsetY / yDir));
            writePoint(1, QPointF(_points.x(1), (sceneRect.height() / scaleY - offsetY) / yDir));
        }
        // writePoint() leaves the extents alone, so the moved ends are measured here, before the
        // base class uses the order flag to search the points.
        updateMinMax();
    } else {
        UERROR("%s", kThresholdItemsError);
    }
    // A line is never trimmed like old data: a vertical line left of the view
    // would otherwise lose its points for good.
    PlotCurve::update(scaleX, scaleY, offsetX, offsetY, xDir, yDir, true);
}

} // namespace zelmar
