// The figure widget: registry of curves, extents, replot, menu and export.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <QAbstractScrollArea>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QImage>
#include <QImageWriter>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWheelEvent>
#include <QtMath>

#include <korvo/ULogger.h>

#include "Plot.h"
#include "PlotArea.h"

namespace zelmar {

// Qt::red is 7, so counters 0 to 11 give the twelve colours from red to darkYellow (18), and 12 is
// red again. This leaves out black and white, which lie below red, and transparent, which follows
// darkYellow.
QColor plotCurveColor(int counter)
{
    return QColor(static_cast<Qt::GlobalColor>(Qt::red + counter % 12));
}

// Black stands for the default ink and is replaced by the palette's text colour, so that it stays
// readable on a dark background. Other colours are returned as given.
QColor plotInk(const QPalette& palette, const QColor& colour)
{
    return colour == QColor(Qt::black) ? palette.color(QPalette::Text) : colour;
}

// The remainder plus 2 runs from DashLine to DashDotDotLine and so leaves out NoPen (0) and
// SolidLine (1). A counter of 6 gives 6 % 4 + 2 = 4, DashDotLine.
Qt::PenStyle plotThresholdStyle(int counter)
{
    return static_cast<Qt::PenStyle>(counter % 4 + 2);
}

QString plotCaptureFilePath(const QString& workingDirectory, const QString& objectName, qint64 msecsSinceEpoch,
                            const QString& format)
{
    // Milliseconds in the name keep captures of the same second apart. Spaces in the object name
    // become underscores, the replacement captureScreen() also makes for the folder it creates;
    // the two must agree or the image has no folder to go to.
    const QString name = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString("yyMMddhhmmsszzz");
    return workingDirectory + "/ScreensCaptured/" + QString(objectName).replace(' ', '_') + "/" + name + "." + format;
}

namespace {

std::string toStd(const QString& text)
{
    return text.toStdString();
}

} // namespace

// Lays out a widget that stays hidden (a ruler, the area) as if it were
// shown.
class Plot::HiddenWidgetItem : public QWidgetItem {
public:
    explicit HiddenWidgetItem(QWidget* widget) : QWidgetItem(widget) {}
    // QWidgetItem reports a hidden widget as empty, and the layout would then give its cell no
    // room.
    bool isEmpty() const override { return false; }
    // Qt repaints nothing for a hidden widget that moves: the plot, which
    // draws it, repaints where it was and where it goes.
    void setGeometry(const QRect& rect) override
    {
        const QRect before = widget()->geometry();
        QWidgetItem::setGeometry(rect);
        const QRect after = widget()->geometry();
        // The parent is cast without a check, so this item may wrap nothing but direct children of
        // a Plot.
        if (after != before)
            static_cast<Plot*>(widget()->parentWidget())->repaintLaidOut(before | after);
    }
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
        // The flags, not the zeros, tell whether an extent has a value. The first value seen
        // replaces an unset 0, so data from 5 to 8 is not stretched down to 0.
        _axisMaximums[i] = 0;
        _axisMaximumsSet[i] = false;
    }
    _fixedAxis[0] = _fixedAxis[1] = false;
    _refreshIntervalTime.start();
    _refreshStartTime.start();
    _lowestRefreshRate = 99;
    // Starts between 1 and 10, so that figures can begin with different colours and line styles.
    // Random pens and thresholds advance this same counter.
    _penStyleCount = std::rand() % 10 + 1;
    _workingDirectory = QDir::homePath();
}

Plot::~Plot()
{
    // The level is tested before the macro so that the name is not converted when debug messages
    // are off.
    if (ULogger::level_ <= ULogger::kDebug || ULogger::eventLevel_ <= ULogger::kDebug)
        UDEBUG("%s", toStd(objectName()).c_str());
    // From here on updateAxis() and requestReplot() return at once, so a call made during the
    // teardown neither recomputes extents nor schedules a paint.
    _closing = true;
    // The legend goes with the plot: its entries need no telling which
    // curve leaves, one by one.
    delete _legend;
    _legend = nullptr;
    // The member list is emptied before the curves are detached, and the loop runs on a copy. A
    // curve that calls back finds itself no longer registered, and forgetCurve() has nothing to
    // do.
    const QList<PlotCurve*> curves = _curves;
    _curves.clear();
    // Curves of the plot go with its other children, at once, rather than
    // each telling the plot it leaves.
    for (PlotCurve* curve : curves) {
        curve->detach(this);
        if (curve->parent() != this)
            disconnect(curve, nullptr, this, nullptr);
    }
    // The area goes with the other children, after the scene: it lets the
    // scene go now. Hidden, it hears of the mouse, the keys and the focus
    // only through the plot, which tells it nothing more.
    _area->releaseScene();
    // Without a scene the grid's lines belong to no one else.
    if (!_scene) {
        qDeleteAll(_hDiv);
        qDeleteAll(_vDiv);
    }
}

// Makes the scene on first request and hands over what came before it: the last placed rectangle,
// a changed palette and the grid lines. From then on the lines belong to the scene; until then the
// plot has to delete them itself, as its destructor does.
QGraphicsScene* Plot::ensureScene()
{
    if (_scene)
        return _scene;
    _scene = new QGraphicsScene(_sceneRect, this);
    // The scene holds a handful of items that move at every repaint: a
    // spatial index would be rebuilt each time for nothing.
    _scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    if (_paletteChanged)
        _scene->setPalette(palette());
    for (const QList<QGraphicsLineItem*>* lines : {&_hDiv, &_vDiv}) {
        for (QGraphicsLineItem* line : *lines)
            _scene->addItem(line);
    }
    _area->setScene(_scene);
    return _scene;
}

void Plot::setupUi()
{
    // The area and the rulers are laid out as widgets but drawn by the plot:
    // never shown themselves, they cost nothing when the window changes or
    // closes. The mouse over the area is passed on to it.
    _area = new PlotArea(this, this);
    setMouseTracking(true);
    // The plot paints every pixel of its own: its background around the
    // area, then the area's. Nothing beneath it is painted for nothing
    // first, as nothing was under the area when it was a widget of its own.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _verticalAxis = new PlotAxis(Qt::Vertical, 0, 1, this);
    _horizontalAxis = new PlotAxis(Qt::Horizontal, 0, 1, this);
    _verticalAxis->setVisible(false);
    _horizontalAxis->setVisible(false);
    // The legend and the labels are made once they have something to show:
    // a figure's widgets cost at every activation change and at its close.
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 0, 0, 0);
    // The area is in cell (1, 2), with the rulers to its left and below. The widgets made later
    // take the cells around them: title (0, 2), y label (1, 0), refresh rate (2, 1), x label (3,
    // 2) and legend (1, 3).
    _grid->addItem(new HiddenWidgetItem(_verticalAxis), 1, 1);
    _grid->addItem(new HiddenWidgetItem(_area), 1, 2);
    _grid->addItem(new HiddenWidgetItem(_horizontalAxis), 2, 2);
    // The area takes the room the rulers, labels and legend leave.
    _grid->setColumnStretch(2, 1);
    _grid->setRowStretch(1, 1);
}

PlotLegend* Plot::legend() const
{
    return const_cast<Plot*>(this)->ensureLegend();
}

PlotLegend* Plot::ensureLegend()
{
    if (_legend)
        return _legend;
    _legend = new PlotLegend(this);
    // The mouse may go from the area straight into the legend, past no
    // pixel of the plot's own.
    _legend->installEventFilter(this);
    // Entries in the order the curves were added.
    for (const PlotCurve* curve : qAsConst(_curves))
        _legend->addItem(curve);
    _grid->addWidget(_legend, 1, 3);
    connect(_legend, &PlotLegend::legendItemToggled, this, &Plot::showCurve);
    connect(_legend, &PlotLegend::legendItemRemoved, this, &Plot::removeCurve);
    _legend->setVisible(_legendShown);
    return _legend;
}

QLabel* Plot::ensureLabel(LabelRole role)
{
    // A reference to the member pointer, so that the assignment below fills the slot of the role
    // asked for. A role that is neither the title nor the x label falls to the refresh rate.
    QLabel*& label = role == TitleLabel ? _title : role == XLabel ? _xLabel : _refreshRate;
    if (label)
        return label;
    label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(role != RefreshRateLabel);
    label->setVisible(false);
    if (role == TitleLabel)
        _grid->addWidget(label, 0, 2);
    else if (role == XLabel)
        _grid->addWidget(label, 3, 2);
    else
        _grid->addWidget(label, 2, 1);
    return label;
}

OrientableLabel* Plot::ensureYLabel()
{
    if (_yLabel)
        return _yLabel;
    _yLabel = new OrientableLabel("", _yLabelOrientation, this);
    _yLabel->setOrientation(_yLabelOrientation);
    _yLabel->setAlignment(Qt::AlignCenter);
    _yLabel->setWordWrap(true);
    _yLabel->setVisible(false);
    _grid->addWidget(_yLabel, 1, 0);
    return _yLabel;
}

bool Plot::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
        // A shown legend is made before the figure is first laid out.
        if (_legendShown)
            ensureLegend();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ParentChange: {
        // The hidden area hears of none of these itself.
        const bool handled = QWidget::event(event);
        // Told after the base class has run, so that the area sees the state the event has
        // brought.
        if (_area)
            _area->followActivation();
        return handled;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

bool Plot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _legend && event->type() == QEvent::Enter && !_areaHoldsMouse)
        leaveArea();
    return QWidget::eventFilter(watched, event);
}

void Plot::passMouseToArea(QMouseEvent* event)
{
    // Qt delivers no mouse events to a hidden widget, so the area gets a copy in its own
    // coordinates. With the area at (40, 20), a point at (100, 50) of the plot becomes (60, 30).
    const QPointF pos = event->position() - QPointF(_area->pos());
    const bool inside = _area->rect().contains(pos.toPoint());
    // As a shown widget would, the area keeps the mouse from a press in it
    // to the release.
    if (!inside && !_areaHoldsMouse) {
        leaveArea();
        event->ignore();
        return;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        _areaHoldsMouse = true;
    _mouseOverArea = _mouseOverArea || inside;
    QMouseEvent moved(type, pos, event->scenePosition(), event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers(), event->pointingDevice());
    _area->takeEvent(&moved);
    // The area judged a copy, so its verdict is carried over to the original, which is the one Qt
    // looks at.
    event->setAccepted(moved.isAccepted());
    // The hold ends with the last button released, not the first. If that happens outside, the
    // area now gets the leave that was held back during the drag.
    if (type == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton) {
        _areaHoldsMouse = false;
        if (!inside)
            leaveArea();
    }
}

void Plot::leaveArea()
{
    // The flag gives the area one leave per visit, however many callers report it. It is cleared
    // before the event is delivered, so a nested call returns at once.
    if (!_mouseOverArea)
        return;
    _mouseOverArea = false;
    QEvent leave(QEvent::Leave);
    _area->takeEvent(&leave);
}

ThresholdCurve* Plot::draggableLineAt(const QPointF& areaPos) const
{
    constexpr double kReachPixels = 5.0;
    // Distances are compared in pixels, by multiplying the data distance by the scale of the last
    // replot, so the reach is the same at any zoom. At 20 pixels per unit, a line at 3.0 is caught
    // from 2.75 to 3.25.
    const QPointF data = dataAt(areaPos);
    for (PlotCurve* curve : _curves) {
        auto* line = qobject_cast<ThresholdCurve*>(curve);
        if (!line || !line->isDraggable() || !line->isVisible())
            continue;
        const bool horizontal = line->orientation() == Qt::Horizontal;
        const double pixels = horizontal ? std::abs(data.y() - line->threshold()) * _shownScale[1]
                                         : std::abs(data.x() - line->threshold()) * _shownScale[0];
        if (pixels <= kReachPixels)
            return line;
    }
    return nullptr;
}

float Plot::dragValueAt(const ThresholdCurve* line, const QPointF& areaPos) const
{
    const QPointF data = dataAt(areaPos);
    const bool horizontal = line->orientation() == Qt::Horizontal;
    // Within the range shown: a line dragged out of the view stays at its edge.
    const float value = float(horizontal ? data.y() : data.x());
    const float low = horizontal ? _shown[2] : _shown[0];
    const float high = horizontal ? _shown[3] : _shown[1];
    // std::clamp needs its lower bound first, and a fixed axis may have been given from high to
    // low, hence the min and max.
    return std::clamp(value, std::min(low, high), std::max(low, high));
}

void Plot::mouseMoveEvent(QMouseEvent* event)
{
    if (_draggedLine) {
        _draggedLine->setThreshold(dragValueAt(_draggedLine, event->position() - QPointF(_area->pos())));
        event->accept();
        return;
    }
    passMouseToArea(event);
}

void Plot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPointF pos = event->position() - QPointF(_area->pos());
        if (_area->rect().contains(pos.toPoint())) {
            // A left press on a line starts a drag and is kept from the area. Elsewhere the result
            // is null and the press goes on to the area as usual.
            _draggedLine = draggableLineAt(pos);
            if (_draggedLine) {
                event->accept();
                return;
            }
        }
    }
    passMouseToArea(event);
}

void Plot::mouseReleaseEvent(QMouseEvent* event)
{
    if (_draggedLine && event->button() == Qt::LeftButton) {
        ThresholdCurve* line = _draggedLine;
        // Cleared before the signal, so that a slot that removes the line or opens a dialog does
        // not meet a drag still in progress.
        _draggedLine = nullptr;
        const float value = dragValueAt(line, event->position() - QPointF(_area->pos()));
        line->setThreshold(value);
        Q_EMIT thresholdDragged(line, value);
        event->accept();
        return;
    }
    passMouseToArea(event);
}

void Plot::mouseDoubleClickEvent(QMouseEvent* event)
{
    passMouseToArea(event);
}

void Plot::wheelEvent(QWheelEvent* event)
{
    const QPointF pos = event->position() - QPointF(_area->pos());
    // In a page that scrolls, the wheel scrolls the page until the figure
    // is clicked.
    if (!_area->hasFocus() && insideScrollArea()) {
        event->ignore();
        return;
    }
    if (!_area->rect().contains(pos.toPoint())) {
        event->ignore();
        return;
    }
    QWheelEvent moved(pos, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                      event->modifiers(), event->phase(), event->inverted(), event->source(), event->pointingDevice());
    _area->takeEvent(&moved);
    event->setAccepted(moved.isAccepted());
}

bool Plot::insideScrollArea() const
{
    // Climbs the parents as far as the window. The window itself is still tested, while a scroll
    // area beyond it does not count.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

void Plot::setIntegerXAxis(bool integer)
{
    _horizontalAxis->setIntegerTicks(integer);
    requestReplot();
}

void Plot::passKeyToArea(QKeyEvent* event)
{
    // A key the area left goes on to the plot's parent, not back to it.
    if (_keyLeftByArea == event) {
        _keyLeftByArea = nullptr;
        event->ignore();
        return;
    }
    _area->takeEvent(event);
    // Cleared once the call is over, since a later key event may be created at the same address
    // and would be mistaken for this one.
    _keyLeftByArea = nullptr;
}

void Plot::keyPressEvent(QKeyEvent* event)
{
    passKeyToArea(event);
}

void Plot::keyReleaseEvent(QKeyEvent* event)
{
    passKeyToArea(event);
}

void Plot::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    _area->takeEvent(event);
}

void Plot::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    _area->takeEvent(event);
}

void Plot::leaveEvent(QEvent* event)
{
    if (!_areaHoldsMouse)
        leaveArea();
    QWidget::leaveEvent(event);
}

// The actions share one slot, which tells them apart by their sender. They are connected through
// triggered(), which setChecked() does not emit, so syncMenu() can set the marks without running
// the actions.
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
    // The limit entries are read back as numbers from their text. This one does not parse and so
    // gives 0, which means no limit; the others must keep plain numbers as text.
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
    // Synced at each opening, because setters called before the menu existed had nothing to
    // update.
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
    _aYLabelVertical->setChecked(_yLabelOrientation == Qt::Vertical);
    _aResetZoom->setEnabled(_zoomed);
    if (_customLimit > 0) {
        _aLimitCustom->setVisible(true);
        _aLimitCustom->setText(QString::number(_customLimit));
    }
    // Starts from the custom entry and gives way to a fixed one that fits: a limit of 50 picks
    // _aLimit50, 0 picks _aLimit0 and 75 stays custom. The exclusive group unchecks the previous
    // choice.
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
    // Adding a curve again succeeds without a second connection, which would recompute the extents
    // twice for each change.
    if (_curves.contains(curve))
        return true;
    // Registered first, since updateAxis(curve) ignores a curve that is not in the list. That call
    // in turn has to widen the extents before their right end is read for setXStart().
    _curves.append(curve);
    curve->attach(this);
    updateAxis(curve);
    curve->setXStart(_axisMaximums[1]);
    // Connected to the overload without arguments, which starts over from the registered curves,
    // so data that shrank narrows the axes too.
    connect(curve, &PlotCurve::dataChanged, this, QOverload<>::of(&Plot::updateAxis));
    if (_legend)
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

// Leaves the list before it is detached, so that a callback meets a plot that no longer holds the
// curve. The plot deletes the curve if it is its parent; otherwise the curve stays with its owner.
// A null or unknown curve changes nothing.
void Plot::removeCurve(const PlotCurve* curve)
{
    UDEBUG("Plot=\"%s\" removing curve=\"%s\"", toStd(objectName()).c_str(), curve ? toStd(curve->name()).c_str() : "");
    const qsizetype index = _curves.indexOf(const_cast<PlotCurve*>(curve));
    if (index < 0)
        return;
    if (_draggedLine == curve)
        _draggedLine = nullptr;
    PlotCurve* c = _curves.takeAt(index);
    c->detach(this);
    disconnect(c, nullptr, this, nullptr);
    if (_legend)
        _legend->removeLegendItem(c);
    if (c->parent() == this)
        delete c;
    updateAxis();
}

// Unlike removeCurve(), this neither detaches nor deletes the curve. It drops what the plot keeps
// about it, the drag, the list entry and the legend entry, and then recomputes the extents without
// it.
void Plot::forgetCurve(const PlotCurve* curve)
{
    if (_draggedLine == curve)
        _draggedLine = nullptr;
    if (_curves.removeAll(const_cast<PlotCurve*>(curve)) == 0)
        return;
    if (_legend)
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
    // Asking for the scene creates it, even from this const getter. sceneRect() answers without
    // making one.
    return const_cast<Plot*>(this)->ensureScene();
}

QRectF Plot::sceneRect() const
{
    // A rectangle set on the scene itself holds until the next placement.
    return _scene ? _scene->sceneRect() : _sceneRect;
}

QWidget* Plot::plotArea() const
{
    return _area;
}

// ---- Extents ----

void Plot::setFixedXAxis(float x1, float x2)
{
    // The flag makes updateAxis() leave this axis alone, both when widening and when resetting. No
    // repaint is requested here, so the range shows at the next one.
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
    // minIndex is the low end and minIndex + 1 the high end: 0 and 1 for x, 2 and 3 for y. Both
    // tests run on the same value, so the first value seen sets both ends.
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
    // Both calls are made before their results are joined. Written inside the ||, the second
    // corner would be skipped whenever the first one changed something.
    const bool first = updateAxis(x1, y1);
    const bool second = updateAxis(x2, y2);
    return first || second;
}

// Widens the current extents by one curve and does not narrow them, which is enough for a curve
// just added. The overload without arguments starts over instead.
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
    // This method is the slot behind dataChanged, so with auto capture on, each change of a
    // curve's data writes an image.
    captureScreen();
}

void Plot::requestReplot()
{
    if (_closing)
        return;
    // Marks the placement outdated and schedules a paint. The work itself is done by replot()
    // within paintEvent(), so several requests before the next paint cost one replot.
    _replotStale = true;
    updateView();
}

// ---- Settings ----

void Plot::setTitle(const QString& text)
{
    // An empty title makes no label if there is none yet. An existing label is emptied and hidden,
    // which gives its room back to the area.
    if (!text.isEmpty() || _title) {
        QLabel* label = ensureLabel(TitleLabel);
        label->setText(text);
        label->setVisible(!text.isEmpty());
    }
    update();
}

void Plot::setXLabel(const QString& text)
{
    if (!text.isEmpty() || _xLabel) {
        QLabel* label = ensureLabel(XLabel);
        label->setText(text);
        label->setVisible(!text.isEmpty());
    }
    update();
}

void Plot::setYLabel(const QString& text, Qt::Orientation orientation)
{
    _yLabelOrientation = orientation;
    if (!text.isEmpty() || _yLabel) {
        OrientableLabel* label = ensureYLabel();
        label->setText(text);
        label->setOrientation(orientation);
        label->setVisible(!text.isEmpty());
    }
    syncMenu();
    update();
}

QString Plot::title() const
{
    return _title ? _title->text() : QString();
}
QString Plot::xLabel() const
{
    return _xLabel ? _xLabel->text() : QString();
}
QString Plot::yLabel() const
{
    return _yLabel ? _yLabel->text() : QString();
}

void Plot::showLegend(bool shown)
{
    _legendShown = shown;
    if (_legend)
        _legend->setVisible(shown);
    else if (shown && isVisible())
        ensureLegend();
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
    if (shown || _refreshRate)
        ensureLabel(RefreshRateLabel)->setVisible(shown);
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
    // Values below 1 mean no limit and leave the extra entry as it was. A limit of 75 is not in
    // the table and becomes the custom one, while 100 has an entry already.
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

bool Plot::layOutNow()
{
    // The result tells replot() whether the area moved or changed size, in which case the rulers
    // must be placed again. invalidate() is needed because activate() does nothing on a layout
    // that counts as up to date.
    const QRect before = _area->geometry();
    _grid->invalidate();
    _grid->activate();
    // The request invalidate() posted asks for what activate() just did.
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    return _area->geometry() != before;
}

// During the replot of a paint, _paintedRegion holds what is being painted, and a move within it
// schedules no second paint. At other times it is empty and the whole rectangle is updated.
void Plot::repaintLaidOut(const QRect& rect)
{
    // Laid out while painting: what is being painted is painted as laid
    // out now.
    if (!(QRegion(rect) - _paintedRegion).isEmpty())
        update(rect);
}

void Plot::paintEvent(QPaintEvent* event)
{
    // Set around replot() alone, since that is where a new layout can arrive while painting. The
    // drawing below then uses the geometry and ranges that replot() has just settled.
    _paintedRegion = event->region();
    replot();
    _paintedRegion = QRegion();
    QWidget::paintEvent(event);
    QPainter painter(this);
    const QRect area = _area->geometry();
    // An exported figure keeps the white it is painted over.
    if (!_exporting) {
        for (const QRect& rect : event->region() - area)
            painter.fillRect(rect, palette().brush(backgroundRole()));
    }
    if (event->rect().intersects(area)) {
        painter.save();
        painter.setClipRect(area);
        painter.translate(area.topLeft());
        _area->paint(painter);
        painter.restore();
    }
    for (const PlotAxis* axis : {_verticalAxis, _horizontalAxis}) {
        const QRect frame = axis->geometry();
        if (!event->rect().intersects(frame))
            continue;
        painter.save();
        painter.setClipRect(frame);
        painter.translate(frame.topLeft());
        // The rulers are not shown, so no paint event prepares a painter with their colours and
        // font; they are set here by hand.
        painter.setPen(QPen(axis->palette().brush(axis->foregroundRole()), 1));
        painter.setFont(axis->font());
        axis->paint(painter);
        painter.restore();
    }
}

void Plot::updateView()
{
    // One rectangle: painting through a clip of several is slower than
    // painting the corner between the rulers too.
    update(_area->geometry() | _verticalAxis->geometry() | _horizontalAxis->geometry());
}

namespace {

// Each extent with a value, and the ruler of that axis shows numbers.
bool hasExtent(const bool set[4], int axis)
{
    return set[2 * axis] || set[2 * axis + 1];
}

} // namespace

// Runs before each paint and right after a zoom. The order matters: extents, then rulers, whose
// width may change the layout, then the area's size, then the scales drawn from both, then curves
// and grid. The _shown values record the result for dataAt() and the mouse.
void Plot::replot()
{
    const QList<PlotCurve*> curves = _curves;
    if (_maxVisibleItems > 0) {
        PlotCurve* longest = nullptr;
        for (PlotCurve* curve : curves) {
            if (curve->isVisible() && (!longest || curve->itemsSize() > longest->itemsSize()))
                longest = curve;
        }
        // With 25 items and a limit of 10, (25 - 1) / 2 = 12 passes and item 25 - 1 - 20 = 4 gives
        // the left edge. The test also keeps the index from going negative: 21 items give index 0,
        // and 20 items fail with 9.
        if (longest && (longest->itemsSize() - 1) / 2 >= _maxVisibleItems)
            _axisMaximums[0] =
                static_cast<float>(longest->getItemData(longest->itemsSize() - 1 - 2 * _maxVisibleItems).x());
    }

    _replotStale = false;
    const float* extents = _zoomed ? _zoom : _axisMaximums;
    float xMin, xMax, yMin, yMax;
    // Each ruler rounds the extents it is given to its ticks.
    auto placeRulers = [&] {
        // Copied anew at each call, because setAxis() may round its arguments and a second pass
        // has to start from the raw extents.
        xMin = extents[0];
        xMax = extents[1];
        yMin = extents[2];
        yMax = extents[3];
        _verticalAxis->setAxis(yMin, yMax);
        _horizontalAxis->setAxis(xMin, xMax);
    };
    _verticalAxis->setLabelsShown(_zoomed || hasExtent(_axisMaximumsSet, 1));
    _horizontalAxis->setLabelsShown(_zoomed || hasExtent(_axisMaximumsSet, 0));
    // A zoomed range is shown as it is: rounding it to the ticks would shift the value under the
    // mouse.
    _verticalAxis->setRounded(!_zoomed);
    _horizontalAxis->setRounded(!_zoomed);
    // A ruler that is never shown does not tell the layout its width
    // changed: the plot does, and lays the figure out before it is painted
    // rather than painting it once with the old layout and again after.
    const int rulerWidth = _verticalAxis->minimumWidth();
    placeRulers();
    // The horizontal ruler's length changes with the area's.
    if (_verticalAxis->minimumWidth() != rulerWidth && layOutNow())
        placeRulers();

    const QRectF rect(0, 0, _area->width(), _area->height());
    _sceneRect = rect;
    if (_scene && _scene->sceneRect() != rect)
        _scene->setSceneRect(rect);
    const float W = static_cast<float>(rect.width());
    const float H = static_cast<float>(rect.height());
    const int bH = _horizontalAxis->border();
    const int bV = _verticalAxis->border();

    // Pixels per unit between the borders: an area 420 wide with borders of 10 and a range from 0
    // to 200 gives 400 / 200 = 2. An empty range gets 1, which avoids a division by zero here and
    // in dataAt().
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
        // The offsets are in data units, so the border is divided by the scale. The y direction is
        // mirrored, as pixel rows grow downwards and values upwards. dataAt() undoes the same
        // shift of border minus 2, so the two must change together.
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
    // Holds the visibility, the sizes and the tick counts the lines depend on. The colour is not
    // among them, which is why changeEvent() clears the key.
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
    QGraphicsScene* scene = _scene;
    // The area draws the grid beneath the curves; the items only hold it,
    // in the scene once there is one.
    auto line = [scene](qreal x1, qreal y1, qreal x2, qreal y2, const QPen& pen) {
        auto* item = new QGraphicsLineItem(x1, y1, x2, y2);
        item->setPen(pen);
        item->setFlag(QGraphicsItem::ItemHasNoContents, true);
        if (scene)
            scene->addItem(item);
        return item;
    };
    const QPen solid(plotInk(_area->palette()));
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
        // The step is a whole number of pixels from an integer division, and a line goes at each
        // fifth one. With h = 203 and 20 ticks the step is 10 and the lines fall at 0, 50, 100,
        // 150 and 200. The extra step in the bound makes room for a line at the far end.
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
    // restart() returns the milliseconds since the previous replot, so 40 gives a rate of 25. Two
    // replots within one millisecond give 0 and are skipped, which also avoids dividing by zero.
    const qint64 interval = _refreshIntervalTime.restart();
    if (interval > 0) {
        const int rate = qRound(1000.0 / double(interval));
        if (rate > 0 && rate < _lowestRefreshRate)
            _lowestRefreshRate = rate;
    }
    // Shows the lowest rate of the period just ended and starts again from 99. The text thus
    // changes at most about ten times a second and does not exceed 99.
    if (_refreshStartTime.elapsed() > 100) {
        ensureLabel(RefreshRateLabel)->setText(QString::number(_lowestRefreshRate));
        _lowestRefreshRate = 99;
        _refreshStartTime.restart();
    }
}

void Plot::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        // Points, their texts and the grid take their colours from it.
        _paletteChanged = true;
        if (_scene)
            _scene->setPalette(palette());
        // An empty key cannot equal the seven values drawGrid() compares, so the lines are made
        // again with the new ink.
        _gridKey.clear();
        requestReplot();
    }
    QWidget::changeEvent(event);
}

// ---- Mouse zoom and pan ----

QPointF Plot::dataAt(const QPointF& scenePos) const
{
    // Takes the border less 2 off the pixel, divides by the scale and adds the low end. With a
    // border of 10, a scale of 2 and a range from 5, pixel 8 is 5 and pixel 28 is 15. For y it
    // counts down from the high end.
    return QPointF((scenePos.x() - _shownBorder[0] + 2) / _shownScale[0] + _shown[0],
                   _shown[3] - (scenePos.y() - _shownBorder[1] + 2) / _shownScale[1]);
}

namespace {

// Float keeps about seven digits: a range narrower than that around its
// values, or wider than floats go, cannot be shown.
bool showableRange(double min, double max)
{
    // From 1000 to 1000.005 the span is 0.005 against 1e-5 * 1000 = 0.01, so the range is refused.
    // Empty and reversed ranges are refused too, and so is NaN, which fails the comparisons.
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
        // Both ends move in proportion to their distance from the value under the mouse, which
        // keeps its place. With a range from 0 to 10, the mouse at 4 and a factor of 0.5, the
        // result is 2 to 7; a factor above 1 widens.
        min = at - (at - min) * factor;
        max = at + (max - at) * factor;
        // The new range stays in a local until both axes are accepted, so returning here leaves
        // the current zoom untouched.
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
    // The range moves against the mouse in x and with it in y, whose pixels count downwards. At a
    // scale of 2, a range from 0 to 100 becomes -10 to 90 after 20 pixels to the right, and 10 to
    // 110 after 20 pixels down.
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
    updateView();
}

void Plot::showCoordinates(const QPointF& scenePos)
{
    if (!_coordinates) {
        // Made on first use: most figures are never hovered.
        _coordinates = new QLabel(this);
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
    _coordinates->move(_area->x() + _area->width() - _coordinates->width() - 2, _area->y() + 2);
    _coordinates->show();
    _coordinates->raise();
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
        // While a limit is in force, replot() overwrites the left extent. Without a fresh
        // computation, lifting the limit would leave the figure cut at the old edge.
        updateAxis();
    } else if (action == _aAddHorizontalLine || action == _aAddVerticalLine) {
        addLineFromMenu(action);
    } else if (action == _aChangeTitle) {
        bool ok = false;
        const QString current = title().isEmpty() ? objectName() : title();
        const QString text =
            QInputDialog::getText(this, action->text(), tr("Title :"), QLineEdit::Normal, current, &ok);
        if (ok)
            setTitle(text);
    } else if (action == _aChangeXLabel) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, action->text(), tr("X axis label :"), QLineEdit::Normal, xLabel(), &ok);
        if (ok)
            setXLabel(text);
    } else if (action == _aChangeYLabel) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, action->text(), tr("Y axis label :"), QLineEdit::Normal, yLabel(), &ok);
        if (ok)
            setYLabel(text, _yLabelOrientation);
    } else if (action == _aYLabelVertical) {
        setYLabel(yLabel(), action->isChecked() ? Qt::Vertical : Qt::Horizontal);
    } else if (action == _aSaveFigure) {
        exportFigure();
    } else if (action == _aAutoScreenCapture) {
        _autoCapture = action->isChecked();
        if (_autoCapture)
            selectScreenCaptureFormat();
    } else if (action == _aClearData) {
        // A threshold is a curve too, but its line is a setting rather than data, so it survives
        // the clearing.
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
    // An empty name or one already in use asks again through the continue. The loop ends when a
    // name dialog is cancelled, which clears ok, or at the return once a value has been asked for.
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
        // Proposes the middle of the current extents. The sum is made in double, where two large
        // floats cannot overflow.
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

// Each failure fills error and returns false, so the caller has a text to show. An invalid size
// means the size the plot has now, as writeFigure() tests isValid().
bool Plot::saveFigure(const QString& fileName, QString& error, const QSize& size)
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
    // QSaveFile writes to a temporary file that commit() puts in place, so a failed export leaves
    // an existing figure as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = tr("The figure was not saved: %1").arg(file.errorString());
        return false;
    }
    // The legend is made flat for the rendering and put back whether or not the writing succeeds.
    // One that was flat already is left alone.
    const bool flatSwitched = _legend && !_legend->isFlat();
    if (flatSwitched)
        _legend->setFlat(true);
    const bool written = writeFigure(&file, format, size);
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

bool Plot::writeFigure(QIODevice* device, const QString& format, const QSize& wanted)
{
    // What follows the mouse is no part of a figure sent to others.
    leaveArea();
    hideCoordinates();
    // Laid out at the size asked for the time of the rendering, then given
    // back its own.
    const QSize shownSize = size();
    const bool resized = wanted.isValid() && wanted != shownSize;
    if (resized) {
        // The layout and the placement are done by hand because the rendering follows directly: a
        // posted layout request would come too late for it.
        resize(wanted);
        layOutNow();
        replot();
    }
    // A local with a destructor, so that the size comes back on each return path below, a failed
    // paint included. It requests a replot rather than running one, as nothing is drawn before the
    // next paint.
    struct SizeBack {
        Plot* plot;
        QSize size;
        bool resized;
        ~SizeBack()
        {
            if (!resized)
                return;
            plot->resize(size);
            plot->layOutNow();
            plot->requestReplot();
        }
    } sizeBack{this, shownSize, resized};
    // Painted over white rather than through a white palette: changing the
    // palette and back would repaint the whole figure once more afterwards.
    const RenderFlags flags = DrawChildren;
    const QRect frame(QPoint(0, 0), size());
    auto paint = [&](QPaintDevice* target) {
        QPainter painter;
        if (!painter.begin(target))
            return false;
        painter.fillRect(frame, Qt::white);
        // Raised just around render(), which calls paintEvent() before it returns. There the flag
        // skips the background fill, so the white painted here stays.
        _exporting = true;
        render(&painter, QPoint(), QRegion(frame), flags);
        _exporting = false;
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
        // A point is 1/72 inch, so 960 by 480 pixels at 96 dpi give 720 by 360 points. The page is
        // then described upright, as 360 by 720, and turned by the landscape orientation, since a
        // page size is defined in portrait.
        const QSizeF points = QSizeF(size()) * 72.0 / logicalDpiX();
        const bool landscape = points.width() > points.height();
        const QPageSize page(landscape ? points.transposed() : points, QPageSize::Point, QString(),
                             QPageSize::ExactMatch);
        writer.setPageLayout(
            QPageLayout(page, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        return paint(&writer);
    }
    // Sized in device pixels: 400 by 300 at a ratio of 2 gives 800 by 600. Setting the ratio on
    // the image lets the painter go on in the plot's own units.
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
    // mkdir() creates one level at a time, hence the common folder first and then the one of this
    // plot. Its name must match the one in the path above.
    QDir captures(_workingDirectory + "/ScreensCaptured");
    if (!captures.exists(sub))
        captures.mkdir(sub);
    // grab() renders at once through paintEvent(), which replots first, so the image shows the
    // extents updateAxis() has just computed rather than those last on screen.
    grab().toImage().save(path);
}

} // namespace zelmar
