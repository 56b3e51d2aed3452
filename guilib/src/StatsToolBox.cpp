/*
 * Shows statistics as rows on group pages and plots them in separate figure windows. updateStat()
 * finds the row by its full key or makes it, and a row passes later values through valueChanged to
 * the curves connected to it. A row's menu, addCurve() and the context menu all end in plot(),
 * which adds to an open figure or builds a new one. The map of figure windows and the figures menu
 * must agree: plot() adds to both, figureDeleted() removes from both, and menuChanged then makes
 * the rows rebuild their menus. The session store, when set, supplies the past values of a new
 * curve and those of an earlier record being shown.
 */
#include "StatsToolBox.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPen>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <korvo/ULogger.h>

#include "Plot.h"
#include "SessionStore.h"

namespace zelmar {

namespace {

// The statistic's full key, kept on each curve of a figure.
constexpr char kStatKeyProperty[] = "statKey";
// The object name that sets the vertical marker apart from the statistics' curves, so that
// markFigure() finds it again and getFiguresSetup() leaves it out.
constexpr char kMarkerName[] = "shownRecordMarker";

QByteArray toLog(const QString& text)
{
    return text.toUtf8();
}

} // namespace

StatKey splitStatKey(const QString& key)
{
    StatKey result;
    if (key.isEmpty())
        return result;
    // Empty parts keep the positions fixed: "/Total/ms" gives an empty group, the name "Total" and
    // the unit "ms". Were they skipped, "Total" would become the group and "ms" the name.
    const QStringList parts = key.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() >= 3) {
        result.group = parts.at(0);
        result.name = parts.at(1);
        result.unit = parts.at(2);
    } else if (parts.size() == 2) {
        result.group = parts.at(0);
        result.name = parts.at(1);
    } else {
        result.name = parts.at(0);
    }
    // A nameless row could not be told apart from its neighbours.
    result.valid = !result.name.isEmpty();
    return result;
}

QString formatInitialStatValue(float value)
{
    // As QLabel::setNum(double) writes it.
    return QString::number(static_cast<double>(value), 'g', 6);
}

// With four significant digits, 1234.56 reads "1235" and 0.123456 reads "0.1235"; 12345.6 switches
// to the exponent form "1.235e+04".
QString formatUpdatedStatValue(float value)
{
    return QString::number(value, 'g', 4);
}

QString newFigureText()
{
    return StatsToolBox::tr("<New figure>");
}

QString nextFigureName(const QString& lastFigure)
{
    QString number = lastFigure;
    // "Figure 3" leaves "3" and yields "Figure 4". "<New figure>" does not convert to a number, so
    // counting restarts and yields "Figure 1". The prefix removed and the pattern written below
    // are both translated, and they have to match in each language for the count to go on.
    number.remove(StatsToolBox::tr("Figure "));
    bool ok = false;
    int n = number.toInt(&ok);
    if (!ok)
        n = 0;
    return StatsToolBox::tr("Figure %1").arg(n + 1);
}

// ---------------------------------------------------------------------------------------------

StatItem::StatItem(const QString& name, float x, float y, const QString& unit, const QMenu* menu, QGridLayout* grid,
                   QWidget* parent)
    : QWidget(parent), _plotButton(new QToolButton(this)), _nameLabel(new QLabel(name, this)),
      _valueLabel(new QLabel(formatInitialStatValue(y), this)), _unitLabel(new QLabel(unit, this)),
      _itemMenu(new QMenu(this)), _lastX(x)
{
    _plotButton->setIcon(QIcon(QStringLiteral(":/images/Plot16.png")));
    _plotButton->setPopupMode(QToolButton::InstantPopup);
    _plotButton->setMenu(_itemMenu);
    _nameLabel->setWordWrap(true);

    if (grid) {
        // An empty QGridLayout already reports one row, so the first statistic lands in row 1 and
        // row 0 stays empty without taking space. Later items append below.
        const int row = grid->rowCount();
        // Adding the labels and the button to the grid reparents them to the page, while this item
        // keeps pointers to them and goes on updating them.
        grid->addWidget(_nameLabel, row, 0);
        grid->addWidget(_valueLabel, row, 1);
        grid->addWidget(_unitLabel, row, 2);
        grid->addWidget(_plotButton, row, 3);
        // The grid took the widgets over; this empty widget must not cover the page.
        hide();
    } else {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_plotButton);
        layout->addWidget(_nameLabel);
        layout->addWidget(_valueLabel);
        layout->addWidget(_unitLabel);
        layout->addStretch();
    }
    updateMenu(menu);
}

StatItem::~StatItem() = default;

// Takes a new value. The label is left alone while an earlier record is held, but the value is
// still remembered for releaseHeldValue() and still sent to the curves, so the figures miss
// nothing meanwhile.
void StatItem::setValue(float x, float y)
{
    if (!_held)
        _valueLabel->setText(formatUpdatedStatValue(y));
    _lastX = x;
    _lastY = y;
    Q_EMIT valueChanged(x, y);
}

void StatItem::showHeldValue(float y)
{
    _held = true;
    // NaN is the one value that differs from itself; it stands for a record without this statistic
    // and is shown as a dash.
    _valueLabel->setText(y == y ? formatUpdatedStatValue(y) : QStringLiteral("-"));
}

void StatItem::releaseHeldValue()
{
    if (!_held)
        return;
    _held = false;
    _valueLabel->setText(formatUpdatedStatValue(_lastY));
}

QString StatItem::nameText() const
{
    return _nameLabel->text();
}

QString StatItem::valueText() const
{
    return _valueLabel->text();
}

QString StatItem::unitText() const
{
    return _unitLabel->text();
}

void StatItem::updateMenu(const QMenu* menu)
{
    // clear() keeps sub-menus made by addMenu(); delete them so they do not pile up.
    const QList<QMenu*> subMenus = _itemMenu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    _itemMenu->clear();
    qDeleteAll(subMenus);
    QMenu* addTo = _itemMenu->addMenu(tr("Add to figure..."));
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions) {
        // The entries are copied by text instead of shared, so that a click reaches this item
        // alone and the request carries its statistic.
        QAction* copy = addTo->addAction(action->text());
        connect(copy, &QAction::triggered, this, &StatItem::preparePlotRequest);
    }
}

// The figure name is read from the action that fired, which is why this has to run as a slot of
// that action: called directly, sender() gives no action and nothing is emitted.
void StatItem::preparePlotRequest()
{
    if (const auto* action = qobject_cast<const QAction*>(sender()))
        Q_EMIT plotRequested(this, action->text());
}

// ---------------------------------------------------------------------------------------------

StatsToolBox::StatsToolBox(QWidget* parent)
    : QWidget(parent), _figuresMenu(new QMenu(this)), _groupBox(new QToolBox(this)), _workingDirectory(QDir::homePath())
{
    _figuresMenu->addAction(newFigureText());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_groupBox);
    if (_groupBox->layout())
        _groupBox->layout()->setSpacing(0);
    connect(_groupBox, &QToolBox::currentChanged, this, &StatsToolBox::fitCurrentPage);
}

// Gives the toolbox a minimum height that fits its headers plus the open page. It runs when the
// page changes and when a row is added to the open page. The height is computed afresh here, so
// moving to a shorter page lowers it again.
void StatsToolBox::fitCurrentPage()
{
    // The page opened shows all its rows: the panel around scrolls as one
    // list rather than squeezing the page.
    QWidget* page = _groupBox->currentWidget();
    if (!page)
        return;
    QScrollArea* area = nullptr;
    // QToolBox puts a page inside a scroll area of its own. The walk goes up from the page to the
    // toolbox and keeps the outermost scroll area found on the way.
    for (QWidget* w = page->parentWidget(); w && w != _groupBox; w = w->parentWidget()) {
        if (auto* a = qobject_cast<QScrollArea*>(w))
            area = a;
    }
    if (!area)
        return;
    // Whatever the page's own scroll bar would scroll, the toolbox grows by.
    if (!area->property("fitsPage").toBool()) {
        // The property marks the area as connected. Without it, each return to the page would add
        // another connection, and one overflow would then grow the toolbox several times.
        area->setProperty("fitsPage", true);
        connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this, area](int, int max) {
            // A maximum above zero is the number of pixels that do not fit: with 40 left to
            // scroll, the minimum height grows by 40. Areas of pages that are not open are
            // ignored, as their range says nothing about the page on view.
            if (max > 0 && _groupBox->currentWidget() && area->isAncestorOf(_groupBox->currentWidget()))
                _groupBox->setMinimumHeight(_groupBox->minimumHeight() + max);
        });
    }
    int headers = 0;
    for (const QAbstractButton* button :
         _groupBox->findChildren<QAbstractButton*>(QStringLiteral("qt_toolbox_toolboxbutton")))
        headers += button->sizeHint().height();
    _groupBox->setMinimumHeight(headers + 2 * area->frameWidth() + page->sizeHint().height());
}

StatsToolBox::~StatsToolBox()
{
    // The figures are parentless: close and delete them now rather than on a later event loop turn.
    const QMap<QString, QWidget*> figures = _figureWindows;
    // The loop runs on a copy, and each window is disconnected before it is closed, so
    // figureDeleted() is not called on a toolbox that is being torn down.
    _figureWindows.clear();
    for (QWidget* window : figures) {
        disconnect(window, nullptr, this, nullptr);
        window->close();
        // close() merely schedules the deletion of a delete-on-close window. Deleting it here also
        // drops that pending event, so the window is not deleted twice.
        delete window;
    }
}

StatItem* StatsToolBox::findStatItem(const QString& name) const
{
    return _items.value(name).data();
}

void StatsToolBox::updateStat(const QString& name, float x, float y)
{
    if (StatItem* item = findStatItem(name)) {
        item->setValue(x, y);
        return;
    }
    createStatItem(name, x, y);
}

// Makes the row of a statistic on its group's page, or returns null when the key has no name. A
// key without a group goes to the "Global" page.
StatItem* StatsToolBox::createStatItem(const QString& name, float x, float y)
{
    const StatKey key = splitStatKey(name);
    if (!key.valid) {
        UWARN("A statistic has no name");
        return nullptr;
    }
    const QString group = key.group.isEmpty() ? tr("Global") : key.group;
    QWidget* page = findOrAddPage(group);
    auto* vLayout = qobject_cast<QVBoxLayout*>(page->layout());
    QGridLayout* grid = nullptr;
    // findOrAddPage() puts the grid first in the page's layout and a stretch after it, so item 0
    // is the grid. Changing that order there breaks this lookup.
    if (vLayout && vLayout->count() > 0)
        grid = qobject_cast<QGridLayout*>(vLayout->itemAt(0)->layout());
    if (!vLayout || !grid) {
        UERROR("Layout is null ?!?");
        return nullptr;
    }
    auto* item = new StatItem(key.name, x, y, key.unit, _figuresMenu, grid, page);
    // The full key becomes the object name. Curve titles, history lookup and the check for
    // duplicates in a figure read it from there, since the item's own label holds the name part
    // alone.
    item->setObjectName(name);
    _items.insert(name, item);
    connect(item, &StatItem::plotRequested, this, &StatsToolBox::plot);
    connect(this, &StatsToolBox::menuChanged, item, &StatItem::updateMenu);
    if (page == _groupBox->currentWidget())
        fitCurrentPage();
    return item;
}

QWidget* StatsToolBox::findOrAddPage(const QString& group)
{
    // Pages are matched by the group kept as their object name, not by the header text, which is
    // translated.
    for (int i = 0; i < _groupBox->count(); ++i) {
        if (_groupBox->widget(i)->objectName() == group)
            return _groupBox->widget(i);
    }
    // The statistics' groups, as the pages show them.
    static const char* const groupNames[] = {QT_TR_NOOP("Loop"), QT_TR_NOOP("Memory"), QT_TR_NOOP("Timing"),
                                             QT_TR_NOOP("Keypoint")};
    Q_UNUSED(groupNames);
    auto* page = new QWidget();
    page->setObjectName(group);
    auto* vLayout = new QVBoxLayout(page);
    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(0, 1);
    vLayout->addLayout(grid);
    vLayout->addStretch();
    _groupBox->addItem(page, tr(group.toUtf8().constData()));
    return page;
}

// The last menu entry is the most recently created figure still open, because plot() appends and
// figureDeleted() removes. With no figure open it is the "<New figure>" entry, which names no
// window, so plot() then makes one.
QString StatsToolBox::lastFigureText() const
{
    const QList<QAction*> actions = _figuresMenu->actions();
    return actions.isEmpty() ? tr("Figure 0") : actions.last()->text();
}

// With "Loop/Time/ms" already drawn as "Time", adding "Memory/Time/ms" gives "Time (Memory)". The
// first curve keeps its short title, and a key without a group keeps its bare name even when that
// is taken.
QString curveTitle(const QString& statKey, const QStringList& titlesInUse)
{
    const StatKey parts = splitStatKey(statKey);
    const QString name = parts.valid ? parts.name : statKey;
    if (!titlesInUse.contains(name) || parts.group.isEmpty())
        return name;
    // Two statistics of the same name in one figure: the group tells them apart.
    return QStringLiteral("%1 (%2)").arg(name, parts.group);
}

// Curves made by createCurve() carry their key as a property; for others, such as one added as a
// threshold, the curve's name stands in.
QString curveStatKey(const PlotCurve* curve)
{
    const QVariant key = curve->property(kStatKeyProperty);
    return key.isValid() ? key.toString() : curve->name();
}

QColor readableCurveColor(const QColor& color, const QColor& background)
{
    const bool darkBackground = background.lightness() < 128;
    QColor readable = color;
    // Up to four steps, stopping once the lightness differs by 110 or more. A grey of 200 on white
    // (255) differs by 55; one darkening takes it to about 133, a difference of 122, and the loop
    // ends.
    for (int i = 0; i < 4 && std::abs(readable.lightness() - background.lightness()) < 110; ++i)
        readable = darkBackground ? readable.lighter(150) : readable.darker(150);
    // lighter() cannot brighten black: fall back to the opposite of the background.
    if (std::abs(readable.lightness() - background.lightness()) < 110)
        readable = darkBackground ? QColor(Qt::white) : QColor(Qt::black);
    return readable;
}

// Builds a curve for a statistic without adding it to the plot: the caller does that, and deletes
// the curve if the plot refuses it. The title is chosen against the curves already there, so it
// must be computed before the curve is added.
PlotCurve* StatsToolBox::createCurve(const StatItem* stat, Plot* plot) const
{
    // The legend names the statistic; the key stays on the curve for the
    // figures set-up.
    auto* curve = new PlotCurve(curveTitle(stat->objectName(), plot->curveNames()), plot);
    curve->setProperty(kStatKeyProperty, stat->objectName());
    QPen pen = plot->getRandomPenColored();
    pen.setColor(readableCurveColor(pen.color(), plot->palette().color(QPalette::Base)));
    curve->setPen(pen);
    fillFromHistory(curve, stat->objectName());
    // The past comes from the store and what follows from this signal. The curve is the receiver,
    // so Qt drops the connection when the curve is destroyed.
    connect(stat, &StatItem::valueChanged, curve, qOverload<float, float>(&PlotCurve::addValue));
    return curve;
}

void StatsToolBox::fillFromHistory(PlotCurve* curve, const QString& statKey) const
{
    if (!_store)
        return;
    const int column = _store->findColumn(statKey);
    if (column < 0)
        return;
    const std::vector<float>& values = _store->columnValues(column);
    QVector<float> xs;
    QVector<float> ys;
    xs.reserve(int(values.size()));
    ys.reserve(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A column has one entry per record, so the same index gives the image id used as x.
        // Records without the statistic hold NaN and are left out of the curve.
        if (values[i] == values[i]) {
            xs.append(float(_store->record(int(i)).imageId));
            ys.append(values[i]);
        }
    }
    if (!xs.isEmpty())
        curve->addValues(xs, ys);
}

QList<Plot*> StatsToolBox::figures() const
{
    QList<Plot*> plots;
    for (QWidget* window : _figureWindows) {
        if (auto* plot = window->findChild<Plot*>())
            plots.append(plot);
    }
    return plots;
}

// Brings one figure's marker in line with the record shown: adds it, moves it, or removes it when
// no earlier record is shown. Calling it again is harmless, as an existing marker is found by its
// object name and moved.
void StatsToolBox::markFigure(Plot* plot) const
{
    ThresholdCurve* marker = nullptr;
    for (PlotCurve* curve : plot->curves()) {
        if (curve->objectName() == QLatin1String(kMarkerName))
            marker = static_cast<ThresholdCurve*>(curve);
    }
    const bool shown = _store && _shownIndex >= 0 && _shownIndex < _store->size();
    if (!shown) {
        if (marker)
            plot->removeCurve(marker);
        return;
    }
    const float x = float(_store->record(_shownIndex).imageId);
    if (!marker) {
        marker = plot->addThreshold(tr("Shown record"), x, Qt::Vertical);
        if (marker)
            marker->setObjectName(QLatin1String(kMarkerName));
    } else {
        marker->setThreshold(x);
    }
}

void StatsToolBox::showRecord(int index)
{
    // An index outside the store, or no store at all, becomes -1, which below means returning to
    // the newest values and taking the markers away.
    _shownIndex = _store && index >= 0 && index < _store->size() ? index : -1;
    for (auto it = _items.cbegin(); it != _items.cend(); ++it) {
        StatItem* item = it.value().data();
        if (!item)
            continue;
        if (_shownIndex < 0) {
            item->releaseHeldValue();
            continue;
        }
        const int column = _store->findColumn(it.key());
        // A statistic the store has no column for is passed as NaN, so its row shows a dash
        // instead of keeping the value of another record.
        item->showHeldValue(column >= 0 ? _store->value(column, _shownIndex) : std::nanf(""));
    }
    for (Plot* plot : figures())
        markFigure(plot);
}

// Adds a statistic to the figure called plotName, or opens a new figure when no window has that
// name. That second case covers the empty default and the "<New figure>" entry alike.
void StatsToolBox::plot(const StatItem* stat, const QString& plotName)
{
    if (!stat)
        return;
    QWidget* window = _figureWindows.value(plotName, nullptr);
    Plot* plot = window ? window->findChild<Plot*>(plotName) : nullptr;
    if (plot) {
        if (figureHasStat(plot, stat->objectName())) {
            UWARN("Already added to the figure");
        } else {
            PlotCurve* curve = createCurve(stat, plot);
            if (!plot->addCurve(curve)) {
                UWARN("Already added to the figure");
                delete curve;
            }
        }
        window->activateWindow();
        window->raise();
        return;
    }

    // The number follows the last menu entry, not the count of windows: with Figures 1 and 3 open
    // the next is "Figure 4", so no open window's name is taken. Once 3 is closed and 1 remains,
    // the next is "Figure 2".
    const QString name = nextFigureName(lastFigureText());
    window = new QWidget(nullptr, Qt::Window);
    _figureWindows.insert(name, window);
    window->setObjectName(name);
    window->setWindowTitle(name);
    // Closing the window destroys it, and the destroyed signal connected below lets
    // figureDeleted() take it out of the map and the menu.
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    auto* layout = new QHBoxLayout(window);
    connect(window, &QObject::destroyed, this, &StatsToolBox::figureDeleted);

    plot = new Plot(window);
    plot->setObjectName(name);
    plot->setWorkingDirectory(_workingDirectory);
    // The whole run, from its first record.
    plot->keepAllData(true);
    plot->setIntegerXAxis(true);
    const StatKey key = splitStatKey(stat->objectName());
    plot->setTitle(key.name);
    plot->setXLabel(tr("Image id"));
    plot->setYLabel(key.unit.isEmpty() ? key.name : tr("%1 (%2)").arg(key.name, key.unit));
    layout->addWidget(plot);
    // The x axis holds image ids, so rounding the clicked x to the nearest integer gives the id to
    // ask for.
    connect(plot, &Plot::dataClicked, this, [this](const QPointF& data) { Q_EMIT imageRequested(qRound(data.x())); });
    _figuresMenu->addAction(name);

    PlotCurve* curve = createCurve(stat, plot);
    if (!plot->addCurve(curve)) {
        UERROR("Not supposed to be here !?!");
        delete curve;
    }
    // A figure opened while an earlier record is on view gets its marker at once, without waiting
    // for the next showRecord().
    markFigure(plot);
    placeFigure(window);
    window->show();
    Q_EMIT menuChanged(_figuresMenu);
}

// Compares full keys, not legend titles, so statistics of the same name from different groups can
// share a figure.
bool StatsToolBox::figureHasStat(const Plot* plot, const QString& statKey)
{
    const QList<PlotCurve*> curves = plot->curves();
    return std::any_of(curves.begin(), curves.end(),
                       [&statKey](const PlotCurve* curve) { return curveStatKey(curve) == statKey; });
}

// On a 1920x1080 screen at the origin a figure is 640x360. Beside a main window 1000 wide at the
// top left, figure 0 starts at x = 1007 and figure 3 is shifted by 96 both ways. The shift returns
// to zero at figure 8.
QRect figureGeometry(const QRect& mainWindow, const QRect& available, int index)
{
    const QSize size(std::clamp(available.width() / 3, 480, 800), std::clamp(available.height() / 3, 320, 600));
    // Beside the main window where there is room, cascading from one figure to the next.
    const int step = 32 * (index % 8);
    QPoint topLeft(mainWindow.right() + 8, mainWindow.top());
    if (topLeft.x() + size.width() > available.right())
        topLeft = QPoint(mainWindow.left() + mainWindow.width() / 3, mainWindow.top() + mainWindow.height() / 4);
    topLeft += QPoint(step, step);
    QRect rect(topLeft, size);
    // Never past the edge of the screen.
    rect.moveRight(std::min(rect.right(), available.right()));
    rect.moveBottom(std::min(rect.bottom(), available.bottom()));
    // Left and top are limited last, so on a screen smaller than the figure its top left corner
    // stays visible and the overflow goes right and down.
    rect.moveLeft(std::max(rect.left(), available.left()));
    rect.moveTop(std::max(rect.top(), available.top()));
    return rect;
}

void StatsToolBox::placeFigure(QWidget* figure) const
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // plot() has already put the window in the map, hence the minus one: the first figure gets
    // index 0 and no shift.
    const QRect rect =
        figureGeometry(window()->frameGeometry(), screen->availableGeometry(), int(_figureWindows.size()) - 1);
    figure->resize(rect.size());
    figure->move(rect.topLeft());
}

void StatsToolBox::figureDeleted(QObject* obj)
{
    if (!obj) {
        UERROR("%s", "");
        return;
    }
    // The window is being destroyed: find it by address instead of reading it.
    QString title;
    bool found = false;
    for (auto it = _figureWindows.cbegin(); it != _figureWindows.cend(); ++it) {
        if (static_cast<QObject*>(it.value()) == obj) {
            title = it.key();
            found = true;
            break;
        }
    }
    if (!found) {
        UERROR("%s", "");
        return;
    }
    _figureWindows.remove(title);
    const QList<QAction*> actions = _figuresMenu->actions();
    for (QAction* action : actions) {
        if (action->text() == title) {
            // removeAction() detaches the entry without deleting it, so it is deleted separately.
            _figuresMenu->removeAction(action);
            delete action;
            break;
        }
    }
    Q_EMIT menuChanged(_figuresMenu);
}

void StatsToolBox::addCurve(const QString& name, bool newFigure)
{
    StatItem* item = findStatItem(name);
    // A statistic not seen yet gets a row reading 0 until its first update. That zero does not
    // reach the curve, which takes its points from the store and from later updates.
    if (!item)
        item = createStatItem(name, 0.0f, 0.0f);
    if (!item) {
        UERROR("Not supposed to be here...");
        return;
    }
    plot(item, newFigure ? QString() : lastFigureText());
}

// The names of all figures come in one flat list, to be cut up by the counts: [2, 1] with three
// names means two for the first figure and one for the second. They are full statistic keys, as
// addCurve() takes them. String order puts "Figure 10" before "Figure 2".
void StatsToolBox::getFiguresSetup(QList<int>& curvesPerFigure, QStringList& curveNames) const
{
    curvesPerFigure.clear();
    curveNames.clear();
    for (auto it = _figureWindows.cbegin(); it != _figureWindows.cend(); ++it) {
        const QList<Plot*> plots = it.value()->findChildren<Plot*>();
        if (plots.size() != 1) {
            UERROR("%s", "");
            continue;
        }
        QStringList names;
        for (const PlotCurve* curve : plots.first()->curves()) {
            if (curve->objectName() != QLatin1String(kMarkerName))
                names.append(curveStatKey(curve));
        }
        curvesPerFigure.append(names.size());
        curveNames.append(names);
    }
}

void StatsToolBox::closeFigures()
{
    // Works on a copy, because the map itself shrinks in figureDeleted() as the closed windows are
    // destroyed.
    const QMap<QString, QWidget*> figures = _figureWindows;
    for (QWidget* window : figures)
        window->close();
}

// The directory is handed to a plot when its figure is made, so a change affects later figures and
// not those already open. A path that is empty or not a directory leaves the previous one in
// place.
void StatsToolBox::setWorkingDirectory(const QString& directory)
{
    if (!directory.isEmpty() && QFileInfo(directory).isDir()) {
        _workingDirectory = directory;
    } else {
        UERROR("The directory \"%s\" doesn't exist", toLog(directory).constData());
    }
}

void StatsToolBox::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = _groupBox->currentIndex();
    if (index < 0)
        return;
    QWidget* page = _groupBox->widget(index);
    QMenu menu;
    QMenu* addAll = menu.addMenu(tr("Add all statistics from tab \"%1\" to...").arg(_groupBox->itemText(index)));
    addAll->addActions(_figuresMenu->actions());
    const QAction* chosen = menu.exec(event->globalPos());
    if (!chosen)
        return;
    QString target = chosen->text();
    // The items are direct children of the page even though the grid holds their labels, so this
    // finds the rows of the open tab.
    const QList<StatItem*> items = page->findChildren<StatItem*>(QString(), Qt::FindDirectChildrenOnly);
    for (const StatItem* item : items) {
        plot(item, target);
        // After the first statistic has opened a figure, the rest go to that same one. Without
        // this, a tab of five statistics would open five windows.
        if (target == newFigureText())
            target = lastFigureText();
    }
}

} // namespace zelmar
