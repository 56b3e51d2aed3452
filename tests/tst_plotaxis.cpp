// Rulers: tick density, rounding, labels; the rotatable label.
#include <QLabel>
#include <QtTest>

#include "Plot.h"
#include "TestSupport.h"

using namespace zelmar;

// Checks the rulers and the rotatable label, mostly against worked numbers. The tick count and the
// rounding are tested as plain functions, then through PlotAxis, which applies them when setAxis()
// is given a range. A slot ending in _data fills a table, and QtTest runs the slot of the same
// name without the suffix once per row. Each test builds its own widgets. setAxis() rounds the
// bounds it is given in place, and the ruler's border follows the range of the call before, so
// several tests call it twice with fresh copies.
class TestPlotAxis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tickCountByLength_data();
    void tickCountByLength();
    void rounding_data();
    void rounding();
    void verticalRulerWorkedExample();
    void verticalRulerNarrowsOnlyByMoreThanTwoDigits_data();
    void verticalRulerNarrowsOnlyByMoreThanTwoDigits();
    void horizontalRulerUnitRange();
    void equalBoundsShowOneValue();
    void reversedTwiceSwapsOnce();
    void neighbouringLabelsNeverReadTheSame_data();
    void neighbouringLabelsNeverReadTheSame();
    void labelsNeverOverlap_data();
    void labelsNeverOverlap();
    void labelSizeIsThatOfAPlainLabel();
    void labelsAreMeasuredInEachRulersFont();
    void verticalLabelExchangesSizeHint();
};

void TestPlotAxis::tickCountByLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("count");
    // The rows sit in pairs on both sides of each step: 70 px still gives 5 ticks and 71 px gives
    // 10. Zero and negative lengths fall into the lowest band, and the count stops growing at 100.
    const int rows[][2] = {{-5, 5},   {0, 5},    {70, 5},    {71, 10},   {175, 10},  {176, 20},   {350, 20},  {351, 40},
                           {700, 40}, {701, 60}, {1000, 60}, {1001, 80}, {1300, 80}, {1301, 100}, {5000, 100}};
    // The length also names the row, so a failure report tells which side of a step broke.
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
    // The bounds move outward to tenths: 0.81 goes up to 0.9, while 0.37 goes down to 0.2 and not
    // to the nearer 0.3. verticalRulerWorkedExample expects the same pair from the widget.
    QTest::newRow("worked example") << 0.37f << 0.81f << 4 << 0.2f << 0.9f;
    // A lower bound of zero stays where it is, although it is an exact multiple too; compare the
    // lower bound 2 below, which moves to 1.
    QTest::newRow("unit range stays") << 0.0f << 1.0f << 2 << 0.0f << 1.0f;
    QTest::newRow("negative range") << -0.35f << 0.35f << 2 << -0.4f << 0.4f;
    // An exact multiple on the lower bound moves down one unit.
    QTest::newRow("exact lower multiple") << 2.0f << 7.5f << 1 << 1.0f << 8.0f;
    QTest::newRow("large range") << 0.0f << 5000.0f << 2 << 0.0f << 5000.0f;
    // With no distance between the bounds there is nothing to derive a unit from, so both come
    // back untouched.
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
    // The bounds are passed by reference and overwritten. QFETCH made local copies, so the table
    // row itself keeps its values.
    plotAxisRound(min, max, intervals);
    // QCOMPARE on floats allows a relative difference of about 1 in 100,000, so 0.2f need not
    // match bit for bit. Against zero that tolerance vanishes and the result has to be exactly 0.
    QCOMPARE(min, roundedMin);
    QCOMPARE(max, roundedMax);
}

void TestPlotAxis::verticalRulerWorkedExample()
{
    PlotAxis axis(Qt::Vertical, 0, 1);
    // Half a text line is needed at each end, because the end labels are centred on the first and
    // last tick.
    const int b = axis.fontMetrics().height() / 2;
    // Once both halves are taken off, 288 px remain, which lies in the band of 20 ticks. 288 / 20
    // gives a whole step of 14 px, or 280 px in all, and the 8 px left over are split between the
    // two ends: hence the border of b + 4 below.
    axis.resize(60, 288 + 2 * b);
    float min = 0.37f;
    float max = 0.81f;
    axis.setAxis(min, max);
    QCOMPARE(min, 0.2f);
    QCOMPARE(max, 0.9f);
    QCOMPARE(axis.count(), 20);
    QCOMPARE(axis.step(), 14);
    QCOMPARE(axis.border(), b + 4);
    // A vertical ruler lists its labels from the top, so the largest comes first. Of 20 tick
    // intervals each fifth carries a label, which makes 4 label intervals of (0.9 - 0.2) / 4 =
    // 0.175.
    QCOMPARE(axis.labels(), (QStringList{"0.9", "0.725", "0.55", "0.375", "0.2"}));
    QCOMPARE(axis.drawnLabels().size(), 5);
    int widest = 0;
    for (const QString& label : axis.labels())
        widest = std::max(widest, axis.fontMetrics().horizontalAdvance(label));
    // The width follows the widest label in the ruler's own font, plus a fixed 15 px.
    QCOMPARE(axis.minimumWidth(), 15 + widest);
    QCOMPARE(axis.minimumHeight(), 25);
}

void TestPlotAxis::verticalRulerNarrowsOnlyByMoreThanTwoDigits_data()
{
    // A range with wide labels first, then another.
    QTest::addColumn<float>("min");
    QTest::addColumn<float>("max");
    QTest::addColumn<bool>("narrowed");
    // The column tells whether the width may fall below that of the first range. This range needs
    // at least as much room, so the ruler may grow but not shrink.
    QTest::newRow("wider") << -123456.7f << 987654.3f << false;
    // Slightly shorter numbers keep the earlier width, so small changes of range do not make the
    // ruler jump.
    QTest::newRow("one digit less") << -1234.5f << 9876.5f << false;
    QTest::newRow("much narrower") << 0.0f << 1.0f << true;
}

void TestPlotAxis::verticalRulerNarrowsOnlyByMoreThanTwoDigits()
{
    QFETCH(float, min);
    QFETCH(float, max);
    QFETCH(bool, narrowed);
    PlotAxis axis(Qt::Vertical, 0, 1);
    axis.resize(60, 300);
    float a = -12345.6f;
    float b = 98765.4f;
    // The first range sets the width that the second one is measured against.
    axis.setAxis(a, b);
    const int wide = axis.minimumWidth();
    // The call above replaced a and b by rounded bounds, so both are set anew.
    a = min;
    b = max;
    axis.setAxis(a, b);
    int widest = 0;
    for (const QString& label : axis.labels())
        widest = std::max(widest, axis.fontMetrics().horizontalAdvance(label));
    // Always wide enough for its labels.
    QVERIFY(axis.minimumWidth() >= 15 + widest);
    // When the ruler is not narrowed, the larger of the old and the needed width covers both
    // cases: growing for wider labels and staying for slightly shorter ones.
    if (narrowed)
        QCOMPARE(axis.minimumWidth(), 15 + widest);
    else
        QCOMPARE(axis.minimumWidth(), std::max(wide, 15 + widest));
}

void TestPlotAxis::horizontalRulerUnitRange()
{
    PlotAxis axis(Qt::Horizontal, 0, 1);
    const int b = axis.fontMetrics().horizontalAdvance("1") / 2;
    // 120 px remain between the borders, which lies in the band of 10 ticks. A label on each fifth
    // tick then gives the three texts 0, 0.5 and 1.
    axis.resize(120 + 2 * b, 30);
    float min = 0;
    float max = 1;
    axis.setAxis(min, max);
    QCOMPARE(axis.count(), 10);
    QCOMPARE(axis.labels(), (QStringList{"0", "0.5", "1"}));
    QCOMPARE(axis.drawnLabels().size(), 3);
    // A range that grows gets room for its end labels at once: the last
    // label is never clipped at the right edge.
    float wideMin = 1000;
    float wideMax = 40000;
    // Called once on purpose: the new labels are much wider than "1", and the border has to suit
    // them without waiting for a second call.
    axis.setAxis(wideMin, wideMax);
    const QString last = axis.labels().last();
    const int lastTick = axis.border() + axis.count() * axis.step();
    // The label is centred on the last tick, so half its width, rounded up, lies to the right of
    // it. A label 41 px wide reaches 21 px past the tick's own pixel.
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
    // Hiding the labels empties the list at once, with no new setAxis() call.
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
    // The second call must change nothing. If it merely swapped the bounds, min() would be back at
    // 0 while isReversed() still said true.
    axis.setReversed(true);
    QVERIFY(axis.isReversed());
    QCOMPARE(axis.min(), 1.0f);
    QCOMPARE(axis.max(), 0.0f);
    axis.setReversed(false);
    QCOMPARE(axis.min(), 0.0f);
}

void TestPlotAxis::neighbouringLabelsNeverReadTheSame_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<float>("min");
    QTest::addColumn<float>("max");
    // The column "usual" holds one label that has to appear. Rows that leave it blank check only
    // that neighbours differ and fit.
    QTest::addColumn<QString>("usual");
    // A narrow range far from zero, as a ratio near 1 gives.
    QTest::newRow("vertical near 1") << int(Qt::Vertical) << 1.0091f << 1.0121f << QString();
    // With four digits, 1000.3 and 1000.4 would both read 1000, so the ruler has to write more
    // digits here.
    QTest::newRow("horizontal near 1000") << int(Qt::Horizontal) << 1000.1f << 1000.9f << QString();
    // Ranges the usual four digits tell apart keep them.
    QTest::newRow("vertical unit") << int(Qt::Vertical) << 0.37f << 0.81f << QString("0.725");
    QTest::newRow("horizontal wide") << int(Qt::Horizontal) << 1000.0f << 40000.0f << QString();
}

void TestPlotAxis::neighbouringLabelsNeverReadTheSame()
{
    QFETCH(int, orientation);
    QFETCH(float, min);
    QFETCH(float, max);
    QFETCH(QString, usual);
    PlotAxis axis(Qt::Orientation(orientation), 0, 1);
    // The long side follows the orientation: 300 px high or 400 px wide.
    axis.resize(orientation == Qt::Vertical ? 60 : 400, orientation == Qt::Vertical ? 300 : 30);
    // The border follows the previous range: set it twice, as repaints do.
    for (int i = 0; i < 2; ++i) {
        // Fresh copies on each pass. Feeding the rounded bounds back in could widen the range
        // again, since an exact multiple on the lower bound moves down one unit.
        float first = min;
        float last = max;
        axis.setAxis(first, last);
    }
    const QStringList texts = axis.labels();
    // Without this a ruler showing a single label, as it does for equal bounds, would pass the
    // loop below with nothing compared.
    QVERIFY(texts.size() >= 3);
    for (int j = 1; j < texts.size(); ++j)
        QVERIFY2(texts[j] != texts[j - 1], qPrintable(texts.join(' ')));
    if (!usual.isEmpty())
        QVERIFY2(texts.contains(usual), qPrintable(texts.join(' ')));
    // Extra digits make the labels longer, so the right edge is checked here as well, with the
    // same sum as in horizontalRulerUnitRange.
    if (orientation == Qt::Horizontal) {
        const QString last = texts.last();
        const int lastTick = axis.border() + axis.count() * axis.step();
        const int right = lastTick + 1 + (plotLabelTextSize(axis.fontMetrics(), last).width() + 1) / 2;
        QVERIFY2(right <= axis.width(),
                 qPrintable(QString("%1 ends at %2 of %3").arg(last).arg(right).arg(axis.width())));
    }
}

void TestPlotAxis::labelsNeverOverlap_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("length");
    QTest::addColumn<float>("min");
    QTest::addColumn<float>("max");
    // A lower limit and not an exact number, because how many labels fit depends on the font of
    // the machine.
    QTest::addColumn<int>("fewestDrawn");
    const int h = Qt::Horizontal;
    const int v = Qt::Vertical;
    QTest::newRow("0..100000 over 400 px") << h << 400 << 0.0f << 100000.0f << 2;
    QTest::newRow("0..100000 over 1400 px") << h << 1400 << 0.0f << 100000.0f << 3;
    QTest::newRow("0..100000 over 120 px") << h << 120 << 0.0f << 100000.0f << 1;
    QTest::newRow("long decimals over 700 px") << h << 700 << 0.123f << 0.987f << 2;
    QTest::newRow("negative large over 900 px") << h << 900 << -123456.0f << 98765.0f << 2;
    // 600 px gives 40 ticks, and a label on each fifth makes 9. They are short enough that none
    // may be left out.
    QTest::newRow("short labels keep all") << h << 600 << 0.0f << 10.0f << 9;
    QTest::newRow("vertical 60 px") << v << 60 << 0.0f << 1.0f << 1;
    QTest::newRow("vertical 180 px") << v << 180 << 0.0f << 1.0f << 2;
    QTest::newRow("vertical 1400 px") << v << 1400 << 0.0f << 100000.0f << 2;
}

void TestPlotAxis::labelsNeverOverlap()
{
    QFETCH(int, orientation);
    QFETCH(int, length);
    QFETCH(float, min);
    QFETCH(float, max);
    QFETCH(int, fewestDrawn);
    PlotAxis axis(Qt::Orientation(orientation), 0, 1);
    if (orientation == Qt::Horizontal)
        axis.resize(length, 30);
    else
        axis.resize(80, length);
    // Twice, as the plot does on successive repaints: the border follows.
    for (int pass = 0; pass < 2; ++pass) {
        float a = min;
        float b = max;
        axis.setAxis(a, b);
    }
    // labels() holds all the texts, drawnLabels() those that found room. The index of a drawn
    // label points into the texts.
    const QStringList texts = axis.labels();
    const QVector<PlotAxis::DrawnLabel> drawn = axis.drawnLabels();
    // Each row asks for at least one label, so first() and at(0) below have an element to read.
    QVERIFY2(drawn.size() >= fewestDrawn, qPrintable(QString::number(drawn.size())));
    QCOMPARE(drawn.first().index, 0);
    // Comparing neighbours is enough, as the labels follow one another along the ruler. Rectangles
    // that touch without sharing a pixel pass. Indexes 0, 3, 6 are evenly spread, 0, 3, 5 are not.
    for (int k = 1; k < drawn.size(); ++k) {
        const QRect& previous = drawn.at(k - 1).rect;
        const QRect& next = drawn.at(k).rect;
        QVERIFY2(!previous.intersects(next), qPrintable(QString("\"%1\" %2 and \"%3\" %4")
                                                            .arg(texts.at(drawn.at(k - 1).index))
                                                            .arg(QString("(%1,%2 %3x%4)")
                                                                     .arg(previous.x())
                                                                     .arg(previous.y())
                                                                     .arg(previous.width())
                                                                     .arg(previous.height()))
                                                            .arg(texts.at(drawn.at(k).index))
                                                            .arg(QString("(%1,%2)").arg(next.x()).arg(next.y()))));
        // Evenly spread: the same number of labelled intervals between any two.
        QCOMPARE(drawn.at(k).index - drawn.at(k - 1).index, drawn.at(1).index - drawn.at(0).index);
    }
}

void TestPlotAxis::labelsAreMeasuredInEachRulersFont()
{
    // Laid-out labels are shared between rulers: a number written in one
    // font never lends its size to a ruler in another.
    PlotAxis small(Qt::Horizontal, 0, 1);
    PlotAxis large(Qt::Horizontal, 0, 1);
    QFont font = small.font();
    font.setPixelSize(8);
    small.setFont(font);
    QFont largeFont = font;
    largeFont.setPixelSize(30);
    large.setFont(largeFont);
    auto borderFor = [](PlotAxis& axis) {
        axis.resize(600, 40);
        // The border follows the range of the call before.
        for (int i = 0; i < 2; ++i) {
            float min = 1000;
            float max = 40000;
            axis.setAxis(min, max);
        }
        return axis.border();
    };
    // The small ruler goes first, so the numbers are already laid out at 8 px when the large one
    // asks for the same texts.
    const int smallBorder = borderFor(small);
    const int largeBorder = borderFor(large);
    QVERIFY2(largeBorder > smallBorder, qPrintable(QString("%1 vs %2").arg(largeBorder).arg(smallBorder)));
    // A ruler whose font changes measures its labels afresh.
    small.setFont(largeFont);
    // Same font, size and range as the large ruler, so the border has to be equal and not just
    // bigger than before.
    QCOMPARE(borderFor(small), largeBorder);
}

void TestPlotAxis::labelSizeIsThatOfAPlainLabel()
{
    // A decimal, a negative exponent form and a plain integer must match QLabel to the pixel. Both
    // sides use the label's own font metrics.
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
    // Built horizontal, the label keeps the size policy of a plain QLabel; only a later change of
    // orientation sets another.
    QCOMPARE(label.sizePolicy().horizontalPolicy(), QLabel().sizePolicy().horizontalPolicy());
    label.setOrientation(Qt::Vertical);
    QCOMPARE(label.orientation(), Qt::Vertical);
    QCOMPARE(label.sizeHint(), plain.transposed());
    QCOMPARE(label.minimumSizeHint(), QLabel("Probability").minimumSizeHint().transposed());
    QCOMPARE(label.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(label.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    label.setOrientation(Qt::Horizontal);
    // Turning back does not restore the policy seen at the start: the vertical one is now Fixed,
    // where a new QLabel has Preferred.
    QCOMPARE(label.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(label.sizeHint(), plain);
    // Drawn rotated: the text's pixels run along the height.
    label.setOrientation(Qt::Vertical);
    label.resize(label.sizeHint());
    // grab() renders the widget without showing it. The image is in device pixels, so the sizes
    // agree at a device pixel ratio of 1.
    const QImage image = label.grab().toImage();
    QCOMPARE(image.size(), plain.transposed());
}

// The .moc include that follows brings in the meta-object code of the Q_OBJECT class declared in
// this source file; without it the program does not link.
ZELMAR_TEST_MAIN(TestPlotAxis)
#include "tst_plotaxis.moc"
