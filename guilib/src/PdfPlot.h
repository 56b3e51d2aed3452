#pragma once

#include <QByteArray>
#include <QMap>

#include "Plot.h"

class QGraphicsPixmapItem;
class QGraphicsSimpleTextItem;

namespace zelmar {

// A point of a distribution over places: x the place identifier, y the
// value. Shows the place's weight and thumbnail when described.
class PdfPlotItem : public PlotItem {
public:
    PdfPlotItem(float dataX, float dataY, float width, int weight);
    ~PdfPlotItem() override;

    void setLikelihood(int id, float value, int weight);
    void setImagesRef(const QMap<int, QByteArray>* imagesRef) { _imagesRef = imagesRef; }
    int weight() const { return _weight; }
    // The place description, "ID = ...\nValue = ...\nWeight = ...".
    QString infoText() const;
    bool hasThumbnail() const { return _image != nullptr; }

    void showDescription(bool shown) override;

private:
    QGraphicsSimpleTextItem* _infoText = nullptr;
    QGraphicsPixmapItem* _image = nullptr;
    int _weight;
    const QMap<int, QByteArray>* _imagesRef = nullptr;
};

// A curve rewritten as a whole at every image, reusing its points.
class PdfPlotCurve : public PlotCurve {
    Q_OBJECT
public:
    PdfPlotCurve(const QString& name, const QMap<int, QByteArray>* imagesMap, QObject* parent = nullptr);
    ~PdfPlotCurve() override;

    void clear() override;
    void setData(const QMap<int, float>& dataMap, const QMap<int, int>& weightsMap, int unused = 0);

private:
    const QMap<int, QByteArray>* _imagesRef;
};

} // namespace zelmar
