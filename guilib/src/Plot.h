#pragma once

#include <vector>

#include <QBrush>
#include <QElapsedTimer>
#include <QGraphicsEllipseItem>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPen>
#include <QPointF>
#include <QPushButton>
#include <QString>
#include <QVector>
#include <QWidget>

class QAction;
class QActionGroup;
class QFontMetrics;
class QGraphicsItem;
class QGraphicsLineItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;
class QMenu;

namespace zelmar {

class Plot;
class PlotAxis;
class PlotCurve;
class PlotLegend;
class OrientableLabel;

// ---- Pure helpers (no widget needed) ----

// Tick intervals of a ruler of `length` pixels: 5, 10, 20, 40, 60, 80 or 100.
int plotAxisTickCount(int length);
// Rounds min down and max up to values fitting `labelIntervals` labelled
// intervals. Nothing happens when min equals max.
void plotAxisRound(float& min, float& max, int labelIntervals);
// Value of label j of a ruler whose labelled range is [first, last] over
// `labelIntervals` intervals.
float plotAxisLabelValue(float first, float last, int labelIntervals, int j);
// Colour number `counter` of the twelve-colour cycle of curves.
QColor plotCurveColor(int counter);
// Dash style number `counter` of the four-style cycle of threshold lines.
Qt::PenStyle plotThresholdStyle(int counter);
// The text a curve's data is copied as: x values, newline, y values.
QString plotCurveDataText(const QVector<float>& x, const QVector<float>& y);
// Size a plain QLabel showing `text` with these metrics would ask for.
QSize plotLabelTextSize(const QFontMetrics& metrics, const QString& text);
// Path of an automatic capture taken at `time` (milliseconds since epoch,
// local time) of the plot `objectName`.
QString plotCaptureFilePath(const QString& workingDirectory, const QString& objectName, qint64 msecsSinceEpoch,
                            const QString& format);

// One data point of a curve, drawn as a small ellipse that can show its
// coordinates.
class PlotItem : public QGraphicsEllipseItem {
public:
    PlotItem(double dataX, double dataY, double width);
    PlotItem(const QPointF& data, double width);
    ~PlotItem() override;

    const QPointF& data() const { return _data; }
    void setData(const QPointF& data);
    PlotItem* previousItem() const { return _previousItem; }
    PlotItem* nextItem() const { return _nextItem; }
    void setPreviousItem(PlotItem* previousItem);
    void setNextItem(PlotItem* nextItem);
    // The coordinates text, "(x,y)".
    QString descriptionText() const;
    bool isDescriptionShown() const;

    virtual void showDescription(bool shown);

protected:
    // The coordinates text is made on first display: most points are never
    // described.
    void ensureDescriptionText();

    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void init(double width);

    QPointF _data;
    QGraphicsSimpleTextItem* _text = nullptr;
    PlotItem* _previousItem = nullptr;
    PlotItem* _nextItem = nullptr;
};

// An ordered chain of points joined by segments: point, segment, point, ...
class PlotCurve : public QObject {
    Q_OBJECT
public:
    PlotCurve(const QString& name, QObject* parent = nullptr);
    PlotCurve(const QString& name, const QVector<float>& x, const QVector<float>& y, QObject* parent = nullptr);
    PlotCurve(const QString& name, QVector<PlotItem*> data, QObject* parent = nullptr);
    ~PlotCurve() override;

    const QString& name() const { return _name; }
    const QPen& pen() const { return _pen; }
    const QBrush& brush() const { return _brush; }
    bool isVisible() const { return _visible; }
    Plot* plot() const { return _plot; }
    float xIncrement() const { return _xIncrement; }
    float xStart() const { return _xStart; }
    void setXIncrement(float increment) { _xIncrement = increment; }
    void setXStart(float start) { _xStart = start; }
    // Empty, or x minimum, x maximum, y minimum, y maximum.
    const std::vector<float>& minMax() const { return _minMax; }
    // Every item, segments included, in chain order.
    const QList<QGraphicsItem*>& items() const { return _items; }

    int removeItem(int index);
    void removeItem(PlotItem* item);
    QPointF getItemData(int index);
    int itemsSize() const { return _items.size(); }
    void getData(QVector<float>& x, QVector<float>& y) const;
    void setData(const QVector<float>& x, const QVector<float>& y);
    void setData(QVector<PlotItem*>& data);
    void setPen(const QPen& pen);
    void setBrush(const QBrush& brush);
    void updateMinMax();
    void attach(Plot* plot);
    void detach(Plot* plot);

    virtual bool isMinMaxValid() const;
    virtual void update(float scaleX, float scaleY, float offsetX, float offsetY, int xDir, int yDir, bool allDataKept);

public Q_SLOTS:
    virtual void clear();
    void setVisible(bool visible);
    void addValue(zelmar::PlotItem* data);
    void addValue(float y);
    void addValue(float x, float y);
    void addValue(const QString& y);
    void addValues(QVector<zelmar::PlotItem*>& data);
    void addValues(const QVector<float>& xs, const QVector<float>& ys);
    void addValues(const QVector<float>& ys);

Q_SIGNALS:
    void dataChanged(const zelmar::PlotCurve* curve);

protected:
    // Appends one point (and the segment before it); emits nothing.
    void _addValue(PlotItem* data);
    QList<QGraphicsItem*> _items;

private:
    float nextX() const;

    Plot* _plot = nullptr;
    QString _name;
    QPen _pen;
    QBrush _brush;
    float _xIncrement = 1.0f;
    float _xStart = 0.0f;
    bool _visible = true;
    std::vector<float> _minMax;
};

// A two-point line spanning the whole scene at a y value (horizontal) or an
// x value (vertical).
class ThresholdCurve : public PlotCurve {
    Q_OBJECT
public:
    ThresholdCurve(const QString& name, float value, Qt::Orientation orientation = Qt::Horizontal,
                   QObject* parent = nullptr);
    ~ThresholdCurve() override;

    Qt::Orientation orientation() const { return _orientation; }

    bool isMinMaxValid() const override { return false; }
    void update(float scaleX, float scaleY, float offsetX, float offsetY, int xDir, int yDir,
                bool allDataKept) override;

public Q_SLOTS:
    void setThreshold(float threshold);
    void setOrientation(Qt::Orientation orientation);

private:
    Qt::Orientation _orientation;
};

// A ruler along one side of the plot's view.
class PlotAxis : public QWidget {
    Q_OBJECT
public:
    PlotAxis(Qt::Orientation orientation = Qt::Horizontal, float min = 0, float max = 1, QWidget* parent = nullptr);
    ~PlotAxis() override;

    void setAxis(float& min, float& max);
    void setReversed(bool reversed);
    int border() const { return _border; }
    int count() const { return _count; }
    int step() const { return _step; }
    bool isReversed() const { return _reversed; }
    Qt::Orientation orientation() const { return _orientation; }
    // Value shown at the first and the last tick.
    float min() const { return _min; }
    float max() const { return _max; }
    // Texts of the labels, from the first tick to the last.
    QStringList labels() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label(float first, float last, int j) const;

    Qt::Orientation _orientation;
    float _min = 0;
    float _max = 0;
    int _count = 5;
    int _step = 0;
    bool _reversed = false;
    int _precision = 4;
    int _border = 0;
};

// A label that can be drawn rotated by a quarter turn.
class OrientableLabel : public QLabel {
    Q_OBJECT
public:
    OrientableLabel(const QString& text, Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    ~OrientableLabel() override;

    Qt::Orientation orientation() const { return _orientation; }
    void setOrientation(Qt::Orientation orientation);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation _orientation;
};

// One legend entry: toggles its curve, and offers rename, reset, remove and
// copy of the curve's data.
class PlotLegendItem : public QPushButton {
    Q_OBJECT
public:
    PlotLegendItem(const PlotCurve* curve, QWidget* parent = nullptr);
    ~PlotLegendItem() override;

    const PlotCurve* curve() const { return _curve; }

Q_SIGNALS:
    void legendItemRemoved(const zelmar::PlotCurve* curve);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void changeText();
    void copyToClipboard();

    const PlotCurve* _curve;
    QMenu* _menu = nullptr;
    QAction* _aChangeText = nullptr;
    QAction* _aResetText = nullptr;
    QAction* _aRemoveCurve = nullptr;
    QAction* _aCopyToClipboard = nullptr;
};

// The column of entries at the right of a plot.
class PlotLegend : public QWidget {
    Q_OBJECT
public:
    explicit PlotLegend(QWidget* parent = nullptr);
    ~PlotLegend() override;

    void addItem(const PlotCurve* curve);
    bool isFlat() const { return _flat; }
    void setFlat(bool flat);
    // The live entries, top to bottom.
    QList<PlotLegendItem*> items() const;
    static QPixmap createSymbol(const QPen& pen, const QBrush& brush);

public Q_SLOTS:
    void removeLegendItem(const zelmar::PlotCurve* curve);

Q_SIGNALS:
    void legendItemRemoved(const zelmar::PlotCurve* curve);
    void legendItemToggled(const zelmar::PlotCurve* curve, bool shown);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private Q_SLOTS:
    void redirectToggled(bool checked);

private:
    bool _flat = true;
    QMenu* _menu = nullptr;
    QAction* _aUseFlatButtons = nullptr;
};

// The figure widget: a graphics view of curves framed by rulers, title,
// axis labels, legend and refresh-rate readout.
class Plot : public QWidget {
    Q_OBJECT
public:
    explicit Plot(QWidget* parent = nullptr);
    ~Plot() override;

    bool addCurve(PlotCurve* curve);
    PlotCurve* addCurve(const QString& name);
    ThresholdCurve* addThreshold(const QString& name, float value, Qt::Orientation orientation = Qt::Horizontal);
    QPen getRandomPenColored();
    void removeCurves();
    bool contains(const QString& name) const;
    QStringList curveNames() const;
    QList<PlotCurve*> curves() const;
    QGraphicsScene* scene() const;
    PlotLegend* legend() const { return _legend; }

    void setFixedXAxis(float x1, float x2);
    void setFixedYAxis(float y1, float y2);
    bool updateAxis(float x1, float x2, float y1, float y2);
    // Extent 0 x minimum, 1 x maximum, 2 y minimum, 3 y maximum.
    float axisMaximum(int index) const { return _axisMaximums[index]; }
    bool isAxisMaximumSet(int index) const { return _axisMaximumsSet[index]; }

    void setTitle(const QString& text);
    void setXLabel(const QString& text);
    void setYLabel(const QString& text, Qt::Orientation orientation = Qt::Vertical);
    QString title() const;
    QString xLabel() const;
    QString yLabel() const;
    void showLegend(bool shown);
    void showGrid(bool shown);
    void showRefreshRate(bool shown);
    void keepAllData(bool kept);
    void setMaxVisibleItems(int maxVisibleItems);
    int maxVisibleItems() const { return _maxVisibleItems; }
    void setWorkingDirectory(const QString& workingDirectory);
    const QString& workingDirectory() const { return _workingDirectory; }
    const QString& autoScreenCaptureFormat() const { return _autoScreenCaptureFormat; }

public Q_SLOTS:
    void removeCurve(const zelmar::PlotCurve* curve);
    void showCurve(const zelmar::PlotCurve* curve, bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private Q_SLOTS:
    void captureScreen();
    void updateAxis(const zelmar::PlotCurve* curve);
    void updateAxis();
    void menuActionTriggered();

private:
    friend class PlotCurve;

    void setupUi();
    void createActions();
    void createMenus();
    void replot();
    void drawGrid(float bH, float bV, float W, float H);
    void updateRefreshRate();
    bool updateAxis(float x, float y);
    void selectScreenCaptureFormat();
    void addLineFromMenu(QAction* action);
    void exportFigure();
    bool writeFigure(const QString& fileName);
    // Called by a curve destroyed while still attached.
    void forgetCurve(const PlotCurve* curve);

    PlotLegend* _legend = nullptr;
    QGraphicsView* _view = nullptr;
    float _axisMaximums[4] = {0, 0, 0, 0};
    bool _axisMaximumsSet[4] = {false, false, false, false};
    bool _fixedAxis[2] = {false, false};
    PlotAxis* _verticalAxis = nullptr;
    PlotAxis* _horizontalAxis = nullptr;
    int _penStyleCount = 0;
    int _maxVisibleItems = -1;
    QList<QGraphicsLineItem*> _hDiv;
    QList<QGraphicsLineItem*> _vDiv;
    // Registry in the order the curves were added.
    QList<PlotCurve*> _curves;
    QLabel* _title = nullptr;
    QLabel* _xLabel = nullptr;
    OrientableLabel* _yLabel = nullptr;
    QLabel* _refreshRate = nullptr;
    QString _workingDirectory;
    QElapsedTimer _refreshIntervalTime;
    int _lowestRefreshRate = 99;
    QElapsedTimer _refreshStartTime;
    QString _autoScreenCaptureFormat = "png";
    QMenu* _menu = nullptr;
    QAction* _aShowLegend = nullptr;
    QAction* _aShowGrid = nullptr;
    QAction* _aShowRefreshRate = nullptr;
    QAction* _aKeepAllData = nullptr;
    QAction* _aLimit0 = nullptr;
    QAction* _aLimit10 = nullptr;
    QAction* _aLimit50 = nullptr;
    QAction* _aLimit100 = nullptr;
    QAction* _aLimit500 = nullptr;
    QAction* _aLimit1000 = nullptr;
    QAction* _aLimitCustom = nullptr;
    QAction* _aAddVerticalLine = nullptr;
    QAction* _aAddHorizontalLine = nullptr;
    QAction* _aChangeTitle = nullptr;
    QAction* _aChangeXLabel = nullptr;
    QAction* _aChangeYLabel = nullptr;
    QAction* _aYLabelVertical = nullptr;
    QAction* _aSaveFigure = nullptr;
    QAction* _aAutoScreenCapture = nullptr;
    QAction* _aClearData = nullptr;
    QActionGroup* _limitGroup = nullptr;
};

} // namespace zelmar
