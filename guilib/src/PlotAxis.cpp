// Rulers and the rotatable label framing a plot's view.
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include "Plot.h"

namespace zelmar {

int plotAxisTickCount(int length)
{
    if (length <= 70)
        return 5;
    if (length <= 175)
        return 10;
    if (length <= 350)
        return 20;
    if (length <= 700)
        return 40;
    if (length <= 1000)
        return 60;
    if (length <= 1300)
        return 80;
    return 100;
}

void plotAxisRound(float& min, float& max, int labelIntervals)
{
    if (min == max || labelIntervals <= 0)
        return;
    const double g = std::fabs(double(max) - double(min)) / labelIntervals;
    double f = 1;
    for (int i = 0; i < 6; ++i) {
        const double gf = g * f;
        if (gf >= 1 && gf < 10)
            break;
        if (gf < 1)
            f *= 10;
        else
            f /= 10;
    }
    // Truncation in floating point: the same as a 32-bit integer for every
    // value that fits one, and no overflow for those that do not.
    min = static_cast<float>(std::trunc(double(min) * f - 0.9) / f);
    max = static_cast<float>(std::trunc(double(max) * f + 0.9) / f);
}

float plotAxisLabelValue(float first, float last, int labelIntervals, int j)
{
    return first + (last - first) / labelIntervals * j;
}

QSize plotLabelTextSize(const QFontMetrics& metrics, const QString& text)
{
    return metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, text)
        .size();
}

// ---- PlotAxis ----

PlotAxis::PlotAxis(Qt::Orientation orientation, float min, float max, QWidget* parent)
    : QWidget(parent), _orientation(orientation), _min(min), _max(max)
{
    _reversed = orientation == Qt::Vertical;
    setMinimumSize(15, 25);
    float a = min;
    float b = max;
    setAxis(a, b);
}

PlotAxis::~PlotAxis() = default;

QString PlotAxis::label(float first, float last, int j, int digits) const
{
    if (_integer)
        return QString::number(std::llround(double(plotAxisLabelValue(first, last, _count / 5, j))));
    return QString::number(plotAxisLabelValue(first, last, _count / 5, j), 'g', digits);
}

int PlotAxis::labelDigits(float first, float last) const
{
    // Two ticks never read the same: a narrow range far from zero takes
    // the digits it needs beyond the usual ones.
    constexpr int kMostDigits = 9;
    const int intervals = first == last ? 0 : _count / 5;
    int digits = _precision;
    for (; digits < kMostDigits; ++digits) {
        bool distinct = true;
        for (int j = 1; j <= intervals && distinct; ++j)
            distinct = label(first, last, j - 1, digits) != label(first, last, j, digits);
        if (distinct)
            break;
    }
    return digits;
}

PlotAxis::Placement PlotAxis::placement(float min, float max) const
{
    return Placement{min,
                     max,
                     _orientation == Qt::Vertical ? height() : width(),
                     _count,
                     _step,
                     _border,
                     minimumWidth(),
                     _min,
                     _max,
                     _rounded,
                     _reversed,
                     _labelsShown};
}

const QString& PlotAxis::fontKey() const
{
    if (_fontKey.isEmpty())
        _fontKey = font().key() + QLatin1Char('\n');
    return _fontKey;
}

void PlotAxis::keepLabels() const
{
    // The labels do not depend on the width they give the ruler.
    Placement now = placement(0, 0);
    now.minimumWidth = 0;
    if (_labelsKept && now == _labelsFor && _labelsWidth == width())
        return;
    QStringList texts;
    if (_labelsShown) {
        // A single value is written once, at the first tick where it sits.
        const int last = _min == _max ? 0 : _count / 5;
        const int digits = labelDigits(_min, _max);
        for (int j = 0; j <= last; ++j)
            texts.append(label(_min, _max, j, digits));
    }
    _labels = texts;
    _labelsKept = true;
    _labelsFor = now;
    _labelsWidth = width();
    _drawn = drawnLabelsOf(texts);
}

QStringList PlotAxis::labels() const
{
    keepLabels();
    return _labels;
}

QVector<PlotAxis::DrawnLabel> PlotAxis::drawnLabels() const
{
    keepLabels();
    return _drawn;
}

void PlotAxis::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // Every size kept was measured in the old font.
        _fontKey.clear();
        _lineHeight = 0;
        _placed = false;
        _labelsKept = false;
    }
    QWidget::changeEvent(event);
}

void PlotAxis::setLabelsShown(bool shown)
{
    if (_labelsShown == shown)
        return;
    _labelsShown = shown;
    update();
}

PlotAxis::LaidOutLabel& PlotAxis::laidOut(const QString& text) const
{
    // One cache for every ruler of the GUI thread: figures show the same few
    // numbers in the same font, and a closing figure has nothing to free.
    // Never destroyed: laid-out text may hold fonts that go with the
    // application.
    static auto* cache = new QHash<QString, LaidOutLabel>();
    const QString key = fontKey() + text;
    auto it = cache->find(key);
    if (it != cache->end())
        return *it;
    if (cache->size() > 1024)
        cache->clear();
    // A label is a number, one line: as wide as its advance, as high as any
    // line of the font. Measured once, where laying it out would cost more
    // than drawing it.
    const qreal advance = QFontMetricsF(font()).horizontalAdvance(text);
    const QSize size(qCeil(advance), lineHeight());
    return *cache->insert(key, LaidOutLabel{QStaticText(), size, qRound(advance), 0});
}

int PlotAxis::lineHeight() const
{
    if (_lineHeight == 0)
        _lineHeight = plotLabelTextSize(fontMetrics(), QStringLiteral("0")).height();
    return _lineHeight;
}

void PlotAxis::drawLabel(QPainter& painter, const QPoint& topLeft, const QString& text) const
{
    // Texts of a scrolling range are drawn once or twice: they are laid out
    // for drawing again only once they are.
    LaidOutLabel& label = laidOut(text);
    if (label.draws < 1) {
        ++label.draws;
        painter.drawText(topLeft + QPoint(0, painter.fontMetrics().ascent()), text);
        return;
    }
    if (label.draws == 1) {
        ++label.draws;
        label.text = QStaticText(text);
        label.text.setTextFormat(Qt::PlainText);
        label.text.prepare(QTransform(), font());
    }
    painter.drawStaticText(topLeft, label.text);
}

int PlotAxis::labelBorder(float first, float last) const
{
    // Room for half of the end labels as drawn, plus the pixel they are
    // shifted by and one of anti-aliasing, so that none is clipped.
    const int digits = labelDigits(first, last);
    const int a = laidOut(QString::number(first, 'g', digits)).size.width();
    const int b = laidOut(QString::number(last, 'g', digits)).size.width();
    return (std::max(a, b) + 1) / 2 + 2;
}

void PlotAxis::layoutTicks(int b, float& min, float& max)
{
    // A widget shorter than its borders has no room for ticks; never a
    // negative length.
    const int a = std::max(0, (_orientation == Qt::Vertical ? height() : width()) - 2 * b);
    _count = plotAxisTickCount(a);
    if (_rounded)
        plotAxisRound(min, max, _count / 5);
    if (_rounded && _integer && _count / 5 > 0) {
        // Whole steps between the labels: the span a multiple of their count.
        // Round steps (1, 2, 2.5, 3, 4, 5, 6 or 8 times a power of ten) in
        // whole numbers.
        const double intervals = _count / 5;
        double step = 1.0;
        for (double scale = 1.0; scale < 1e9; scale *= 10.0) {
            bool found = false;
            for (double m : {1.0, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0}) {
                const double candidate = m * scale;
                if (candidate != std::floor(candidate))
                    continue;
                const double first = std::floor(double(min) / candidate) * candidate;
                if (first + candidate * intervals >= double(max)) {
                    step = candidate;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        const double first = std::floor(double(min) / step) * step;
        min = float(first);
        max = float(first + step * intervals);
    }
    if (_reversed) {
        _min = max;
        _max = min;
    } else {
        _min = min;
        _max = max;
    }
    _step = a / _count;
    const int r = a % _count;
    _border = b + (r + 1) / 2;
}

void PlotAxis::setAxis(float& min, float& max)
{
    const Placement from = placement(min, max);
    if (_placed && from == _placedFrom) {
        _count = _placedTo.count;
        _step = _placedTo.step;
        _border = _placedTo.border;
        _min = _placedTo.shownMin;
        _max = _placedTo.shownMax;
        min = _placedTo.min;
        max = _placedTo.max;
        if (minimumWidth() != _placedTo.minimumWidth)
            setMinimumWidth(_placedTo.minimumWidth);
        return;
    }
    placeTicks(min, max);
    _placed = true;
    _placedFrom = from;
    _placedTo = placement(min, max);
}

void PlotAxis::placeTicks(float& min, float& max)
{
    const QFontMetrics metrics = fontMetrics();
    float first = min;
    float last = max;
    if (_orientation == Qt::Vertical) {
        layoutTicks(metrics.height() / 2, first, last);
        int widest = 0;
        for (const QString& text : labels())
            widest = std::max(widest, laidOut(text).advance);
        // Wider at once; narrower only by more than two digits, so that a
        // scrolling range does not move the figure's area to and fro.
        const int width = 15 + widest;
        const int slack = 2 * laidOut(QStringLiteral("0")).advance;
        if (width > minimumWidth() || width < minimumWidth() - slack)
            setMinimumWidth(width);
    } else {
        // The border follows the labels of this range, not the previous
        // one's: a range that grew would clip its last label otherwise.
        const int previous = labelBorder(_min, _max);
        layoutTicks(previous, first, last);
        const int b = labelBorder(_min, _max);
        if (b > previous) {
            first = min;
            last = max;
            layoutTicks(b, first, last);
        }
    }
    min = first;
    max = last;
}

void PlotAxis::setIntegerTicks(bool integer)
{
    if (_integer == integer)
        return;
    _integer = integer;
    _placed = false;
    _labelsKept = false;
    update();
}

void PlotAxis::setReversed(bool reversed)
{
    if (_reversed != reversed)
        std::swap(_min, _max);
    _reversed = reversed;
}

QVector<QRect> PlotAxis::labelRects(const QStringList& texts) const
{
    const int ascent = fontMetrics().ascent();
    QVector<QRect> rects;
    rects.reserve(texts.size());
    for (int j = 0; j < texts.size(); ++j) {
        const QSize size = laidOut(texts.at(j)).size;
        const int tick = _border + 5 * j * _step;
        if (_orientation == Qt::Vertical)
            rects.append(QRect(QPoint(width() - size.width() - 12, tick + size.height() / 2 - 2 - ascent), size));
        else
            rects.append(QRect(QPoint(tick + 1 - size.width() / 2, 22 - ascent), size));
    }
    return rects;
}

QVector<PlotAxis::DrawnLabel> PlotAxis::labelsEvery(const QVector<QRect>& rects, int stride) const
{
    QVector<DrawnLabel> drawn;
    for (int j = 0; j < rects.size(); j += stride)
        drawn.append(DrawnLabel{j, rects.at(j)});
    return drawn;
}

QVector<PlotAxis::DrawnLabel> PlotAxis::drawnLabelsOf(const QStringList& texts) const
{
    const QVector<QRect> rects = labelRects(texts);
    const int intervals = texts.size() - 1;
    if (intervals <= 0)
        return labelsEvery(rects, 1);
    // Neighbours keep a space (horizontal) or two pixels (vertical) apart.
    const int gap = _orientation == Qt::Horizontal ? fontMetrics().horizontalAdvance(QLatin1Char(' ')) : 2;
    for (int stride = 1; stride <= intervals; ++stride) {
        if (intervals % stride != 0)
            continue;
        bool apart = true;
        for (int k = stride; k <= intervals && apart; k += stride) {
            const QRect& a = rects.at(k - stride);
            const QRect& b = rects.at(k);
            apart = _orientation == Qt::Horizontal ? a.right() + gap < b.left() : a.bottom() + gap < b.top();
        }
        if (apart)
            return labelsEvery(rects, stride);
    }
    // Not even the two ends fit: the first value alone.
    return labelsEvery(rects, intervals + 1);
}

void PlotAxis::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter);
}

void PlotAxis::paint(QPainter& painter) const
{
    const QStringList texts = labels();
    const int w = width();
    for (int i = 0; i <= _count; ++i) {
        const int length = i % 5 == 0 ? 10 : 5;
        const int tick = _border + i * _step;
        if (_orientation == Qt::Vertical)
            painter.drawLine(w, tick, w - length, tick);
        else
            painter.drawLine(tick, 0, tick, length);
    }
    for (const DrawnLabel& label : drawnLabels())
        drawLabel(painter, label.rect.topLeft(), texts.at(label.index));
}

// ---- OrientableLabel ----

OrientableLabel::OrientableLabel(const QString& text, Qt::Orientation orientation, QWidget* parent)
    : QLabel(text, parent), _orientation(orientation)
{
}

OrientableLabel::~OrientableLabel() = default;

void OrientableLabel::setOrientation(Qt::Orientation orientation)
{
    _orientation = orientation;
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    else if (orientation == Qt::Vertical)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

QSize OrientableLabel::sizeHint() const
{
    const QSize size = QLabel::sizeHint();
    return _orientation == Qt::Vertical ? size.transposed() : size;
}

QSize OrientableLabel::minimumSizeHint() const
{
    const QSize size = QLabel::minimumSizeHint();
    return _orientation == Qt::Vertical ? size.transposed() : size;
}

void OrientableLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect rect(0, 0, width(), height());
    if (_orientation == Qt::Vertical) {
        painter.rotate(-90);
        painter.translate(-height(), 0);
        rect = QRect(0, 0, height(), width());
    }
    int flags = int(alignment());
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    painter.drawText(rect, flags, text());
}

} // namespace zelmar
