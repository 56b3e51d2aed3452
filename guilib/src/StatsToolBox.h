#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QContextMenuEvent;
class QGridLayout;
class QLabel;
class QMenu;
class QToolBox;
class QToolButton;

namespace zelmar {

class Plot;
class PlotCurve;
class SessionStore;
class ThresholdCurve;

// Parts of a statistic key "group/name/unit"; valid is false when the key has no name.
struct StatKey {
    QString group;
    QString name;
    QString unit;
    bool valid = false;
};

// Splits a key at every '/', keeping empty parts: three or more parts give group, name and unit
// (further parts are ignored), two give group and name, one gives the name alone.
StatKey splitStatKey(const QString& key);

// A statistic's value as first shown (6 significant digits) and as shown after an update (4).
QString formatInitialStatValue(float value);
QString formatUpdatedStatValue(float value);

// Name of the figure that follows the one named lastFigure ("<New figure>" or any other text that
// is not "Figure N" counts as 0): "Figure N+1".
QString nextFigureName(const QString& lastFigure);

// Default text of the figures menu's first entry.
QString newFigureText();

// The legend name of a statistic's curve: the name part of its key, with the
// group added when a curve of titlesInUse already has that name.
QString curveTitle(const QString& statKey, const QStringList& titlesInUse);
// The statistic key a figure's curve plots.
QString curveStatKey(const PlotCurve* curve);
// A curve colour that stands out on that background: too close in lightness,
// it is lightened on a dark background and darkened on a light one.
QColor readableCurveColor(const QColor& color, const QColor& background);
// Where a new figure window goes: beside the main window when the screen has
// room, else over its right part; cascaded by index and kept on the screen.
QRect figureGeometry(const QRect& mainWindow, const QRect& available, int index);

class StatItem : public QWidget {
    Q_OBJECT
public:
    // Lays its widgets out in a new row of grid when one is given, else in a row of its own.
    StatItem(const QString& name, float x, float y, const QString& unit, const QMenu* menu, QGridLayout* grid,
             QWidget* parent);
    ~StatItem() override;

    void setValue(float x, float y);
    // Shows a value of an earlier record without adding it to the figures;
    // while held, new values go to the figures but not to the label.
    void showHeldValue(float y);
    void releaseHeldValue();

    QString nameText() const;
    QString valueText() const;
    QString unitText() const;
    float lastX() const { return _lastX; }
    // The menu shown by the plot button.
    const QMenu* itemMenu() const { return _itemMenu; }

public Q_SLOTS:
    void updateMenu(const QMenu* menu);

Q_SIGNALS:
    void valueChanged(float x, float y);
    void plotRequested(const zelmar::StatItem* item, const QString& plotName);

private Q_SLOTS:
    void preparePlotRequest();

private:
    QToolButton* _plotButton;
    QLabel* _nameLabel;
    QLabel* _valueLabel;
    QLabel* _unitLabel;
    QMenu* _itemMenu;
    float _lastX;
    float _lastY = 0;
    bool _held = false;
};

class StatsToolBox : public QWidget {
    Q_OBJECT
public:
    explicit StatsToolBox(QWidget* parent = nullptr);
    ~StatsToolBox() override;

    // Makes the statistic name if it does not exist yet, then plots it into a new figure or into
    // the most recently created open one.
    void addCurve(const QString& name, bool newFigure = true);
    // For each open figure in the string order of their names: its curve count and curve names.
    void getFiguresSetup(QList<int>& curvesPerFigure, QStringList& curveNames) const;
    void closeFigures();
    void setWorkingDirectory(const QString& directory);
    QString workingDirectory() const { return _workingDirectory; }

    // The history of every statistic: a figure opened late shows the run
    // from its first record.
    void setSessionStore(const SessionStore* store) { _store = store; }
    // Shows the values of that record of the store and marks it in the open
    // figures; -1 goes back to the newest values.
    void showRecord(int index);
    // The open figures, by name.
    QList<Plot*> figures() const;

    // The statistic item of that full key, or null.
    StatItem* findStatItem(const QString& name) const;
    const QMenu* figuresMenu() const { return _figuresMenu; }

public Q_SLOTS:
    void updateStat(const QString& name, float x, float y);

Q_SIGNALS:
    void menuChanged(const QMenu* menu);
    // A point of a figure was clicked: the record of that image is asked for.
    void imageRequested(int imageId);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private Q_SLOTS:
    void plot(const zelmar::StatItem* stat, const QString& plotName = QString());
    void figureDeleted(QObject* obj);
    void fitCurrentPage();

private:
    StatItem* createStatItem(const QString& name, float x, float y);
    QWidget* findOrAddPage(const QString& group);
    PlotCurve* createCurve(const StatItem* stat, Plot* plot) const;
    QString lastFigureText() const;
    static bool figureHasStat(const Plot* plot, const QString& statKey);
    void placeFigure(QWidget* figure) const;
    void fillFromHistory(PlotCurve* curve, const QString& statKey) const;
    void markFigure(Plot* plot) const;

    QMenu* _figuresMenu;
    QToolBox* _groupBox;
    QString _workingDirectory;
    QMap<QString, QWidget*> _figureWindows;
    // Index beside the widget tree, so an update does not walk every widget.
    QHash<QString, QPointer<StatItem>> _items;
    const SessionStore* _store = nullptr;
    // The record shown, -1 for the newest.
    int _shownIndex = -1;
};

} // namespace zelmar
