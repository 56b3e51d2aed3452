/*
 * Exercises a keypoint item of a graphics scene: its shape and colours, the description box it
 * shows and hides, and its reaction to hover and focus. Tests drive the item either directly or by
 * sending events through a scene, then find the box by listing the scene's rectangles and read the
 * outline with checkPen. No state is shared between the tests; each builds its own items. Focus
 * works only once the scene has been activated, so the tests that need focus do this first.
 */
#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsTextItem>
#include <QtTest>

#include "KeypointItem.h"
#include "TestSupport.h"

using zelmar::KeypointItem;

namespace {

// Also returns hidden boxes, because items() lists items whether visible or not. Keypoints are
// left out since they report the ellipse type, which the cast rejects.
QList<QGraphicsRectItem*> boxes(QGraphicsScene& scene)
{
    QList<QGraphicsRectItem*> found;
    for (QGraphicsItem* item : scene.items()) {
        if (auto* box = qgraphicsitem_cast<QGraphicsRectItem*>(item))
            found << box;
    }
    return found;
}

// Hands the event straight to the item, so no view, mouse or position is needed. The event carries
// only its type.
void hover(QGraphicsScene& scene, QGraphicsItem* item, QEvent::Type type)
{
    QGraphicsSceneHoverEvent event(type);
    scene.sendEvent(item, &event);
}

// A scene that takes focus like one shown in an active window.
void activate(QGraphicsScene& scene)
{
    // An item's hasFocus() stays false while its scene is inactive, so without this event the
    // focus tests could not work.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&scene, &activate);
    scene.setFocus();
}

// A failed QCOMPARE returns from this helper only: the test is marked as failed, but its remaining
// lines still run. Cap and join are checked only for the thick outline, as in checkPen(item, 2),
// not for width 0.
void checkPen(const KeypointItem* item, int width)
{
    QCOMPARE(item->pen().width(), width);
    QCOMPARE(item->pen().style(), Qt::SolidLine);
    if (width > 0) {
        QCOMPARE(item->pen().capStyle(), Qt::SquareCap);
        QCOMPARE(item->pen().joinStyle(), Qt::BevelJoin);
    }
}

} // namespace

class TestKeypointItem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void constructionSetsShapeAndColours();
    void descriptionBoxIsTopLevelAtSceneOrigin();
    void showingTwiceReusesTheBox();
    void hidingRestoresThePen();
    void hoverShowsAndLeaveHides();
    void hoverWhileAnotherHasFocusOnlyThickens();
    void focusedKeypointKeepsItsBox();
    void boxOutsideASceneStaysAChild();
};

void TestKeypointItem::constructionSetsShapeAndColours()
{
    const QColor color(10, 200, 30, 100);
    KeypointItem item(12.5, 7.0, 9, "word 3", color);
    // The first two arguments are the top left corner, not the centre, and the third gives both
    // width and height.
    QCOMPARE(item.rect(), QRectF(12.5, 7.0, 9, 9));
    // The subclass keeps the ellipse type, so casts to QGraphicsEllipseItem still find it.
    QCOMPARE(item.type(), int(QGraphicsEllipseItem::Type));
    QCOMPARE(item.pen().color(), color);
    QCOMPARE(item.pen().width(), 0);
    QCOMPARE(item.brush().style(), Qt::SolidPattern);
    QCOMPARE(item.brush().color(), color);
    QVERIFY(item.acceptHoverEvents());
    QVERIFY(item.flags() & QGraphicsItem::ItemIsFocusable);
}

void TestKeypointItem::descriptionBoxIsTopLevelAtSceneOrigin()
{
    QGraphicsScene scene;
    // Under a transformed parent: the box must not follow its transformation.
    QGraphicsRectItem* image = scene.addRect(0, 0, 100, 100);
    image->setPos(30, 40);
    image->setScale(2);
    // The parent brings the item into the scene. Its corner (10, 10) lands at 30 + 2 * 10 = 50 and
    // 40 + 2 * 10 = 60 in scene coordinates, so a box that followed the parent would show a
    // shifted and scaled transform below.
    auto* item = new KeypointItem(10, 10, 5, "Word 42 (new)", QColor(255, 0, 0, 60), image);
    item->setZValue(3);
    item->showDescription();

    QGraphicsRectItem* box = nullptr;
    // The parent is a rectangle too, so it must be skipped to find the description box.
    for (QGraphicsRectItem* candidate : boxes(scene)) {
        if (candidate != image)
            box = candidate;
    }
    QVERIFY(box);
    QVERIFY(!box->parentItem());
    QCOMPARE(box->scenePos(), QPointF(0, 0));
    QCOMPARE(box->sceneTransform(), QTransform());
    // One above the keypoint's own z value of 3, so the box is drawn over it.
    QCOMPARE(box->zValue(), 4.0);
    QVERIFY(box->isVisible());
    QCOMPARE(box->brush().color(), QColor(0, 0, 0, 170));
    QCOMPARE(box->childItems().size(), 1);
    auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(box->childItems().first());
    QVERIFY(text);
    QCOMPARE(text->toPlainText(), QStringLiteral("Word 42 (new)"));
    // The text takes the keypoint's colour with full opacity: alpha 60 becomes 255.
    QCOMPARE(text->defaultTextColor(), QColor(255, 0, 0, 255));
    QCOMPARE(box->rect(), text->boundingRect());
    checkPen(item, 2);

    // Hiding the keypoint does not hide its box.
    item->setVisible(false);
    QVERIFY(box->isVisible());
}

void TestKeypointItem::showingTwiceReusesTheBox()
{
    QGraphicsScene scene;
    auto* item = new KeypointItem(0, 0, 5, "word", Qt::blue);
    scene.addItem(item);
    item->showDescription();
    const QList<QGraphicsRectItem*> first = boxes(scene);
    QCOMPARE(first.size(), 1);
    item->hideDescription();
    item->showDescription();
    // The lists hold pointers, so equality means the very same box was shown again and no second
    // one was made.
    QCOMPARE(boxes(scene), first);
    QVERIFY(first.first()->isVisible());
    checkPen(item, 2);
}

void TestKeypointItem::hidingRestoresThePen()
{
    QGraphicsScene scene;
    auto* item = new KeypointItem(0, 0, 5, "word", Qt::blue);
    scene.addItem(item);
    // Hiding first must neither fail nor create a box.
    item->hideDescription(); // before any box exists
    checkPen(item, 0);
    QVERIFY(boxes(scene).isEmpty());
    item->showDescription();
    item->hideDescription();
    checkPen(item, 0);
    QCOMPARE(item->pen().color(), QColor(Qt::blue));
    // Hiding keeps the box in the scene, ready for the next showing.
    QVERIFY(!boxes(scene).first()->isVisible());
}

void TestKeypointItem::hoverShowsAndLeaveHides()
{
    QGraphicsScene scene;
    auto* item = new KeypointItem(0, 0, 5, "word", Qt::blue);
    scene.addItem(item);
    hover(scene, item, QEvent::GraphicsSceneHoverEnter);
    QCOMPARE(boxes(scene).size(), 1);
    QVERIFY(boxes(scene).first()->isVisible());
    checkPen(item, 2);
    hover(scene, item, QEvent::GraphicsSceneHoverLeave);
    QVERIFY(!boxes(scene).first()->isVisible());
    checkPen(item, 0);
}

void TestKeypointItem::hoverWhileAnotherHasFocusOnlyThickens()
{
    QGraphicsScene scene;
    activate(scene);
    auto* focused = new KeypointItem(0, 0, 5, "focused", Qt::blue);
    auto* hovered = new KeypointItem(20, 20, 5, "hovered", Qt::red);
    scene.addItem(focused);
    scene.addItem(hovered);
    // Focus alone shows the description, which is why one box exists before any hover. Both items
    // must already be in the active scene for this to work.
    focused->setFocus();
    QVERIFY(focused->hasFocus());
    QCOMPARE(boxes(scene).size(), 1);

    hover(scene, hovered, QEvent::GraphicsSceneHoverEnter);
    checkPen(hovered, 2);
    QCOMPARE(boxes(scene).size(), 1); // no second box
    QVERIFY(boxes(scene).first()->isVisible());
    // Leaving resets only the hovered item's outline; the box of the focused keypoint stays.
    hover(scene, hovered, QEvent::GraphicsSceneHoverLeave);
    checkPen(hovered, 0);
    QVERIFY(boxes(scene).first()->isVisible());
}

void TestKeypointItem::focusedKeypointKeepsItsBox()
{
    QGraphicsScene scene;
    activate(scene);
    auto* item = new KeypointItem(0, 0, 5, "word", Qt::blue);
    scene.addItem(item);
    item->setFocus();
    hover(scene, item, QEvent::GraphicsSceneHoverEnter);
    // While the item has focus, a leave event must not hide the box or thin the outline. Only
    // losing focus does so, below.
    hover(scene, item, QEvent::GraphicsSceneHoverLeave);
    QVERIFY(boxes(scene).first()->isVisible()); // still focused
    checkPen(item, 2);
    item->clearFocus();
    QVERIFY(!boxes(scene).first()->isVisible());
    checkPen(item, 0);
}

void TestKeypointItem::boxOutsideASceneStaysAChild()
{
    // Without a scene nobody else could own the box: it stays a child and goes
    // with the keypoint (the sanitizer build catches a leak here).
    auto* item = new KeypointItem(0, 0, 5, "word", Qt::blue);
    item->showDescription();
    QCOMPARE(item->childItems().size(), 1);
    QGraphicsScene scene;
    // The child box enters the scene together with the keypoint. It is detached only at the next
    // showDescription().
    scene.addItem(item);
    item->showDescription(); // now in a scene: detached
    QVERIFY(item->childItems().isEmpty());
    QCOMPARE(boxes(scene).size(), 1);
    QVERIFY(!boxes(scene).first()->parentItem());
    // Had the box still been a child, it would be deleted here along with the item.
    delete item; // the box stays with the scene, which deletes it
    QCOMPARE(boxes(scene).size(), 1);
}

// The moc output has to be included below because the Q_OBJECT class is declared in this source
// file.
ZELMAR_TEST_MAIN(TestKeypointItem)
#include "tst_keypointitem.moc"
