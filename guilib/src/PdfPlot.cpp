// Distributions over places, rewritten in place at every image.
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPixmap>

#include <korvo/ULogger.h>

#include "PdfPlot.h"

namespace zelmar {

// ---- PdfPlotItem ----

PdfPlotItem::PdfPlotItem(float dataX, float dataY, float width, int weight)
    : PlotItem(static_cast<double>(static_cast<int>(dataX)), dataY, width), _weight(weight)
{
}

PdfPlotItem::~PdfPlotItem() = default;

// Reuses one item for whatever place now sits at its index. A text on display is refreshed at
// once; a picture dropped here is made again at the next showDescription(true).
void PdfPlotItem::setLikelihood(int id, float value, int weight)
{
    // The picture belongs to one place, so a new id makes it stale. The comparison has to come
    // before setData(), which overwrites the old id held in x.
    if (_image && id != static_cast<int>(data().x())) {
        delete _image;
        _image = nullptr;
    }
    setData(QPointF(id, value));
    _weight = weight;
    if (_infoText && _infoText->isVisibleTo(this))
        _infoText->setText(infoText());
}

QString PdfPlotItem::infoText() const
{
    return QString("ID = %1\nValue = %2\nWeight = %3")
        .arg(QString::number(data().x(), 'g', 6), QString::number(data().y(), 'g', 6), QString::number(_weight));
}

void PdfPlotItem::showDescription(bool shown)
{
    if (shown) {
        // Made on first display, the coordinates text first, as children
        // keep their order.
        ensureDescriptionText();
        if (!_infoText) {
            _infoText = new QGraphicsSimpleTextItem(this);
            _infoText->setVisible(false);
        }
        // Tries the curve's thumbnails first, then the callback. A null image is not remembered,
        // so a place without one is asked for again at the next display.
        if (!_image && _images && *_images) {
            const int id = static_cast<int>(data().x());
            // The shared thumbnails belong to the curve: only while in it.
            QHash<int, QPixmap>* thumbnails = curve() ? _thumbnails : nullptr;
            QPixmap pixmap = thumbnails ? thumbnails->value(id) : QPixmap();
            if (pixmap.isNull()) {
                const QImage image = (*_images)(id);
                if (!image.isNull()) {
                    pixmap = QPixmap::fromImage(image.scaledToWidth(128, Qt::FastTransformation));
                    if (thumbnails)
                        thumbnails->insert(id, pixmap);
                }
            }
            if (!pixmap.isNull()) {
                _image = new QGraphicsPixmapItem(pixmap, this);
                _image->setVisible(false);
            }
        }
        _infoText->setText(infoText());
        if (const QGraphicsScene* s = scene())
            _infoText->setBrush(plotInk(s->palette()));
        if (_image) {
            // Scene positions mapped into the item, so the description stays at the scene's top
            // left wherever the point is. The picture is 128 wide and ends at 132, 22 short of the
            // text at 154.
            _image->setPos(mapFromScene(QPointF(4, 0)));
            _infoText->setPos(mapFromScene(QPointF(154, 0)));
        } else {
            _infoText->setPos(mapFromScene(QPointF(4, 0)));
        }
        _infoText->setVisible(true);
        if (_image)
            _image->setVisible(true);
    } else {
        if (_infoText)
            _infoText->setVisible(false);
        if (_image)
            _image->setVisible(false);
    }
    PlotItem::showDescription(shown);
}

// ---- PdfPlotCurve ----

PdfPlotCurve::PdfPlotCurve(const QString& name, PlaceImages images, QObject* parent)
    : PlotCurve(name, parent), _images(std::move(images))
{
    setPointWidth(-1);
}

PdfPlotCurve::~PdfPlotCurve() = default;

void PdfPlotCurve::clear()
{
    PlotCurve::clear();
}

int PdfPlotCurve::weight(int k) const
{
    // Looked up by the place id held in x, not by index, so points may shift in the curve without
    // the weights following.
    return _weights.value(static_cast<int>(_points.x(k)), -1);
}

int PdfPlotCurve::lineStart() const
{
    // With ids -1, 1, 2 the line starts at index 1. A lone negative point gives 0.
    return _points.size() > 1 && _points.x(0) < 0 ? 1 : 0;
}

PlotItem* PdfPlotCurve::makeItem(int k) const
{
    auto* item = new PdfPlotItem(static_cast<float>(_points.x(k)), static_cast<float>(_points.y(k)), -1, weight(k));
    item->setImages(&_images);
    item->setThumbnails(&_thumbnails);
    return item;
}

void PdfPlotCurve::setData(const QMap<int, float>& dataMap, const QMap<int, int>& weightsMap, int)
{
    UDEBUG("dataSize=%d", int(dataMap.size()));
    if (dataMap.isEmpty())
        return;
    // The point count is matched to the map first: 5 points and 8 places give -3, so three zero
    // points are appended; 8 points and 5 places give 3, so three leave the front. The loop at the
    // end then overwrites what remains.
    const int margin = _points.size() - int(dataMap.size());
    UDEBUG("margin=%d", margin);
    if (margin < 0) {
        _points.reserve(int(dataMap.size()));
        for (int i = 0; i < -margin; ++i)
            appendPoint(0, 0);
    } else {
        // The oldest points go; the items of the others follow their points.
        removeFrontPoints(margin);
    }
    UDEBUG("itemsize=%d", itemsSize());
    _weights = weightsMap;
    for (auto it = _thumbnails.begin(); it != _thumbnails.end();)
        it = dataMap.contains(it.key()) ? std::next(it) : _thumbnails.erase(it);
    int k = 0;
    for (auto it = dataMap.constBegin(); it != dataMap.constEnd(); ++it, ++k) {
        // QMap iterates in ascending id, so a negative id lands at index 0, where lineStart()
        // looks for it. A point with an item is written through the item, which keeps its text and
        // picture in step.
        if (PlotItem* point = existingItem(k)) {
            // Points appended through the plain curve slots carry no weight.
            if (auto* place = dynamic_cast<PdfPlotItem*>(point))
                place->setLikelihood(it.key(), it.value(), weightsMap.value(it.key(), -1));
            else
                point->setData(QPointF(it.key(), it.value()));
        } else {
            _points.set(k, it.key(), it.value());
        }
    }
    updateMinMax();
    Q_EMIT dataChanged(this);
}

} // namespace zelmar
