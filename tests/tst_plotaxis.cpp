// Rulers: tick density, rounding, labels; the rotatable label.
#include <QLabel>
#include <QtTest>

#include "Plot.h"
#include "TestSupport.h"

using namespace zelmar;

class TestPlotAxis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tickCountByLength_data();
    void tickCountByLength();
    void rounding_data();
    void rounding();
    void verticalRulerWorkedExample();
    void horizontalRulerUnitRange();
    void equalBoundsShowOneValue();
    void reversedTwiceSwapsOnce();
    void labelSizeIsThatOfAPlainLabel();
    void verticalLabelExchangesSizeHint();
};

void TestPlotAxis::tickCountByLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("count");
    const int rows[][2] = {{-5, 5},   {0, 5},    {70, 5},    {71, 10},   {175, 10},  {176, 20},   {350, 20},  {351, 40},
                           {700, 40}, {701, 60}, {1000, 60}, {1001, 80}, {1300, 80}, {1301, 100}, {5000, 100}};
    for (const auto& row : rows)
        QTest::addRow("%d px", row[0]) << row[0] << row[1];
}

void TestPlotAxis::tickCountByLength()
{
    QFETCH(int, length);
    QFETCH(int, count);
    QCOMPARE(plotAxisTickCount(length), count);
}

void TestPlotAxis::rounding_data()
{
    QTest::addColumn<float>("min");
    QTest::addColumn<float>("max");
    QTest::addColumn<int>("intervals");
    QTest::addColumn<float>("roundedMin");
    QTest::addColumn<float>("roundedMax");
    QTest::newRow("worked example") << 0.37f << 0.81f << 4 << 0.2f << 0.9f;
    QTest::newRow("unit range stays") << 0.0f << 1.0f << 2 << 0.0f << 1.0f;
    QTest::newRow("negative range") << -0.35f << 0.35f << 2 << -0.4f << 0.4f;
    // An exact multiple on the lower bound moves down one unit.
    QTest::newRow("exact lower multiple") << 2.0f << 7.5f << 1 << 1.0f << 8.0f;
    QTest::newRow("large range") << 0.0f << 5000.0f << 2 << 0.0f << 5000.0f;
    QTest::newRow("equal bounds") << 3.3f << 3.3f << 4 << 3.3f << 3.3f;
    // Values beyond a 32-bit integer once scaled: rounded, no overflow.
    QTest::newRow("huge offset") << 1e9f << 1e9f + 128.0f << 4 << 1e9f << 1e9f + 128.0f;
}

void TestPlotAxis::rounding()
{
    QFETCH(float, min);
    QFETCH(float, max);
    QFETCH(int, intervals);
    QFETCH(float, roundedMin);
    QFETCH(float, roundedMax);
    plotAxisRound(min, max, intervals);
    QCOMPARE(min, roundedMin);
    QCOMPARE(max, roundedMax);
}

void TestPlotAxis::verticalRulerWorkedExample()
{
    PlotAxis axis(Qt::Vertical, 0, 1);
    const int b = axis.fontMetrics().height() / 2;
    axis.resize(60, 288 + 2 * b);
    float min = 0.37f;
    float max = 0.81f;
    axis.setAxis(min, max);
    QCOMPARE(min, 0.2f);
    QCOMPARE(max, 0.9f);
    QCOMPARE(axis.count(), 20);
    QCOMPARE(axis.step(), 14);
    QCOMPARE(axis.border(), b + 4);
    QCOMPARE(axis.labels(), (QStringList{"0.9", "0.725", "0.55", "0.375", "0.2"}));
    int widest = 0;
    for (const QString& label : axis.labels())
        widest = std::max(widest, axis.fontMetrics().horizontalAdvance(label));
    QCOMPARE(axis.minimumWidth(), 15 + widest);
    QCOMPARE(axis.minimumHeight(), 25);
}

void TestPlotAxis::horizontalRulerUnitRange()
{
    PlotAxis axis(Qt::Horizontal, 0, 1);
    const int b = axis.fontMetrics().horizontalAdvance("1") / 2;
    axis.resize(120 + 2 * b, 30);
    float min = 0;
    float max = 1;
    axis.setAxis(min, max);
    QCOMPARE(axis.count(), 10);
    QCOMPARE(axis.labels(), (QStringList{"0", "0.5", "1"}));
    // A range that grows gets room for its end labels at once: the last
    // label is never clipped at the right edge.
    float wideMin = 1000;
    float wideMax = 40000;
    axis.setAxis(wideMin, wideMax);
    const QString last = axis.labels().last();
    const int lastTick = axis.border() + axis.count() * axis.step();
    const int right = lastTick + 1 + (plotLabelTextSize(axis.fontMetrics(), last).width() + 1) / 2;
    QVERIFY2(right <= axis.width(), qPrintable(QString("%1 ends at %2 of %3").arg(last).arg(right).arg(axis.width())));
}

void TestPlotAxis::equalBoundsShowOneValue()
{
    PlotAxis axis(Qt::Horizontal, 0, 1);
    axis.resize(400, 30);
    float min = 2.5f;
    float max = 2.5f;
    axis.setAxis(min, max);
    QCOMPARE(min, 2.5f);
    // Written once rather than as a row of equal numbers.
    QCOMPARE(axis.labels(), QStringList{"2.5"});
    axis.setLabelsShown(false);
    QCOMPARE(axis.labels(), QStringList());
}

void TestPlotAxis::reversedTwiceSwapsOnce()
{
    PlotAxis axis(Qt::Horizontal, 0, 1);
    axis.resize(400, 30);
    float min = 0;
    float max = 1;
    axis.setAxis(min, max);
    QCOMPARE(axis.min(), 0.0f);
    axis.setReversed(true);
    axis.setReversed(true);
    QVERIFY(axis.isReversed());
    QCOMPARE(axis.min(), 1.0f);
    QCOMPARE(axis.max(), 0.0f);
    axis.setReversed(false);
    QCOMPARE(axis.min(), 0.0f);
}

void TestPlotAxis::labelSizeIsThatOfAPlainLabel()
{
    for (const QString& text : {QString("0.725"), QString("-1e+06"), QString("12")}) {
        QLabel label(text);
        QCOMPARE(plotLabelTextSize(label.fontMetrics(), text), label.sizeHint());
    }
}

void TestPlotAxis::verticalLabelExchangesSizeHint()
{
    OrientableLabel label("Probability", Qt::Horizontal);
    const QSize plain = QLabel("Probability").sizeHint();
    QCOMPARE(label.sizeHint(), plain);
    QCOMPARE(label.sizePolicy().horizontalPolicy(), QLabel().sizePolicy().horizontalPolicy());
    label.setOrientation(Qt::Vertical);
    QCOMPARE(label.orientation(), Qt::Vertical);
    QCOMPARE(label.sizeHint(), plain.transposed());
    QCOMPARE(label.minimumSizeHint(), QLabel("Probability").minimumSizeHint().transposed());
    QCOMPARE(label.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(label.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    label.setOrientation(Qt::Horizontal);
    QCOMPARE(label.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(label.sizeHint(), plain);
    // Drawn rotated: the text's pixels run along the height.
    label.setOrientation(Qt::Vertical);
    label.resize(label.sizeHint());
    const QImage image = label.grab().toImage();
    QCOMPARE(image.size(), plain.transposed());
}

ZELMAR_TEST_MAIN(TestPlotAxis)
#include "tst_plotaxis.moc"
