// Points, curves and threshold lines.
#include <QApplication>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>

#include "Plot.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

// A curve of the points (x, x * 10) for x = 0 .. n-1.
void fill(PlotCurve& curve, int n)
{
    // One call per point, so extents and chain grow step by step. n = 3 gives (0,0), (1,10) and
    // (2,20) at the item indexes 0, 2 and 4.
    for (int i = 0; i < n; ++i)
        curve.addValue(float(i), float(i * 10));
}

QVector<float> xs(const PlotCurve& curve)
{
    QVector<float> x, y;
    curve.getData(x, y);
    return x;
}

// Takes an item index and not a point number: segments are counted too, so the third point of a
// curve is at index 4. The result is null for a segment.
PlotItem* point(PlotCurve& curve, int index)
{
    return curve.pointItem(index);
}

} // namespace

// Tests the curve's item list, its cached extents, the dataChanged signal and what is shown after
// update(). Points and segments share one list: even indexes are points, odd ones the segments
// between them, so n points make 2n - 1 items. minMax() lists lowest x, highest x, lowest y,
// highest y. Tests of focus, hover and ownership put the items into a scene; the others need just
// the curve.
class TestPlotCurve : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addValueGeneratesXAndJoinsPointsBySegments();
    void chainAlternatesPointsAndSegments();
    void removeItemByIndex_data();
    void removeItemByIndex();
    void removeItemByPointerHandsPointBackAndClosesChain();
    void removeOnlyPointByPointer();
    void getItemDataRejectsIndexesOfSegments();
    void addFormsEmitAsDocumented();
    void setDataWithDifferentSizesLeavesCurve();
    void wholeArraysGiveExtentsAndOrder_data();
    void wholeArraysGiveExtentsAndOrder();
    void wholeArraysStayTheCallersOwn();
    void updateDropsOrHidesOldPoints_data();
    void updateDropsOrHidesOldPoints();
    void thresholdSwapsOnOrientationAndNeverCountsForExtents();
    void thresholdWithWrongItemCountChangesNothing();
    void hoverWhileAnotherPointHasFocusOnlyThickens();
    void arrowKeysSkipHiddenPoints();
    void denseColumnsKeepFirstLowestHighestLast();
    void pointAtFindsNearestSortedOrNot_data();
    void pointAtFindsNearestSortedOrNot();
};

void TestPlotCurve::addValueGeneratesXAndJoinsPointsBySegments()
{
    PlotCurve curve("c");
    QSignalSpy spy(&curve, &PlotCurve::dataChanged);
    // Given a y alone, the curve makes up x itself, counting 0, 1 and so on.
    curve.addValue(5.0f);
    curve.addValue(7.0f);
    // Two points and the segment that joins them.
    QCOMPARE(curve.itemsSize(), 3);
    QCOMPARE(curve.getItemData(0), QPointF(0, 5));
    QCOMPARE(curve.getItemData(2), QPointF(1, 7));
    QCOMPARE(curve.pointItem(1), nullptr);
    QCOMPARE(curve.minMax(), (std::vector<float>{0, 1, 5, 7}));
    // Adding values one by one raises one signal each; whole arrays raise a single one, see
    // addFormsEmitAsDocumented.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).value<const PlotCurve*>(), &curve);
    QCOMPARE(curve.getItemData(0), QPointF(0, 5));
    QCOMPARE(point(curve, 0)->descriptionText(), QString("(0,5)"));
}

void TestPlotCurve::chainAlternatesPointsAndSegments()
{
    PlotCurve curve("c");
    // Start and increment are set before the values arrive, so the generated x are 10, 10.5 and
    // 11.
    curve.setXIncrement(0.5f);
    curve.setXStart(10);
    curve.addValues(QVector<float>{1, 2, 3});
    QCOMPARE(xs(curve), (QVector<float>{10, 10.5, 11}));
    for (int i = 0; i < curve.itemsSize(); ++i)
        QCOMPARE(curve.pointItem(i) != nullptr, i % 2 == 0);
    // Neighbours are points: the links skip the segment between them and end in null on both
    // sides.
    QCOMPARE(point(curve, 0)->nextItem(), point(curve, 2));
    QCOMPARE(point(curve, 4)->previousItem(), point(curve, 2));
    QCOMPARE(point(curve, 0)->previousItem(), nullptr);
    QCOMPARE(point(curve, 4)->nextItem(), nullptr);
}

void TestPlotCurve::removeItemByIndex_data()
{
    QTest::addColumn<QVector<float>>("ys");
    QTest::addColumn<int>("index");
    // The value handed back is the index from which a caller can go on, or the given index if
    // nothing was removed.
    QTest::addColumn<int>("returned");
    QTest::addColumn<QVector<float>>("remainingX");
    QTest::addColumn<std::vector<float>>("minMax");

    // There is no segment to remove with it, and an empty curve reports no extents at all, not
    // zeros.
    QTest::newRow("only point") << QVector<float>{4} << 0 << 0 << QVector<float>{} << std::vector<float>{};
    // Index 4 is the point x = 2. It goes together with the segment before it at index 3, and 3 is
    // handed back: the segment now joining x = 1 and x = 3 sits there.
    QTest::newRow("last of five") << QVector<float>{1, 2, 3, 4, 5} << 4 << 3 << QVector<float>{0, 1, 3, 4}
                                  << std::vector<float>{0, 4, 1, 5};
    // The first point has no segment before it, so the one after it goes and the list begins with
    // a point again. The point held the lowest x and y, so both are found anew.
    QTest::newRow("first of five") << QVector<float>{1, 2, 3, 4, 5} << 0 << 0 << QVector<float>{1, 2, 3, 4}
                                   << std::vector<float>{1, 4, 2, 5};
    // The point (2, 9) held the highest x and y, so the extents shrink to those of the two points
    // left.
    QTest::newRow("newest extreme") << QVector<float>{1, 2, 9} << 4 << 3 << QVector<float>{0, 1}
                                    << std::vector<float>{0, 1, 1, 2};
    // Removing a point that holds no extreme keeps the extents (no recount).
    QTest::newRow("inner, not extreme") << QVector<float>{1, 5, 3, 9} << 4 << 3 << QVector<float>{0, 1, 3}
                                        << std::vector<float>{0, 3, 1, 9};
    // Segments cannot be removed by themselves; the curve stays whole.
    QTest::newRow("segment index") << QVector<float>{1, 2, 3} << 1 << 1 << QVector<float>{0, 1, 2}
                                   << std::vector<float>{0, 2, 1, 3};
    QTest::newRow("negative") << QVector<float>{1, 2} << -1 << -1 << QVector<float>{0, 1}
                              << std::vector<float>{0, 1, 1, 2};
    // Two points make three items, so 3 is the first index outside the list.
    QTest::newRow("past the end") << QVector<float>{1, 2} << 3 << 3 << QVector<float>{0, 1}
                                  << std::vector<float>{0, 1, 1, 2};
}

void TestPlotCurve::removeItemByIndex()
{
    QFETCH(QVector<float>, ys);
    QFETCH(int, index);
    QFETCH(int, returned);
    QFETCH(QVector<float>, remainingX);
    QFETCH(std::vector<float>, minMax);
    PlotCurve curve("c");
    curve.addValues(ys);
    QCOMPARE(curve.removeItem(index), returned);
    QCOMPARE(xs(curve), remainingX);
    // An empty curve is a case of its own, as 2n - 1 would give -1.
    QCOMPARE(curve.itemsSize(), remainingX.isEmpty() ? 0 : 2 * remainingX.size() - 1);
    QCOMPARE(curve.minMax(), minMax);
    // The chain of the remaining points stays closed.
    for (int i = 2; i < curve.itemsSize(); i += 2)
        QCOMPARE(point(curve, i)->previousItem(), point(curve, i - 2));
}

void TestPlotCurve::removeItemByPointerHandsPointBackAndClosesChain()
{
    Plot plot;
    auto* curve = plot.addCurve("c");
    fill(*curve, 3);
    PlotItem* middle = point(*curve, 2);
    QSignalSpy spy(curve, &PlotCurve::dataChanged);
    // This form takes the item out without destroying it, and unlike adding it raises no
    // dataChanged.
    curve->removeItem(middle);
    QCOMPARE(curve->itemsSize(), 3);
    QCOMPARE(xs(*curve), (QVector<float>{0, 2}));
    QCOMPARE(point(*curve, 0)->nextItem(), point(*curve, 2));
    // Out of the scene as well, so that the caller can delete it without the scene holding on to
    // it.
    QCOMPARE(middle->scene(), nullptr);
    QCOMPARE(spy.count(), 0);
    delete middle; // the caller owns it now
    // Asked again after the delete: the neighbours must be linked to each other and not to the
    // item that is gone.
    QCOMPARE(point(*curve, 2)->previousItem(), point(*curve, 0));

    PlotItem stranger(1, 1, 2);
    // An item that belongs to no curve is ignored. It lives on the stack, so the curve must not
    // try to own or delete it.
    curve->removeItem(&stranger);
    QCOMPARE(curve->itemsSize(), 3);
}

void TestPlotCurve::removeOnlyPointByPointer()
{
    PlotCurve curve("c");
    curve.addValue(3.0f);
    PlotItem* only = point(curve, 0);
    // With a single point there is neither a neighbour to link nor a segment to drop. The curve is
    // destroyed after the point is deleted, so it must have let go of it here.
    curve.removeItem(only);
    QCOMPARE(curve.itemsSize(), 0);
    delete only; // must not leave a dangling item in the curve
}

void TestPlotCurve::getItemDataRejectsIndexesOfSegments()
{
    PlotCurve curve("c");
    curve.addValues(QVector<float>{3, 4}, QVector<float>{5, 6});
    // One segment, one negative index that is even, and two past the end of three items, of which
    // 4 is even as well. Being even is therefore not enough. Neither point lies at (0, 0), so the
    // fallback cannot be mistaken for data.
    for (int index : {1, -2, 3, 4})
        QCOMPARE(curve.getItemData(index), QPointF(0, 0));
    QCOMPARE(curve.getItemData(2), QPointF(4, 6));
}

void TestPlotCurve::addFormsEmitAsDocumented()
{
    PlotCurve curve("c");
    QSignalSpy spy(&curve, &PlotCurve::dataChanged);
    // The shorter array decides: three points, five items, one signal. setData() refuses unequal
    // arrays instead.
    curve.addValues(QVector<float>{1, 2, 3}, QVector<float>{1, 2, 3, 4, 5});
    QCOMPARE(curve.itemsSize(), 5);
    QCOMPARE(spy.count(), 1);

    // Text that is no number and a null item are dropped without a signal.
    curve.addValue(QString("letters"));
    curve.addValue(static_cast<PlotItem*>(nullptr));
    QCOMPARE(curve.itemsSize(), 5);
    QCOMPARE(spy.count(), 1);

    // The text is read as y, and x goes on one step after the last point's 3.
    curve.addValue(QString("2.5"));
    QCOMPARE(curve.getItemData(6), QPointF(4, 2.5));
    QCOMPARE(spy.count(), 2);

    // An empty array adds nothing yet still raises its signal.
    curve.addValues(QVector<float>{});
    QCOMPARE(spy.count(), 3);

    // The null in the middle is skipped and the two items around it are added, so 7 items become
    // 11 with one signal for the whole call.
    QVector<PlotItem*> items{new PlotItem(9, 9, 2), nullptr, new PlotItem(10, 1, 2)};
    curve.addValues(items);
    QCOMPARE(curve.itemsSize(), 11);
    QCOMPARE(spy.count(), 4);
    QCOMPARE(curve.minMax(), (std::vector<float>{1, 10, 1, 9}));

    // clear() empties the list but leaves the extents to the plot's next rebuild.
    curve.clear();
    QCOMPARE(curve.itemsSize(), 0);
    QVERIFY(curve.isMinMaxValid());
}

void TestPlotCurve::wholeArraysGiveExtentsAndOrder_data()
{
    // Blocks long enough for the vector pass and short enough for its
    // tail alone, with the lowest, highest and first descent placed at the
    // start, in the middle and in the last values.
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("descent");
    // Both extremes share the one position, so the value written last counts.
    QTest::newRow("one point") << 1 << 0 << 0 << -1;
    QTest::newRow("short, ascending") << 5 << 2 << 4 << -1;
    QTest::newRow("short, descent at the end") << 5 << 0 << 3 << 4;
    QTest::newRow("long, ascending") << 1003 << 17 << 999 << -1;
    QTest::newRow("long, extremes at the ends") << 1003 << 0 << 1002 << -1;
    QTest::newRow("long, descent in the middle") << 1003 << 500 << 3 << 640;
    // x[1] becomes -0.25, which is also the lowest x. In the appended curve this step lies across
    // the border of the two calls.
    QTest::newRow("long, descent second") << 1003 << 1 << 1001 << 1;
    QTest::newRow("long, descent last") << 1003 << 1002 << 0 << 1002;
}

void TestPlotCurve::wholeArraysGiveExtentsAndOrder()
{
    QFETCH(int, n);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, descent);
    QVector<float> x(n), y(n, 0.5f);
    for (int i = 0; i < n; ++i)
        x[i] = float(i);
    // One step back of 0.25, after which x rises again: with 640 the values run 639, 638.75, 641.
    // A check of the two ends alone would miss it.
    if (descent >= 0)
        x[descent] = x[descent - 1] - 0.25f;
    y[low] = -7;
    // Written after the low value, so that for a single point 9 replaces -7; the expected extents
    // below allow for that.
    y[high] = 9;
    const bool ascending = descent < 0;
    // Computed from the array and not from n, because the descent can move either end: with the
    // last value lowered, the highest x is 1001 and not 1002.
    const float xLow = *std::min_element(x.begin(), x.end());
    const float xHigh = *std::max_element(x.begin(), x.end());
    const std::vector<float> expected{xLow, xHigh, n > 1 ? -7.0f : 9.0f, 9};

    PlotCurve whole("whole");
    whole.addValues(x, y);
    QCOMPARE(whole.minMax(), expected);
    QCOMPARE(whole.isSorted(), ascending);

    // The same points appended after a first one, and recomputed.
    PlotCurve appended("appended");
    // One point first, then the rest, so extents and order must be carried over from the earlier
    // call. For a single point the second call adds empty arrays.
    appended.addValues(x.mid(0, 1), y.mid(0, 1));
    appended.addValues(x.mid(1), y.mid(1));
    QCOMPARE(appended.minMax(), expected);
    QCOMPARE(appended.isSorted(), ascending);
    // A full recount has to agree with what was gathered while adding.
    appended.updateMinMax();
    QCOMPARE(appended.minMax(), expected);
    QCOMPARE(appended.isSorted(), ascending);
}

void TestPlotCurve::wholeArraysStayTheCallersOwn()
{
    QVector<float> x{1, 2, 3};
    QVector<float> y{4, 5, 6};
    PlotCurve curve("c");
    curve.addValues(x, y);
    // The caller changing its arrays changes nothing of the curve...
    x[0] = 100;
    y.append(7);
    QCOMPARE(curve.getItemData(0), QPointF(1, 4));
    QCOMPARE(curve.itemsSize(), 5);
    // ...nor the curve changing its points anything of the caller's.
    QVector<float> cx{1, 2};
    QVector<float> cy{3, 4};
    PlotCurve other("o");
    other.addValues(cx, cy);
    other.addValue(5.0f, 6.0f);
    // Writing through the item changes the curve's stored point, as getData() shows below, while
    // cx and cy keep their values.
    other.pointItem(0)->setData(QPointF(-1, -2));
    QCOMPARE(cx, (QVector<float>{1, 2}));
    QCOMPARE(cy, (QVector<float>{3, 4}));
    QVector<float> gx, gy;
    other.getData(gx, gy);
    QCOMPARE(gx, (QVector<float>{-1, 2, 5}));
    QCOMPARE(gy, (QVector<float>{-2, 4, 6}));
}

void TestPlotCurve::setDataWithDifferentSizesLeavesCurve()
{
    PlotCurve curve("c", QVector<float>{1, 2}, QVector<float>{3, 4});
    QCOMPARE(curve.itemsSize(), 3);
    QSignalSpy spy(&curve, &PlotCurve::dataChanged);
    // Unequal sizes are refused before anything is cleared, and no signal tells of a change.
    curve.setData(QVector<float>{1, 2, 3}, QVector<float>{1});
    QCOMPARE(xs(curve), (QVector<float>{1, 2}));
    QCOMPARE(spy.count(), 0);
    curve.setData(QVector<float>{7, 8, 9}, QVector<float>{1, 2, 3});
    QCOMPARE(xs(curve), (QVector<float>{7, 8, 9}));
    // setData() raises one signal per point here, unlike addValues() with whole arrays.
    QCOMPARE(spy.count(), 3);

    // The constructor applies the same rule, which leaves the curve empty.
    PlotCurve unequal("u", QVector<float>{1}, QVector<float>{});
    QCOMPARE(unequal.itemsSize(), 0);
}

void TestPlotCurve::updateDropsOrHidesOldPoints_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("data dropped") << false;
    QTest::newRow("data kept") << true;
}

void TestPlotCurve::updateDropsOrHidesOldPoints()
{
    QFETCH(bool, keep);
    PlotCurve curve("c");
    fill(curve, 10);
    // X = (x - 5) * 10: the segment from x=2 to x=3 ends at -20, further
    // left of the edge than its own width (10), so points before x=3 go.
    curve.update(10, 1, -5, 0, 1, -1, keep);
    if (!keep) {
        // The segment from x = 3 to x = 4 ends at -10, exactly its own width beyond the edge, so
        // it stays and x = 3 becomes the first point.
        QCOMPARE(xs(curve), (QVector<float>{3, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(curve.minMax(), (std::vector<float>{3, 9, 30, 90}));
        // The first point left must not link back to one that was dropped.
        QCOMPARE(point(curve, 0)->previousItem(), nullptr);
        for (int i = 0; i < curve.itemsSize(); ++i)
            QVERIFY(curve.isItemShown(i));
        QVERIFY(point(curve, 0)->isVisible());
        return;
    }
    // Hidden points stay in the list, so the indexes do not shift: 10 points are still 19 items.
    QCOMPARE(curve.itemsSize(), 19);
    for (int i = 0; i < 19; ++i) {
        // Points x=0..2 and the segments before the out one are hidden.
        const bool shown = i >= 5;
        QVERIFY2(curve.isItemShown(i) == shown, qPrintable(QString::number(i)));
    }
    // Point x = 3, y = 30 has its centre at (-20, -30); the item's position is its corner, one
    // unit up and to the left.
    QCOMPARE(point(curve, 6)->pos(), QPointF(-20 - 1, 0 - 30 - 1));
    // The segment still shown starts at the hidden point x = 2, so the line runs in from outside
    // the view.
    QCOMPARE(curve.segmentLine(5), QLineF(-30, -20, -20, -30));
    QVERIFY(!point(curve, 4)->isVisible());
    // A later bound bringing the old points back into view shows them again.
    curve.update(10, 1, 0, 0, 1, -1, keep);
    for (int i = 0; i < curve.itemsSize(); ++i)
        QVERIFY(curve.isItemShown(i));
    QVERIFY(point(curve, 4)->isVisible());
}

void TestPlotCurve::thresholdSwapsOnOrientationAndNeverCountsForExtents()
{
    // The line is two end points and a segment, from 0 to 1 along the other axis. Its extents stay
    // invalid, so it cannot stretch the range of a plot.
    ThresholdCurve threshold("t", 0.5f, Qt::Horizontal);
    QCOMPARE(threshold.itemsSize(), 3);
    QVERIFY(!threshold.isMinMaxValid());
    QCOMPARE(threshold.getItemData(0), QPointF(0, 0.5));
    QCOMPARE(threshold.getItemData(2), QPointF(1, 0.5));
    threshold.setOrientation(Qt::Vertical);
    QCOMPARE(threshold.getItemData(0), QPointF(0.5, 0));
    QCOMPARE(threshold.getItemData(2), QPointF(0.5, 1));
    // Asking for the same orientation again must not swap x and y back.
    threshold.setOrientation(Qt::Vertical);
    QCOMPARE(threshold.getItemData(0), QPointF(0.5, 0));
    // On a vertical line the threshold is the x of both ends; their y stays 0 and 1.
    threshold.setThreshold(0.25f);
    QCOMPARE(threshold.getItemData(0), QPointF(0.25, 0));
    QCOMPARE(threshold.getItemData(2), QPointF(0.25, 1));
}

void TestPlotCurve::thresholdWithWrongItemCountChangesNothing()
{
    ThresholdCurve threshold("t", 0.5f, Qt::Horizontal);
    // Five items now, no longer the two ends and one segment that the setters work on.
    threshold.addValue(2.0f, 2.0f);
    threshold.setThreshold(0.9f);
    QCOMPARE(threshold.getItemData(0), QPointF(0, 0.5));
    threshold.setOrientation(Qt::Vertical);
    QCOMPARE(threshold.getItemData(0), QPointF(0, 0.5));
    // The orientation itself is stored even though the points were left alone.
    QCOMPARE(threshold.orientation(), Qt::Vertical);
}

void TestPlotCurve::hoverWhileAnotherPointHasFocusOnlyThickens()
{
    QGraphicsScene scene(0, 0, 200, 100);
    // No view shows this scene, so it is activated by hand; items of an inactive scene do not get
    // the keyboard focus.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&scene, &activate);
    auto* a = new PlotItem(1, 1, 2);
    auto* b = new PlotItem(2, 2, 2);
    // From here on the scene owns both items and deletes them.
    scene.addItem(a);
    scene.addItem(b);
    a->setPos(50, 50);
    b->setPos(100, 50);

    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    // With no point focused, hovering both shows the description and thickens the outline.
    scene.sendEvent(b, &enter);
    QVERIFY(b->isDescriptionShown());
    QCOMPARE(b->pen().width(), 2);
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    scene.sendEvent(b, &leave);
    QVERIFY(!b->isDescriptionShown());
    QCOMPARE(b->pen().width(), 1);

    a->setFocus();
    QVERIFY(a->hasFocus());
    QVERIFY(a->isDescriptionShown());
    // The description of a is on show, so b gets the thicker outline alone and two texts never
    // stand side by side.
    scene.sendEvent(b, &enter);
    QVERIFY(!b->isDescriptionShown());
    QCOMPARE(b->pen().width(), 2);
    // The mouse leaving does not take away a description that is shown because of the focus.
    scene.sendEvent(a, &leave);
    QVERIFY(a->isDescriptionShown());
}

void TestPlotCurve::arrowKeysSkipHiddenPoints()
{
    QGraphicsScene scene(0, 0, 200, 100);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&scene, &activate);
    PlotCurve curve("c");
    fill(curve, 3);
    // Only the even indexes are graphics items; the points need a scene before they can take
    // focus.
    for (int i : {0, 2, 4})
        scene.addItem(point(curve, i));
    // Places the points at their scene positions. x = 0 lands on the left edge, which the check of
    // the description's place relies on.
    curve.update(1, 1, 0, 0, 1, -1, true);
    point(curve, 2)->setVisible(false);
    PlotItem* newest = point(curve, 4);
    newest->setFocus();

    // The points act on the release of a key. Right of the newest point there is nothing to go to,
    // so the focus stays.
    QKeyEvent right(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    scene.sendEvent(newest, &right);
    QVERIFY(newest->hasFocus());

    QKeyEvent left(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    scene.sendEvent(newest, &left);
    // The middle point is the direct neighbour but is hidden, so the search goes on to the one
    // before it.
    QVERIFY(point(curve, 0)->hasFocus());
    QVERIFY(point(curve, 0)->isDescriptionShown());
    QVERIFY(!newest->isDescriptionShown());
    // The description stays inside the scene's left edge.
    QVERIFY(point(curve, 0)->childItems().first()->scenePos().x() >= 0);
    // The scene took ownership in addItem(); taking the points out hands it back before the scene
    // is destroyed.
    for (int i : {0, 2, 4})
        scene.removeItem(point(curve, i));
}

void TestPlotCurve::denseColumnsKeepFirstLowestHighestLast()
{
    // 10,000 points over 100 pixel columns.
    PlotCurve curve("c");
    QVector<float> x, y;
    for (int i = 0; i < 10000; ++i) {
        // At scale 1 this puts 100 points into each pixel column.
        x.append(i / 100.0f);
        y.append(float(std::sin(i * 0.37) * (1 + i % 7)));
    }
    curve.addValues(x, y);
    curve.update(1, 1, 0, 0, 1, 1, true);
    QPolygonF line;
    plotDecimatedLine(curve, 0, 10000, line);
    // At most four points per column, the first, lowest, highest and last, with room for one
    // column more.
    QVERIFY(line.size() <= 4 * 100 + 4);
    QCOMPARE(line.first(), curve.scenePoint(0));
    QCOMPARE(line.last(), curve.scenePoint(9999));
    // Per column: the extremes of the input are in the output, in order.
    QMap<int, QPair<qreal, qreal>> input, output;
    // Keeps the lowest and highest y for each pixel column; the column is the floor of the scene
    // x.
    auto widen = [](QMap<int, QPair<qreal, qreal>>& m, const QPointF& p) {
        const int c = int(std::floor(p.x()));
        auto it = m.find(c);
        if (it == m.end())
            m.insert(c, {p.y(), p.y()});
        else
            *it = {std::min(it->first, p.y()), std::max(it->second, p.y())};
    };
    for (int k = 0; k < 10000; ++k)
        widen(input, curve.scenePoint(k));
    for (const QPointF& p : line)
        widen(output, p);
    // Equal maps mean that no column lost an extreme or was left out, and that none gained a value
    // the input does not have.
    QCOMPARE(output, input);
    for (int i = 1; i < line.size(); ++i)
        QVERIFY(line[i].x() >= line[i - 1].x());

    // Sparse data comes out unchanged.
    curve.update(1000, 1, 0, 0, 1, 1, true);
    plotDecimatedLine(curve, 0, 50, line);
    QCOMPARE(line.size(), 50);
}

void TestPlotCurve::pointAtFindsNearestSortedOrNot_data()
{
    QTest::addColumn<QVector<float>>("xs");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("found");
    const QVector<float> sorted{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The value 3 stands at position 7, which is the number expected below: pointAt() returns the
    // position of a point and not its x.
    const QVector<float> shuffled{5, 2, 9, 0, 7, 1, 8, 3, 6, 4};
    // Scale 10: point x sits at scene (10 x, -10 y), y = x below.
    QTest::newRow("sorted, on a point") << sorted << QPointF(30, -30) << 3;
    // The point is at (70, -70), about 1.4 px away and within the reach of 2.5 px.
    QTest::newRow("sorted, near a point") << sorted << QPointF(71, -69) << 7;
    // The nearest points, (40, -40) and (50, -50), are about 7 px away.
    QTest::newRow("sorted, between points") << sorted << QPointF(45, -45) << -1;
    // Right in x but 30 px off in y, so a search by x alone would wrongly find point 3.
    QTest::newRow("sorted, off the line") << sorted << QPointF(30, 0) << -1;
    QTest::newRow("shuffled, on a point") << shuffled << QPointF(30, -30) << 7;
    QTest::newRow("shuffled, between points") << shuffled << QPointF(45, -45) << -1;
}

void TestPlotCurve::pointAtFindsNearestSortedOrNot()
{
    // This local variable hides the helper xs() above. It serves as both x and y.
    QFETCH(QVector<float>, xs);
    QFETCH(QPointF, at);
    QFETCH(int, found);
    Plot plot;
    plot.scene()->setSceneRect(0, 0, 400, 400);
    PlotCurve& curve = *plot.addCurve("c");
    curve.addValues(xs, xs);
    QCOMPARE(curve.isSorted(), std::is_sorted(xs.begin(), xs.end()));
    // pointAt() works in scene coordinates, so the scale has to be set first.
    curve.update(10, 10, 0, 0, 1, -1, true);
    QCOMPARE(curve.firstShownPoint(), 0);
    QCOMPARE(curve.pointAt(at, 2.5), found);
    // Finding makes no item; an item made for the mouse goes once it left.
    QVERIFY(plot.scene()->items().isEmpty());
    // Makes the graphics item of the first point, which puts the one item into the scene.
    QVERIFY(curve.touchPoint(0));
    QCOMPARE(plot.scene()->items().size(), 1);
    // The empty list names no point as still touched, so the item is taken away again.
    curve.releaseUntouchedItems({});
    QVERIFY(plot.scene()->items().isEmpty());
}

ZELMAR_TEST_MAIN(TestPlotCurve)
#include "tst_plotcurve.moc"
