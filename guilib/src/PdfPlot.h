#pragma once

#include <functional>

#include <QHash>
#include <QImage>
#include <QMap>
#include <QPixmap>

#include "Plot.h"

class QGraphicsPixmapItem;
class QGraphicsSimpleTextItem;

namespace zelmar {

// The image of a place by its id; null when there is none.
using PlaceImages = std::function<QImage(int id)>;

// A point of a distribution over places: x the place identifier, y the
// value. Shows the place's weight and thumbnail when described.
class PdfPlotItem : public PlotItem {
public:
    PdfPlotItem(float dataX, float dataY, float width, int weight);
    ~PdfPlotItem() override;

    void setLikelihood(int id, float value, int weight);
    void setImages(const PlaceImages* images) { _images = images; }
    // Thumbnails already decoded, by place, shared by the items of a curve.
    void setThumbnails(QHash<int, QPixmap>* thumbnails) { _thumbnails = thumbnails; }
    int weight() const { return _weight; }
    // The place description, "ID = ...\nValue = ...\nWeight = ...".
    QString infoText() const;
    bool hasThumbnail() const { return _image != nullptr; }

    void showDescription(bool shown) override;

private:
    QGraphicsSimpleTextItem* _infoText = nullptr;
    QGraphicsPixmapItem* _image = nullptr;
    int _weight;
    const PlaceImages* _images = nullptr;
    QHash<int, QPixmap>* _thumbnails = nullptr;
};

// A curve rewritten as a whole at every image. Its points are plain data;
// a point gets its item, weight and thumbnail only when described.
class PdfPlotCurve : public PlotCurve {
    Q_OBJECT
public:
    PdfPlotCurve(const QString& name, PlaceImages images, QObject* parent = nullptr);
    ~PdfPlotCurve() override;

    void clear() override;
    void setData(const QMap<int, float>& dataMap, const QMap<int, int>& weightsMap, int unused = 0);
    // Weight of point k: that of its place at the last setData, -1 when none.
    int weight(int k) const;
    // The virtual place (a negative identifier) is no neighbour of the first
    // place: it is marked, not joined to the others by a line.
    int lineStart() const override;

protected:
    PlotItem* makeItem(int k) const override;

private:
    PlaceImages _images;
    QMap<int, int> _weights;
    // Items come and go with the mouse: a place's thumbnail is decoded once
    // while the place is in the distribution.
    mutable QHash<int, QPixmap> _thumbnails;
};

} // namespace zelmar
