// Rulers and the rotatable label framing a plot's view.
#include <cmath>

#include <QEvent>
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

void PlotAxis::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        _laidOut.clear();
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
    auto it = _laidOut.constFind(text);
    if (it != _laidOut.constEnd())
        return *it;
    if (_laidOut.size() > 256)
        _laidOut.clear();
    QStaticText staticText(text);
    staticText.setTextFormat(Qt::PlainText);
    staticText.prepare(QTransform(), font());
    return *_laidOut.insert(text, LaidOutLabel{staticText, plotLabelTextSize(fontMetrics(), text)});
}

int PlotAxis::labelBorder(float first, float last) const
{
    // Room for half of the end labels as drawn, plus the pixel they are
    // shifted by and one of anti-aliasing, so that none is clipped.
    const int a = laidOut(QString::number(first, 'g', _precision)).size.width();
    const int b = laidOut(QString::number(last, 'g', _precision)).size.width();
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

namespace {

// A static text is placed by its top-left corner, a label by its baseline.
template <typename Label>
void drawLabel(QPainter& painter, const QFontMetrics& metrics, const Label& label, const QPointF& baseline)
{
    painter.drawStaticText(baseline - QPointF(0, metrics.ascent()), label.text);
}

} // namespace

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
                    const LaidOutLabel& label = laidOut(texts.at(i / 5));
                    drawLabel(painter, metrics, label,
                              QPointF(w - label.size.width() - 12, label.size.height() / 2 - 2));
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
                    const LaidOutLabel& label = laidOut(texts.at(i / 5));
                    drawLabel(painter, metrics, label, QPointF(1 - label.size.width() / 2, 22.0));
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
