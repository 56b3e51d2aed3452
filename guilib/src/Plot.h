#pragma once

#include <map>
#include <vector>

#include <QBrush>
#include <QElapsedTimer>
#include <QGraphicsEllipseItem>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPen>
#include <QPointF>
#include <QPushButton>
#include <QRectF>
#include <QStaticText>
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
class QGridLayout;
class QIODevice;
class QLineF;
class QMenu;
class QPainter;
class QPolygonF;

namespace zelmar {

class Plot;
class PlotArea;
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
// The polyline drawn for points [begin, end) of a curve as last placed:
// every point, except that the points falling in one pixel column keep only
// the first, the lowest, the highest and the last of them, in their order.
void plotDecimatedLine(const PlotCurve& curve, int begin, int end, QPolygonF& out);
// Cuts `line` to its part inside `rect`; false when none is.
bool plotClipLine(const QRectF& rect, QLineF& line);
// Colour a pen of `colour` is drawn in over `palette`'s base: black, the
// default pen's, becomes the palette's text colour so that it shows on a
// dark background too.
QColor plotInk(const QPalette& palette, const QColor& colour = Qt::black);
// Size a plain QLabel showing `text` with these metrics would ask for.
QSize plotLabelTextSize(const QFontMetrics& metrics, const QString& text);
// Path of an automatic capture taken at `time` (milliseconds since epoch,
// local time) of the plot `objectName`.
QString plotCaptureFilePath(const QString& workingDirectory, const QString& objectName, qint64 msecsSinceEpoch,
                            const QString& format);

// One data point of a curve, drawn as a small ellipse that can show its
// coordinates. A curve keeps its data in arrays and makes a point item only
// when one is asked for or touched (hover, keyboard focus); such an item
// reads and writes its point in the curve.
class PlotItem : public QGraphicsEllipseItem {
public:
    PlotItem(double dataX, double dataY, double width);
    PlotItem(const QPointF& data, double width);
    ~PlotItem() override;

    const QPointF& data() const { return _data; }
    void setData(const QPointF& data);
    // In a curve the neighbours are the curve's points next to this one.
    PlotItem* previousItem() const;
    PlotItem* nextItem() const;
    void setPreviousItem(PlotItem* previousItem);
    void setNextItem(PlotItem* nextItem);
    // The coordinates text, "(x,y)".
    QString descriptionText() const;
    bool isDescriptionShown() const;
    // The curve holding this point, or null.
    PlotCurve* curve() const { return _curve; }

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
    friend class PlotCurve;

    void init(double width);
    void refreshText();

    QPointF _data;
    QGraphicsSimpleTextItem* _text = nullptr;
    PlotItem* _previousItem = nullptr;
    PlotItem* _nextItem = nullptr;
    PlotCurve* _curve = nullptr;
    int _index = -1;
};

// Two parallel coordinate arrays that drop their oldest points in constant
// time, as a scrolling curve does at every repaint. Single precision, as
// every value a curve is given or gives back. Implicitly shared: arrays
// handed over whole are kept as they are, copied only once either side
// changes them.
class PlotPoints {
public:
    int size() const { return static_cast<int>(_x.size() - _head); }
    bool isEmpty() const { return _x.size() == _head; }
    float x(int k) const { return _x.at(_head + k); }
    float y(int k) const { return _y.at(_head + k); }
    const float* xData() const { return _x.constData() + _head; }
    const float* yData() const { return _y.constData() + _head; }
    void set(int k, double x, double y)
    {
        _x[_head + k] = static_cast<float>(x);
        _y[_head + k] = static_cast<float>(y);
    }
    void append(double x, double y)
    {
        _x.append(static_cast<float>(x));
        _y.append(static_cast<float>(y));
    }
    void append(const float* x, const float* y, int n);
    // Takes the arrays as they are (of one size); the previous points go.
    void share(const QVector<float>& x, const QVector<float>& y);
    // The points as arrays, shared when nothing was dropped from the front.
    void get(QVector<float>& x, QVector<float>& y) const;
    void reserve(int n);
    void resize(int n);
    void removeFront(int n);
    void removeAt(int k);
    void clear();

private:
    QVector<float> _x;
    QVector<float> _y;
    qsizetype _head = 0;
};

// How a curve's data maps to the scene at the last placement.
struct PlotMapping {
    float scaleX = 1;
    float scaleY = 1;
    float offsetX = 0;
    float offsetY = 0;
    float signX = 1;
    float signY = -1;
    float mapX(double x) const { return (signX * static_cast<float>(x) + offsetX) * scaleX; }
    float mapY(double y) const { return (signY * static_cast<float>(y) + offsetY) * scaleY; }
};

// An ordered chain of points joined by segments. The chain is addressed as
// a list of items, point, segment, point, ...: a curve of N points has
// 2N-1 items and point k sits at item index 2k.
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

    int removeItem(int index);
    void removeItem(PlotItem* item);
    QPointF getItemData(int index);
    int itemsSize() const { return _points.isEmpty() ? 0 : 2 * _points.size() - 1; }
    void getData(QVector<float>& x, QVector<float>& y) const;
    void setData(const QVector<float>& x, const QVector<float>& y);
    void setData(QVector<PlotItem*>& data);
    void setPen(const QPen& pen);
    void setBrush(const QBrush& brush);
    void updateMinMax();
    void attach(Plot* plot);
    void detach(Plot* plot);

    // The point item at an even item index, made when first asked for and
    // kept as long as its point; null for any other index.
    PlotItem* pointItem(int index);
    // Whether the point or segment at an item index is drawn.
    bool isItemShown(int index) const;
    // The scene line of the segment at an odd item index, as last placed.
    QLineF segmentLine(int index) const;
    // Scene position of point k's centre, as last placed.
    QPointF scenePoint(int k) const;
    // The point whose drawn ellipse is nearest `scenePos` within
    // `tolerance`, or -1; a binary search on x when x never decreases.
    int pointAt(const QPointF& scenePos, qreal tolerance) const;

    const PlotPoints& points() const { return _points; }
    const PlotMapping& mapping() const { return _mapping; }
    // Points [firstShownPoint, shownEnd) are drawn; in a kept history the
    // segment into firstShownPoint from the hidden point before it too.
    int firstShownPoint() const { return _firstShown; }
    int shownEnd() const { return _shownEnd; }
    bool isLineFromHiddenShown() const { return _lineFromHidden; }
    // First point joined by the line; the points before it are marks only.
    virtual int lineStart() const { return 0; }
    // Width of the ellipse drawn at every point.
    qreal pointWidth() const { return _pointWidth; }
    bool isSorted() const { return _sorted; }
    // Point items made for the mouse or the keyboard go again once neither
    // holds them.
    PlotItem* touchPoint(int k);
    void releaseUntouchedItems(const QList<QGraphicsItem*>& underMouse);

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
    // Appends one point and keeps the item as that point's; emits nothing.
    void _addValue(PlotItem* data);
    // Appends points without items; emit nothing.
    void appendPoint(double x, double y);
    void appendPoints(const float* x, const float* y, int n);
    // Replaces the points of an empty curve by arrays of one size, shared.
    void sharePoints(const QVector<float>& x, const QVector<float>& y);
    // Rewrites point k, and its item's data when it has one.
    void writePoint(int k, const QPointF& data);
    // Keeps the first n points (n not above the count), destroying the
    // items of the others.
    void removeFrontPoints(int n);
    void setPointWidth(qreal width) { _pointWidth = width; }
    // Makes the item of point k through makeItem when it has none.
    PlotItem* itemFor(int k, bool pinned);
    // The item of point k, or null.
    PlotItem* existingItem(int k) const;
    // A new free item for point k; a probability curve makes its own kind.
    virtual PlotItem* makeItem(int k) const;
    void requestRepaint();

    PlotPoints _points;

private:
    // Removes point k > 0 from the arrays, keeping the live items in step.
    void removeInnerPoint(int k);
    friend class PlotItem;
    struct LiveItem {
        PlotItem* item;
        bool pinned;
    };

    float nextX() const;
    void adopt(PlotItem* item, int k, bool pinned);
    void placeItem(PlotItem* item) const;
    void forgetItem(PlotItem* item);
    void deleteItems();
    void widenMinMax(float x, float y);
    // Index of the newest out segment's newer point, or 0.
    int firstKeptPoint() const;

    std::map<int, LiveItem> _live;
    Plot* _plot = nullptr;
    QString _name;
    QPen _pen;
    QBrush _brush;
    float _xIncrement = 1.0f;
    float _xStart = 0.0f;
    bool _visible = true;
    std::vector<float> _minMax;
    PlotMapping _mapping;
    bool _mapped = false;
    bool _sorted = true;
    bool _lineFromHidden = false;
    int _firstShown = 0;
    int _shownEnd = 0;
    qreal _pointWidth = 2;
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
    // The value of the line (y of a horizontal one, x of a vertical one).
    float threshold() const;
    // A line the mouse can drag; the plot tells where it was dropped.
    bool isDraggable() const { return _draggable; }
    void setDraggable(bool draggable) { _draggable = draggable; }

    bool isMinMaxValid() const override { return false; }
    void update(float scaleX, float scaleY, float offsetX, float offsetY, int xDir, int yDir,
                bool allDataKept) override;

public Q_SLOTS:
    void setThreshold(float threshold);
    void setOrientation(Qt::Orientation orientation);

private:
    Qt::Orientation _orientation;
    bool _draggable = false;
};

// A ruler along one side of the plot's view.
class PlotAxis : public QWidget {
    Q_OBJECT
public:
    PlotAxis(Qt::Orientation orientation = Qt::Horizontal, float min = 0, float max = 1, QWidget* parent = nullptr);
    ~PlotAxis() override;

    void setAxis(float& min, float& max);
    void setReversed(bool reversed);
    // Draws the ruler in its own coordinates, with the painter's pen and
    // font; a plot draws its rulers this way.
    void paint(QPainter& painter) const;
    // An axis without data shows its ticks but no numbers.
    void setLabelsShown(bool shown);
    bool areLabelsShown() const { return _labelsShown; }
    // A zoomed plot shows exactly the range it was given: no rounding.
    void setRounded(bool rounded) { _rounded = rounded; }
    // Ticks at whole numbers only, for an axis that counts images.
    void setIntegerTicks(bool integer);
    bool hasIntegerTicks() const { return _integer; }
    int border() const { return _border; }
    int count() const { return _count; }
    int step() const { return _step; }
    bool isReversed() const { return _reversed; }
    Qt::Orientation orientation() const { return _orientation; }
    // Value shown at the first and the last tick.
    float min() const { return _min; }
    float max() const { return _max; }
    // Texts of the labels drawn, from the first tick to the last: none
    // without data, one when the range is a single value.
    QStringList labels() const;
    // Labels drawn, with their rectangles in widget coordinates: when the
    // labels would run into each other only every n-th is written, n the
    // smallest divisor of the labelled intervals that leaves them apart.
    struct DrawnLabel {
        int index; // into labels()
        QRect rect;
    };
    QVector<DrawnLabel> drawnLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString label(float first, float last, int j, int digits) const;
    // Significant digits that keep neighbouring labels apart.
    int labelDigits(float first, float last) const;
    // Where each label would be drawn, in widget coordinates.
    QVector<QRect> labelRects(const QStringList& texts) const;
    QVector<DrawnLabel> labelsEvery(const QVector<QRect>& rects, int stride) const;
    QVector<DrawnLabel> drawnLabelsOf(const QStringList& texts) const;
    void placeTicks(float& min, float& max);
    int labelBorder(float first, float last) const;
    void layoutTicks(int border, float& min, float& max);

    Qt::Orientation _orientation;
    float _min = 0;
    float _max = 0;
    int _count = 5;
    int _step = 0;
    bool _reversed = false;
    int _precision = 4;
    int _border = 0;
    bool _labelsShown = true;
    bool _rounded = true;
    bool _integer = false;
    // Laid-out labels: the same few texts are drawn at every repaint.
    struct LaidOutLabel {
        QStaticText text;
        QSize size;
        int advance;
        int draws;
    };
    LaidOutLabel& laidOut(const QString& text) const;
    void drawLabel(QPainter& painter, const QPoint& topLeft, const QString& text) const;
    int lineHeight() const;
    mutable int _lineHeight = 0;
    const QString& fontKey() const;
    // The font's part of the laid-out labels' key, until the font changes.
    mutable QString _fontKey;
    // A figure places its rulers at every repaint, mostly for the range and
    // the size they already have: what a placement found, and the labels
    // and their rectangles, are kept for as long as what they come from.
    struct Placement {
        float min, max;
        int length, count, step, border, minimumWidth;
        float shownMin, shownMax;
        bool rounded, reversed, labelsShown;
        bool operator==(const Placement& o) const
        {
            return min == o.min && max == o.max && length == o.length && count == o.count && step == o.step &&
                   border == o.border && minimumWidth == o.minimumWidth && shownMin == o.shownMin &&
                   shownMax == o.shownMax && rounded == o.rounded && reversed == o.reversed &&
                   labelsShown == o.labelsShown;
        }
    };
    Placement placement(float min, float max) const;
    bool _placed = false;
    Placement _placedFrom{};
    Placement _placedTo{};
    mutable bool _labelsKept = false;
    mutable Placement _labelsFor{};
    mutable int _labelsWidth = 0;
    mutable QStringList _labels;
    mutable QVector<DrawnLabel> _drawn;
    // Fills _labels and _drawn for the ruler as it is.
    void keepLabels() const;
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
    bool _draggable = false;
};

// One legend entry: toggles its curve, and offers rename, reset, remove and
// copy of the curve's data.
class PlotLegendItem : public QPushButton {
    Q_OBJECT
public:
    PlotLegendItem(const PlotCurve* curve, QWidget* parent = nullptr);
    ~PlotLegendItem() override;

    const PlotCurve* curve() const { return _curve; }
    // The entry's menu (rename, reset, remove, copy), made on first use.
    QMenu* contextMenu();

Q_SIGNALS:
    void legendItemRemoved(const zelmar::PlotCurve* curve);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void changeText();
    void copyToClipboard();

    const PlotCurve* _curve;
    QMenu* _menu = nullptr;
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
    // The legend's menu (flat buttons), made on first use.
    QMenu* contextMenu();
    void setVisible(bool visible) override;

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
    void makeEntry(const PlotCurve* curve);
    void makePendingEntries() const;
    QList<PlotLegendItem*> liveEntries() const;

    bool _flat = true;
    // Curves whose entry waits for the legend to be shown, in order.
    mutable QList<const PlotCurve*> _pending;
    QMenu* _menu = nullptr;
    QAction* _aUseFlatButtons = nullptr;
};

// The figure widget: a graphics view of curves framed by rulers, title,
// axis labels, legend and refresh-rate readout.
class Plot : public QWidget {
    Q_OBJECT
public:
    // Writes the figure through a temporary file renamed over the target
    // once complete, in the format its suffix names; false with `error` set
    // when refused or failed.
    // A valid size renders the figure at that size, whatever its size on
    // screen. The mouse's readout and descriptions are never part of it.
    bool saveFigure(const QString& fileName, QString& error, const QSize& size = QSize());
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
    // The scene of the items the curves hand out (points, their
    // descriptions) and the grid's lines, made on first use: a figure that
    // hands out no item needs none.
    QGraphicsScene* scene() const;
    // The scene's rectangle, the area's as last placed, scene or not.
    QRectF sceneRect() const;
    // The legend, made on first use or when the figure is shown with it.
    PlotLegend* legend() const;
    // The widget laid out where the curves are drawn, which takes the input
    // there (the plot paints it); its coordinates are the scene's.
    QWidget* plotArea() const;

    void setFixedXAxis(float x1, float x2);
    void setFixedYAxis(float y1, float y2);
    bool updateAxis(float x1, float x2, float y1, float y2);
    // Extent 0 x minimum, 1 x maximum, 2 y minimum, 3 y maximum.
    float axisMaximum(int index) const { return _axisMaximums[index]; }
    bool isAxisMaximumSet(int index) const { return _axisMaximumsSet[index]; }

    void setTitle(const QString& text);
    void setXLabel(const QString& text);
    // Ticks of the horizontal axis at whole numbers, for an axis of image ids.
    void setIntegerXAxis(bool integer);
    void setYLabel(const QString& text, Qt::Orientation orientation = Qt::Vertical);
    QString title() const;
    QString xLabel() const;
    QString yLabel() const;
    void showLegend(bool shown);
    void showGrid(bool shown);
    void showRefreshRate(bool shown);
    void keepAllData(bool kept);
    bool isAllDataKept() const { return _allDataKept; }
    void setMaxVisibleItems(int maxVisibleItems);
    int maxVisibleItems() const { return _maxVisibleItems; }
    void setWorkingDirectory(const QString& workingDirectory);
    const QString& workingDirectory() const { return _workingDirectory; }
    const QString& autoScreenCaptureFormat() const { return _autoScreenCaptureFormat; }

    // The grid lines, in scene coordinates; drawn beneath the curves.
    const QList<QGraphicsLineItem*>& horizontalGridLines() const { return _hDiv; }
    const QList<QGraphicsLineItem*>& verticalGridLines() const { return _vDiv; }
    // Places every curve for the current extents and size (run by every
    // repaint).
    void replot();

    // Mouse zoom and pan. A zoomed plot shows the range chosen with the
    // mouse, whatever the data does, until resetZoom() gives back the
    // automatic extents.
    bool isZoomed() const { return _zoomed; }
    // Scales the shown range by `factor` (below 1 zooms in) around the data
    // point at `scenePos`, which stays where it is.
    void zoomAt(const QPointF& scenePos, double factor);
    // Moves the shown range so that the data follow the mouse by `pixels`.
    void panBy(const QPointF& pixels);
    void resetZoom();
    // Data coordinates at a scene position, by the mapping last placed.
    QPointF dataAt(const QPointF& scenePos) const;
    // The shown range as last placed: x minimum, x maximum, y minimum,
    // y maximum.
    float shownExtent(int index) const { return _shown[index]; }
    // Readout of the data coordinates under the mouse, in the view's
    // corner; null until the mouse first moves over the view.
    QLabel* coordinatesReadout() const { return _coordinates; }
    // The menu a right click opens, made on first use, its entries showing
    // the plot's current settings.
    QMenu* contextMenu();

Q_SIGNALS:
    // A left click in the area that did not drag, in data coordinates.
    void dataClicked(const QPointF& data);
    // A draggable line was dropped at that value.
    void thresholdDragged(zelmar::ThresholdCurve* line, float value);

public Q_SLOTS:
    void removeCurve(const zelmar::PlotCurve* curve);
    void showCurve(const zelmar::PlotCurve* curve, bool shown);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The area's keyboard focus is the plot's: keys and focus changes are
    // passed on to it.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private Q_SLOTS:
    void captureScreen();
    void updateAxis(const zelmar::PlotCurve* curve);
    void updateAxis();
    void menuActionTriggered();

private:
    friend class PlotCurve;
    friend class PlotArea;
    class HiddenWidgetItem;
    enum LabelRole { TitleLabel, XLabel, RefreshRateLabel };

    // A data change needs only the view and the rulers repainted.
    void requestReplot();
    // Lays the figure out at once; true when the area moved or changed size.
    bool layOutNow();
    // Repaints what a hidden part of the figure covered and covers once
    // laid out, unless the paint under way covers it.
    void repaintLaidOut(const QRect& rect);
    // The mouse over the area goes to it, in its coordinates.
    void passMouseToArea(QMouseEvent* event);
    void passKeyToArea(QKeyEvent* event);
    void leaveArea();
    // The draggable line within a few pixels of the point of the area, or null.
    ThresholdCurve* draggableLineAt(const QPointF& areaPos) const;
    float dragValueAt(const ThresholdCurve* line, const QPointF& areaPos) const;
    bool insideScrollArea() const;
    // Repaints the area and the rulers.
    void updateView();
    void setupUi();
    PlotLegend* ensureLegend();
    QGraphicsScene* ensureScene();
    QLabel* ensureLabel(LabelRole role);
    OrientableLabel* ensureYLabel();
    void createActions();
    void createMenus();
    // Writes the settings into the menu's entries, when it exists.
    void syncMenu();
    void drawGrid(float bH, float bV, float W, float H);
    void updateRefreshRate();
    bool updateAxis(float x, float y);
    void selectScreenCaptureFormat();
    void addLineFromMenu(QAction* action);
    void exportFigure();
    bool writeFigure(QIODevice* device, const QString& format, const QSize& size);
    // Called by a curve destroyed while still attached.
    void forgetCurve(const PlotCurve* curve);

    PlotLegend* _legend = nullptr;
    QGraphicsScene* _scene = nullptr;
    QRectF _sceneRect;
    // Whether the palette changed since the figure was made: a scene made
    // later takes it then.
    bool _paletteChanged = false;
    PlotArea* _area = nullptr;
    bool _mouseOverArea = false;
    // From a press in the area to the release, the mouse is the area's.
    bool _areaHoldsMouse = false;
    // A key sent to the area itself that it left to its parent, the plot.
    const QKeyEvent* _keyLeftByArea = nullptr;
    QGridLayout* _grid = nullptr;
    float _axisMaximums[4] = {0, 0, 0, 0};
    bool _axisMaximumsSet[4] = {false, false, false, false};
    bool _fixedAxis[2] = {false, false};
    PlotAxis* _verticalAxis = nullptr;
    PlotAxis* _horizontalAxis = nullptr;
    int _penStyleCount = 0;
    int _maxVisibleItems = -1;
    QList<QGraphicsLineItem*> _hDiv;
    QList<QGraphicsLineItem*> _vDiv;
    // What the grid was last built for: it is rebuilt only when that changes.
    QVector<float> _gridKey;
    bool _replotStale = true;
    // While the figure is rendered for export.
    bool _exporting = false;
    // The region of the paint under way while it places the curves, empty
    // otherwise.
    QRegion _paintedRegion;
    // A closing figure has no extents to rebuild nor captures to take.
    bool _closing = false;
    // Registry in the order the curves were added.
    QList<PlotCurve*> _curves;
    QLabel* _title = nullptr;
    QLabel* _xLabel = nullptr;
    OrientableLabel* _yLabel = nullptr;
    Qt::Orientation _yLabelOrientation = Qt::Vertical;
    QLabel* _refreshRate = nullptr;
    QString _workingDirectory;
    QElapsedTimer _refreshIntervalTime;
    int _lowestRefreshRate = 99;
    QElapsedTimer _refreshStartTime;
    QString _autoScreenCaptureFormat = "png";
    // Settings; the menu's entries, made on first use, mirror them.
    bool _legendShown = true;
    bool _gridShown = false;
    bool _refreshRateShown = false;
    bool _allDataKept = false;
    bool _autoCapture = false;
    // The value of the extra limit entry, 0 until one is set.
    int _customLimit = 0;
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
    QAction* _aResetZoom = nullptr;
    bool _zoomed = false;
    float _zoom[4] = {0, 0, 0, 1};
    // Mapping of the last placement, for the mouse.
    float _shown[4] = {0, 0, 0, 0};
    float _shownScale[2] = {1, 1};
    int _shownBorder[2] = {0, 0};
    QLabel* _coordinates = nullptr;
    ThresholdCurve* _draggedLine = nullptr;

    void setZoomed(bool zoomed);
    void showCoordinates(const QPointF& scenePos);
    void hideCoordinates();
};

} // namespace zelmar
