// Rulers and the rotatable label framing a plot's view.
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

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

QStringList PlotAxis::labels() const
{
    QStringList texts;
    if (!_labelsShown)
        return texts;
    // A single value is written once, at the first tick where it sits.
    const int last = _min == _max ? 0 : _count / 5;
    const int digits = labelDigits(_min, _max);
    for (int j = 0; j <= last; ++j)
        texts.append(label(_min, _max, j, digits));
    return texts;
}

void PlotAxis::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        _fontKey.clear();
    QWidget::changeEvent(event);
}

void PlotAxis::setLabelsShown(bool shown)
{
    if (_labelsShown == shown)
        return;
    _labelsShown = shown;
    update();
}

const PlotAxis::LaidOutLabel& PlotAxis::laidOut(const QString& text) const
{
    // One cache for every ruler of the GUI thread: figures show the same few
    // numbers in the same font, and a closing figure has nothing to free.
    // Never destroyed: laid-out text may hold fonts that go with the
    // application.
    static auto* cache = new QHash<QString, LaidOutLabel>();
    if (_fontKey.isEmpty())
        _fontKey = font().key() + QLatin1Char('\n');
    const QString key = _fontKey + text;
    auto it = cache->constFind(key);
    if (it != cache->constEnd())
        return *it;
    if (cache->size() > 1024)
        cache->clear();
    QStaticText staticText(text);
    staticText.setTextFormat(Qt::PlainText);
    staticText.prepare(QTransform(), font());
    return *cache->insert(key, LaidOutLabel{staticText, plotLabelTextSize(fontMetrics(), text)});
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
    const QFontMetrics metrics = fontMetrics();
    float first = min;
    float last = max;
    if (_orientation == Qt::Vertical) {
        layoutTicks(metrics.height() / 2, first, last);
        int widest = 0;
        for (const QString& text : labels())
            widest = std::max(widest, metrics.horizontalAdvance(text));
        const int width = 15 + widest;
        if (minimumWidth() != width)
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

void PlotAxis::setReversed(bool reversed)
{
    if (_reversed != reversed)
        std::swap(_min, _max);
    _reversed = reversed;
}

QRect PlotAxis::labelRect(const QString& text, int j) const
{
    const QSize size = laidOut(text).size;
    const int tick = _border + 5 * j * _step;
    const int ascent = fontMetrics().ascent();
    if (_orientation == Qt::Vertical)
        return QRect(QPoint(width() - size.width() - 12, tick + size.height() / 2 - 2 - ascent), size);
    return QRect(QPoint(tick + 1 - size.width() / 2, 22 - ascent), size);
}

QVector<PlotAxis::DrawnLabel> PlotAxis::labelsEvery(const QStringList& texts, int stride) const
{
    QVector<DrawnLabel> drawn;
    for (int j = 0; j < texts.size(); j += stride)
        drawn.append(DrawnLabel{j, labelRect(texts.at(j), j)});
    return drawn;
}

QVector<PlotAxis::DrawnLabel> PlotAxis::drawnLabels() const
{
    const QStringList texts = labels();
    const int intervals = texts.size() - 1;
    if (intervals <= 0)
        return labelsEvery(texts, 1);
    // Neighbours keep a space (horizontal) or two pixels (vertical) apart.
    const int gap = _orientation == Qt::Horizontal ? fontMetrics().horizontalAdvance(QLatin1Char(' ')) : 2;
    for (int stride = 1; stride <= intervals; ++stride) {
        if (intervals % stride != 0)
            continue;
        const QVector<DrawnLabel> drawn = labelsEvery(texts, stride);
        bool apart = true;
        for (int k = 1; k < drawn.size() && apart; ++k) {
            const QRect& a = drawn.at(k - 1).rect;
            const QRect& b = drawn.at(k).rect;
            apart = _orientation == Qt::Horizontal ? a.right() + gap < b.left() : a.bottom() + gap < b.top();
        }
        if (apart)
            return drawn;
    }
    // Not even the two ends fit: the first value alone.
    return labelsEvery(texts, intervals + 1);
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
        painter.drawStaticText(label.rect.topLeft(), laidOut(texts.at(label.index)).text);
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
