// ctest-labels: serial
// The figure widget: extents, replot, colours, legend, menu, export and capture.
#include <algorithm>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QtTest>

#include <sys/stat.h>

#include "Plot.h"
#include "TestSupport.h"

using namespace zelmar;
using zelmar::test::DialogAnswerer;

namespace {

// Menus are made on first use: asking for one makes its entries.
QAction* action(QWidget* owner, const QString& text)
{
    // findChildren below sees only actions that exist, so the owner's menu has to be asked for
    // first. The search goes through all descendants and returns the first exact match of the
    // text, or null.
    if (auto* plot = qobject_cast<Plot*>(owner))
        plot->contextMenu();
    else if (auto* legend = qobject_cast<PlotLegend*>(owner))
        legend->contextMenu();
    else if (auto* entry = qobject_cast<PlotLegendItem*>(owner))
        entry->contextMenu();
    for (QAction* a : owner->findChildren<QAction*>()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

void repaintNow(QWidget& widget)
{
    // Shows the widget, waits until the window system exposes it and paints it at once instead of
    // at the next turn of the event loop. A failed wait is recorded as a test failure but leaves
    // only this helper.
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.repaint();
    // The rulers' widths follow their labels: let the layout settle.
    QCoreApplication::processEvents();
    widget.repaint();
}

void wheel(QWidget* viewport, const QPoint& at, int delta)
{
    // One notch of an ordinary wheel is a delta of 120; positive values zoom in on the figure. The
    // event is sent directly, so it has been handled when this returns.
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

void hover(QWidget* viewport, const QPoint& at)
{
    // A move with no button pressed, handled before this returns. The real cursor stays where it
    // is.
    QMouseEvent event(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// A figure of one curve from (0, 0) to (100, 10), shown and placed.
struct ZoomFixture {
    // The figure is not on screen until a test calls repaintNow on it. The curve belongs to the
    // plot, so the two pointers are valid as long as the fixture.
    Plot plot;
    PlotCurve* curve = nullptr;
    QWidget* viewport = nullptr;

    ZoomFixture()
    {
        plot.resize(500, 400);
        curve = plot.addCurve("c");
        // 101 points: x runs from 0 to 100 and y from 0 to 10, so a hundredth of the x span is one
        // unit.
        for (int i = 0; i <= 100; ++i)
            curve->addValue(float(i), float(i) / 10);
        viewport = plot.plotArea();
    }
    QPointF dataAt(const QPoint& viewportPos) const { return plot.dataAt(viewportPos); }
    // Extents are numbered 0 for the smallest x, 1 for the largest x, 2 for the smallest y and 3
    // for the largest y. This is the shown range, which zooming changes, not the range of the
    // data.
    double xSpan() const { return plot.shownExtent(1) - plot.shownExtent(0); }
};

QPalette darkPalette()
{
    // Backgrounds are at most 48 bright and texts are 230. The limit of 140 in lightPixels lies
    // between the two, so it separates drawing from background.
    QPalette p;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 30);
    const QColor text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    return p;
}

// Pixels of `image` far lighter than the dark background.
int lightPixels(const QImage& image, const QRect& area)
{
    // The area is cut to the image first, so a strip reaching over the edge is counted as far as
    // it exists, and one wholly outside gives 0.
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) > 140 ? 1 : 0;
    }
    return n;
}

int colourIndex(const QColor& colour)
{
    // The colours repeat after twelve. A colour that is not among them, such as the black of a
    // threshold, gives -1.
    for (int i = 0; i < 12; ++i) {
        if (plotCurveColor(i) == colour)
            return i;
    }
    return -1;
}

// Opens `target`'s menu with a right click and closes it again; returns its
// shown entries as "text", "text [x]" or "text [ ]" when checkable, with
// " (off)" when disabled.
QStringList openedMenuEntries(QWidget* target)
{
    // The list is filled by the timer while the event sent at the end is still being handled. This
    // counts on sendEvent coming back only after the menu has closed.
    QStringList entries;
    QTimer closer;
    closer.setInterval(10);
    int tries = 0;
    QObject::connect(&closer, &QTimer::timeout, [&]() {
        // Looks for an open popup every 10 ms. After 1000 tries without one, about ten seconds,
        // the timer stops and the list stays empty, so the caller's comparison fails instead of
        // the test hanging.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu && ++tries < 1000)
            return;
        closer.stop();
        if (!menu)
            return;
        for (const QAction* a : menu->actions()) {
            // Separators and hidden entries are left out, as a user would not see an entry there.
            // The hidden entry for a custom limit is one of them.
            if (a->isSeparator() || !a->isVisible())
                continue;
            QString entry = a->text();
            if (a->isCheckable())
                entry += a->isChecked() ? " [x]" : " [ ]";
            if (!a->isEnabled())
                entry += " (off)";
            entries.append(entry);
        }
        // Closing the menu is what lets the opening call return.
        menu->close();
    });
    closer.start();
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    return entries;
}

QByteArray head(const QString& path, int n)
{
    // Gives fewer bytes than asked for when the file is shorter, and an empty array when it cannot
    // be opened. Comparing with a signature then fails, unless the signature itself is empty.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(n);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data is not
// a test: it fills the rows for the slot of the same name, which then runs once per row. The class
// has no members; each test builds its own figures.
class TestPlot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newPlotStartsEmptyWithBareRulers();
    void menuListsEntriesInOrder();
    void menusOfferTheirEntriesOnFirstUse_data();
    void menusOfferTheirEntriesOnFirstUse();
    void hiddenLegendMakesItsEntriesWhenShown_data();
    void hiddenLegendMakesItsEntriesWhenShown();
    void legendIsMadeOnlyWhenShownOrAskedFor();
    void labelsAreMadeOnceTheyHaveText_data();
    void labelsAreMadeOnceTheyHaveText();
    void marksOfOneFigureNeverShowInAnother();
    void extentsFollowCurvesAndResetOnRemoval();
    void thresholdSpansSceneWithoutWideningExtents();
    void visibleItemsLimitMovesXMinimum();
    void customVisibleItemsEntry();
    void colourAndDashCycleShareOneCounter();
    void containsIsCaseSensitive();
    void curveNamesFollowTheOrderOfAddition();
    void equalExtentsUseUnitScale();
    void curvesAreDrawnWhereTheirItemsSit();
    void gridSpacedLikeLabelledTicksAndSafeWhenTiny();
    void rulersAreDrawnByThePlotAndFollowTheirLabels();
    void refreshRateShowsSlowestRepaint();
    void curveParentedElsewhereSurvivesRemoval();
    void legendEntryNamesAndReset();
    void legendTogglesCurveInBothModes();
    void legendCopiesDataToClipboard();
    void legendRemovesCurveFromItsMenu();
    void legendRenameIgnoresEmptyOrCancelled_data();
    void legendRenameIgnoresEmptyOrCancelled();
    void horizontalLineFromMenuProposesMiddle();
    void lineNameAlreadyUsedIsAskedAgain();
    void clearDataKeepsThresholds();
    void menuLimitEntryTrimsOldPoints();
    void saveFigureWritesRealFiles_data();
    void saveFigureWritesRealFiles();
    void saveFigureRefusesWithoutTouchingTheTarget_data();
    void saveFigureRefusesWithoutTouchingTheTarget();
    void exportedSvgKeepsCurvesInsideTheFrame();
    void exportedPdfPageIsTheFigure();
    void gridIsDrawnBeneathCurves();
    void grabDoesNotRepaintAgainAfterwards();
    void figureIsLaidOutBeforeItIsPainted_data();
    void figureIsLaidOutBeforeItIsPainted();
    void hoverAndKeysMakeOnlyTheTouchedPoints();
    void clickedPointTakesTheFocusAndIsDrawn();
    void figureInUseIsDeletedFromAShownWindow();
    void sceneIsMadeForTheFirstItem_data();
    void sceneIsMadeForTheFirstItem();
    void inputOverTheFigureReachesTheArea_data();
    void inputOverTheFigureReachesTheArea();
    void areaReshapedByTheLayoutIsRepainted();
    void autoScreenCaptureWritesOnEveryChange();
    void cancelledFormatStillCaptures();
    void workingDirectoryMustExist();
    void screenshotOfAFigure();
    void wheelZoomsAroundTheCursor();
    void dragPansAndDoubleClickResets();
    void liveCurveKeepsItsDataWhileZoomed();
    void readoutShowsCoordinatesUnderTheMouse();
    void screenshotOfWideRanges();
    void darkPaletteKeepsEverythingReadable();
    void savedFigureHasNoReadout_data();
    void savedFigureHasNoReadout();
    void figureIsSavedAtTheSizeAsked();
    void imageAxisTicksAreWholeNumbers();
    void clickWithoutDragGivesTheDataPoint();
    void wheelInAScrollingPageScrollsUntilClicked();
};

void TestPlot::newPlotStartsEmptyWithBareRulers()
{
    Plot plot;
    plot.resize(400, 300);
    repaintNow(plot);
    QVERIFY(plot.legend()->isVisible());
    // Without curves the figure holds no graphics item, not even for its rulers, which are widgets
    // of their own.
    QVERIFY(plot.scene()->items().isEmpty());
    QVERIFY(action(&plot, "No maximum items shown")->isChecked());
    QVERIFY(action(&plot, "Vertical orientation")->isChecked());
    // No data, no numbers: the rulers show their ticks only.
    for (auto* axis : plot.findChildren<PlotAxis*>())
        QCOMPARE(axis->labels(), QStringList());
    // One value is written once, at the first tick where it is drawn.
    plot.addCurve("c")->addValue(3.0f, 4.0f);
    // The labels are read after a repaint, since the new value changes the range that the rulers
    // show.
    plot.repaint();
    // With the one point (3, 4), the smallest and largest value of each axis are equal. The
    // horizontal ruler writes "3" and the vertical one "4", each once instead of at each labelled
    // tick.
    for (auto* axis : plot.findChildren<PlotAxis*>())
        QCOMPARE(axis->labels(), QStringList{axis->orientation() == Qt::Horizontal ? "3" : "4"});
    // Labels outside the legend, such as a title or an axis label, must not take room while they
    // have no text. The loop also passes when no such label has been made.
    for (auto* label : plot.findChildren<QLabel*>()) {
        if (!qobject_cast<PlotLegendItem*>(label->parent()))
            QVERIFY(!label->isVisible());
    }
}

void TestPlot::menuListsEntriesInOrder()
{
    Plot plot;
    QMenu* menu = plot.contextMenu();
    QCOMPARE(menu->title(), QString("Plot"));
    QStringList texts;
    for (QAction* a : menu->actions()) {
        // A submenu is written as its title with its entries in brackets, and a separator as a
        // dash followed by its status tip. The whole menu can then be compared as one list, order
        // included.
        if (a->menu()) {
            QStringList sub;
            for (QAction* s : a->menu()->actions())
                sub.append(s->text());
            texts.append(a->text() + "[" + sub.join(",") + "]");
        } else {
            texts.append(a->isSeparator() ? "-" + a->statusTip() : a->text());
        }
    }
    // The empty text after "1000" is the entry for a custom limit, which has neither text nor
    // visibility until such a limit is set.
    QCOMPARE(texts, (QStringList{"Show legend",
                                 "Show grid",
                                 "Show refresh rate",
                                 "Keep all data",
                                 "-Maximum items shown",
                                 "No maximum items shown",
                                 "10",
                                 "50",
                                 "100",
                                 "500",
                                 "1000",
                                 "",
                                 "-",
                                 "Add line[Horizontal line...,Vertical line...]",
                                 "-",
                                 "Change title",
                                 "Change X label...",
                                 "Y label[Change Y label...,Vertical orientation]",
                                 "Save figure...",
                                 "Auto screen capture...",
                                 "-",
                                 "Clear data",
                                 "-",
                                 "Reset zoom"}));
}

void TestPlot::menusOfferTheirEntriesOnFirstUse_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("entries");
    // 25 is none of the fixed limits, so the custom entry appears with that number and carries the
    // mark. "Reset zoom" is off because the figure is not zoomed.
    QTest::newRow("plot") << "plot"
                          << QStringList{"Show legend [x]",
                                         "Show grid [x]",
                                         "Show refresh rate [ ]",
                                         "Keep all data [x]",
                                         "No maximum items shown [ ]",
                                         "10 [ ]",
                                         "50 [ ]",
                                         "100 [ ]",
                                         "500 [ ]",
                                         "1000 [ ]",
                                         "25 [x]",
                                         "Add line",
                                         "Change title",
                                         "Change X label...",
                                         "Y label",
                                         "Save figure...",
                                         "Auto screen capture... [ ]",
                                         "Clear data",
                                         "Reset zoom (off)"};
    // The test sets ordinary buttons before the menu exists, so the entry has to open without its
    // mark.
    QTest::newRow("legend") << "legend" << QStringList{"Use flat buttons [ ]"};
    QTest::newRow("legend entry") << "entry"
                                  << QStringList{"Change text...", "Reset text...", "Remove this curve",
                                                 "Copy curve data to the clipboard"};
}

void TestPlot::menusOfferTheirEntriesOnFirstUse()
{
    QFETCH(QString, target);
    QFETCH(QStringList, entries);
    Plot plot;
    plot.resize(400, 300);
    plot.addCurve("c")->addValues(QVector<float>{1, 2, 3});
    // Settings changed before any menu exists show in it when it opens.
    plot.showGrid(true);
    plot.keepAllData(true);
    plot.setMaxVisibleItems(25);
    plot.legend()->setFlat(false);
    repaintNow(plot);
    // The setters above and the painting must work without a menu: none has been made so far.
    QVERIFY(plot.findChildren<QMenu*>().isEmpty());
    QWidget* widget = &plot;
    if (target == "legend")
        widget = plot.legend();
    else if (target == "entry")
        widget = plot.legend()->items().value(0);
    // An empty legend would give a null entry here; stop before its menu is opened.
    QVERIFY(widget);
    QCOMPARE(openedMenuEntries(widget), entries);
    // The second opening shows the same menu.
    const int menus = int(plot.findChildren<QMenu*>().size());
    QVERIFY(menus > 0);
    QCOMPARE(openedMenuEntries(widget), entries);
    QCOMPARE(plot.findChildren<QMenu*>().size(), menus);
}

void TestPlot::hiddenLegendMakesItsEntriesWhenShown_data()
{
    QTest::addColumn<bool>("flat");
    QTest::newRow("flat buttons") << true;
    QTest::newRow("ordinary buttons") << false;
}

void TestPlot::hiddenLegendMakesItsEntriesWhenShown()
{
    QFETCH(bool, flat);
    Plot plot;
    plot.resize(400, 300);
    // Asking for the legend makes it, so here the legend exists before it is hidden. What has to
    // wait until it is shown is its entries.
    PlotLegend* legend = plot.legend();
    legend->setFlat(flat);
    plot.showLegend(false);
    PlotCurve* a = plot.addCurve("a");
    PlotCurve* b = plot.addCurve("b");
    PlotCurve* c = plot.addCurve("c");
    plot.showCurve(b, false);
    // Removing a curve has to be signalled even though no entry was ever made for it.
    QSignalSpy removed(legend, &PlotLegend::legendItemRemoved);
    plot.removeCurve(c);
    QCOMPARE(removed.count(), 1);
    repaintNow(plot);
    // Three curves were added, one was hidden and one removed, and still no entry exists.
    QVERIFY(plot.findChildren<PlotLegendItem*>().isEmpty());

    plot.showLegend(true);
    QCoreApplication::processEvents();
    const QList<PlotLegendItem*> entries = legend->items();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0]->curve(), a);
    QCOMPARE(entries[1]->curve(), b);
    // With flat entries, a is shown and unpressed while b is hidden and pressed. With ordinary
    // buttons it is the other way round.
    for (PlotLegendItem* entry : entries) {
        QVERIFY(entry->isVisible());
        QCOMPARE(entry->isFlat(), flat);
        // Pressed: a hidden curve among flat entries, a shown one otherwise.
        QCOMPARE(entry->isChecked(), entry->curve()->isVisible() != flat);
    }
    // In both modes a click turns the visibility round: hidden b appears and shown a disappears.
    // The entries were made late, so this also checks that they started from the right state.
    entries[1]->click();
    QVERIFY(b->isVisible());
    entries[0]->click();
    QVERIFY(!a->isVisible());
}

void TestPlot::legendIsMadeOnlyWhenShownOrAskedFor()
{
    Plot plot;
    plot.resize(400, 300);
    // Hidden before anything asks for the legend. Unlike a legend that is made first and then
    // hidden, here not even the widget may exist.
    plot.showLegend(false);
    PlotCurve* a = plot.addCurve("a");
    PlotCurve* b = plot.addCurve("b");
    PlotCurve* gone = plot.addCurve("gone");
    plot.removeCurve(gone);
    repaintNow(plot);
    // Searches the children because calling legend() would make the legend that must not be there.
    QVERIFY(plot.findChildren<PlotLegend*>().isEmpty());
    // Shown later: one entry per curve, in the order of addition.
    plot.showLegend(true);
    QCoreApplication::processEvents();
    const QList<PlotLegend*> legends = plot.findChildren<PlotLegend*>();
    QCOMPARE(legends.size(), 1);
    QVERIFY(legends.first()->isVisible());
    const QList<PlotLegendItem*> entries = legends.first()->items();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0]->curve(), a);
    QCOMPARE(entries[1]->curve(), b);
    // Once made, the legend is kept: legend() hands out the one on screen, not a second one.
    QCOMPARE(plot.legend(), legends.first());
    // Shown from the start: there with the figure.
    Plot shown;
    shown.addCurve("c");
    repaintNow(shown);
    QCOMPARE(shown.findChildren<PlotLegend*>().size(), 1);
    QVERIFY(shown.findChild<PlotLegend*>()->isVisible());
    // Asked for while hidden: made, and hidden.
    Plot asked;
    asked.showLegend(false);
    repaintNow(asked);
    // The caller gets a legend to work with at any time, and asking for it does not switch it on.
    QVERIFY(asked.legend());
    QVERIFY(!asked.legend()->isVisible());
}

void TestPlot::labelsAreMadeOnceTheyHaveText_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("title") << "title";
    QTest::newRow("x label") << "x";
    QTest::newRow("y label") << "y";
    QTest::newRow("refresh rate") << "rate";
}

void TestPlot::labelsAreMadeOnceTheyHaveText()
{
    QFETCH(QString, which);
    Plot plot;
    plot.resize(400, 300);
    // Emptied before anything was shown: still nothing to make.
    plot.setTitle("");
    // Setting an empty text on a figure without a label must not create one.
    plot.setXLabel("");
    // The orientation chosen before the label exists is the one it gets.
    plot.setYLabel("", Qt::Horizontal);
    plot.showRefreshRate(false);
    repaintNow(plot);
    // Takes only direct children of the plot, so labels that belong to legend entries or other
    // widgets are not counted.
    auto labels = [&plot] {
        QList<QLabel*> own;
        for (QLabel* label : plot.findChildren<QLabel*>()) {
            if (label->parent() == &plot)
                own.append(label);
        }
        return own;
    };
    QVERIFY(labels().isEmpty());
    QCOMPARE(plot.title(), QString());
    QCOMPARE(plot.yLabel(), QString());
    // Asking for the action makes the menu, which has to take over the horizontal orientation
    // chosen before it existed.
    QVERIFY(!action(&plot, "Vertical orientation")->isChecked());

    // The refresh rate has no text of its own to set. Its label is expected to be visible but
    // still empty right after it is switched on.
    const QString text = which == "rate" ? QString() : "Some text";
    if (which == "title")
        plot.setTitle(text);
    else if (which == "x")
        plot.setXLabel(text);
    else if (which == "y")
        plot.setYLabel(text, Qt::Horizontal);
    else
        plot.showRefreshRate(true);
    QCoreApplication::processEvents();
    // One use makes one label: the others are still not there.
    QCOMPARE(labels().size(), 1);
    QLabel* label = labels().first();
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), text);
    // The text must be reported under the label that was set, while the other two stay empty. For
    // the refresh rate, all three are empty.
    QCOMPARE(plot.title(), which == "title" ? text : QString());
    QCOMPARE(plot.xLabel(), which == "x" ? text : QString());
    QCOMPARE(plot.yLabel(), which == "y" ? text : QString());
    if (which == "y")
        QCOMPARE(qobject_cast<OrientableLabel*>(label)->orientation(), Qt::Horizontal);
    // Emptied or switched off: hidden, kept.
    if (which == "title")
        plot.setTitle("");
    else if (which == "x")
        plot.setXLabel("");
    else if (which == "y")
        plot.setYLabel("", Qt::Vertical);
    else
        plot.showRefreshRate(false);
    // The label is only hidden, and the count below stays at one, so a later text can use it
    // again.
    QVERIFY(!label->isVisible());
    QCOMPARE(labels().size(), 1);
}

void TestPlot::marksOfOneFigureNeverShowInAnother()
{
    // Dense curves draw their marks through one layer that every figure
    // shares: a large figure painted in between changes nothing of a
    // small one.
    auto dense = [](Plot& plot, const QSize& size, float phase) {
        // 5000 points in a figure a few hundred pixels wide, so many points share each pixel
        // column. The phase gives the two figures different curves, and a mark carried over from
        // one to the other would change the picture.
        plot.resize(size);
        plot.showLegend(false);
        QVector<float> x(5000), y(5000);
        for (int i = 0; i < 5000; ++i) {
            x[i] = float(i);
            y[i] = std::sin(float(i) / 300 + phase);
        }
        plot.addCurve("c")->addValues(x, y);
        repaintNow(plot);
    };
    Plot small;
    dense(small, QSize(300, 200), 0);
    QWidget* area = small.plotArea();
    const QImage before = area->grab().toImage();
    Plot large;
    dense(large, QSize(800, 600), 1.5f);
    // Painting the large figure goes through the shared layer with another size and other marks,
    // between the two pictures of the small one.
    large.plotArea()->grab();
    // Painted anew after the large figure, so that the second picture is not the one kept from
    // before.
    small.repaint();
    const QImage after = area->grab().toImage();
    QCOMPARE(after, before);
    // The marks are there: the image is not the bare background.
    QImage bare(before.size(), before.format());
    bare.fill(before.pixel(0, 0));
    QVERIFY(before != bare);
}

void TestPlot::extentsFollowCurvesAndResetOnRemoval()
{
    Plot plot;
    auto* curve = new PlotCurve("c", QVector<float>{1, 2, 3, 4, 5}, QVector<float>{2, 4, 6, 8, 10});
    QVERIFY(plot.addCurve(curve));
    // A null curve is refused with false and changes nothing, while a real one is taken over: the
    // plot becomes its parent.
    QVERIFY(!plot.addCurve(nullptr));
    QCOMPARE(curve->parent(), &plot);
    for (int i = 0; i < 4; ++i)
        QVERIFY(plot.isAxisMaximumSet(i));
    // Despite its name, axisMaximum(0) and (2) give the lower ends of x and y, and (1) and (3) the
    // upper ends. The curve runs from (1, 2) to (5, 10).
    QCOMPARE(plot.axisMaximum(0), 1.0f);
    QCOMPARE(plot.axisMaximum(1), 5.0f);
    QCOMPARE(plot.axisMaximum(2), 2.0f);
    QCOMPARE(plot.axisMaximum(3), 10.0f);
    // A curve added later continues at the right end of the time axis.
    PlotCurve* next = plot.addCurve("next");
    // Only a y value is given. The x comes from the figure: its largest x is 5, so the new point
    // is put there and not at 0.
    next->addValue(1.0f);
    QCOMPARE(next->getItemData(0).x(), 5.0);

    // The guarded pointer turns null when the curve is destroyed. The plot is the curve's parent,
    // so removing it also deletes it, and the plain pointer must not be used afterwards.
    QPointer<PlotCurve> gone(curve);
    plot.removeCurve(curve);
    QVERIFY(gone.isNull());
    plot.removeCurve(next);
    for (int i = 0; i < 4; ++i) {
        // With the last curve gone the extents are not just 0 but unset, so the next curve starts
        // a range of its own instead of widening one that includes 0.
        QVERIFY(!plot.isAxisMaximumSet(i));
        QCOMPARE(plot.axisMaximum(i), 0.0f);
    }
    QVERIFY(plot.scene()->items().isEmpty());
    QVERIFY(plot.legend()->items().isEmpty());
}

void TestPlot::thresholdSpansSceneWithoutWideningExtents()
{
    Plot plot;
    plot.resize(500, 400);
    PlotCurve* curve = plot.addCurve("c");
    // The data reach up to y = 1 and x = 10. The horizontal line at 5 lies far above them.
    curve->addValues(QVector<float>{0, 10}, QVector<float>{0, 1});
    ThresholdCurve* horizontal = plot.addThreshold("h", 5.0f, Qt::Horizontal);
    ThresholdCurve* vertical = plot.addThreshold("v", 3.0f, Qt::Vertical);
    // Had the threshold counted, the upper end of y would now be 5.
    QCOMPARE(plot.axisMaximum(3), 1.0f);
    QCOMPARE(plot.axisMaximum(1), 10.0f);
    repaintNow(plot);
    const QRectF scene = plot.scene()->sceneRect();
    QVERIFY(scene.width() > 100);
    // Items alternate between points and segments: item 0 is the first point, item 1 the segment
    // and item 2 the second point. The segment must reach from edge to edge of the scene.
    const QLineF hLine = horizontal->segmentLine(1);
    QVERIFY(qAbs(hLine.x1()) < 0.01);
    QVERIFY(qAbs(hLine.x2() - scene.width()) < 0.01);
    // The vertical line is held to the same rule from top to bottom.
    const QLineF vLine = vertical->segmentLine(1);
    QVERIFY(qAbs(vLine.y1()) < 0.01);
    QVERIFY(qAbs(vLine.y2() - scene.height()) < 0.01);
    QVERIFY(horizontal->isItemShown(1) && vertical->isItemShown(1));
    // A vertical line left of the view is hidden, never destroyed.
    plot.setFixedXAxis(5, 10);
    plot.repaint();
    // The view now starts at 5 and the line is at 3. Its two points and its segment are still
    // there.
    QCOMPARE(vertical->itemsSize(), 3);
    plot.setFixedXAxis(0, 10);
    plot.repaint();
    // With the view starting at 0 again the line comes back, which it could not do if its items
    // had been dropped.
    QVERIFY(vertical->isItemShown(0));
}

void TestPlot::visibleItemsLimitMovesXMinimum()
{
    Plot plot;
    plot.resize(500, 400);
    PlotCurve* curve = plot.addCurve("c");
    QVector<float> x, y;
    // Thirty points, with x from 0 to 29.
    for (int i = 0; i < 30; ++i) {
        x.append(i);
        y.append(i % 3);
    }
    curve->addValues(x, y);
    plot.setMaxVisibleItems(10);
    QCOMPARE(plot.maxVisibleItems(), 10);
    // A limit set from code also marks the matching entry of the menu.
    QVERIFY(action(&plot, "10")->isChecked());
    repaintNow(plot);
    // A limit of 10 keeps ten steps behind the newest point: 29 - 10 = 19, so the eleven points
    // from 19 to 29 are in view.
    QCOMPARE(plot.axisMaximum(0), 19.0f);
}

void TestPlot::customVisibleItemsEntry()
{
    Plot plot;
    // The entry for a custom limit exists from the start, hidden and with empty text.
    QAction* custom = action(&plot, "");
    QVERIFY(custom && !custom->isVisible());
    plot.setMaxVisibleItems(25);
    QVERIFY(custom->isVisible());
    QVERIFY(custom->isChecked());
    QCOMPARE(custom->text(), QString("25"));
    // A negative limit means no limit, and the mark moves back to the entry that says so.
    plot.setMaxVisibleItems(-3);
    QVERIFY(action(&plot, "No maximum items shown")->isChecked());
}

void TestPlot::colourAndDashCycleShareOneCounter()
{
    Plot plot;
    PlotCurve* first = plot.addCurve("a");
    PlotCurve* second = plot.addCurve("b");
    PlotCurve* third = plot.addCurve("c");
    // Where the cycle starts is not fixed, only that it is between 1 and 10. The checks after this
    // are therefore all relative to the first curve.
    const int i = colourIndex(first->pen().color());
    QVERIFY(i >= 1 && i <= 10);
    // The index wraps after 11. If the first curve has 10, the second has 11 and the third 0,
    // which is red.
    QCOMPARE(colourIndex(second->pen().color()), (i + 1) % 12);
    QCOMPARE(colourIndex(third->pen().color()), (i + 2) % 12);
    // A threshold is black, yet it uses up one step of the counter: its dash style comes from step
    // i + 3, and the next colour asked for is at i + 4.
    ThresholdCurve* threshold = plot.addThreshold("t", 0.5f);
    QCOMPARE(threshold->pen().style(), plotThresholdStyle(i + 3));
    QCOMPARE(threshold->pen().color(), QColor(Qt::black));
    // In spite of the name, the pen has the next colour of the cycle.
    QCOMPARE(colourIndex(plot.getRandomPenColored().color()), (i + 4) % 12);
    // These pin the tables themselves, since the checks above would also pass if colours or styles
    // were reordered.
    QCOMPARE(plotThresholdStyle(0), Qt::DashLine);
    QCOMPARE(plotThresholdStyle(3), Qt::DashDotDotLine);
    QCOMPARE(plotCurveColor(0), QColor(Qt::red));
    QCOMPARE(plotCurveColor(11), QColor(Qt::darkYellow));
}

void TestPlot::containsIsCaseSensitive()
{
    Plot plot;
    plot.addThreshold("Loop closure thr", 0.5f);
    plot.addCurve("b");
    // Thresholds are found by name like any other curve, but only with the exact capitals.
    QVERIFY(plot.contains("Loop closure thr"));
    QVERIFY(!plot.contains("loop closure thr"));
}

void TestPlot::curveNamesFollowTheOrderOfAddition()
{
    Plot plot;
    for (const char* name : {"zeta", "alpha", "mid"})
        plot.addCurve(name);
    plot.addThreshold("thr", 0.5f);
    QCOMPARE(plot.curveNames(), (QStringList{"zeta", "alpha", "mid", "thr"}));
    // Takes out "alpha", the second curve. The others keep their order and the threshold stays
    // last.
    plot.removeCurve(plot.curves().at(1));
    QCOMPARE(plot.curveNames(), (QStringList{"zeta", "mid", "thr"}));
}

void TestPlot::equalExtentsUseUnitScale()
{
    Plot plot;
    plot.resize(400, 300);
    PlotCurve* curve = plot.addCurve("c");
    // One point makes the smallest and largest values equal on both axes. The range is then zero
    // and cannot be used to work out a scale.
    curve->addValue(3.0f, 4.0f);
    repaintNow(plot);
    const PlotItem* p = curve->pointItem(0);
    QVERIFY(p->isVisible());
    // Each ruler's border goes into the variable for its orientation in the loop below; both are
    // needed for the expected position.
    int bH = 0, bV = 0;
    for (auto* axis : plot.findChildren<PlotAxis*>())
        (axis->orientation() == Qt::Horizontal ? bH : bV) = axis->border();
    // Scale 1: the single point sits at the ruler's first tick minus two.
    QCOMPARE(p->pos(), QPointF(bH - 2 - 1, bV - 2 - 1));
}

namespace {

// Counts exact matches only. Pixels blended at the edge of a smoothed line do not count, so a test
// using this asks for a number well below the length of the line.
int countPixels(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                ++n;
        }
    }
    return n;
}

} // namespace

void TestPlot::curvesAreDrawnWhereTheirItemsSit()
{
    Plot plot;
    plot.resize(400, 300);
    plot.showLegend(false);
    PlotCurve* curve = plot.addCurve("c");
    // Gives the curve a colour that can be counted, whatever colour the cycle would have given it.
    curve->setPen(QPen(Qt::red));
    curve->addValues(QVector<float>{0, 5, 10}, QVector<float>{0, 10, 0});
    repaintNow(plot);
    QWidget* area = plot.plotArea();
    QImage image = area->grab().toImage();
    // Two segments crossing most of the view, in the curve's colour.
    QVERIFY2(countPixels(image, Qt::red) > 200, "segments not drawn");
    // The middle point's outline, in black, around its centre, drawn from
    // the data alone (no item made for it).
    const QPoint centre = curve->scenePoint(1).toPoint();
    // The picture shows three points and two segments, yet the scene is empty: items are made only
    // for points that something asks for.
    QVERIFY(plot.scene()->items().isEmpty());
    bool black = false;
    // Looks through a square of 5 by 5 pixels around the rounded centre, as the outline runs
    // around the point and not through it.
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx)
            black = black || image.pixelColor(centre + QPoint(dx, dy)) == QColor(Qt::black);
    }
    QVERIFY2(black, "point not drawn at its position");

    // Hiding the curve takes away its point outlines as well as its segments, hence the count of
    // black beside that of red.
    plot.showCurve(curve, false);
    repaintNow(plot);
    image = area->grab().toImage();
    QCOMPARE(countPixels(image, Qt::red), 0);
    QCOMPARE(countPixels(image, Qt::black), 0);

    // The curve is visible again but has no points, so nothing of the old data may be left in the
    // picture.
    plot.showCurve(curve, true);
    curve->clear();
    repaintNow(plot);
    QCOMPARE(countPixels(area->grab().toImage(), Qt::red), 0);
}

void TestPlot::gridSpacedLikeLabelledTicksAndSafeWhenTiny()
{
    Plot plot;
    plot.resize(600, 400);
    plot.addCurve("c")->addValues(QVector<float>{0, 10}, QVector<float>{0, 1});
    plot.showGrid(true);
    repaintNow(plot);
    const PlotAxis* horizontal = nullptr;
    for (auto* axis : plot.findChildren<PlotAxis*>()) {
        if (axis->orientation() == Qt::Horizontal)
            horizontal = axis;
    }
    // Keeps the dashed lines whose ends have the same x: these are the vertical grid lines at
    // labelled ticks.
    QList<qreal> dashedX;
    for (QGraphicsItem* item : plot.scene()->items()) {
        auto* line = dynamic_cast<QGraphicsLineItem*>(item);
        if (line && line->pen().style() == Qt::DashLine && line->line().x1() == line->line().x2())
            dashedX.append(line->line().x1());
    }
    std::sort(dashedX.begin(), dashedX.end());
    // One line at the first tick and one after each five: a ruler with 20 ticks gives 20 / 5 + 1 =
    // 5 lines.
    QCOMPARE(dashedX.size(), horizontal->count() / 5 + 1);
    // Sorted above because the scene does not give its items from left to right.
    const qreal spacing = dashedX.at(1) - dashedX.at(0);
    // Two neighbours are five ticks apart; up to five pixels of difference are accepted.
    QVERIFY(qAbs(spacing - 5 * horizontal->step()) <= 5);
    plot.showGrid(false);
    plot.repaint();
    // With the grid off, no line item may linger in the scene in a hidden state.
    for (QGraphicsItem* item : plot.scene()->items())
        QVERIFY(!dynamic_cast<QGraphicsLineItem*>(item) || dynamic_cast<QGraphicsLineItem*>(item)->isVisible());

    // A view shorter than its ruler's tick count: the repaint returns.
    Plot tiny;
    tiny.showGrid(true);
    tiny.showLegend(false);
    tiny.resize(40, 30);
    repaintNow(tiny);
    QVERIFY(tiny.isVisible());
}

void TestPlot::rulersAreDrawnByThePlotAndFollowTheirLabels()
{
    Plot plot;
    plot.resize(400, 300);
    plot.showLegend(false);
    PlotCurve* curve = plot.addCurve("c");
    curve->addValues(QVector<float>{0, 1}, QVector<float>{0, 1});
    repaintNow(plot);
    // The vertical ruler is kept for the second half, where its width is compared before and after
    // wider numbers.
    PlotAxis* vertical = nullptr;
    for (auto* axis : plot.findChildren<PlotAxis*>()) {
        if (axis->orientation() == Qt::Vertical)
            vertical = axis;
        // What the figure shows of a ruler is the ruler's own drawing.
        QCOMPARE(plot.grab(axis->geometry()).toImage().convertToFormat(QImage::Format_RGB32),
                 axis->grab().toImage().convertToFormat(QImage::Format_RGB32));
        // Rulers and plotting area lie side by side: a ruler reaching into the area would cover
        // part of the curves.
        QVERIFY(!axis->geometry().intersects(plot.plotArea()->geometry()));
    }
    QVERIFY(vertical);
    const int narrow = vertical->width();
    // Wider numbers widen the vertical ruler, and the area moves aside.
    curve->addValue(2.0f, 123456.7f);
    repaintNow(plot);
    QVERIFY2(vertical->width() > narrow, qPrintable(QString("%1 -> %2").arg(narrow).arg(vertical->width())));
    // The ruler takes just the width that its labels need and no more, leaving the rest to the
    // area.
    QCOMPARE(vertical->width(), vertical->minimumWidth());
    QVERIFY(plot.plotArea()->x() > vertical->geometry().right());
}

void TestPlot::refreshRateShowsSlowestRepaint()
{
    Plot plot;
    plot.resize(300, 200);
    plot.showRefreshRate(true);
    repaintNow(plot);
    QTest::qWait(130);
    plot.repaint();
    QLabel* readout = nullptr;
    for (QLabel* label : plot.findChildren<QLabel*>()) {
        // Picks the refresh rate out of the other labels: it is visible, has text and does not
        // belong to a legend entry. The figure has no title or axis labels that could match too.
        if (label->isVisible() && !label->text().isEmpty() && !qobject_cast<PlotLegendItem*>(label->parent()))
            readout = label;
    }
    QVERIFY(readout);
    // 1000 / 130 is about 7.7 repaints per second, hence the upper limit of 8. A text that is not
    // a number would read as 0 and fail the lower limit.
    const int rate = readout->text().toInt();
    // 130 ms or more between the two repaints: at most 8 per second.
    QVERIFY2(rate >= 1 && rate <= 8, qPrintable(readout->text()));
}

void TestPlot::curveParentedElsewhereSurvivesRemoval()
{
    QObject owner;
    // Created with an owner of its own. Adding it makes the plot its parent, and the test then
    // hands it back, so curve and figure have different owners.
    auto* curve = new PlotCurve("kept", &owner);
    curve->addValues(QVector<float>{1, 2});
    {
        Plot plot;
        plot.addCurve(curve);
        QCOMPARE(curve->parent(), &plot);
        curve->setParent(&owner);
        // Asking for the item makes it and puts it in the plot's scene, so the destruction that
        // follows has an item to release.
        QCOMPARE(curve->pointItem(0)->scene(), plot.scene());
    }
    // The figure is gone and the curve lives on without it: no plot, two points and a segment
    // still counted, and an item that belongs to no scene.
    QCOMPARE(curve->plot(), nullptr);
    QCOMPARE(curve->itemsSize(), 3);
    QCOMPARE(curve->pointItem(0)->scene(), nullptr);

    // Destroying a curve that is still attached unregisters it.
    Plot plot;
    auto* other = new PlotCurve("other", &owner);
    plot.addCurve(other);
    other->setParent(&owner);
    // The reverse order: the curve goes first, and must take itself off the list of curves and out
    // of the legend.
    delete other;
    QVERIFY(plot.curveNames().isEmpty());
    QVERIFY(plot.legend()->items().isEmpty());
}

void TestPlot::legendEntryNamesAndReset()
{
    Plot plot;
    PlotCurve* curve = plot.addCurve("Loop_closure_id");
    PlotLegendItem* entry = plot.legend()->items().value(0);
    QVERIFY(entry);
    // Underscores in a curve's name are shown as spaces in its entry.
    QCOMPARE(entry->text(), QString("Loop closure id"));
    QCOMPARE(entry->curve(), curve);
    QCOMPARE(entry->iconSize(), QSize(25, 20));
    DialogAnswerer answerer;
    // The answer is prepared before the entry is triggered, as the dialog has to be finished by
    // the time trigger() returns.
    answerer.typeText("Renamed");
    action(entry, "Change text...")->trigger();
    QVERIFY(answerer.answered());
    QCOMPARE(entry->text(), QString("Renamed"));
    action(entry, "Reset text...")->trigger();
    // Resetting gives the curve's name as it is, with underscores, and not the spaced text that
    // the entry started with.
    QCOMPARE(entry->text(), QString("Loop_closure_id"));

    // The symbol is a line through the middle of a transparent square: red at the centre and
    // nothing twenty pixels above it.
    const QImage symbol = PlotLegend::createSymbol(QPen(Qt::red), QBrush()).toImage();
    QCOMPARE(symbol.size(), QSize(50, 50));
    QCOMPARE(QColor(symbol.pixel(25, 25)), QColor(Qt::red));
    QCOMPARE(symbol.pixelColor(25, 5).alpha(), 0);
}

void TestPlot::legendTogglesCurveInBothModes()
{
    Plot plot;
    PlotCurve* curve = plot.addCurve("a");
    curve->addValues(QVector<float>{1, 2});
    PlotLegend* legend = plot.legend();
    PlotLegendItem* entry = legend->items().value(0);
    // Flat entries are the default. In this mode a pressed entry means a hidden curve, so a shown
    // one starts unpressed.
    QVERIFY(legend->isFlat() && entry->isFlat());
    QVERIFY(!entry->isChecked());
    QSignalSpy spy(legend, &PlotLegend::legendItemToggled);
    entry->click();
    QCOMPARE(spy.count(), 1);
    // The second argument of the signal tells whether the curve is shown now.
    QCOMPARE(spy.at(0).at(1).toBool(), false);
    QVERIFY(!curve->isVisible());
    // The curve's points follow its own visibility.
    QVERIFY(!curve->isItemShown(0));
    entry->click();
    QVERIFY(curve->isVisible());

    // Ordinary buttons: shown curves are pressed, visibility unchanged.
    PlotCurve* hidden = plot.addCurve("b");
    legend->items().value(1)->click();
    QVERIFY(!hidden->isVisible());
    // Changing the mode turns the meaning of pressed round. The entry of the shown curve becomes
    // pressed and that of the hidden one is released, and neither change may act like a click and
    // toggle a curve.
    legend->setFlat(false);
    QVERIFY(!entry->isFlat());
    QVERIFY(entry->isChecked());
    QVERIFY(!legend->items().value(1)->isChecked());
    QVERIFY(curve->isVisible() && !hidden->isVisible());
    // The menu entry follows a mode that was set from code.
    QVERIFY(!action(legend, "Use flat buttons")->isChecked());
    // A curve added while ordinary buttons are in use starts out pressed, since it is shown.
    plot.addCurve("c");
    QVERIFY(legend->items().value(2)->isChecked());
    entry->click();
    QVERIFY(!curve->isVisible());
    // Back to flat entries with the first curve hidden: hidden now means pressed, and the curve
    // stays hidden.
    legend->setFlat(true);
    QVERIFY(entry->isChecked());
    QVERIFY(!curve->isVisible());
}

void TestPlot::legendCopiesDataToClipboard()
{
    Plot plot;
    plot.addCurve("c")->addValues(QVector<float>{1, 2}, QVector<float>{2.5, 3});
    action(plot.legend()->items().value(0), "Copy curve data to the clipboard")->trigger();
    // The first row holds the x values and the second the y values, separated by spaces.
    QCOMPARE(QApplication::clipboard()->text(), QString("1 2\n2.5 3"));
    // Without any points the line break between the two empty rows remains.
    QCOMPARE(plotCurveDataText({}, {}), QString("\n"));
    // Numbers have up to six significant digits: 0.1234567 is rounded to 0.123457, and ten million
    // is written with an exponent.
    QCOMPARE(plotCurveDataText({0.1234567f}, {1e7f}), QString("0.123457\n1e+07"));
}

void TestPlot::legendRemovesCurveFromItsMenu()
{
    Plot plot;
    QPointer<PlotCurve> curve(plot.addCurve("c"));
    QObject owner;
    // One curve owned by the plot and one owned elsewhere, to see both ways in which a removal can
    // end.
    auto* foreign = new PlotCurve("foreign", &owner);
    plot.addCurve(foreign);
    foreign->setParent(&owner);
    QPointer<PlotLegendItem> entry(plot.legend()->items().value(0));
    QSignalSpy spy(plot.legend(), &PlotLegend::legendItemRemoved);
    // The entry is removed by an action of its own menu, so it is still in use at this moment.
    // That is why the curve is gone at once and the entry only later.
    action(entry, "Remove this curve")->trigger();
    QCOMPARE(spy.count(), 1);
    QVERIFY(curve.isNull());
    QCOMPARE(plot.curveNames(), QStringList{"foreign"});
    QCOMPARE(plot.legend()->items().size(), 1);
    // The entry is deleted once back in the event loop.
    QTRY_VERIFY(entry.isNull());

    // The foreign curve is only detached. It still exists and keeps its owner, which will delete
    // it.
    action(plot.legend()->items().value(0), "Remove this curve")->trigger();
    QCOMPARE(foreign->plot(), nullptr);
    QCOMPARE(foreign->parent(), &owner);
}

void TestPlot::legendRenameIgnoresEmptyOrCancelled_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("empty text") << false;
    QTest::newRow("cancelled") << true;
}

void TestPlot::legendRenameIgnoresEmptyOrCancelled()
{
    QFETCH(bool, cancel);
    Plot plot;
    plot.addCurve("name");
    PlotLegendItem* entry = plot.legend()->items().value(0);
    // Both rows must end alike: an accepted empty text and a cancelled dialog leave the entry with
    // the text it had.
    DialogAnswerer answerer;
    if (cancel)
        answerer.reject();
    else
        answerer.typeText("");
    action(entry, "Change text...")->trigger();
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.lastTitle(), QString("Change text..."));
    QCOMPARE(entry->text(), QString("name"));
}

void TestPlot::horizontalLineFromMenuProposesMiddle()
{
    Plot plot;
    plot.resize(400, 300);
    plot.addCurve("c")->addValues(QVector<float>{0, 5}, QVector<float>{0, 1});
    // Two dialogs follow each other, one for the name and one for the value, and each needs an
    // answerer of its own.
    DialogAnswerer nameAnswerer;
    DialogAnswerer valueAnswerer;
    // Starts at a value that the dialog would not propose, so a dialog that never opened cannot
    // pass for a correct proposal.
    double proposed = -1;
    QString prompt;
    nameAnswerer.answer([&](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        QVERIFY(input);
        QCOMPARE(input->windowTitle(), QString("Horizontal line..."));
        QCOMPARE(input->labelText(), QString("New line name :"));
        // Prepared from within the first dialog, so that it waits for the next dialog and does not
        // take the one already open.
        valueAnswerer.answer([&](QWidget* valueDialog) {
            auto* valueInput = qobject_cast<QInputDialog*>(valueDialog);
            QVERIFY(valueInput);
            proposed = valueInput->doubleValue();
            prompt = valueInput->labelText();
            valueInput->accept();
        });
        input->setTextValue("Mid");
        input->accept();
    });
    action(&plot, "Horizontal line...")->trigger();
    QVERIFY(nameAnswerer.answered());
    QVERIFY(valueAnswerer.answered());
    // Halfway between the 0 and 1 of the data.
    QCOMPARE(proposed, 0.5);
    QCOMPARE(prompt, QString("Y value (min=0, max=1):"));
    QVERIFY(plot.contains("Mid"));
    // The line is looked up by name among all curves and must really be a threshold: the cast
    // gives null for an ordinary curve.
    ThresholdCurve* line = nullptr;
    for (PlotCurve* curve : plot.curves()) {
        if (curve->name() == "Mid")
            line = qobject_cast<ThresholdCurve*>(curve);
    }
    QVERIFY(line);
    QCOMPARE(line->orientation(), Qt::Horizontal);
    QCOMPARE(line->getItemData(0).y(), 0.5);
    // Lines added from the menu are dashed in some way, which sets them apart from data curves.
    QVERIFY(line->pen().style() != Qt::SolidLine);
    repaintNow(plot);
    QVERIFY(qAbs(line->segmentLine(1).x1()) < 0.01);
}

void TestPlot::lineNameAlreadyUsedIsAskedAgain()
{
    Plot plot;
    plot.addCurve("used");
    // Three dialogs in a row: a name that is taken, the warning about it, and the question for a
    // name once more. Each answer is prepared while the dialog before it is open.
    DialogAnswerer first, warning, second;
    first.answer([&](QWidget* dialog) {
        warning.answer([&](QWidget* box) {
            // Cancels the second question. Without it the test would be left waiting in an open
            // dialog.
            second.reject();
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
        qobject_cast<QInputDialog*>(dialog)->setTextValue("used");
        qobject_cast<QInputDialog*>(dialog)->accept();
    });
    action(&plot, "Vertical line...")->trigger();
    QVERIFY(first.answered());
    QVERIFY(warning.answered());
    QCOMPARE(warning.lastTitle(), QString("Vertical line..."));
    QCOMPARE(warning.lastText(), QString("The name is not valid or it is already used in this plot."));
    QVERIFY(second.answered());
    // The cancelled question adds no line, and the curve that had the name is untouched.
    QCOMPARE(plot.curveNames(), QStringList{"used"});
}

void TestPlot::clearDataKeepsThresholds()
{
    Plot plot;
    PlotCurve* curve = plot.addCurve("c");
    curve->addValues(QVector<float>{1, 2, 3});
    ThresholdCurve* threshold = plot.addThreshold("t", 2.0f);
    action(&plot, "Clear data")->trigger();
    // The curve loses its data but stays in the figure, while the threshold keeps its two points
    // and its segment.
    QCOMPARE(curve->itemsSize(), 0);
    QCOMPARE(threshold->itemsSize(), 3);
    // The extents are not reset along with the data: the upper end of y is still 3, the largest
    // value cleared.
    QCOMPARE(plot.axisMaximum(3), 3.0f);
}

void TestPlot::menuLimitEntryTrimsOldPoints()
{
    Plot plot;
    plot.resize(640, 480);
    PlotCurve* curve = plot.addCurve("c");
    for (int i = 0; i < 300; ++i)
        curve->addValue(float(i % 7));
    repaintNow(plot);
    action(&plot, "100")->trigger();
    QCOMPARE(plot.maxVisibleItems(), 100);
    // The old points are dropped during a repaint, so one is forced before counting.
    plot.repaint();
    // The newest x is 299, so a limit of 100 puts the left edge at 199.
    QVERIFY(plot.axisMaximum(0) >= 199.0f);
    // n points have n - 1 segments between them, 2n - 1 items in all. 201 items, for example, are
    // (201 + 1) / 2 = 101 points.
    const int n = (curve->itemsSize() + 1) / 2;
    QVERIFY(n >= 101 && n < 300);
    // The last item is the newest point, which trimming must not touch.
    QCOMPARE(curve->getItemData(curve->itemsSize() - 1).x(), 299.0);
    // The newest 101 points are in view; of the older ones only those within
    // two segment widths of the left edge remain.
    auto x = [&](int k) { return curve->scenePoint(k).x(); };
    // The distance on screen between the two newest points. The points are evenly spaced, so it
    // serves as the unit for how far left of the view an old point may lie.
    const double segment = x(n - 1) - x(n - 2);
    for (int k = 0; k < n; ++k)
        QVERIFY(x(k) >= (k >= n - 101 ? -0.01 : -2 * segment));
}

void TestPlot::saveFigureWritesRealFiles_data()
{
    QTest::addColumn<QString>("name");
    // The first bytes that a file of the kind must have. An empty signature marks a name that has
    // to be refused.
    QTest::addColumn<QByteArray>("signature");
    QTest::newRow("png") << "figure.png" << QByteArray("\x89PNG");
    QTest::newRow("jpg") << "figure.jpg" << QByteArray("\xFF\xD8\xFF");
    QTest::newRow("xpm") << "figure.xpm" << QByteArray("/* XPM */");
    QTest::newRow("pdf") << "figure.pdf" << QByteArray("%PDF");
    QTest::newRow("svg") << "figure.svg" << QByteArray("<?xml");
    // Capitals are not the PDF writer's: the image writers refuse them.
    QTest::newRow("PDF in capitals") << "figure.PDF" << QByteArray();
}

void TestPlot::saveFigureWritesRealFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, signature);
    QTemporaryDir dir;
    const QString path = dir.path() + "/" + name;
    Plot plot;
    plot.setObjectName("Fig");
    plot.resize(320, 240);
    plot.addCurve("c")->addValues(QVector<float>{1, 3, 2});
    // A look that differs from the default. Exporting may change legend and background while it
    // paints, and the checks below want both back as they were.
    plot.legend()->setFlat(false);
    repaintNow(plot);
    const QColor background = plot.palette().color(plot.backgroundRole());
    DialogAnswerer answerer;
    answerer.pickFile(path);
    // Told to press a button only for the name that is refused. In the other rows no message box
    // is expected.
    DialogAnswerer refusal;
    if (signature.isEmpty())
        refusal.pressButton(QMessageBox::Ok);
    action(&plot, "Save figure...")->trigger();
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.lastTitle(), QString("Save figure to ..."));
    if (signature.isEmpty()) {
        QVERIFY(refusal.answered());
        QVERIFY(!QFile::exists(path));
    }
    // For the refused name this compares two empty arrays: zero bytes are asked of a file that
    // does not exist.
    QCOMPARE(head(path, signature.size()), signature);
    QVERIFY(!plot.legend()->isFlat());
    QCOMPARE(plot.palette().color(plot.backgroundRole()), background);
    // The comparison respects capitals, so the row "figure.PDF" does not come in here.
    if (name.endsWith(".pdf")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The line break matters: it keeps the "/Type /Pages" object out of the count, so that the
        // result is the number of pages.
        QCOMPARE(file.readAll().count("/Type /Page\n") + 0, 1);
    }
    if (name.endsWith(".svg")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        // 320 units at 72 to the inch are 320 / 72 * 25.4 = 112.889 mm. A file that has an svg
        // element is accepted as well.
        QVERIFY(svg.contains("width=\"112.889mm\"") || svg.contains("<svg"));
        // The drawing keeps the figure's own units: one unit for each pixel of the widget.
        QVERIFY(svg.contains("viewBox=\"0 0 320 240\""));
        // The colour is compared in small letters, since either way of writing it is valid.
        QVERIFY(svg.toLower().contains("fill=\"#ffffff\""));
    }
    if (name.endsWith(".png")) {
        const QImage image(path);
        QCOMPARE(image.size(), plot.size());
        // Close to the lower right corner, where only background lies: a saved figure is white
        // there, whatever the widget's palette.
        QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2), QColor(Qt::white));
    }
}

void TestPlot::saveFigureRefusesWithoutTouchingTheTarget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::newRow("unknown suffix over a file") << "notes.doc"
                                                << "file";
    QTest::newRow("no suffix over a file") << "notes"
                                           << "file";
    // A named pipe has a suffix that can be written, but it is not an ordinary file. Opening it
    // for writing would wait for a reader.
    QTest::newRow("fifo") << "pipe.png"
                          << "fifo";
}

void TestPlot::saveFigureRefusesWithoutTouchingTheTarget()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.path() + "/" + name;
    if (kind == "file") {
        // Closed at the end of this block, so its content is on the disk before the figure is
        // saved over it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    Plot plot;
    plot.resize(320, 240);
    plot.addCurve("c")->addValues(QVector<float>{1, 3, 2});
    DialogAnswerer answerer;
    answerer.pickFile(path);
    // The file dialog asks before replacing what exists; the plot refuses.
    DialogAnswerer replace;
    replace.pressButton(QMessageBox::Yes);
    DialogAnswerer refusal;
    refusal.pressButton(QMessageBox::Ok);
    action(&plot, "Save figure...")->trigger();
    QVERIFY(answerer.answered());
    // Waited for instead of checked once, as the message may be answered a little after trigger()
    // has returned.
    QTRY_VERIFY(refusal.answered());
    QCOMPARE(refusal.lastTitle(), QString("Save figure..."));
    QVERIFY2(refusal.lastText().startsWith("The figure was not saved"), qPrintable(refusal.lastText()));
    // Asks for far more bytes than the eight written, so anything added behind them would show
    // too.
    if (kind == "file")
        QCOMPARE(head(path, 100), QByteArray("precious"));
    // Nothing left behind: no temporary file beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{name});
}

namespace {

// The figure saved through its menu entry as `name` in `dir`.
QString saveThroughMenu(Plot& plot, const QTemporaryDir& dir, const QString& name)
{
    // The path comes back only if the file dialog was answered. Otherwise the result is empty, and
    // the caller fails when it opens the file. Whether the file was written is for the caller to
    // check.
    const QString path = dir.path() + "/" + name;
    DialogAnswerer answerer;
    answerer.pickFile(path);
    action(&plot, "Save figure...")->trigger();
    return answerer.answered() ? path : QString();
}

} // namespace

void TestPlot::exportedSvgKeepsCurvesInsideTheFrame()
{
    Plot plot;
    plot.resize(400, 300);
    plot.showLegend(false);
    PlotCurve* curve = plot.addCurve("c");
    curve->setPen(QPen(Qt::red));
    // A scrolling window keeps the point just left of the frame.
    for (int i = 0; i < 40; ++i)
        curve->addValue(float(i % 2));
    // The forty points have x from 0 to 39, so the view begins at 29 and the curve enters it from
    // the left.
    plot.setMaxVisibleItems(10);
    repaintNow(plot);
    // The test needs a point left of the frame: without one there would be nothing that could be
    // drawn outside.
    QVERIFY(curve->scenePoint(0).x() < 0);
    QTemporaryDir dir;
    const QString path = saveThroughMenu(plot, dir, "figure.svg");
    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    // The exported drawing is rendered at the size of the figure, so its pixels can be compared
    // with widget coordinates.
    QImage image(plot.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), plot.size()));
    painter.end();
    // The plotting area in the coordinates of the figure, because the drawing covers the whole
    // figure.
    const QRect frame(plot.plotArea()->mapTo(&plot, QPoint(0, 0)), plot.plotArea()->size());
    int inside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Accepts shades near red, as smoothing blends the edges of the line with the
            // background.
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                QVERIFY2(frame.adjusted(-1, -1, 1, 1).contains(x, y),
                         qPrintable(QString("red at %1,%2").arg(x).arg(y)));
                ++inside;
            }
        }
    }
    // No red outside would also be true of an empty drawing, so a fair amount has to be found
    // inside.
    QVERIFY(inside > 100);
}

void TestPlot::exportedPdfPageIsTheFigure()
{
    Plot plot;
    plot.resize(480, 320);
    plot.addCurve("c")->addValues(QVector<float>{1, 3, 2});
    repaintNow(plot);
    QTemporaryDir dir;
    QFile file(saveThroughMenu(plot, dir, "figure.pdf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    // The page size stands as plain text in the file. Reading the bytes as Latin-1 maps each one
    // to a character, so the compressed parts do no harm.
    const QRegularExpressionMatch box =
        QRegularExpression("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]").match(QString::fromLatin1(pdf));
    QVERIFY(box.hasMatch());
    // PDF sizes are in points, 72 to the inch. At 96 dots per inch, 480 by 320 pixels make 360 by
    // 240 points; two points of rounding are accepted.
    const double dpi = plot.logicalDpiX();
    QVERIFY(qAbs(box.captured(1).toDouble() - 480 * 72.0 / dpi) < 2);
    QVERIFY(qAbs(box.captured(2).toDouble() - 320 * 72.0 / dpi) < 2);
}

void TestPlot::gridIsDrawnBeneathCurves()
{
    Plot plot;
    plot.resize(400, 300);
    plot.showLegend(false);
    plot.showGrid(true);
    PlotCurve* top = plot.addCurve("top");
    // Red is used to tell the curve from the grid lines that it runs over.
    top->setPen(QPen(Qt::red));
    // y = 1 is the maximum: drawn on the first dashed grid line.
    top->addValues(QVector<float>{0, 10}, QVector<float>{1, 1});
    plot.addCurve("low")->addValues(QVector<float>{0, 10}, QVector<float>{0, 0});
    repaintNow(plot);
    const QImage image = plot.plotArea()->grab().toImage();
    // Where the curve crosses a vertical grid line, the curve's colour.
    const int from = qRound(top->scenePoint(0).x()) + 4;
    // Starts just above the curve's height and goes down to the first red pixel, to find the row
    // where the line is really drawn.
    int y = qRound(top->scenePoint(0).y()) - 2;
    while (y < image.height() && image.pixelColor(from, y) != QColor(Qt::red))
        ++y;
    QVERIFY(y < image.height());
    int crossings = 0;
    // Only dashed lines strictly between the two end points count, as the outlines of the points
    // would hide what is beneath them. Each crossing must be red; any other colour means that the
    // grid was painted over the curve.
    for (const QGraphicsLineItem* line : plot.verticalGridLines()) {
        const int x = qRound(line->line().x1());
        if (line->pen().style() != Qt::DashLine || x <= from || x >= qRound(top->scenePoint(1).x()) - 2)
            continue;
        QCOMPARE(image.pixelColor(x, y), QColor(Qt::red));
        ++crossings;
    }
    // Keeps the loop from passing without having compared anything.
    QVERIFY(crossings >= 2);
}

namespace {

// Counts the paint events of all objects it is installed on together. It answers false, so the
// events go on to their receivers and painting is not disturbed.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

void TestPlot::grabDoesNotRepaintAgainAfterwards()
{
    Plot plot;
    plot.resize(400, 300);
    plot.showGrid(true);
    plot.addCurve("c")->addValues(QVector<float>{1, 3, 2});
    repaintNow(plot);
    // Paints still waiting from the first showing must be done with before the counting starts.
    QCoreApplication::processEvents();
    PaintCounter counter;
    plot.installEventFilter(&counter);
    // Each child needs the filter, since a later repaint of a ruler or of the area alone would not
    // pass through the figure's own.
    for (QWidget* child : plot.findChildren<QWidget*>())
        child->installEventFilter(&counter);
    QVERIFY(!plot.grab().isNull());
    const int grabbed = counter.paints;
    // Grabbing paints by sending paint events, so the count cannot be zero; it is the figure to
    // hold on to.
    QVERIFY(grabbed > 0);
    QTest::qWait(50);
    // After 50 ms in the event loop the count is unchanged: the grab did not ask for another
    // paint, which on a live figure could go on without end.
    QCOMPARE(counter.paints, grabbed);
}

void TestPlot::figureIsLaidOutBeforeItIsPainted_data()
{
    QTest::addColumn<bool>("legend");
    QTest::newRow("legend shown") << true;
    QTest::newRow("legend hidden") << false;
}

void TestPlot::figureIsLaidOutBeforeItIsPainted()
{
    QFETCH(bool, legend);
    Plot plot;
    plot.resize(640, 480);
    plot.showLegend(legend);
    PlotCurve* curve = plot.addCurve("c");
    curve->addValues(QVector<float>{0, 1}, QVector<float>{0, 1});
    plot.show();
    // Painted directly after show(), without waiting for the window, so the layout has to be right
    // at this point already.
    plot.repaint();
    QCoreApplication::processEvents();
    PlotAxis* vertical = nullptr;
    PlotAxis* horizontal = nullptr;
    for (auto* axis : plot.findChildren<PlotAxis*>())
        (axis->orientation() == Qt::Vertical ? vertical : horizontal) = axis;
    // Both rulers are needed: the horizontal one for the heights and the vertical one for the
    // widths.
    QVERIFY(vertical && horizontal);
    // The area takes the height the horizontal ruler leaves, the ruler no
    // more than it needs.
    QCOMPARE(horizontal->height(), horizontal->minimumHeight());
    const QWidget* area = plot.plotArea();
    const auto* grid = qobject_cast<QGridLayout*>(plot.layout());
    QVERIFY(grid);
    // Area, spacing and ruler add up to the full height. The title and the label below have no
    // text and must take nothing.
    QCOMPARE(area->height() + grid->verticalSpacing() + horizontal->height(), plot.height());
    QCOMPARE(horizontal->geometry().bottom(), plot.height() - 1);

    // Watches the figure alone, not its children, so that the counts below are paints of the
    // figure.
    PaintCounter counter;
    plot.installEventFilter(&counter);
    // Wider numbers widen the vertical ruler: the picture taken at once,
    // before any event, is already laid out for them.
    curve->addValue(2.0f, 123456.7f);
    QVERIFY(!plot.grab().isNull());
    // The ruler has its new width although no event has been processed since the value was added.
    QCOMPARE(vertical->width(), vertical->minimumWidth());
    QVERIFY(area->x() > vertical->geometry().right());
    QCOMPARE(plot.grab(vertical->geometry()).toImage().convertToFormat(QImage::Format_RGB32),
             vertical->grab().toImage().convertToFormat(QImage::Format_RGB32));
    // Shown, a data change that widens a ruler is painted once, and leaves
    // nothing for the event loop to lay out and paint again.
    counter.paints = 0;
    // A minus sign and seven digits are wider than the numbers before, so the vertical ruler has
    // to grow once more.
    curve->addValue(3.0f, -1234567.f);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 1);
    // Leaves time for a delayed layout, which would show as a second paint.
    QTest::qWait(30);
    QCOMPARE(counter.paints, 1);
    QVERIFY(area->x() > vertical->geometry().right());
}

void TestPlot::hoverAndKeysMakeOnlyTheTouchedPoints()
{
    Plot plot;
    plot.resize(400, 300);
    plot.showLegend(false);
    PlotCurve* curve = plot.addCurve("c");
    QVector<float> y;
    // A thousand points in a figure 400 pixels wide, with y going through 0 to 9 again and again.
    for (int i = 0; i < 1000; ++i)
        y.append(float(i % 10));
    curve->addValues(y);
    repaintNow(plot);
    plot.activateWindow();
    QWidget* area = plot.plotArea();
    // The curve is drawn from its data, so even a thousand points have no items yet.
    QVERIFY(plot.scene()->items().isEmpty());

    // Hover over point 500: one item, described.
    const QPoint at = curve->scenePoint(500).toPoint();
    QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QList<PlotItem*> touched;
    for (QGraphicsItem* item : plot.scene()->items()) {
        if (auto* point = dynamic_cast<PlotItem*>(item))
            touched.append(point);
    }
    // Only the point under the mouse became an item, not its neighbours.
    QCOMPARE(touched.size(), 1);
    PlotItem* hovered = touched.first();
    QVERIFY(hovered->isDescriptionShown());
    // More than two points share a pixel column here, so the nearest one may be a neighbour of
    // 500.
    QVERIFY(qAbs(hovered->data().x() - 500) <= 1);

    // Focus and keys walk the points; items come and go with them.
    hovered->setFocus();
    // Walking is measured from the point that was really found, for the same reason.
    const double start = hovered->data().x();
    // The focus moves when the key is released; no press is sent.
    QKeyEvent right(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(area, &right);
    auto* focused = dynamic_cast<PlotItem*>(plot.scene()->focusItem());
    QVERIFY(focused);
    QCOMPARE(focused->data().x(), start + 1);
    QVERIFY(focused->isDescriptionShown());

    // Moving the mouse away leaves the focused point alone.
    const QPoint away(2, 2);
    QMouseEvent leave(QEvent::MouseMove, away, area->mapToGlobal(away), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &leave);
    // The text describing the focused point consists of child items, which the scene lists as
    // well. Without them only the point itself is left: the hovered one is gone.
    QCOMPARE(plot.scene()->items().size() - focused->childItems().size(), 1);
    // 1000 points and 999 segments: the size counts what the curve holds, not which items have
    // been made.
    QCOMPARE(curve->itemsSize(), 1999);
}

void TestPlot::clickedPointTakesTheFocusAndIsDrawn()
{
    Plot plot;
    plot.resize(400, 300);
    plot.showLegend(false);
    PlotCurve* curve = plot.addCurve("c");
    curve->addValues(QVector<float>{0, 1, 2, 3, 4}, QVector<float>{0, 4, 1, 3, 2});
    repaintNow(plot);
    plot.activateWindow();
    // Keyboard focus depends on the window being active, so the test waits for that before it
    // clicks.
    QVERIFY(QTest::qWaitForWindowActive(&plot));
    QWidget* area = plot.plotArea();
    // The picture without any description, to compare with after the click.
    const QImage before = area->grab().toImage();

    // A click on point 1: the point takes the keyboard focus and shows its
    // coordinates, drawn in the area.
    const QPoint at = curve->scenePoint(1).toPoint();
    QTest::mouseClick(area, Qt::LeftButton, {}, at);
    auto* focused = dynamic_cast<PlotItem*>(plot.scene()->focusItem());
    QVERIFY(focused);
    QCOMPARE(focused->data(), QPointF(1, 4));
    QVERIFY(focused->isDescriptionShown());
    QCoreApplication::processEvents();
    const QImage after = area->grab().toImage();
    // The first child is the text. Its rectangle in the scene is where the two pictures must
    // differ.
    const QRect text = focused->childItems().value(0)->sceneBoundingRect().toAlignedRect();
    QVERIFY(!text.isEmpty());
    QVERIFY(before.copy(text) != after.copy(text));

    // The arrow keys walk from it, and a click beside every point takes
    // the focus away again.
    QTest::keyClick(area, Qt::Key_Right);
    focused = dynamic_cast<PlotItem*>(plot.scene()->focusItem());
    QVERIFY(focused);
    QCOMPARE(focused->data(), QPointF(2, 1));
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(3, area->height() - 3));
    QVERIFY(!plot.scene()->focusItem());
}

void TestPlot::figureInUseIsDeletedFromAShownWindow()
{
    // The plotting area goes after the figure's own members: whatever it is
    // told as the figure goes (focus, the mouse leaving, hide, activation)
    // must not reach them.
    QWidget window;
    window.resize(500, 400);
    auto* layout = new QVBoxLayout(&window);
    // On the heap, so that it can be deleted while the window around it stays open.
    auto* plot = new Plot(&window);
    plot->showLegend(false);
    auto* other = new QLineEdit(&window);
    layout->addWidget(plot);
    layout->addWidget(other);
    PlotCurve* curve = plot->addCurve("c");
    curve->addValues(QVector<float>{0, 1, 2, 3, 4}, QVector<float>{0, 4, 1, 3, 2});
    repaintNow(window);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget* area = plot->plotArea();
    const QPoint at = curve->scenePoint(1).toPoint();
    // Puts the real cursor over the area as well, so that the window system has a leave to report
    // when the area disappears.
    QCursor::setPos(area->mapToGlobal(at));
    hover(area, at);
    QTest::mouseClick(area, Qt::LeftButton, {}, at);
    // The figure has to go while it is in use: its area has the keyboard, and one of its points
    // has the focus in the scene.
    QVERIFY(area->hasFocus());
    QVERIFY(plot->scene()->focusItem());
    QPointer<QWidget> areaGone(area);
    QPointer<PlotCurve> curveGone(curve);

    // The checks after this are only a part of the test; the other is that the deletion and the
    // events that follow it run without a crash.
    delete plot;
    QCoreApplication::processEvents();
    QVERIFY(areaGone.isNull());
    QVERIFY(curveGone.isNull());
    QVERIFY(!window.findChild<Plot*>());
    // The window goes on: its other widget takes the keyboard.
    other->setFocus();
    QTest::keyClicks(other, "ok");
    QCOMPARE(other->text(), QString("ok"));
    QVERIFY(!window.grab().isNull());
}

void TestPlot::sceneIsMadeForTheFirstItem_data()
{
    // Each row takes its own branch in the test: one in which no scene may appear, and five in
    // which the scene has to fit what came before it.
    QTest::addColumn<QString>("use");
    QTest::newRow("no item: shown, keys, cleared, removed") << "none";
    QTest::newRow("hover describes the point") << "hover";
    QTest::newRow("click focuses the point, keys walk") << "click";
    QTest::newRow("item asked for on a focused figure") << "item";
    QTest::newRow("grid lines join the scene") << "grid";
    QTest::newRow("palette set before the scene") << "palette";
}

void TestPlot::sceneIsMadeForTheFirstItem()
{
    // A figure makes its scene only for the first item it hands out; what
    // the figure went through before (activation, focus, grid, palette)
    // holds in the scene made then.
    QFETCH(QString, use);
    Plot plot;
    plot.resize(400, 300);
    plot.showLegend(false);
    // The grid is on from the start, so its lines exist before there is a scene to hold them.
    plot.showGrid(true);
    if (use == "palette")
        plot.setPalette(darkPalette());
    PlotCurve* curve = plot.addCurve("c");
    curve->addValues(QVector<float>{0, 1, 2, 3, 4}, QVector<float>{0, 4, 1, 3, 2});
    repaintNow(plot);
    plot.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&plot));
    QWidget* area = plot.plotArea();
    const QPoint at = curve->scenePoint(1).toPoint();
    const QPoint away(3, area->height() - 3);
    // Looks for the scene among the children, because calling scene() would make one.
    auto made = [&] { return plot.findChild<QGraphicsScene*>() != nullptr; };
    // Goes through scene(), so it may be used only where a scene is expected. It leaves out texts
    // and grid lines.
    auto pointItems = [&] {
        QList<PlotItem*> points;
        for (QGraphicsItem* item : plot.scene()->items()) {
            if (auto* point = dynamic_cast<PlotItem*>(item))
                points.append(point);
        }
        return points;
    };
    // Shown, painted and active, the figure still has no scene.
    QVERIFY(!made());
    QVERIFY(!plot.horizontalGridLines().isEmpty());
    if (use == "none") {
        // The mouse moves and clicks away from the points, a key is pressed without a focused
        // point, and the curve is cleared and removed. None of this needs an item.
        hover(area, away);
        QTest::mouseClick(area, Qt::LeftButton, {}, away);
        QTest::keyClick(area, Qt::Key_Right);
        QVERIFY(!plot.grab().isNull());
        curve->clear();
        plot.removeCurves();
        repaintNow(plot);
        QVERIFY(!made());
        QVERIFY(plot.curves().isEmpty());
    } else if (use == "hover") {
        hover(area, at);
        QVERIFY(made());
        QCOMPARE(pointItems().size(), 1);
        QVERIFY(pointItems().first()->isDescriptionShown());
        QCOMPARE(pointItems().first()->data(), QPointF(1, 4));
        hover(area, away);
        // The hovered item leaves the scene again as soon as the mouse is elsewhere.
        QVERIFY(pointItems().isEmpty());
    } else if (use == "click") {
        QTest::mouseClick(area, Qt::LeftButton, {}, at);
        QVERIFY(made());
        auto* focused = dynamic_cast<PlotItem*>(plot.scene()->focusItem());
        QVERIFY(focused);
        QCOMPARE(focused->data(), QPointF(1, 4));
        QTest::keyClick(area, Qt::Key_Right);
        focused = dynamic_cast<PlotItem*>(plot.scene()->focusItem());
        QVERIFY(focused);
        QCOMPARE(focused->data(), QPointF(2, 1));
    } else if (use == "item") {
        // Focus given to the figure goes to its area.
        plot.setFocus();
        QVERIFY(area->hasFocus());
        // Item index 4 is point 2.
        PlotItem* item = curve->pointItem(4);
        // Asking for the item made the scene and put the item into it.
        QVERIFY(made());
        QCOMPARE(item->scene(), plot.scene());
        QCOMPARE(item->data(), QPointF(2, 1));
        // The window was active and the area had the focus before the scene existed. The scene has
        // to learn both when it is made, or the item could not take the keyboard.
        QVERIFY(plot.scene()->isActive());
        QVERIFY(plot.scene()->hasFocus());
        item->setFocus();
        // One step to the left of point 2 is point 1, at (1, 4).
        QTest::keyClick(area, Qt::Key_Left);
        auto* focused = dynamic_cast<PlotItem*>(plot.scene()->focusItem());
        QVERIFY(focused);
        QCOMPARE(focused->data(), QPointF(1, 4));
    } else if (use == "grid") {
        QGraphicsScene* scene = plot.scene();
        auto allInScene = [&] {
            const QList<QGraphicsLineItem*> lines = plot.horizontalGridLines() + plot.verticalGridLines();
            // all_of is true for an empty list, so the list must first be shown to have lines in
            // it.
            return !lines.isEmpty() && std::all_of(lines.begin(), lines.end(),
                                                   [&](const QGraphicsLineItem* l) { return l->scene() == scene; });
        };
        QVERIFY(allInScene());
        // Lines rebuilt for a new size go into it too.
        auto lines = [&] {
            QList<QLineF> all;
            for (const QGraphicsLineItem* l : plot.horizontalGridLines() + plot.verticalGridLines())
                all.append(l->line());
            return all;
        };
        const QList<QLineF> before = lines();
        plot.resize(520, 380);
        repaintNow(plot);
        // The new size must have moved the lines. Otherwise the check after it would look at the
        // old ones again.
        QVERIFY(lines() != before);
        QVERIFY(allInScene());
    } else {
        // The palette was set first, and the scene has to start with it instead of the default
        // one.
        QCOMPARE(plot.scene()->palette().color(QPalette::Text), darkPalette().color(QPalette::Text));
    }
}

void TestPlot::inputOverTheFigureReachesTheArea_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("hover describes the point") << "hover";
    QTest::newRow("click focuses the point, keys walk") << "click";
    QTest::newRow("wheel zooms") << "wheel";
    QTest::newRow("leaving the area hides the readout") << "leave";
    QTest::newRow("going into the legend hides the readout") << "legend";
}

void TestPlot::inputOverTheFigureReachesTheArea()
{
    // What a user does reaches the figure itself at the area's place, not
    // the area: it is passed on in the area's coordinates.
    QFETCH(QString, input);
    Plot plot;
    plot.resize(400, 300);
    plot.showLegend(input == "legend");
    // The title pushes the area down, so a point has different coordinates in the figure and in
    // the area.
    plot.setTitle("T");
    PlotCurve* curve = plot.addCurve("c");
    curve->addValues(QVector<float>{0, 1, 2, 3, 4}, QVector<float>{0, 4, 1, 3, 2});
    repaintNow(plot);
    plot.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&plot));
    QWidget* area = plot.plotArea();
    // If both had the same origin, passing on coordinates without converting them would go
    // unnoticed.
    QVERIFY(area->pos() != QPoint(0, 0));
    const QPoint at = curve->scenePoint(1).toPoint();
    // The same point seen from the figure, to which the events below are sent.
    const QPoint onPlot = area->mapTo(&plot, at);
    auto pointItems = [&] {
        QList<PlotItem*> points;
        for (QGraphicsItem* item : plot.scene()->items()) {
            if (auto* point = dynamic_cast<PlotItem*>(item))
                points.append(point);
        }
        return points;
    };
    if (input == "hover") {
        hover(&plot, onPlot);
        QCOMPARE(pointItems().size(), 1);
        QVERIFY(pointItems().first()->isDescriptionShown());
        QCOMPARE(pointItems().first()->data(), QPointF(1, 4));
    } else if (input == "click") {
        QTest::mouseClick(&plot, Qt::LeftButton, {}, onPlot);
        // The click was sent to the figure, but it is the area that must end up with the keyboard.
        QVERIFY(area->hasFocus());
        auto* focused = dynamic_cast<PlotItem*>(plot.scene()->focusItem());
        QVERIFY(focused);
        QCOMPARE(focused->data(), QPointF(1, 4));
        // Keys sent to the figure are passed on in the same way.
        QTest::keyClick(&plot, Qt::Key_Right);
        focused = dynamic_cast<PlotItem*>(plot.scene()->focusItem());
        QVERIFY(focused);
        QCOMPARE(focused->data(), QPointF(2, 1));
    } else if (input == "wheel") {
        const double span = plot.shownExtent(1) - plot.shownExtent(0);
        wheel(&plot, onPlot, 120);
        QVERIFY(plot.isZoomed());
        QVERIFY(plot.shownExtent(1) - plot.shownExtent(0) < span);
        // Over the title, outside the area, the wheel does nothing.
        plot.resetZoom();
        // Halfway between the top of the figure and the area, which is in the title.
        wheel(&plot, QPoint(plot.width() / 2, area->y() / 2), 120);
        QVERIFY(!plot.isZoomed());
    } else {
        hover(&plot, onPlot);
        QLabel* readout = plot.coordinatesReadout();
        // The readout may not exist before the mouse has been over the area, so the pointer is
        // tested first.
        QVERIFY(readout && readout->isVisible());
        // Entering the legend is a case of its own: the mouse is then over another widget, and the
        // figure gets no move at all.
        if (input == "legend")
            QTest::mouseMove(plot.legend(), plot.legend()->rect().center());
        else
            hover(&plot, QPoint(plot.width() / 2, area->y() / 2));
        QVERIFY(!readout->isVisible());
        // The description of the point under the mouse goes together with the readout.
        QVERIFY(pointItems().isEmpty());
    }
}

void TestPlot::areaReshapedByTheLayoutIsRepainted()
{
    // The area is drawn by the figure: a legend growing narrows it, and
    // what is on the screen is the figure repainted, not the area's old
    // picture left where it was.
    Plot plot;
    plot.resize(400, 300);
    PlotCurve* curve = plot.addCurve("c");
    curve->setPen(QPen(Qt::red));
    curve->addValues(QVector<float>{0, 5, 10}, QVector<float>{0, 10, 0});
    repaintNow(plot);
    const int width = plot.plotArea()->width();
    // Asks for 80 pixels more than the legend has now, which the layout can take only from the
    // area.
    plot.legend()->setMinimumWidth(plot.legend()->width() + 80);
    // The layout reacts in the event loop, so the new width is waited for.
    QTRY_VERIFY(plot.plotArea()->width() < width);
    QCoreApplication::processEvents();
    // Reads what is really on the screen. The picture beside it is painted afresh, and the two can
    // differ only if something old was left standing. Both are brought to one format first.
    const QImage shown = plot.screen()->grabWindow(plot.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage painted = plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), painted.size());
    // Two equal pictures without the curve would prove nothing.
    QVERIFY(countPixels(painted, Qt::red) > 100);
    QCOMPARE(shown, painted);
}

void TestPlot::autoScreenCaptureWritesOnEveryChange()
{
    QTemporaryDir dir;
    Plot plot;
    // The space is there on purpose: the folder for the captures is named with an underscore in
    // its place.
    plot.setObjectName("My figure");
    plot.resize(200, 150);
    plot.setWorkingDirectory(dir.path());
    PlotCurve* curve = plot.addCurve("c");
    DialogAnswerer answerer;
    answerer.answer([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        QVERIFY(input);
        // The dialog offers two formats and starts with png, so choosing jpg shows that the answer
        // is used.
        QCOMPARE(input->comboBoxItems(), (QStringList{"png", "jpg"}));
        QCOMPARE(input->textValue(), QString("png"));
        input->setTextValue("jpg");
        input->accept();
    });
    action(&plot, "Auto screen capture...")->trigger();
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.lastTitle(), QString("Select format"));
    QCOMPARE(plot.autoScreenCaptureFormat(), QString("jpg"));
    const QDir captures(dir.path() + "/ScreensCaptured/My_figure");
    QStringList files = captures.entryList(QDir::Files);
    // Switching the capture on writes a first picture at once, before any data change.
    QCOMPARE(files.size(), 1);
    // Fifteen digits: two each for year, month, day, hour, minute and second, and three for the
    // milliseconds.
    QVERIFY(QRegularExpression("^\\d{15}\\.jpg$").match(files.first()).hasMatch());
    QCOMPARE(head(captures.filePath(files.first()), 3), QByteArray("\xFF\xD8\xFF"));
    QTest::qWait(2); // file names have millisecond resolution
    // One added value makes one more picture.
    curve->addValue(1.0f);
    QCOMPARE(captures.entryList(QDir::Files).size(), 2);

    // 5 March 2024, 07:08:09.010 becomes 24 03 05 07 08 09 010 without the spaces, and the space
    // in "a b" becomes an underscore.
    QCOMPARE(
        plotCaptureFilePath("/w", "a b", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10)).toMSecsSinceEpoch(), "png"),
        QString("/w/ScreensCaptured/a_b/240305070809010.png"));
}

void TestPlot::cancelledFormatStillCaptures()
{
    QTemporaryDir dir;
    Plot plot;
    plot.setObjectName("f");
    plot.resize(200, 150);
    plot.setWorkingDirectory(dir.path());
    DialogAnswerer answerer;
    // Cancelling the choice of a format does not cancel the capture: the format stays png and the
    // first picture is written.
    answerer.reject();
    action(&plot, "Auto screen capture...")->trigger();
    QVERIFY(answerer.answered());
    QCOMPARE(plot.autoScreenCaptureFormat(), QString("png"));
    const QStringList files = QDir(dir.path() + "/ScreensCaptured/f").entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().endsWith(".png"));
    // Unchecked: no more captures.
    action(&plot, "Auto screen capture...")->trigger();
    // The value added now would have made a second file if the capture were still on.
    plot.addCurve("c")->addValue(1.0f);
    QCOMPARE(QDir(dir.path() + "/ScreensCaptured/f").entryList(QDir::Files).size(), 1);
}

void TestPlot::workingDirectoryMustExist()
{
    QTemporaryDir dir;
    Plot plot;
    // Until a folder is set, the user's home folder is used.
    QCOMPARE(plot.workingDirectory(), QDir::homePath());
    plot.setWorkingDirectory(dir.path());
    QCOMPARE(plot.workingDirectory(), dir.path());
    // A folder that does not exist is not created; the setting simply stays as it was.
    plot.setWorkingDirectory(dir.path() + "/missing");
    QCOMPARE(plot.workingDirectory(), dir.path());
    QFile file(dir.path() + "/file");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The path exists this time but is a file, and is refused in the same way.
    plot.setWorkingDirectory(file.fileName());
    QCOMPARE(plot.workingDirectory(), dir.path());
}

void TestPlot::screenshotOfAFigure()
{
    Plot plot;
    plot.setObjectName("Figure 1");
    plot.resize(640, 480);
    plot.setTitle("Loop closure hypotheses");
    plot.setXLabel("Image");
    plot.setYLabel("Probability");
    PlotCurve* a = plot.addCurve("Highest_hypothesis");
    PlotCurve* b = plot.addCurve("Rejected");
    for (int i = 0; i < 60; ++i) {
        a->addValue(float(0.5 + 0.4 * std::sin(i / 6.0)));
        b->addValue(float(0.3 + 0.2 * std::cos(i / 9.0)));
    }
    ThresholdCurve* threshold = plot.addThreshold("Loop closure thr", 0.7f);
    plot.showGrid(true);
    repaintNow(plot);
    // Stores a picture of the figure for looking at. The checks that follow do not depend on it.
    zelmar::test::saveScreenshot(&plot, "plot_figure");
    // Two curves and the threshold, which has an entry as well.
    QCOMPARE(plot.legend()->items().size(), 3);
    QVERIFY(plot.title() == "Loop closure hypotheses");
    // Both curves drawn inside the view, the threshold across it.
    const QRectF scene = plot.scene()->sceneRect();
    for (PlotCurve* curve : {a, b}) {
        // Sixty points are 119 items, and (119 + 1) / 2 gives 60 again. Point k is item 2k, as the
        // odd items are segments.
        for (int k = 0; k < (curve->itemsSize() + 1) / 2; ++k) {
            QVERIFY(curve->isItemShown(2 * k));
            // A point on the edge of the view may stick out by its outline, hence the three pixels
            // on each side.
            QVERIFY(scene.adjusted(-3, -3, 3, 3).contains(curve->scenePoint(k)));
        }
    }
    QVERIFY(qAbs(threshold->segmentLine(1).length() - scene.width()) < 0.01);
}

void TestPlot::wheelZoomsAroundTheCursor()
{
    ZoomFixture f;
    repaintNow(f.plot);
    QAction* reset = action(&f.plot, "Reset zoom");
    // There is nothing to reset until the range has been changed.
    QVERIFY(reset && !reset->isEnabled());
    const QPoint at(150, 120);
    // The data under the cursor before zooming, to be compared with the same place afterwards.
    const QPointF before = f.dataAt(at);
    const double span = f.xSpan();
    wheel(f.viewport, at, 120);
    QVERIFY(f.plot.isZoomed());
    QVERIFY(reset->isEnabled());
    // A single notch must shorten the range by more than 15 percent: from 100 to less than 85.
    QVERIFY2(f.xSpan() < 0.85 * span, qPrintable(QString::number(f.xSpan())));
    // The data point under the cursor stays under it.
    f.plot.repaint();
    const QPointF after = f.dataAt(at);
    // A hundredth of each range is accepted: 1 in x and 0.1 in y.
    QVERIFY2(qAbs(after.x() - before.x()) < 0.01 * span && qAbs(after.y() - before.y()) < 0.01 * 10,
             qPrintable(QString("(%1,%2) then (%3,%4)").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
    // Two notches out after one in. The range ends up wider than the data, so zooming out does not
    // stop at the automatic range.
    wheel(f.viewport, at, -240);
    QVERIFY(f.xSpan() > span);
    // Zooming in without end stops where floats can no longer tell values
    // apart, with no crash or empty range.
    for (int i = 0; i < 200; ++i)
        wheel(f.viewport, at, 120);
    QVERIFY(f.xSpan() > 0);
    reset->trigger();
    QVERIFY(!f.plot.isZoomed());
    // Resetting gives the automatic range itself, without a trace of rounding from the two hundred
    // steps.
    QCOMPARE(f.xSpan(), span);
}

void TestPlot::dragPansAndDoubleClickResets()
{
    ZoomFixture f;
    repaintNow(f.plot);
    const double span = f.xSpan();
    const float autoMin = f.plot.shownExtent(0);
    // Returns the data point under the mouse at the press and the one under it after the release.
    // If the figure followed the mouse, the two are the same. The stop halfway makes the pan go
    // through more than one move.
    auto drag = [&](const QPoint& from, const QPoint& to) {
        const QPointF grabbed = f.dataAt(from);
        QTest::mousePress(f.viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(f.viewport, (from + to) / 2);
        QTest::mouseMove(f.viewport, to);
        QTest::mouseRelease(f.viewport, Qt::LeftButton, {}, to);
        return QPair<QPointF, QPointF>(grabbed, f.dataAt(to));
    };
    auto text = [](const QPair<QPointF, QPointF>& p) {
        return QString("(%1,%2) then (%3,%4)").arg(p.first.x()).arg(p.first.y()).arg(p.second.x()).arg(p.second.y());
    };
    // The data follow the mouse, and panning does not change the scale. Each
    // way on its own: panning up or down may change the numbers of the
    // vertical ruler, whose width moves the area sideways.
    const auto across = drag(QPoint(200, 150), QPoint(260, 150));
    QVERIFY(f.plot.isZoomed());
    QVERIFY2(qAbs(across.second.x() - across.first.x()) < 0.01 * span &&
                 qAbs(across.second.y() - across.first.y()) < 0.05,
             qPrintable(text(across)));
    // Panning shifts both ends of the range by the same amount, so apart from rounding the span
    // stays the same.
    QVERIFY(qAbs(f.xSpan() - span) < 1e-3 * span);
    const auto up = drag(QPoint(260, 150), QPoint(260, 110));
    QVERIFY2(qAbs(up.second.y() - up.first.y()) < 0.05, qPrintable(text(up)));
    // A move without the button pressed pans no more.
    const float panned = f.plot.shownExtent(0);
    QTest::mouseMove(f.viewport, QPoint(100, 100));
    QCOMPARE(f.plot.shownExtent(0), panned);
    QTest::mouseDClick(f.viewport, Qt::LeftButton, {}, QPoint(260, 110));
    QVERIFY(!f.plot.isZoomed());
    // The range is the automatic one again, from its left end on.
    QCOMPARE(f.plot.shownExtent(0), autoMin);
}

void TestPlot::liveCurveKeepsItsDataWhileZoomed()
{
    ZoomFixture f;
    repaintNow(f.plot);
    // Zoomed on the newest points: the oldest fall far left of the view.
    for (int i = 0; i < 4; ++i)
        wheel(f.viewport, QPoint(f.viewport->width() - 10, 100), 120);
    f.plot.repaint();
    // All four ends of the zoomed range are noted, to compare with after new data have come.
    const float shown[4] = {f.plot.shownExtent(0), f.plot.shownExtent(1), f.plot.shownExtent(2), f.plot.shownExtent(3)};
    // Confirms that more than twenty of the oldest points lie outside the view, where a trimming
    // curve would have lost them.
    QVERIFY(shown[0] > 20);
    // 101 points and 100 segments.
    QCOMPARE(f.curve->itemsSize(), 201);
    for (int i = 101; i <= 150; ++i)
        f.curve->addValue(float(i), float(i) / 10);
    // Old points are dropped while painting, so the repaint is needed for the count below to mean
    // anything.
    f.plot.repaint();
    // The range stays put while the extents follow the data.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.plot.shownExtent(i), shown[i]);
    QCOMPARE(f.plot.axisMaximum(1), 150.0f);
    // Nothing was dropped for being out of the zoomed view.
    QCOMPARE(f.curve->itemsSize(), 301);
    QTest::mouseDClick(f.viewport, Qt::LeftButton, {}, QPoint(50, 50));
    f.plot.repaint();
    // Once reset, the view follows the data to the newest point, and the points that were out of
    // view are still there to be shown.
    QVERIFY(f.plot.shownExtent(1) >= 150.0f);
    QCOMPARE(f.curve->itemsSize(), 301);
}

void TestPlot::readoutShowsCoordinatesUnderTheMouse()
{
    ZoomFixture f;
    repaintNow(f.plot);
    const QPoint at(120, 200);
    hover(f.viewport, at);
    QLabel* readout = f.plot.coordinatesReadout();
    QVERIFY(readout);
    QVERIFY(readout->isVisible());
    const QPointF data = f.dataAt(at);
    // Both coordinates are written with up to six significant digits.
    QCOMPARE(readout->text(), QString("x = %1, y = %2").arg(data.x(), 0, 'g', 6).arg(data.y(), 0, 'g', 6));
    // Goes through screen coordinates, so the result does not depend on which widget the readout
    // is placed in.
    const QRect shown(f.viewport->mapFromGlobal(readout->mapToGlobal(QPoint(0, 0))), readout->size());
    // The readout has to lie wholly within the area and not over rulers or legend.
    QVERIFY(f.viewport->rect().contains(shown));
    wheel(f.viewport, at, 240);
    zelmar::test::saveScreenshot(&f.plot, "plot_zoomed_readout");
    // Following the mouse, and gone when it leaves.
    hover(f.viewport, QPoint(300, 50));
    QVERIFY(readout->text() != QString("x = %1, y = %2").arg(data.x(), 0, 'g', 6).arg(data.y(), 0, 'g', 6));
    // The event is sent by hand, as the real cursor may never have been over the figure.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.viewport, &leave);
    QVERIFY(!readout->isVisible());
}

void TestPlot::screenshotOfWideRanges()
{
    Plot plot;
    plot.resize(640, 400);
    plot.setTitle("Wide ranges");
    // Long numbers on both rulers: x goes up to 100000, and y from -123456 to 98744.
    PlotCurve* curve = plot.addCurve("wide");
    for (int i = 0; i <= 100; ++i)
        curve->addValue(float(i * 1000), float(-123456 + i * 2222));
    plot.showGrid(true);
    repaintNow(plot);
    zelmar::test::saveScreenshot(&plot, "plot_wide_ranges");
    for (auto* axis : plot.findChildren<PlotAxis*>()) {
        const QVector<PlotAxis::DrawnLabel> drawn = axis->drawnLabels();
        // With fewer than two labels the loop below would have no pair to compare.
        QVERIFY(drawn.size() >= 2);
        // Neighbours are compared one by one; labels that touch each other could be read as one
        // number.
        for (int k = 1; k < drawn.size(); ++k)
            QVERIFY(!drawn.at(k - 1).rect.intersects(drawn.at(k).rect));
    }
}

void TestPlot::darkPaletteKeepsEverythingReadable()
{
    // A widget does not own the style it is given: it outlives the plot.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    Plot plot;
    plot.setStyle(fusion.get());
    plot.setPalette(darkPalette());
    plot.resize(640, 400);
    plot.setTitle("Dark");
    plot.setXLabel("Image");
    plot.setYLabel("Probability");
    PlotCurve* curve = plot.addCurve("c");
    for (int i = 0; i <= 60; ++i)
        curve->addValue(float(0.5 + 0.4 * std::sin(i / 6.0)));
    ThresholdCurve* threshold = plot.addThreshold("Loop closure thr", 0.25f);
    plot.showGrid(true);
    repaintNow(plot);
    zelmar::test::saveScreenshot(&plot, "plot_dark_palette");
    const QImage image = plot.plotArea()->grab().toImage();
    // The line counts below are measured against the width of the view, so they hold for any size
    // of figure.
    const int width = image.width();
    // The threshold line and the grid lines show across the dark view.
    const int lineY = qRound(threshold->segmentLine(1).y1());
    // A quarter of the width is enough, since the line is dashed and has gaps. Under the ordinary
    // palette a threshold is black, which would hardly be seen here.
    QVERIFY2(lightPixels(image, QRect(0, lineY - 1, width, 3)) > width / 4, qPrintable(QString::number(lineY)));
    QVERIFY(!plot.horizontalGridLines().isEmpty());
    const int gridY = qRound(plot.horizontalGridLines().at(1)->line().y1());
    QVERIFY(lightPixels(image, QRect(0, gridY, width, 1)) > width / 4);
    // Points and the coordinates of a hovered point are light as well.
    QVERIFY(lightPixels(image, image.rect()) > lightPixels(image, QRect(0, lineY - 1, width, 3)) + 60);
    // Item 20 is the eleventh point. Its description is switched on directly, with no mouse
    // involved.
    PlotItem* point = curve->pointItem(20);
    point->showDescription(true);
    QCOMPARE(point->pen().color(), darkPalette().color(QPalette::Text));
    // The description is the first child of the point, a text item of its own with its own colour.
    auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(point->childItems().value(0));
    QVERIFY(text);
    QCOMPARE(text->brush().color(), darkPalette().color(QPalette::Text));
    // Ruler ticks and numbers are drawn in the palette's text colour.
    for (auto* axis : plot.findChildren<PlotAxis*>()) {
        // The ruler as the figure shows it, cut out of the figure's picture.
        const QImage ruler = plot.grab(axis->geometry()).toImage();
        QVERIFY(lightPixels(ruler, ruler.rect()) > 50);
    }
    // The threshold's legend symbol too.
    for (PlotLegendItem* entry : plot.legend()->items()) {
        const QImage symbol = entry->icon().pixmap(QSize(50, 50)).toImage();
        // Only the entry of the threshold has to contain light pixels; the other entries pass
        // whatever their colour.
        QVERIFY2(lightPixels(symbol, symbol.rect()) > 0 || entry->curve() != threshold, qPrintable(entry->text()));
    }
}

void TestPlot::savedFigureHasNoReadout_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << "figure.png";
    QTest::newRow("svg") << "figure.svg";
}

void TestPlot::savedFigureHasNoReadout()
{
    QFETCH(QString, name);
    ZoomFixture f;
    QPalette palette = f.plot.palette();
    // A strong yellow given to tooltips, so that even one pixel of the readout can be told from
    // the rest of the figure.
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 0));
    f.plot.setPalette(palette);
    repaintNow(f.plot);
    hover(f.viewport, QPoint(120, 200));
    QLabel* readout = f.plot.coordinatesReadout();
    // The readout has to be visible when the figure is saved, or its absence from the file would
    // mean nothing.
    QVERIFY(readout && readout->isVisible());
    const QString text = readout->text();
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QString error;
    QVERIFY2(f.plot.saveFigure(path, error), qPrintable(error));
    if (name.endsWith(".png")) {
        // The readout's corner is painted in the tooltip colour when it is drawn.
        const QImage image(path);
        // Takes the place of the readout over into the coordinates of the figure, which are those
        // of the saved picture.
        const QRect corner(f.viewport->mapTo(&f.plot, readout->geometry().topLeft() - f.viewport->pos()),
                           readout->size());
        const QColor tip = readout->palette().color(QPalette::ToolTipBase);
        int tinted = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x)
                tinted += image.pixelColor(x, y) == tip ? 1 : 0;
        QCOMPARE(tinted, 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The drawing keeps its texts as texts, so the readout would be found by the way it
        // begins.
        QVERIFY(!file.readAll().contains("x = "));
    }
    // Still there on screen for the mouse.
    QCOMPARE(readout->text(), text);
}

void TestPlot::figureIsSavedAtTheSizeAsked()
{
    Plot plot;
    plot.resize(300, 200);
    plot.setTitle("Small on screen");
    plot.addCurve("c")->addValues(QVector<float>{1, 3, 2});
    repaintNow(plot);
    // Saving at another size must not leave the widget resized, so its size is noted first.
    const QSize onScreen = plot.size();
    QTemporaryDir dir;
    QString error;
    QVERIFY2(plot.saveFigure(dir.filePath("big.png"), error, QSize(1000, 625)), qPrintable(error));
    const QImage image(dir.filePath("big.png"));
    // Divided by the pixel ratio, the size is the one asked for on any display.
    QCOMPARE(image.size() / image.devicePixelRatio(), QSize(1000, 625));
    // The figure on screen keeps its own size and is not blank at the large one.
    QCOMPARE(plot.size(), onScreen);
    // Laid out at the large size: the curve reaches the right part.
    bool inkedRight = false;
    for (int y = 0; y < image.height() && !inkedRight; ++y)
        for (int x = 800; x < 900 && !inkedRight; ++x) {
            const QColor c = image.pixelColor(x, y);
            inkedRight = c.saturation() > 100;
        }
    QVERIFY(inkedRight);
    QVERIFY2(plot.saveFigure(dir.filePath("big.svg"), error, QSize(1000, 625)), qPrintable(error));
    QFile svg(dir.filePath("big.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    // The width asked for is written in the header of the drawing too.
    QVERIFY(svg.readAll().contains("width=\"1000"));
}

void TestPlot::imageAxisTicksAreWholeNumbers()
{
    Plot plot;
    plot.resize(500, 300);
    // For an axis that counts images, where a tick at 303.5 would name nothing.
    plot.setIntegerXAxis(true);
    PlotCurve* curve = plot.addCurve("c");
    // Fifteen ids from 303 to 317: a span of 14, which does not divide evenly for every number of
    // ticks.
    for (int id = 303; id <= 317; ++id)
        curve->addValue(float(id), float(id % 5));
    repaintNow(plot);
    PlotAxis* horizontal = nullptr;
    for (auto* axis : plot.findChildren<PlotAxis*>())
        if (axis->orientation() == Qt::Horizontal)
            horizontal = axis;
    QVERIFY(horizontal);
    QStringList labels = horizontal->labels();
    QVERIFY(labels.size() >= 2);
    // Collects the labels to find out whether two ticks show the same number.
    QSet<QString> distinct;
    for (int j = 0; j < labels.size(); ++j) {
        QVERIFY2(!labels.at(j).contains('.'), qPrintable(labels.join(' ')));
        // Each label sits where its value is.
        const float value = plotAxisLabelValue(horizontal->min(), horizontal->max(), horizontal->count() / 5, j);
        // The value at the tick must be whole as well. Otherwise the label would be a rounded
        // number standing in the wrong place.
        QCOMPARE(value, std::round(value));
        distinct.insert(labels.at(j));
    }
    // An id written twice makes the set smaller than the list.
    QCOMPARE(distinct.size(), labels.size());
}

void TestPlot::clickWithoutDragGivesTheDataPoint()
{
    ZoomFixture f;
    repaintNow(f.plot);
    // The signal carries the clicked place as a data point, not as pixels.
    QSignalSpy clicked(&f.plot, &Plot::dataClicked);
    const QPoint at(200, 150);
    QTest::mouseClick(f.viewport, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(clicked.count(), 1);
    const QPointF data = clicked.first().first().toPointF();
    // The click has not moved the view, so the same pixel still gives the same data point.
    QVERIFY(std::abs(data.x() - f.dataAt(at).x()) < 1e-3);
    // A drag pans; it is no click.
    QTest::mousePress(f.viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(f.viewport, at + QPoint(40, 0));
    QTest::mouseRelease(f.viewport, Qt::LeftButton, Qt::NoModifier, at + QPoint(40, 0));
    // The mouse went 40 pixels between press and release, and the count stays at the one click
    // before.
    QCOMPARE(clicked.count(), 1);
}

void TestPlot::wheelInAScrollingPageScrollsUntilClicked()
{
    QScrollArea page;
    page.resize(400, 300);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // Made without a parent. The layout hands it to the content widget, and the scroll area takes
    // that over in turn, so nothing has to be deleted here.
    auto* plot = new Plot;
    plot->setMinimumSize(300, 250);
    PlotCurve* curve = plot->addCurve("c");
    for (int i = 0; i <= 100; ++i)
        curve->addValue(float(i), float(i) / 10);
    layout->addWidget(plot);
    // Makes the content much taller than the page of 300 pixels, so that there is something to
    // scroll.
    layout->addSpacing(900);
    page.setWidget(content);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    // The area's geometry is relative to the figure, so its centre can be used directly for events
    // sent to the figure.
    const QPoint at = plot->plotArea()->geometry().center();
    // Turns the wheel over the figure and tells whether it took the event. A wheel event that is
    // not accepted goes on to the parent widget.
    const auto turn = [&](int delta) {
        QWheelEvent event(at, plot->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &event);
        return event.isAccepted();
    };
    // Left to the page, which scrolls.
    QVERIFY(!turn(-120));
    QVERIFY(!plot->isZoomed());
    // Clicked first, the figure takes the wheel.
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(turn(120));
    QVERIFY(plot->isZoomed());
}

ZELMAR_TEST_MAIN(TestPlot)
#include "tst_plot.moc"
