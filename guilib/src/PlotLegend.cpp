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
}

PlotLegendItem::~PlotLegendItem() = default;

QMenu* PlotLegendItem::contextMenu()
{
    if (_menu)
        return _menu;
    // Made on first use: a figure has an entry per curve, and a menu with
    // its actions costs more to destroy than the button.
    _menu = new QMenu(tr("Curve"), this);
    connect(_menu->addAction(tr("Change text...")), &QAction::triggered, this, &PlotLegendItem::changeText);
    connect(_menu->addAction(tr("Reset text...")), &QAction::triggered, this, [this]() { setText(_curve->name()); });
    connect(_menu->addAction(tr("Remove this curve")), &QAction::triggered, this,
            [this]() { Q_EMIT legendItemRemoved(_curve); });
    connect(_menu->addAction(tr("Copy curve data to the clipboard")), &QAction::triggered, this,
            &PlotLegendItem::copyToClipboard);
    return _menu;
}

void PlotLegendItem::contextMenuEvent(QContextMenuEvent* event)
{
    // The chosen action's triggered() does the work.
    contextMenu()->exec(event->globalPos());
}

void PlotLegendItem::changeText()
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, tr("Change text..."), tr("Name :"), QLineEdit::Normal, this->text(), &ok);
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
    // A hidden legend (the default of small figures) makes its entries
    // when shown or asked for: most of them would never be seen.
    if (isHidden())
        _pending.append(curve);
    else
        makeEntry(curve);
}

void PlotLegend::setVisible(bool visible)
{
    if (visible)
        makePendingEntries();
    QWidget::setVisible(visible);
}

void PlotLegend::makePendingEntries() const
{
    if (_pending.isEmpty())
        return;
    const QList<const PlotCurve*> pending = _pending;
    _pending.clear();
    // Entries made on demand are the legend's state, not a change of it.
    for (const PlotCurve* curve : pending)
        const_cast<PlotLegend*>(this)->makeEntry(curve);
}

void PlotLegend::makeEntry(const PlotCurve* curve)
{
    auto* item = new PlotLegendItem(curve, this);
    item->setFlat(_flat);
    item->setCheckable(true);
    // Flat entries are pressed while their curve is hidden, the others
    // while it is shown.
    item->setChecked(curve->isVisible() != _flat);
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
    makePendingEntries();
    return liveEntries();
}

QList<PlotLegendItem*> PlotLegend::liveEntries() const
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
    for (PlotLegendItem* item : liveEntries()) {
        // The check state means "shown" differently in each mode; the curve
        // keeps its visibility.
        const QSignalBlocker blocker(item);
        item->setFlat(flat);
        item->setChecked(!item->isChecked());
    }
    if (_aUseFlatButtons)
        _aUseFlatButtons->setChecked(flat);
}

QMenu* PlotLegend::contextMenu()
{
    if (_menu)
        return _menu;
    // Made on first use, as the plot's own menu.
    _menu = new QMenu(tr("Legend"), this);
    _aUseFlatButtons = _menu->addAction(tr("Use flat buttons"));
    _aUseFlatButtons->setCheckable(true);
    _aUseFlatButtons->setChecked(_flat);
    connect(_aUseFlatButtons, &QAction::triggered, this, [this](bool checked) { setFlat(checked); });
    return _menu;
}

void PlotLegend::contextMenuEvent(QContextMenuEvent* event)
{
    contextMenu()->exec(event->globalPos());
}

void PlotLegend::redirectToggled(bool checked)
{
    if (auto* item = qobject_cast<PlotLegendItem*>(sender()))
        Q_EMIT legendItemToggled(item->curve(), checked ^ _flat);
}

void PlotLegend::removeLegendItem(const PlotCurve* curve)
{
    if (_pending.removeAll(curve) > 0)
        Q_EMIT legendItemRemoved(curve);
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
