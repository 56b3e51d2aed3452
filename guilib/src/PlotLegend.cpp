// The legend at the right of a plot and its entries.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <korvo/ULogger.h>

#include "Plot.h"

namespace zelmar {

QString plotCurveDataText(const QVector<float>& x, const QVector<float>& y)
{
    QStringList xs;
    QStringList ys;
    for (float v : x)
        xs.append(QString::number(v, 'g', 6));
    for (float v : y)
        ys.append(QString::number(v, 'g', 6));
    return xs.join(' ') + "\n" + ys.join(' ');
}

// ---- PlotLegendItem ----

PlotLegendItem::PlotLegendItem(const PlotCurve* curve, QWidget* parent) : QPushButton(parent), _curve(curve)
{
    setText(QString(curve->name()).replace('_', ' '));
    _aChangeText = new QAction(tr("Change text..."), this);
    _aResetText = new QAction(tr("Reset text..."), this);
    _aRemoveCurve = new QAction(tr("Remove this curve"), this);
    _aCopyToClipboard = new QAction(tr("Copy curve data to the clipboard"), this);
    _menu = new QMenu(tr("Curve"), this);
    _menu->addAction(_aChangeText);
    _menu->addAction(_aResetText);
    _menu->addAction(_aRemoveCurve);
    _menu->addAction(_aCopyToClipboard);
    connect(_aChangeText, &QAction::triggered, this, &PlotLegendItem::changeText);
    connect(_aResetText, &QAction::triggered, this, [this]() { setText(_curve->name()); });
    connect(_aRemoveCurve, &QAction::triggered, this, [this]() { Q_EMIT legendItemRemoved(_curve); });
    connect(_aCopyToClipboard, &QAction::triggered, this, &PlotLegendItem::copyToClipboard);
}

PlotLegendItem::~PlotLegendItem() = default;

void PlotLegendItem::contextMenuEvent(QContextMenuEvent* event)
{
    // The chosen action's triggered() does the work.
    _menu->exec(event->globalPos());
}

void PlotLegendItem::changeText()
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, _aChangeText->text(), tr("Name :"), QLineEdit::Normal, this->text(), &ok);
    if (ok && !text.isEmpty())
        setText(text);
}

void PlotLegendItem::copyToClipboard()
{
    QVector<float> x;
    QVector<float> y;
    _curve->getData(x, y);
    QApplication::clipboard()->setText(plotCurveDataText(x, y));
}

// ---- PlotLegend ----

PlotLegend::PlotLegend(QWidget* parent) : QWidget(parent)
{
    _aUseFlatButtons = new QAction(tr("Use flat buttons"), this);
    _aUseFlatButtons->setCheckable(true);
    _aUseFlatButtons->setChecked(_flat);
    _menu = new QMenu(tr("Legend"), this);
    _menu->addAction(_aUseFlatButtons);
    connect(_aUseFlatButtons, &QAction::triggered, this, [this](bool checked) { setFlat(checked); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
}

PlotLegend::~PlotLegend()
{
    UDEBUG("%s", "");
}

void PlotLegend::addItem(const PlotCurve* curve)
{
    if (!curve)
        return;
    auto* item = new PlotLegendItem(curve, this);
    item->setFlat(_flat);
    item->setCheckable(true);
    item->setChecked(!_flat);
    QPen symbol = curve->pen();
    symbol.setColor(plotInk(palette(), symbol.color()));
    item->setIcon(QIcon(createSymbol(symbol, curve->brush())));
    item->setIconSize(QSize(25, 20));
    connect(item, &QPushButton::toggled, this, &PlotLegend::redirectToggled);
    connect(item, &PlotLegendItem::legendItemRemoved, this, &PlotLegend::removeLegendItem);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(item);
    row->addStretch();
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->insertLayout(box->count() - 1, row);
}

QList<PlotLegendItem*> PlotLegend::items() const
{
    QList<PlotLegendItem*> entries;
    const QLayout* box = layout();
    for (int i = 0; i < box->count(); ++i) {
        QLayout* row = box->itemAt(i)->layout();
        if (row && row->count() > 0) {
            if (auto* entry = qobject_cast<PlotLegendItem*>(row->itemAt(0)->widget()))
                entries.append(entry);
        }
    }
    return entries;
}

QPixmap PlotLegend::createSymbol(const QPen& pen, const QBrush&)
{
    QPixmap pixmap(50, 50);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QPen p = pen;
    p.setWidth(4);
    painter.setPen(p);
    painter.drawLine(0, 25, 50, 25);
    return pixmap;
}

void PlotLegend::setFlat(bool flat)
{
    if (flat == _flat)
        return;
    _flat = flat;
    for (PlotLegendItem* item : items()) {
        // The check state means "shown" differently in each mode; the curve
        // keeps its visibility.
        const QSignalBlocker blocker(item);
        item->setFlat(flat);
        item->setChecked(!item->isChecked());
    }
    _aUseFlatButtons->setChecked(flat);
}

void PlotLegend::contextMenuEvent(QContextMenuEvent* event)
{
    _menu->exec(event->globalPos());
}

void PlotLegend::redirectToggled(bool checked)
{
    if (auto* item = qobject_cast<PlotLegendItem*>(sender()))
        Q_EMIT legendItemToggled(item->curve(), checked ^ _flat);
}

void PlotLegend::removeLegendItem(const PlotCurve* curve)
{
    auto* box = layout();
    for (int i = box->count() - 1; i >= 0; --i) {
        QLayout* row = box->itemAt(i)->layout();
        if (!row || row->count() == 0)
            continue;
        auto* entry = qobject_cast<PlotLegendItem*>(row->itemAt(0)->widget());
        if (!entry || entry->curve() != curve)
            continue;
        delete box->takeAt(i);
        entry->hide();
        // The entry may be inside its own menu handler: delete it from the event loop.
        entry->disconnect(this);
        entry->deleteLater();
        Q_EMIT legendItemRemoved(curve);
    }
}

} // namespace zelmar
