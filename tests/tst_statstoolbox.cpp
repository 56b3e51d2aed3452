/*
 * Drives a StatsToolBox and checks the results in its widgets, its menus and the figure windows it
 * opens. Values come in by updateStat under a key of group, name and unit; addCurve plots a key in
 * a new or an open figure; getFiguresSetup gives the figures back as curve counts and keys.
 * Figures are top-level windows found by object name, so names such as "Figure 1" are shared by
 * the whole application, and cleanup waits for that window to go before the next test. Log checks
 * read a temporary file through LogCapture, and PopupChooser works a popup menu while the test
 * itself is blocked inside it.
 */
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <korvo/ULogger.h>

#include "Plot.h"
#include "SessionStore.h"
#include "StatsToolBox.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

// Sends the logger to a file for the life of the object, so tests can read what was logged.
class LogCapture {
public:
    LogCapture()
    {
        _path = _dir.filePath(QStringLiteral("log.txt"));
        ULogger::setType(ULogger::kTypeFile, _path.toStdString(), false);
    }
    // This body runs before the members are destroyed, so the logger is sent back to the console
    // before the temporary folder is deleted.
    ~LogCapture() { ULogger::setType(ULogger::kTypeConsole); }
    QString text() const
    {
        // Lines may still sit in a buffer, so they are flushed before the file is read. If the
        // file cannot be opened the text is empty, and contains() is then false for a non-empty
        // message.
        ULogger::flush();
        QFile file(_path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }
    bool contains(const QString& message) const { return text().contains(message); }

private:
    QTemporaryDir _dir;
    QString _path;
};

// Finds a figure among all top-level widgets, hidden ones included, so a figure that is closed but
// not yet deleted is still found. The window and the Plot inside it must both bear the name;
// otherwise the result is null.
QWidget* figureWindow(const QString& name)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName() == name && window->findChild<Plot*>(name))
            return window;
    }
    return nullptr;
}

Plot* figurePlot(const QString& name)
{
    QWidget* window = figureWindow(name);
    return window ? window->findChild<Plot*>(name) : nullptr;
}

// The curve of a figure that plots the statistic of that key.
PlotCurve* curveOf(Plot* plot, const QString& key)
{
    const QList<PlotCurve*> curves = plot->curves();
    for (PlotCurve* curve : curves) {
        // Curves are matched by the key they carry, not by their title, because a title leaves out
        // the unit and mostly the group too.
        if (curveStatKey(curve) == key)
            return curve;
    }
    return nullptr;
}

QStringList statKeys(const Plot* plot)
{
    QStringList keys;
    for (const PlotCurve* curve : plot->curves())
        keys.append(curveStatKey(curve));
    return keys;
}

// A plot lists its curves in an order of its own: compare them as sets.
QStringList sortedCurves(const Plot* plot)
{
    QStringList keys = statKeys(plot);
    keys.sort();
    return keys;
}

// The curve names of a figures setup, figure by figure, each figure's names sorted.
QList<QStringList> setupByFigure(const QList<int>& counts, const QStringList& names)
{
    QList<QStringList> figures;
    int next = 0;
    for (int count : counts) {
        // The names form one flat list that counts cuts up: counts {2, 1} with names a, b, c give
        // {a, b} and {c}. The order of the figures is kept; just the names inside a figure are
        // sorted.
        QStringList figure = names.mid(next, count);
        figure.sort();
        figures << figure;
        next += count;
    }
    return figures;
}

QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions)
        texts << action->text();
    return texts;
}

// Gives the tab titles from top to bottom. It relies on the box holding a QToolBox, which it uses
// without a null check.
QStringList pageTexts(const StatsToolBox& box)
{
    const QToolBox* groups = box.findChild<QToolBox*>();
    QStringList texts;
    for (int i = 0; i < groups->count(); ++i)
        texts << groups->itemText(i);
    return texts;
}

// Closes a figure the way a user does and waits until it is gone.
bool closeFigure(const QString& name)
{
    // The QPointer turns null when the window is destroyed, which happens later, in the event
    // loop, since figures delete themselves on close. The result is false if there is no such
    // figure or if it is still alive when the wait times out.
    QPointer<QWidget> window = figureWindow(name);
    if (!window)
        return false;
    window->close();
    return QTest::qWaitFor([&window]() { return window.isNull(); });
}

// Walks the open popup menus along path (action texts) and triggers the last one.
class PopupChooser : public QObject {
public:
    // A popup menu runs its own event loop, so code after the call that opens it has to wait. The
    // timer ticks inside that loop and makes the choice from there, which means the chooser must
    // exist before the menu is opened.
    explicit PopupChooser(const QStringList& path) : _path(path)
    {
        connect(&_timer, &QTimer::timeout, this, &PopupChooser::poll);
        _timer.start(10);
    }
    bool chosen() const { return _chosen; }

private:
    void poll()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Either no menu is open yet or the path has been used up; the next tick looks again.
        if (!menu || _depth >= _path.size())
            return;
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) {
            if (action->text() != _path.at(_depth))
                continue;
            // The key click that follows acts on the active action, so the match is made active
            // first.
            menu->setActiveAction(action);
            if (action->menu()) {
                // Right opens the sub-menu, which becomes the active popup. The next tick
                // therefore searches the sub-menu, for the next text of the path.
                QTest::keyClick(menu, Qt::Key_Right);
                ++_depth;
            } else {
                QTest::keyClick(menu, Qt::Key_Return);
                _chosen = true;
                _timer.stop();
            }
            // One step a tick: the sub-menu needs a turn of the event loop before it can be
            // searched.
            return;
        }
    }

    QStringList _path;
    // Index in _path of the text to look for in the menu now on top.
    int _depth = 0;
    bool _chosen = false;
    QTimer _timer;
};

} // namespace

class TestStatsToolBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QSignalSpy can record a signal argument only if its type is known to the meta-type system,
    // so this pointer type is registered before any test runs.
    void initTestCase() { qRegisterMetaType<const QMenu*>(); }

    // Runs after each test function and each data row, when the toolbox of that test has already
    // been destroyed. QTRY_VERIFY keeps the event loop going, so windows waiting for deletion can
    // go meanwhile.
    void cleanup()
    {
        // Figures are parentless windows: none may outlive a test.
        QTRY_VERIFY(!figureWindow(QStringLiteral("Figure 1")));
    }

    // One part is a name, two are group and name, three add the unit, and what follows is dropped.
    // A key is valid when its name is not empty: "Loop//ms" still yields its group and unit but is
    // not valid, while an empty group is no obstacle.
    void splitsKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::newRow("no unit") << "Loop/Highest hypothesis id/" << true << "Loop"
                                 << "Highest hypothesis id"
                                 << "";
        QTest::newRow("unit") << "Timing/Total/ms" << true << "Timing"
                              << "Total"
                              << "ms";
        QTest::newRow("empty group") << "/Gui refresh stats/ms" << true << ""
                                     << "Gui refresh stats"
                                     << "ms";
        QTest::newRow("no slash") << "Lonely" << true << ""
                                  << "Lonely"
                                  << "";
        QTest::newRow("two parts") << "Group/Name" << true << "Group"
                                   << "Name"
                                   << "";
        QTest::newRow("extra parts ignored") << "A/B/C/D" << true << "A"
                                             << "B"
                                             << "C";
        QTest::newRow("empty key") << "" << false << ""
                                   << ""
                                   << "";
        QTest::newRow("empty name") << "Loop//ms" << false << "Loop"
                                    << ""
                                    << "ms";
    }
    void splitsKeys()
    {
        QFETCH(QString, key);
        const StatKey parts = splitStatKey(key);
        QTEST(parts.valid, "valid");
        QTEST(parts.group, "group");
        QTEST(parts.name, "name");
        QTEST(parts.unit, "unit");
    }

    // Both formats count significant digits, not decimals: six at first and four on updates. So
    // 1234.5678 reads 1234.57 and then 1235, while 1234567 has more digits than either allows and
    // goes to exponent form.
    void formatsValues_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("updated");
        QTest::newRow("four decimals") << 1234.5678f << "1234.57"
                                       << "1235";
        QTest::newRow("integer") << 42.0f << "42"
                                 << "42";
        QTest::newRow("fraction") << 0.125f << "0.125"
                                  << "0.125";
        QTest::newRow("large") << 1234567.0f << "1.23457e+06"
                               << "1.235e+06";
        QTest::newRow("negative") << -3.5f << "-3.5"
                                  << "-3.5";
    }
    void formatsValues()
    {
        QFETCH(float, value);
        QTEST(formatInitialStatValue(value), "initial");
        QTEST(formatUpdatedStatValue(value), "updated");
        // The first value must read as QLabel::setNum writes it.
        QLabel label;
        // setNum on a double writes six significant digits, the form a label shows before its
        // first update.
        label.setNum(static_cast<double>(value));
        QCOMPARE(formatInitialStatValue(value), label.text());
    }

    // The input is the text of the last entry in the figures menu. With no figure open that is
    // "<New figure>", which holds no number, so counting starts at 1. "Figure 12" shows that the
    // whole number is read and not just its last digit.
    void numbersFigures_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("next");
        QTest::newRow("none open") << "<New figure>"
                                   << "Figure 1";
        QTest::newRow("after 3") << "Figure 3"
                                 << "Figure 4";
        QTest::newRow("two digits") << "Figure 12"
                                    << "Figure 13";
        QTest::newRow("not a number") << "Figure x"
                                      << "Figure 1";
        QTest::newRow("empty") << ""
                               << "Figure 1";
    }
    void numbersFigures()
    {
        QFETCH(QString, last);
        QTEST(nextFigureName(last), "next");
    }

    void groupsStatisticsInPagesOfArrival()
    {
        StatsToolBox box;
        box.updateStat(QStringLiteral("Timing/Total/ms"), 1, 12.5f);
        box.updateStat(QStringLiteral("Loop/Highest hypothesis id/"), 1, 7);
        box.updateStat(QStringLiteral("/Gui refresh stats/ms"), 1, 3);
        box.updateStat(QStringLiteral("Timing/Memory update/ms"), 1, 1);
        box.updateStat(QStringLiteral("Lonely"), 1, 2);
        // Pages stand in the order their first statistic came. "Memory update" joins the Timing
        // page that is already there, and keys without a group go to a page called Global.
        QCOMPARE(pageTexts(box), QStringList({"Timing", "Loop", "Global"}));

        const StatItem* loop = box.findStatItem(QStringLiteral("Loop/Highest hypothesis id/"));
        QVERIFY(loop);
        QCOMPARE(loop->objectName(), QStringLiteral("Loop/Highest hypothesis id/"));
        QCOMPARE(loop->nameText(), QStringLiteral("Highest hypothesis id"));
        QCOMPARE(loop->unitText(), QString());
        QCOMPARE(box.findStatItem(QStringLiteral("Timing/Total/ms"))->unitText(), QStringLiteral("ms"));
        const StatItem* lonely = box.findStatItem(QStringLiteral("Lonely"));
        QCOMPARE(lonely->nameText(), QStringLiteral("Lonely"));
        QCOMPARE(lonely->unitText(), QString());
        // A key with no slash and a key with an empty group must end up on the same page.
        QCOMPARE(lonely->parentWidget(), box.findStatItem(QStringLiteral("/Gui refresh stats/ms"))->parentWidget());

        // Items of a page stack downwards in the grid: name, value, unit, button.
        QWidget* timingPage = box.findStatItem(QStringLiteral("Timing/Total/ms"))->parentWidget();
        // The first item of the page's layout is itself a layout, the grid that holds the rows.
        auto* grid = qobject_cast<QGridLayout*>(timingPage->layout()->itemAt(0)->layout());
        QVERIFY(grid);
        // Rows are counted from the end, so the test does not depend on the row at which the grid
        // starts. "Memory update" came after "Total" and is therefore the last one.
        const int last = grid->rowCount() - 1;
        QCOMPARE(qobject_cast<QLabel*>(grid->itemAtPosition(last, 0)->widget())->text(),
                 QStringLiteral("Memory update"));
        QCOMPARE(qobject_cast<QLabel*>(grid->itemAtPosition(last - 1, 0)->widget())->text(), QStringLiteral("Total"));
        QCOMPARE(qobject_cast<QLabel*>(grid->itemAtPosition(last - 1, 1)->widget())->text(), QStringLiteral("12.5"));
        QCOMPARE(qobject_cast<QLabel*>(grid->itemAtPosition(last - 1, 2)->widget())->text(), QStringLiteral("ms"));
        QVERIFY(qobject_cast<QToolButton*>(grid->itemAtPosition(last - 1, 3)->widget()));
    }

    void rejectsNamelessStatistic_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << "";
        QTest::newRow("empty name") << "Loop//ms";
    }
    void rejectsNamelessStatistic()
    {
        QFETCH(QString, key);
        // Declared before the box, so the capture is in place for all that the box logs.
        LogCapture log;
        StatsToolBox box;
        box.updateStat(QStringLiteral("Loop/Id/"), 1, 5);
        box.updateStat(key, 2, 9);
        QVERIFY(log.contains(QStringLiteral("A statistic has no name")));
        // The refused key must leave nothing behind: no page for an empty group, no second item,
        // and the value 5 of the statistic that shares the Loop group untouched.
        QCOMPARE(pageTexts(box), QStringList({"Loop"}));
        QCOMPARE(box.findChildren<StatItem*>().size(), 1);
        QCOMPARE(box.findStatItem(QStringLiteral("Loop/Id/"))->valueText(), QStringLiteral("5"));
    }

    void writesSixDigitsFirstAndFourAfter()
    {
        StatsToolBox box;
        const QString key = QStringLiteral("Memory/Database size/MB");
        box.updateStat(key, 1, 1234.5678f);
        StatItem* item = box.findStatItem(key);
        QVERIFY(item);
        QCOMPARE(item->valueText(), QStringLiteral("1234.57"));
        QCOMPARE(item->lastX(), 1.0f);

        // The spy is attached after the first update, so it counts just the second one. The signal
        // carries the x value first and the statistic second.
        QSignalSpy spy(item, &StatItem::valueChanged);
        box.updateStat(key, 2, 1234.5678f);
        QCOMPARE(item->valueText(), QStringLiteral("1235"));
        QCOMPARE(item->lastX(), 2.0f);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toFloat(), 2.0f);
        QCOMPARE(spy.at(0).at(1).toFloat(), 1234.5678f);
    }

    void updateFeedsEveryCurveOfTheStatistic()
    {
        StatsToolBox box;
        const QString key = QStringLiteral("Timing/Total/ms");
        // Passing true opens a new figure each time, so the same statistic is now plotted in two
        // windows, and one update has to reach both.
        box.addCurve(key, true);
        box.addCurve(key, true);
        Plot* first = figurePlot(QStringLiteral("Figure 1"));
        Plot* second = figurePlot(QStringLiteral("Figure 2"));
        QVERIFY(first && second);

        box.updateStat(key, 5, 2.5f);
        box.updateStat(key, 6, 3.5f);
        for (Plot* plot : {first, second}) {
            PlotCurve* curve = curveOf(plot, key);
            QVERIFY(curve);
            QVector<float> x, y;
            curve->getData(x, y);
            QVERIFY(x.size() >= 2);
            // Just the last two points are compared, so a point the curve was given when it was
            // made would do no harm.
            QCOMPARE(x.mid(x.size() - 2), QVector<float>({5, 6}));
            QCOMPARE(y.mid(y.size() - 2), QVector<float>({2.5f, 3.5f}));
        }
    }

    void figureOpenedLateHoldsTheHistory()
    {
        // 300 records ran before the figure opens; record 100 had no value.
        SessionStore store;
        StatsToolBox box;
        box.setSessionStore(&store);
        const QString key = QStringLiteral("Timing/Total/ms");
        for (int id = 1; id <= 300; ++id) {
            SessionRecord record;
            record.imageId = id + 1000;
            store.append(record);
            // Record 100 keeps a missing value in the store, although the toolbox is still sent a
            // number for it below. A curve that takes its history from the store therefore has a
            // gap there.
            if (id != 100)
                store.setValue(store.column(key), float(id) / 4);
            box.updateStat(key, float(record.imageId), float(id) / 4);
        }
        box.addCurve(key, true);
        Plot* plot = figurePlot(QStringLiteral("Figure 1"));
        QVERIFY(plot);
        QVector<float> x, y;
        curveOf(plot, key)->getData(x, y);
        // Of 300 records one has no value, which leaves 299 points. x is the image id, from 1001
        // on, so the missing record would have been at 1100, and the first y is 1 / 4 = 0.25.
        QCOMPARE(x.size(), 299);
        QCOMPARE(x.first(), 1001.0f);
        QCOMPARE(y.first(), 0.25f);
        QVERIFY(!x.contains(1100.0f));
        QCOMPARE(plot->yLabel(), QStringLiteral("Total (ms)"));
        // The next records follow on.
        box.updateStat(key, 1301, 1.0f);
        curveOf(plot, key)->getData(x, y);
        QCOMPARE(x.last(), 1301.0f);
        // The live value is added after the history, 299 + 1, and does not replace it.
        QCOMPARE(x.size(), 300);
    }

    void shownRecordHoldsValuesAndMarksFigures()
    {
        SessionStore store;
        StatsToolBox box;
        box.setSessionStore(&store);
        const QString key = QStringLiteral("Loop/Value/");
        for (int id = 1; id <= 5; ++id) {
            SessionRecord record;
            record.imageId = id;
            store.append(record);
            store.setValue(store.column(key), float(id) * 10);
            box.updateStat(key, float(id), float(id) * 10);
        }
        box.addCurve(key, true);
        Plot* plot = figurePlot(QStringLiteral("Figure 1"));
        QVERIFY(plot);
        // The argument is a record index from 0, so 1 means the second record: image id 2, value
        // 20.
        box.showRecord(1);
        QCOMPARE(box.findStatItem(key)->valueText(), QStringLiteral("20"));
        // The marker is looked up anew on each call, because showRecord can add or remove it and a
        // kept pointer could then be stale.
        const auto marker = [&]() -> ThresholdCurve* {
            for (PlotCurve* curve : plot->curves())
                if (auto* line = qobject_cast<ThresholdCurve*>(curve))
                    return line;
            return nullptr;
        };
        QVERIFY(marker());
        QCOMPARE(marker()->orientation(), Qt::Vertical);
        QVector<float> x, y;
        marker()->getData(x, y);
        // The line stands at the image id, 2, and not at the record index, 1.
        QVERIFY(x.contains(2.0f));
        // A record that comes meanwhile reaches the figure, not the label.
        box.updateStat(key, 6, 60);
        QCOMPARE(box.findStatItem(key)->valueText(), QStringLiteral("20"));
        curveOf(plot, key)->getData(x, y);
        QCOMPARE(x.last(), 6.0f);
        // The marker is no statistic of the saved set-up.
        QList<int> counts;
        QStringList names;
        box.getFiguresSetup(counts, names);
        QCOMPARE(names, QStringList({key}));
        // An index of -1 ends the hold. The label catches up with 60, the value that came while
        // record 1 was shown, and the marker goes away.
        box.showRecord(-1);
        QCOMPARE(box.findStatItem(key)->valueText(), QStringLiteral("60"));
        QVERIFY(!marker());
    }

    void openPageShowsAllItsRows()
    {
        // In a panel that scrolls, the page opened is as tall as its rows.
        QScrollArea panel;
        auto* box = new StatsToolBox;
        // The panel takes ownership of the box here, so the test does not delete it.
        panel.setWidget(box);
        panel.setWidgetResizable(true);
        panel.resize(300, 200);
        // Twenty rows cannot fit in a panel 200 pixels high, so something has to scroll. The test
        // wants that to be the panel.
        for (int i = 0; i < 20; ++i)
            box->updateStat(QStringLiteral("Loop/Statistic %1/").arg(i), 0, float(i));
        box->updateStat(QStringLiteral("Memory/Other/"), 0, 1);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Lets pending layout work finish, so that the scroll ranges read below are final.
        QCoreApplication::processEvents();
        const QLabel* last = nullptr;
        for (QLabel* label : box->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Statistic 19"))
                last = label;
        QVERIFY(last);
        // Reachable by scrolling the panel: the page itself does not squeeze it away.
        QVERIFY2(last->isVisibleTo(box), "the last row is hidden");
        const QScrollArea* page = nullptr;
        // Climbs from the label towards the box. QToolBox wraps each page in a scroll area of its
        // own, and that is the one looked for here.
        for (QWidget* w = last->parentWidget(); w && w != box; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w))
                page = area;
        QVERIFY(page);
        // A maximum of 0 means that the page has nothing to scroll and shows all its rows; the
        // overflow must turn up in the panel's own scroll bar instead. On failure the message
        // gives the number of pixels hidden.
        QVERIFY2(page->verticalScrollBar()->maximum() == 0,
                 qPrintable(QString::number(page->verticalScrollBar()->maximum())));
        QVERIFY(panel.verticalScrollBar()->maximum() > 0);
    }

    void clickOnAFigureAsksForThatImage()
    {
        StatsToolBox box;
        box.addCurve(QStringLiteral("Loop/Value/"), true);
        Plot* plot = figurePlot(QStringLiteral("Figure 1"));
        QSignalSpy asked(&box, &StatsToolBox::imageRequested);
        // The signal is emitted directly, in place of a mouse click. The x of 41.6 is rounded to
        // the nearest image id, 42; cutting off the fraction would give 41.
        Q_EMIT plot->dataClicked(QPointF(41.6, 3));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.first().first().toInt(), 42);
    }

    void figureGetsNameDirectoryAndItemLimit()
    {
        QTemporaryDir dir;
        StatsToolBox box;
        // Set before the figure is opened, because a figure takes over the directory in force at
        // that moment.
        box.setWorkingDirectory(dir.path());
        box.addCurve(QStringLiteral("Loop/Id/"), true);
        QWidget* window = figureWindow(QStringLiteral("Figure 1"));
        QVERIFY(window);
        QVERIFY(window->isWindow());
        QVERIFY(!window->parentWidget());
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Figure 1"));
        // With no parent and this attribute set, closing the window destroys it. closeFigure and
        // the menu updates depend on that.
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        Plot* plot = figurePlot(QStringLiteral("Figure 1"));
        QCOMPARE(statKeys(plot), QStringList({"Loop/Id/"}));
        // The legend names the statistic, not its key.
        QCOMPARE(plot->curveNames(), QStringList({"Id"}));
        QCOMPARE(actionTexts(box.figuresMenu()), QStringList({"<New figure>", "Figure 1"}));

        QCOMPARE(plot->workingDirectory(), dir.path());
        // The whole run, from its first record, along whole image ids.
        QVERIFY(plot->isAllDataKept());
        QVERIFY(plot->maxVisibleItems() < 1);
        QCOMPARE(plot->title(), QStringLiteral("Id"));
        QCOMPARE(plot->xLabel(), QStringLiteral("Image id"));
        // Each curve takes the plot's next colour.
        box.addCurve(QStringLiteral("Loop/Other/"), false);
        QCOMPARE(sortedCurves(plot), QStringList({"Loop/Id/", "Loop/Other/"}));
        QVERIFY(curveOf(plot, QStringLiteral("Loop/Id/"))->pen().color() !=
                curveOf(plot, QStringLiteral("Loop/Other/"))->pen().color());

        // Figures already open keep their directory.
        QTemporaryDir other;
        box.setWorkingDirectory(other.path());
        // A second figure shows both sides of the rule: it gets the new directory while the first
        // one keeps the old.
        box.addCurve(QStringLiteral("Loop/Id/"), true);
        QCOMPARE(plot->workingDirectory(), dir.path());
        QCOMPARE(figurePlot(QStringLiteral("Figure 2"))->workingDirectory(), other.path());
    }

    void keepsWorkingDirectoryOnBadPath()
    {
        QTemporaryDir dir;
        LogCapture log;
        StatsToolBox box;
        // Before a directory is set, the home directory is in use.
        QCOMPARE(box.workingDirectory(), QDir::homePath());
        box.setWorkingDirectory(dir.path());
        QCOMPARE(box.workingDirectory(), dir.path());
        // Lies inside a new temporary folder, so it surely does not exist.
        const QString missing = dir.filePath(QStringLiteral("missing"));
        box.setWorkingDirectory(missing);
        QCOMPARE(box.workingDirectory(), dir.path());
        QVERIFY(log.contains(QStringLiteral("The directory \"%1\" doesn't exist").arg(missing)));
    }

    void plottingTwiceAddsNoSecondCurve()
    {
        LogCapture log;
        StatsToolBox box;
        box.addCurve(QStringLiteral("Loop/Id/"), true);
        // The figure already plots this key, so the call is refused with a log message, and
        // neither the curves nor the menu change.
        box.addCurve(QStringLiteral("Loop/Id/"), false);
        QCOMPARE(statKeys(figurePlot(QStringLiteral("Figure 1"))), QStringList({"Loop/Id/"}));
        QVERIFY(log.contains(QStringLiteral("Already added to the figure")));
        QCOMPARE(actionTexts(box.figuresMenu()), QStringList({"<New figure>", "Figure 1"}));
    }

    // A new figure gets the highest open number plus one. With 3 closed, 1 and 2 are open and the
    // next is 3; with 1 or 2 closed, 3 is still open and the next is 4, so the gap is not filled.
    void numbersNewFigureAboveNewestOpen_data()
    {
        QTest::addColumn<QString>("closed");
        QTest::addColumn<QString>("next");
        QTest::newRow("newest closed") << "Figure 3"
                                       << "Figure 3";
        QTest::newRow("oldest closed") << "Figure 1"
                                       << "Figure 4";
        QTest::newRow("middle closed") << "Figure 2"
                                       << "Figure 4";
    }
    void numbersNewFigureAboveNewestOpen()
    {
        QFETCH(QString, closed);
        QFETCH(QString, next);
        StatsToolBox box;
        for (int i = 0; i < 3; ++i)
            box.addCurve(QStringLiteral("Loop/Id/"), true);
        QVERIFY(closeFigure(closed));
        // The menu entry must be gone as soon as the window is, since the next name is worked out
        // from the figures that are still open.
        QVERIFY(!actionTexts(box.figuresMenu()).contains(closed));
        box.addCurve(QStringLiteral("Loop/Id/"), true);
        QStringList open = {"Figure 1", "Figure 2", "Figure 3"};
        open.removeOne(closed);
        open << next;
        QCOMPARE(actionTexts(box.figuresMenu()), QStringList({"<New figure>"}) + open);
        QVERIFY(figurePlot(next));
    }

    void itemMenusFollowOpenFigures()
    {
        StatsToolBox box;
        box.updateStat(QStringLiteral("Loop/A/"), 0, 1);
        box.updateStat(QStringLiteral("Loop/B/"), 0, 1);
        StatItem* b = box.findStatItem(QStringLiteral("Loop/B/"));
        // The sub-menu is fetched afresh each time because the menus are rebuilt when figures come
        // and go, and a pointer kept from before might be stale. The result is null unless the
        // item menu holds exactly one action.
        auto addToMenu = [b]() {
            const QList<QAction*> actions = b->itemMenu()->actions();
            return actions.size() == 1 ? actions.first()->menu() : nullptr;
        };
        QVERIFY(addToMenu());
        QCOMPARE(addToMenu()->title(), QStringLiteral("Add to figure..."));
        QCOMPARE(actionTexts(addToMenu()), QStringList({"<New figure>"}));

        box.addCurve(QStringLiteral("Loop/A/"), true);
        box.addCurve(QStringLiteral("Loop/A/"), true);
        // The figures were opened for A, yet the menu of B must list them too.
        QCOMPARE(actionTexts(addToMenu()), QStringList({"<New figure>", "Figure 1", "Figure 2"}));

        // Choosing a figure in an item's menu plots the item there.
        addToMenu()->actions().at(1)->trigger();
        QCOMPARE(sortedCurves(figurePlot(QStringLiteral("Figure 1"))), QStringList({"Loop/A/", "Loop/B/"}));

        QVERIFY(closeFigure(QStringLiteral("Figure 1")));
        QCOMPARE(actionTexts(addToMenu()), QStringList({"<New figure>", "Figure 2"}));
        // Rebuilding the menus does not pile up sub-menus.
        QCOMPARE(b->itemMenu()->findChildren<QMenu*>().size(), 1);
    }

    void setupListsFiguresInNameOrder()
    {
        StatsToolBox box;
        for (int i = 1; i <= 10; ++i)
            box.addCurve(QStringLiteral("S/Stat %1/").arg(i), true);
        QList<int> counts;
        QStringList names;
        box.getFiguresSetup(counts, names);
        // Ten figures with one curve each: the list holds the number 1 ten times.
        QCOMPARE(counts, QList<int>(10, 1));
        QCOMPARE(names.at(0), QStringLiteral("S/Stat 1/"));
        // Figures are ordered by name as text, in which "Figure 10" comes before "Figure 2". The
        // curve of the tenth figure is therefore second in the list.
        QCOMPARE(names.at(1), QStringLiteral("S/Stat 10/"));
        QCOMPARE(names.at(2), QStringLiteral("S/Stat 2/"));
        box.closeFigures();
        QTRY_VERIFY(!figureWindow(QStringLiteral("Figure 10")));
        QCOMPARE(actionTexts(box.figuresMenu()), QStringList({"<New figure>"}));
        // Both lists still hold the earlier set-up, so this also shows that the call empties them
        // first.
        box.getFiguresSetup(counts, names);
        QVERIFY(counts.isEmpty());
        QVERIFY(names.isEmpty());
    }

    void rebuildsSavedSetup()
    {
        StatsToolBox box;
        box.updateStat(QStringLiteral("G/a/"), 0, 1);
        box.addCurve(QStringLiteral("G/a/"), true);
        box.addCurve(QStringLiteral("G/b/"), false);
        box.addCurve(QStringLiteral("G/c/"), true);
        QList<int> counts;
        QStringList names;
        box.getFiguresSetup(counts, names);
        // Figure 1 holds a and b, Figure 2 holds c. The names in one figure may come in any order,
        // which is why the check below sorts them figure by figure.
        QCOMPARE(counts, QList<int>({2, 1}));
        QCOMPARE(names.size(), 3);
        QCOMPARE(setupByFigure(counts, names), QList<QStringList>({{"G/a/", "G/b/"}, {"G/c/"}}));

        box.closeFigures();
        // Waits until just "<New figure>" is left, so that the rebuilt figures are numbered from 1
        // again.
        QTRY_VERIFY(box.figuresMenu()->actions().size() == 1);

        // The caller's rebuild loop, also for a statistic this toolbox has never received.
        const QStringList saved = names + QStringList({"New/d/ms"});
        const QList<int> savedCounts = counts + QList<int>({1});
        int next = 0;
        for (int count : savedCounts) {
            // The first name of each figure opens it and the other count - 1 names join it, while
            // next runs on through the flat list. Counts {2, 1, 1} use up all four names.
            box.addCurve(saved.at(next++), true);
            for (int i = 1; i < count; ++i)
                box.addCurve(saved.at(next++), false);
        }
        box.getFiguresSetup(counts, names);
        QCOMPARE(counts, savedCounts);
        QCOMPARE(setupByFigure(counts, names), setupByFigure(savedCounts, saved));
        // Plotting an unknown key creates its item as well, which shows 0 until a value comes.
        QVERIFY(box.findStatItem(QStringLiteral("New/d/ms")));
        QCOMPARE(box.findStatItem(QStringLiteral("New/d/ms"))->valueText(), QStringLiteral("0"));
    }

    // The first column is the menu entry to choose, the second the figure in which the curves must
    // then be found.
    void contextMenuPlotsWholePage_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("figure");
        QTest::newRow("new figure") << "<New figure>"
                                    << "Figure 2";
        QTest::newRow("open figure") << "Figure 1"
                                     << "Figure 1";
    }
    void contextMenuPlotsWholePage()
    {
        QFETCH(QString, target);
        QFETCH(QString, figure);
        StatsToolBox box;
        box.updateStat(QStringLiteral("Timing/First/ms"), 0, 1);
        box.updateStat(QStringLiteral("Loop/Id/"), 0, 1);
        box.updateStat(QStringLiteral("Timing/Second/ms"), 0, 1);
        box.updateStat(QStringLiteral("Timing/Third/ms"), 0, 1);
        // Gives the set-up one open figure, with a curve from another page, for the menu to offer.
        box.addCurve(QStringLiteral("Loop/Id/"), true);
        box.resize(300, 400);
        box.show();
        // Timing was the first group to come, so it is page 0. The menu text names the page that
        // is open.
        box.findChild<QToolBox*>()->setCurrentIndex(0);

        // Must be created before the event is sent: sendEvent returns when the menu has closed, so
        // the choice has to be made by the chooser's timer meanwhile.
        PopupChooser chooser({QStringLiteral("Add all statistics from tab \"Timing\" to..."), target});
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), box.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&box, &event);
        QVERIFY(chooser.chosen());

        QStringList expected = {"Timing/First/ms", "Timing/Second/ms", "Timing/Third/ms"};
        // An open figure keeps the curve it had and gains the whole page.
        if (figure == QStringLiteral("Figure 1"))
            expected.prepend(QStringLiteral("Loop/Id/"));
        QVERIFY(figurePlot(figure));
        expected.sort();
        QCOMPARE(sortedCurves(figurePlot(figure)), expected);
        // The entries are "<New figure>" and Figure 1, plus Figure 2 when a new one was chosen.
        // Three statistics must share one new figure and not open one each.
        QCOMPARE(box.figuresMenu()->actions().size(), figure == QStringLiteral("Figure 1") ? 2 : 3);
    }

    void destructionClosesFigures()
    {
        auto box = std::make_unique<StatsToolBox>();
        box->addCurve(QStringLiteral("Loop/Id/"), true);
        box->addCurve(QStringLiteral("Loop/Id/"), true);
        // The figures have no parent, so Qt would not delete them along with the box; its
        // destructor has to. These pointers turn null when that happens.
        QPointer<QWidget> first = figureWindow(QStringLiteral("Figure 1"));
        QPointer<QWidget> second = figureWindow(QStringLiteral("Figure 2"));
        QVERIFY(first && second);
        box.reset();
        // No event loop runs between the reset and this check, so a deletion put off until later
        // would fail here.
        QVERIFY(first.isNull());
        QVERIFY(second.isNull());
    }

    void figureDeletedIgnoresStrangers_data()
    {
        QTest::addColumn<bool>("null");
        QTest::newRow("null") << true;
        QTest::newRow("not a figure") << false;
    }
    void figureDeletedIgnoresStrangers()
    {
        QFETCH(bool, null);
        StatsToolBox box;
        box.addCurve(QStringLiteral("Loop/Id/"), true);
        QSignalSpy spy(&box, &StatsToolBox::menuChanged);
        QObject stranger;
        // The slot is called by name through the meta-object, which works whatever its access
        // level. invokeMethod returns false if there is no such slot, so the check also guards the
        // name and signature used here.
        QVERIFY(QMetaObject::invokeMethod(&box, "figureDeleted", Q_ARG(QObject*, null ? nullptr : &stranger)));
        // An object that is no figure must not cause the menus to be rebuilt, nor take a figure
        // out of the set-up.
        QCOMPARE(spy.size(), 0);
        QCOMPARE(actionTexts(box.figuresMenu()), QStringList({"<New figure>", "Figure 1"}));
        QList<int> counts;
        QStringList names;
        box.getFiguresSetup(counts, names);
        QCOMPARE(counts, QList<int>({1}));
    }

    void looksRight()
    {
        StatsToolBox box;
        box.resize(320, 420);
        box.updateStat(QStringLiteral("Loop/Highest hypothesis id/"), 1, 12);
        box.updateStat(QStringLiteral("Loop/Highest hypothesis value/"), 1, 0.4321f);
        box.updateStat(QStringLiteral("Timing/Total/ms"), 1, 1234.5678f);
        box.updateStat(QStringLiteral("Timing/Likelihood computation/ms"), 1, 3.25f);
        box.updateStat(QStringLiteral("/Gui refresh stats/ms"), 1, 8);
        box.show();
        box.addCurve(QStringLiteral("Timing/Total/ms"), true);
        // Gives the figure 23 points, between 20 and 41 in value, so that the screenshot shows a
        // curve.
        for (int i = 2; i < 25; ++i)
            box.updateStat(QStringLiteral("Timing/Total/ms"), i, 20 + (i % 7) * 3.5f);
        QWidget* figure = figureWindow(QStringLiteral("Figure 1"));
        QVERIFY(figure);
        figure->resize(480, 320);
        // Loop came first, so page 1 is Timing.
        box.findChild<QToolBox*>()->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(pageTexts(box), QStringList({"Loop", "Timing", "Global"}));
        // Each row reads name, value, unit, button from left to right, inside the page.
        const StatItem* total = box.findStatItem(QStringLiteral("Timing/Total/ms"));
        QWidget* page = total->parentWidget();
        QVERIFY(page->isVisible());
        auto* grid = qobject_cast<QGridLayout*>(page->layout()->itemAt(0)->layout());
        // "Total" came before "Likelihood computation", so it is in the last row but one.
        const int row = grid->rowCount() - 2;
        QRect previous;
        for (int column = 0; column < 4; ++column) {
            // The cell's geometry is relative to the page, so it can be compared with page->rect()
            // as it stands.
            const QRect cell = grid->itemAtPosition(row, column)->widget()->geometry();
            QVERIFY2(page->rect().contains(cell), qPrintable(QStringLiteral("column %1").arg(column)));
            if (column > 0)
                QVERIFY(cell.left() >= previous.right());
            previous = cell;
        }
        zelmar::test::saveScreenshot(&box, QStringLiteral("statstoolbox"));
        zelmar::test::saveScreenshot(figure, QStringLiteral("statstoolbox_figure"));
    }

    // A title is the bare name. If the figure already uses that name, the group is added in
    // brackets, as in "Total (Timing)"; with no group to add, the name is simply repeated. The
    // unit does not appear in the title.
    void curveTitleNamesTheStatistic_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("inUse");
        QTest::addColumn<QString>("title");
        QTest::newRow("group, name and unit") << "Loop/Hypothesis ratio/" << QStringList() << "Hypothesis ratio";
        QTest::newRow("unit kept out") << "Timing/Total/ms" << QStringList() << "Total";
        QTest::newRow("same name in the figure") << "Timing/Total/ms" << QStringList({"Total"}) << "Total (Timing)";
        QTest::newRow("no group to tell apart")
            << "/Gui refresh stats/ms" << QStringList({"Gui refresh stats"}) << "Gui refresh stats";
        QTest::newRow("name alone") << "Alone" << QStringList() << "Alone";
    }
    void curveTitleNamesTheStatistic()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, inUse);
        QFETCH(QString, title);
        QCOMPARE(curveTitle(key, inUse), title);
    }

    void twoStatisticsOfOneNameShareAFigureAndSaveTheirKeys()
    {
        StatsToolBox box;
        box.addCurve(QStringLiteral("Timing/Total/ms"), true);
        box.addCurve(QStringLiteral("Memory/Total/"), false);
        Plot* plot = figurePlot(QStringLiteral("Figure 1"));
        QVERIFY(plot);
        QStringList titles = plot->curveNames();
        titles.sort();
        // The first curve keeps its short title and the second gets its group.
        QCOMPARE(titles, QStringList({"Total", "Total (Memory)"}));
        QList<int> counts;
        QStringList names;
        box.getFiguresSetup(counts, names);
        QCOMPARE(counts, QList<int>({2}));
        names.sort();
        // The set-up holds full keys and not titles; a title such as "Total" could not be traced
        // back to one statistic.
        QCOMPARE(names, QStringList({"Memory/Total/", "Timing/Total/ms"}));
    }

    void figureGeometryStaysReadableAndOnScreen_data()
    {
        QTest::addColumn<QRect>("mainWindow");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("beside");
        // The window ends at x = 1199 on a screen 1920 wide. The 720 pixels left over hold the
        // minimum width of 480, so the figure goes beside it.
        QTest::newRow("room on the right") << QRect(0, 0, 1200, 800) << QRect(0, 0, 1920, 1080) << 0 << true;
        // The window ends at x = 919 of 1024, which leaves 104 pixels. That is too narrow for 480,
        // so the figure has to overlap the window.
        QTest::newRow("full-width window") << QRect(100, 80, 820, 610) << QRect(0, 0, 1024, 768) << 0 << false;
        // The same window with a higher index: the shift given to later figures must not push one
        // off the screen.
        QTest::newRow("cascaded far") << QRect(100, 80, 820, 610) << QRect(0, 0, 1024, 768) << 7 << false;
        // Only x = 0 to 199 of the window can be seen, so there is room on its right even for
        // index 3.
        QTest::newRow("window off to the left") << QRect(-600, 0, 800, 600) << QRect(0, 0, 1024, 768) << 3 << true;
    }
    void figureGeometryStaysReadableAndOnScreen()
    {
        QFETCH(QRect, mainWindow);
        QFETCH(QRect, screen);
        QFETCH(int, index);
        QFETCH(bool, beside);
        const QRect figure = figureGeometry(mainWindow, screen, index);
        QVERIFY2(screen.contains(figure), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                         .arg(figure.x())
                                                         .arg(figure.y())
                                                         .arg(figure.width())
                                                         .arg(figure.height())));
        // Being on the screen is not enough, as a figure squeezed to a sliver would pass that too;
        // this sets the smallest size allowed.
        QVERIFY(figure.width() >= 480 && figure.height() >= 320);
        QCOMPARE(figure.left() > mainWindow.right(), beside);
    }

    void figureOpensBesideTheWindowAtAReadableSize()
    {
        QWidget main;
        // The box is a child of main, so there is a window for the figure to be placed beside, and
        // main deletes the box.
        auto* box = new StatsToolBox(&main);
        main.resize(600, 400);
        main.move(0, 0);
        main.show();
        // Waits until the window is really shown, so that the figure is placed by its actual
        // position.
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        box->addCurve(QStringLiteral("Loop/Hypothesis ratio/"), true);
        QWidget* figure = figureWindow(QStringLiteral("Figure 1"));
        QVERIFY(figure);
        QVERIFY(figure->width() >= 480 && figure->height() >= 320);
        // Not in the screen's corner over the menus, and all on the screen.
        QVERIFY(figure->geometry().left() > main.geometry().left());
        QVERIFY(figure->screen()->availableGeometry().contains(figure->geometry()));
        box->closeFigures();
    }
};

ZELMAR_TEST_MAIN(TestStatsToolBox)
#include "tst_statstoolbox.moc"
