#include "ImageView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QImageWriter>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QResizeEvent>
#include <QSvgGenerator>
#include <QWheelEvent>

#include <cmath>

#include <korvo/ULogger.h>

namespace zelmar {

double imageViewZoomScale(int level)
{
    return std::pow(2.0, (level - kImageViewBaseZoomLevel) / 50.0);
}

int imageViewFitZoomLevel(double viewWidth, double sceneWidth)
{
    // An empty scene (or a view not laid out yet) has no meaningful ratio.
    if (!(viewWidth > 0.0) || !(sceneWidth > 0.0))
        return kImageViewBaseZoomLevel;
    return static_cast<int>(kImageViewBaseZoomLevel + 50.0 * std::log2(viewWidth / sceneWidth));
}

bool saveScenePicture(QGraphicsScene* scene, const QString& fileName, QString* error)
{
    const QRectF rect = scene ? scene->sceneRect() : QRectF();
    const int width = static_cast<int>(rect.width());
    const int height = static_cast<int>(rect.height());
    if (width <= 0 || height <= 0) {
        *error = ImageView::tr("the picture is empty");
        return false;
    }
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        QPdfWriter writer(fileName);
        if (!writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point))) {
            *error = ImageView::tr("the page size is not supported");
            return false;
        }
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter;
        if (!painter.begin(&writer)) {
            *error = ImageView::tr("the file cannot be written");
            return false;
        }
        scene->render(&painter, QRectF(0, 0, width, height), rect, Qt::KeepAspectRatio);
        return painter.end();
    }
    if (suffix == QLatin1String("svg")) {
        QSvgGenerator generator;
        generator.setFileName(fileName);
        generator.setSize(QSize(width, height));
        generator.setViewBox(QRect(0, 0, width, height));
        QPainter painter;
        if (!painter.begin(&generator)) {
            *error = ImageView::tr("the file cannot be written");
            return false;
        }
        scene->render(&painter, QRectF(0, 0, width, height), rect, Qt::KeepAspectRatio);
        return painter.end();
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The target is the whole image: a scene reaching left of or above
        // its origin (a keypoint at the image's edge) would otherwise be
        // drawn shifted and cut off.
        QPainter painter(&image);
        scene->render(&painter, QRectF(image.rect()), rect, Qt::KeepAspectRatio);
    }
    QImageWriter writer(fileName);
    if (!writer.write(image)) {
        *error = writer.errorString();
        return false;
    }
    return true;
}

ImageView::ImageView(QWidget* parent)
    : QGraphicsView(parent), _zoomLevel(kImageViewBaseZoomLevel), _fitZoomLevel(kImageViewBaseZoomLevel),
      _lastSavePath(QDir::homePath() + QLatin1String("/picture.png")), _contextMenu(new QMenu(this)),
      _imageAction(_contextMenu->addAction(tr("Show image"))),
      _featuresAction(_contextMenu->addAction(tr("Show features"))),
      _saveAction(_contextMenu->addAction(tr("Save picture...")))
{
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setScene(new QGraphicsScene(this));
    connect(scene(), &QGraphicsScene::sceneRectChanged, this, &ImageView::updateZoom);
    _imageAction->setCheckable(true);
    _imageAction->setChecked(true);
    _featuresAction->setCheckable(true);
    _featuresAction->setChecked(true);
}

ImageView::~ImageView() = default;

void ImageView::resetZoom()
{
    _zoomLevel = _fitZoomLevel;
    setDragMode(QGraphicsView::NoDrag);
}

void ImageView::fitScene()
{
    updateZoom();
    resetZoom();
    fitInView(sceneRect(), Qt::KeepAspectRatio);
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    fitScene();
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // A view the user has not zoomed keeps showing the whole image, whatever
    // the layout does to its size.
    if (!isZoomed())
        fitScene();
}

bool ImageView::isImageShown() const
{
    return _imageAction->isChecked();
}

bool ImageView::isFeaturesShown() const
{
    return _featuresAction->isChecked();
}

void ImageView::updateZoom()
{
    _fitZoomLevel = scene() ? imageViewFitZoomLevel(width(), sceneRect().width()) : kImageViewBaseZoomLevel;
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    // One step per event whatever its delta; the wheel never scrolls.
    event->accept();
    if (event->angleDelta().y() > 0) {
        _zoomLevel += kImageViewZoomStep;
        // Zoomed in, a drag pans the image.
        setDragMode(QGraphicsView::ScrollHandDrag);
        if (_zoomLevel > kImageViewMaxZoomLevel - 1)
            _zoomLevel = kImageViewMaxZoomLevel;
    } else {
        _zoomLevel -= kImageViewZoomStep;
        if (_zoomLevel <= _fitZoomLevel) {
            setDragMode(QGraphicsView::NoDrag);
            _zoomLevel = _fitZoomLevel;
            fitInView(sceneRect(), Qt::KeepAspectRatio);
            return;
        }
    }
    const double scale = imageViewZoomScale(_zoomLevel);
    setTransform(QTransform::fromScale(scale, scale));
}

void ImageView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QAction* chosen = _contextMenu->exec(event->globalPos());
    if (chosen == _imageAction || chosen == _featuresAction)
        updateItemsShown();
    else if (chosen == _saveAction)
        savePicture();
}

void ImageView::updateItemsShown()
{
    if (!scene())
        return;
    const QList<QGraphicsItem*> items = scene()->items();
    for (QGraphicsItem* item : items) {
        if (item->type() == QGraphicsEllipseItem::Type)
            item->setVisible(_featuresAction->isChecked());
        else if (item->type() == QGraphicsPixmapItem::Type)
            item->setVisible(_imageAction->isChecked());
    }
}

void ImageView::savePicture()
{
    const QString fileName =
        QFileDialog::getSaveFileName(this, tr("Save figure to ..."), _lastSavePath, "*.png *.xpm *.jpg *.pdf *.svg");
    if (fileName.isEmpty())
        return;
    _lastSavePath = fileName;
    QString error;
    if (!saveScenePicture(scene(), fileName, &error)) {
        UWARN("Cannot save the picture to \"%s\": %s", fileName.toLocal8Bit().constData(),
              error.toLocal8Bit().constData());
        QMessageBox::warning(this, tr("Zelmar"), tr("Cannot save the picture to \"%1\": %2.").arg(fileName, error));
    }
}

} // namespace zelmar
