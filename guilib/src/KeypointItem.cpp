#include "KeypointItem.h"

#include <QBrush>
#include <QColor>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPen>

namespace zelmar {

KeypointItem::KeypointItem(double x, double y, int size, const QString& description, const QColor& color,
                           QGraphicsItem* parent)
    : QGraphicsEllipseItem(x, y, size, size, parent), _description(description)
{
    setPen(QPen(color, 0));
    setBrush(QBrush(color));
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    _basePenWidth = pen().width();
}

// The box is not deleted here: inside a scene it belongs to the scene, and
// outside one it is still a child of this item.
KeypointItem::~KeypointItem() = default;

void KeypointItem::setPenWidth(int width)
{
    setPen(QPen(QBrush(pen().color()), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
}

void KeypointItem::showDescription()
{
    if (!_descriptionBox) {
        _descriptionBox = new QGraphicsRectItem(this);
        _descriptionBox->setVisible(false);
        _descriptionBox->setBrush(QBrush(QColor(0, 0, 0, 170)));
        auto* text = new QGraphicsTextItem(_descriptionBox);
        QColor textColor = pen().color();
        textColor.setAlpha(255);
        text->setDefaultTextColor(textColor);
        text->setPlainText(_description);
        _descriptionBox->setRect(text->boundingRect());
    }
    // Detached only inside a scene, so that the box always has an owner; as a
    // top-level item it is neither transformed nor hidden with the keypoint.
    if (_descriptionBox->parentItem() && scene())
        _descriptionBox->setParentItem(nullptr);
    setPenWidth(_basePenWidth + 2);
    _descriptionBox->setZValue(zValue() + 1);
    if (_descriptionBox->parentItem())
        _descriptionBox->setPos(mapFromScene(QPointF(0, 0)));
    else
        _descriptionBox->setPos(0, 0);
    _descriptionBox->setVisible(true);
}

void KeypointItem::hideDescription()
{
    if (_descriptionBox)
        _descriptionBox->setVisible(false);
    setPenWidth(_basePenWidth);
}

void KeypointItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (scene() && !scene()->focusItem())
        showDescription();
    else
        setPenWidth(_basePenWidth + 2);
    QGraphicsEllipseItem::hoverEnterEvent(event);
}

void KeypointItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (!hasFocus())
        hideDescription();
    QGraphicsEllipseItem::hoverLeaveEvent(event);
}

void KeypointItem::focusInEvent(QFocusEvent* event)
{
    showDescription();
    QGraphicsEllipseItem::focusInEvent(event);
}

void KeypointItem::focusOutEvent(QFocusEvent* event)
{
    hideDescription();
    QGraphicsEllipseItem::focusOutEvent(event);
}

} // namespace zelmar
