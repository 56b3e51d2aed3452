// Probability curves: in-place rewrite, weights, lazily decoded thumbnails.
#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include "PdfPlot.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

// Makes a JPEG of one colour, half as high as wide: a width of 256 gives 256 by 128 pixels. JPEG
// is lossy, so the tests ask for a colour channel above 200 rather than for the exact colour.
QByteArray jpeg(int width, QColor colour)
{
    QImage image(width, width / 2, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The items of a curve alternate between points and the lines joining them, so place k is item 2k:
// three places make five items, with points at 0, 2 and 4. The result is null if that point is not
// a PdfPlotItem.
PdfPlotItem* place(PlotCurve& curve, int k)
{
    return dynamic_cast<PdfPlotItem*>(curve.pointItem(2 * k));
}

} // namespace

// The images of places as the window hands them over, decoded from bytes.
PlaceImages decoder(const QMap<int, QByteArray>& images)
{
    // The map is captured by reference. It must outlive the curve, and a test can change its bytes
    // afterwards to see whether an image is decoded again. An id that is not in the map gives
    // empty bytes and so a null image.
    return [&images](int id) { return QImage::fromData(images.value(id), "JPEG"); };
}

// Each test builds its own curve, either alone, where items are reached by index or put into a
// scene by hand, or inside a shown Plot, where painting and item reuse matter. Most feed setData
// several times, since what survives from one distribution to the next is the main concern.
class TestPdfPlot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setDataReusesPointsFromTheOldestEnd();
    void missingWeightIsMinusOne();
    void emptyDistributionLeavesCurveUnchanged();
    void thumbnailLoadedOnDisplayAndDroppedOnReassignment();
    void undecodableImageLeavesTextOnly();
    void curveInPlotRepaints();
    void virtualPlaceIsNotJoinedToThePlaces();
    void thumbnailDecodedOnceForItemsThatComeAndGo();
};

void TestPdfPlot::setDataReusesPointsFromTheOldestEnd()
{
    PdfPlotCurve curve("Posterior", nullptr);
    QSignalSpy spy(&curve, &PlotCurve::dataChanged);
    // The map sorts by id, so the places come out as 1, 3, 7 whatever the order written here.
    curve.setData({{3, 0.2f}, {1, 0.5f}, {7, 0.3f}}, {{1, 4}, {3, 5}, {7, 6}}, 0);
    QCOMPARE(curve.itemsSize(), 5);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(curve.getItemData(0), QPointF(1, 0.5f));
    QCOMPARE(curve.getItemData(2), QPointF(3, 0.2f));
    QCOMPARE(curve.getItemData(4), QPointF(7, 0.3f));
    QCOMPARE(place(curve, 2)->weight(), 6);
    // The order is lowest id, highest id, lowest value, highest value.
    QCOMPARE(curve.minMax(), (std::vector<float>{1, 7, 0.2f, 0.5f}));
    PdfPlotItem* second = place(curve, 1);
    PdfPlotItem* third = place(curve, 2);

    // One place fewer: the item at the front is dropped and the other two are rewritten in place,
    // so the former second and third items now hold ids 8 and 9.
    curve.setData({{9, 0.9f}, {8, 0.1f}}, {}, 0);
    QCOMPARE(curve.itemsSize(), 3);
    QCOMPARE(place(curve, 0), second);
    QCOMPARE(place(curve, 1), third);
    QCOMPARE(curve.getItemData(0), QPointF(8, 0.1f));
    QCOMPARE(curve.getItemData(2), QPointF(9, 0.9f));
    QCOMPARE(curve.minMax(), (std::vector<float>{8, 9, 0.1f, 0.9f}));
    QCOMPARE(spy.count(), 2);

    // When the distribution grows, the existing items stay at the front and new ones are appended:
    // four points and three lines make seven items.
    curve.setData({{1, 1}, {2, 1}, {3, 1}, {4, 1}}, {}, 0);
    QCOMPARE(curve.itemsSize(), 7);
    QCOMPARE(place(curve, 0), second);
    QVERIFY(place(curve, 3));
    QCOMPARE(place(curve, 3)->rect().width(), -1.0);
    QCOMPARE(place(curve, 3)->data(), QPointF(4, 1));
}

void TestPdfPlot::missingWeightIsMinusOne()
{
    PdfPlotCurve curve("Likelihood", nullptr);
    curve.setData({{2, 0.25f}, {5, 0.75f}}, {{2, 3}}, 0);
    QCOMPARE(place(curve, 0)->weight(), 3);
    QCOMPARE(place(curve, 1)->weight(), -1);
    QCOMPARE(place(curve, 1)->infoText(), QString("ID = 5\nValue = 0.75\nWeight = -1"));
    // The id is cut to a whole number, not rounded: 4.9 becomes 4.
    PdfPlotItem item(4.9f, 0.5f, 2, 7);
    QCOMPARE(item.data(), QPointF(4, 0.5));
}

void TestPdfPlot::emptyDistributionLeavesCurveUnchanged()
{
    PdfPlotCurve curve("Posterior", nullptr);
    curve.setData({{1, 0.5f}, {2, 0.5f}}, {}, 0);
    PdfPlotItem* first = place(curve, 0);
    QSignalSpy spy(&curve, &PlotCurve::dataChanged);
    // The weights come without any value. They must not be applied either, so the weight of place
    // 1 stays at -1, and no change is signalled.
    curve.setData({}, {{1, 2}}, 0);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(curve.itemsSize(), 3);
    QCOMPARE(place(curve, 0), first);
    QCOMPARE(first->weight(), -1);
    QCOMPARE(curve.minMax(), (std::vector<float>{1, 2, 0.5f, 0.5f}));
}

void TestPdfPlot::thumbnailLoadedOnDisplayAndDroppedOnReassignment()
{
    QMap<int, QByteArray> images{{12, jpeg(256, Qt::red)}, {15, jpeg(64, Qt::blue)}};
    QGraphicsScene scene(0, 0, 640, 480);
    PdfPlotCurve curve("Posterior", decoder(images));
    curve.setData({{12, 0.5f}}, {{12, 2}}, 0);
    PdfPlotItem* item = place(curve, 0);
    scene.addItem(item);
    item->setPos(300, 200);
    // Giving the place to the curve creates no thumbnail; the first display does.
    QVERIFY(!item->hasThumbnail());
    item->showDescription(true);
    QVERIFY(item->hasThumbnail());
    auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item->childItems().last());
    QVERIFY(pixmap && pixmap->isVisibleTo(item));
    // Thumbnails are brought to a width of 128 in both directions: this image shrinks from 256,
    // and the one of place 15 grows from 64.
    QCOMPARE(pixmap->pixmap().width(), 128);
    // The item sits at (300, 200), yet its description appears at the corner of the scene.
    QCOMPARE(pixmap->scenePos(), QPointF(4, 0));
    QCOMPARE(QColor(pixmap->pixmap().toImage().pixel(10, 10)).red() > 200, true);
    item->showDescription(false);
    // Hiding keeps the pixmap item, so this pointer is still valid here.
    QVERIFY(!pixmap->isVisibleTo(item));

    // Same place again: the thumbnail is kept.
    curve.setData({{12, 0.6f}}, {}, 0);
    QVERIFY(item->hasThumbnail());
    curve.setData({{15, 0.6f}}, {}, 0);
    QVERIFY(!item->hasThumbnail());
    item->showDescription(true);
    QVERIFY(item->hasThumbnail());
    // Looked up anew, because the change to place 15 dropped the thumbnail the old pointer
    // referred to.
    pixmap = dynamic_cast<QGraphicsPixmapItem*>(item->childItems().last());
    QVERIFY(QColor(pixmap->pixmap().toImage().pixel(10, 10)).blue() > 200);
    QCOMPARE(pixmap->pixmap().width(), 128);
    // A scene owns the items in it; this takes the item back out before curve and scene are
    // destroyed.
    scene.removeItem(item);
}

void TestPdfPlot::undecodableImageLeavesTextOnly()
{
    QMap<int, QByteArray> images{{1, QByteArray("not an image")}};
    QGraphicsScene scene(0, 0, 640, 480);
    PdfPlotCurve curve("Posterior", decoder(images));
    // Place 1 has bytes that are no image, and place 2 has none at all; both must end in text
    // alone.
    curve.setData({{1, 0.5f}, {2, 0.5f}}, {}, 0);
    for (int k : {0, 1}) {
        PdfPlotItem* item = place(curve, k);
        scene.addItem(item);
        item->setPos(100, 100);
        item->showDescription(true);
        QVERIFY(!item->hasThumbnail());
        QVERIFY(item->isDescriptionShown());
        // With no thumbnail, the text takes the corner position itself.
        bool infoAtCorner = false;
        for (QGraphicsItem* child : item->childItems())
            infoAtCorner |= child->isVisibleTo(item) && child->scenePos() == QPointF(4, 0);
        QVERIFY(infoAtCorner);
        scene.removeItem(item);
    }
    // Decodable later: loaded at the next display.
    images[1] = jpeg(32, Qt::green);
    // A failed decoding is not remembered, so the same item tries again.
    PdfPlotItem* item = place(curve, 0);
    scene.addItem(item);
    item->showDescription(true);
    QVERIFY(item->hasThumbnail());
    scene.removeItem(item);
}

void TestPdfPlot::curveInPlotRepaints()
{
    Plot plot;
    plot.resize(400, 300);
    auto* curve = new PdfPlotCurve("Posterior", nullptr, &plot);
    plot.addCurve(curve);
    plot.setFixedYAxis(0, 1);
    QMap<int, float> data;
    for (int i = 1; i <= 50; ++i)
        data.insert(i, 1.0f / i);
    curve->setData(data, {}, 0);
    QCOMPARE(plot.axisMaximum(0), 1.0f);
    // The highest id, from the fifty places 1 to 50.
    QCOMPARE(plot.axisMaximum(1), 50.0f);
    QCOMPARE(plot.axisMaximum(3), 1.0f);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.repaint();
    for (int i = 0; i < curve->itemsSize(); ++i)
        QVERIFY(curve->isItemShown(i));
    // Plain points appended through the base slots do not break a rewrite.
    curve->PlotCurve::addValue(1.0f, 1.0f);
    data.insert(51, 0.1f);
    curve->setData(data, {}, 0);
    // The plain point added above was the 51st, so the rewrite has to deal with it to put place 51
    // at item 100.
    QCOMPARE(curve->getItemData(2 * 50), QPointF(51, 0.1f));
}

void TestPdfPlot::virtualPlaceIsNotJoinedToThePlaces()
{
    // After the memory is deleted, ids go on: the virtual place and place 501.
    Plot plot;
    plot.resize(500, 300);
    plot.showLegend(false);
    auto* curve = new PdfPlotCurve("Posterior", nullptr, &plot);
    curve->setPen(QPen(Qt::red));
    plot.addCurve(curve);
    plot.setFixedYAxis(0, 1);
    // This gives items 0, 2 and 4 for ids -1, 501 and 502, with lines at 1 and 3. A line at item 1
    // would cross almost the whole width of the plot, so it has to stay hidden.
    curve->setData({{-1, 0.8f}, {501, 0.15f}, {502, 0.05f}}, {}, 0);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.repaint();
    QVERIFY(curve->isItemShown(0));
    QVERIFY(!curve->isItemShown(1));
    QVERIFY(curve->isItemShown(3));
    const QImage image = plot.plotArea()->grab().toImage();
    // Counts only pixels of pure red; those blended with the background by smoothing do not match.
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            red += image.pixelColor(x, y) == QColor(Qt::red);
    }
    // Only the short line between the two places.
    QVERIFY2(red < 60, qPrintable(QString::number(red)));
    // Without the virtual place the first place is joined as usual.
    curve->setData({{1, 0.8f}, {2, 0.15f}}, {}, 0);
    QVERIFY(curve->isItemShown(1));
}

void TestPdfPlot::thumbnailDecodedOnceForItemsThatComeAndGo()
{
    QMap<int, QByteArray> images{{3, jpeg(64, Qt::red)}};
    Plot plot;
    plot.resize(400, 300);
    auto* curve = new PdfPlotCurve("Posterior", decoder(images), &plot);
    plot.addCurve(curve);
    curve->setData({{3, 0.5f}, {4, 0.5f}}, {}, 0);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.repaint();
    // Shows and hides the description of the first place, then lets the item go, and tells whether
    // a thumbnail was there. As items do not stay between calls, a thumbnail that outlives its
    // bytes must be kept outside the item.
    auto describe = [&] {
        auto* item = static_cast<PdfPlotItem*>(curve->touchPoint(0));
        item->showDescription(true);
        const bool shown = item->hasThumbnail();
        item->showDescription(false);
        curve->releaseUntouchedItems({});
        return shown;
    };
    QVERIFY(describe());
    // Bytes that no longer decode: the thumbnail comes from the first decoding.
    images[3] = QByteArray("garbage");
    QVERIFY(describe());
    // A place that left the distribution is decoded again when it returns.
    curve->setData({{4, 0.5f}, {5, 0.5f}}, {}, 0);
    // Place 3 was absent from the distribution just before, so its kept thumbnail is gone. The
    // bytes are garbage by now, and the missing thumbnail proves that they were decoded again.
    curve->setData({{3, 0.5f}, {4, 0.5f}}, {}, 0);
    QVERIFY(!describe());
}

ZELMAR_TEST_MAIN(TestPdfPlot)
#include "tst_pdfplot.moc"
