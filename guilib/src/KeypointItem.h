#pragma once

#include <QGraphicsEllipseItem>
#include <QString>

class QColor;
class QGraphicsRectItem;

namespace zelmar {

// The filled ellipse marking one keypoint. Hovering it or giving it the focus
// shows its description in a box at the scene's origin.
class KeypointItem : public QGraphicsEllipseItem {
public:
    KeypointItem(double x, double y, int size, const QString& description, const QColor& color,
                 QGraphicsItem* parent = nullptr);
    ~KeypointItem() override;

    void showDescription();
    void hideDescription();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    void setPenWidth(int width);

    QString _description;
    // Once shown inside a scene the box is a top-level item owned by the scene.
    QGraphicsRectItem* _descriptionBox = nullptr;
    int _basePenWidth;
};

} // namespace zelmar
