// Rulers and the rotatable label framing a plot's view.
#include <cmath>

#include <QFontMetrics>
#include <QPainter>

#include <korvo/ULogger.h>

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

PlotAxis::~PlotAxis()
{
    UDEBUG("%s", "");
}

QString PlotAxis::label(float first, float last, int j) const
{
    return QString::number(plotAxisLabelValue(first, last, _count / 5, j), 'g', _precision);
}

QStringList PlotAxis::labels() const
{
    QStringList texts;
    if (!_labelsShown)
        return texts;
    // A single value is written once, at the first tick where it sits.
    const int last = _min == _max ? 0 : _count / 5;
    for (int j = 0; j <= last; ++j)
        texts.append(label(_min, _max, j));
    return texts;
}

void PlotAxis::setLabelsShown(bool shown)
{
    if (_labelsShown == shown)
        return;
    _labelsShown = shown;
    update();
}

int PlotAxis::labelBorder(float first, float last) const
{
    // Room for half of the end labels as drawn, plus the pixel they are
    // shifted by and one of anti-aliasing, so that none is clipped.
    const QFontMetrics metrics = fontMetrics();
    const int a = plotLabelTextSize(metrics, QString::number(first, 'g', _precision)).width();
    const int b = plotLabelTextSize(metrics, QString::number(last, 'g', _precision)).width();
    return (std::max(a, b) + 1) / 2 + 2;
}

void PlotAxis::layoutTicks(int b, float& min, float& max)
{
    // A widget shorter than its borders has no room for ticks; never a
    // negative length.
    const int a = std::max(0, (_orientation == Qt::Vertical ? height() : width()) - 2 * b);
    _count = plotAxisTickCount(a);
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

void PlotAxis::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const QStringList texts = labels();
    const int w = width();
    if (_orientation == Qt::Vertical) {
        painter.translate(0, _border);
        for (int i = 0; i <= _count; ++i) {
            if (i % 5 == 0) {
                painter.drawLine(w, 0, w - 10, 0);
                if (i / 5 < texts.size()) {
                    const QString& text = texts.at(i / 5);
                    const QSize size = plotLabelTextSize(metrics, text);
                    painter.drawText(QPointF(w - size.width() - 12, size.height() / 2 - 2), text);
                }
            } else {
                painter.drawLine(w, 0, w - 5, 0);
            }
            painter.translate(0, _step);
        }
    } else {
        painter.translate(_border, 0);
        for (int i = 0; i <= _count; ++i) {
            if (i % 5 == 0) {
                painter.drawLine(0, 0, 0, 10);
                if (i / 5 < texts.size()) {
                    const QString& text = texts.at(i / 5);
                    const QSize size = plotLabelTextSize(metrics, text);
                    painter.drawText(QPointF(1 - size.width() / 2, 22.0), text);
                }
            } else {
                painter.drawLine(0, 0, 0, 5);
            }
            painter.translate(_step, 0);
        }
    }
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
