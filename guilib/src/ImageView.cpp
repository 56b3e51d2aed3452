#include "ImageView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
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
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWheelEvent>

#include <cmath>

#include <korvo/ULogger.h>

namespace zelmar {

// Fifty levels double the scale: 300 gives 2, 200 gives 0.5 and the maximum of 500 gives 32.
double imageViewZoomScale(int level)
{
    return std::pow(2.0, (level - kImageViewBaseZoomLevel) / 50.0);
}

// The inverse of imageViewZoomScale(), cut to a whole level. A view 400 wide on a scene 800 wide
// gives log2(0.5) = -1, so level 200 and scale 0.5. The negated comparisons below also turn away
// NaN.
int imageViewFitZoomLevel(double viewWidth, double sceneWidth)
{
    // An empty scene (or a view not laid out yet) has no meaningful ratio.
    if (!(viewWidth > 0.0) || !(sceneWidth > 0.0))
        return kImageViewBaseZoomLevel;
    return static_cast<int>(kImageViewBaseZoomLevel + 50.0 * std::log2(viewWidth / sceneWidth));
}

namespace {

bool renderTo(QPaintDevice* device, QGraphicsScene* scene, const QRectF& target, const QRectF& source,
              QString* error)
{
    QPainter painter;
    if (!painter.begin(device)) {
        *error = ImageView::tr("the file cannot be written");
        return false;
    }
    scene->render(&painter, target, source, Qt::KeepAspectRatio);
    return painter.end();
}

bool writePdf(QIODevice* file, QGraphicsScene* scene, const QRectF& rect, const QSize& size, QString* error)
{
    QPdfWriter writer(file);
    if (!writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point))) {
        *error = ImageView::tr("the page size is not supported");
        return false;
    }
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one device unit is one point, so a 640 by 480 scene fills a page of 640
    // by 480 points exactly. Another resolution would make the target rectangle miss the page's
    // size.
    writer.setResolution(72);
    return renderTo(&writer, scene, QRectF(QPointF(0, 0), QSizeF(size)), rect, error);
}

bool writeSvg(QIODevice* file, QGraphicsScene* scene, const QRectF& rect, const QSize& size, QString* error)
{
    QSvgGenerator generator;
    generator.setOutputDevice(file);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    return renderTo(&generator, scene, QRectF(QPointF(0, 0), QSizeF(size)), rect, error);
}

bool writeRaster(QIODevice* file, const QByteArray& format, QGraphicsScene* scene, const QRectF& rect,
                 const QSize& size, QString* error)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show wherever the scene draws nothing.
    image.fill(Qt::transparent);
    // The target is the whole image: a scene reaching left of or above its
    // origin (a keypoint at the image's edge) would otherwise be drawn
    // shifted and cut off.
    if (!renderTo(&image, scene, QRectF(image.rect()), rect, error))
        return false;
    QImageWriter writer(file, format);
    if (!writer.write(image)) {
        *error = writer.errorString();
        return false;
    }
    return true;
}

} // namespace

bool saveScenePicture(QGraphicsScene* scene, const QString& fileName, QString* error)
{
    const QRectF rect = scene ? scene->sceneRect() : QRectF();
    // Fractions are cut off: 640.5 becomes 640, and a scene less than one unit wide or high counts
    // as empty. So does a null scene, through the empty rectangle above.
    const QSize size(static_cast<int>(rect.width()), static_cast<int>(rect.height()));
    if (size.width() <= 0 || size.height() <= 0) {
        *error = ImageView::tr("the picture is empty");
        return false;
    }
    // Everything is checked before the file is touched: a refused save
    // leaves whatever the name held.
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile()) {
        // Never a pipe (the window would wait on it), a device or a folder.
        *error = ImageView::tr("it is not a regular file");
        return false;
    }
    // Lower case lets "photo.PNG" match Qt's lower-case format names.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const QByteArray format = suffix.toLatin1();
    const bool vector = suffix == QLatin1String("pdf") || suffix == QLatin1String("svg");
    if (!vector && (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))) {
        *error = ImageView::tr("the format \"%1\" is not one of png, jpg, xpm, pdf and svg").arg(suffix);
        return false;
    }
    // Written beside the target and renamed over it only once complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    bool written = false;
    if (suffix == QLatin1String("pdf"))
        written = writePdf(&file, scene, rect, size, error);
    else if (suffix == QLatin1String("svg"))
        written = writeSvg(&file, scene, rect, size, error);
    else
        written = writeRaster(&file, format, scene, rect, size, error);
    if (!written) {
        file.cancelWriting();
        return false;
    }
    // The rename happens here. commit() also fails when an earlier write to the file did, so a
    // writer's success alone does not prove that the picture was saved.
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// The actions are created from _contextMenu within the initialiser list, so that member must stay
// declared before them in the class.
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

// Changes the recorded level and the drag mode but not the transform; the caller fits the view
// itself, as MainWindow::refitImageViews() does just before.
void ImageView::resetZoom()
{
    _zoomLevel = _fitZoomLevel;
    setDragMode(QGraphicsView::NoDrag);
}

void ImageView::clearScene()
{
    // Items added since the event loop last ran wait in the scene's polish
    // queue, and deleting each one searches that queue from its start: for
    // thousands of keypoints the clearing took quadratic time. Polishing the
    // queue first keeps it linear. The scene's own polishing slot does only
    // that; should a Qt lack it, its posted calls are delivered instead.
    static const bool polishSlot = QGraphicsScene::staticMetaObject.indexOfMethod("_q_polishItems()") >= 0;
    if (polishSlot)
        QMetaObject::invokeMethod(scene(), "_q_polishItems", Qt::DirectConnection);
    else
        QCoreApplication::sendPostedEvents(scene(), QEvent::MetaCall);
    scene()->clear();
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
        // From 250 the steps reach 490, and the next one, 510, is brought back to 500.
        if (_zoomLevel > kImageViewMaxZoomLevel - 1)
            _zoomLevel = kImageViewMaxZoomLevel;
    } else {
        _zoomLevel -= kImageViewZoomStep;
        // Back at the bottom the scene is fitted exactly rather than by the level, which was cut
        // to a whole number. Returning here keeps the transform below from replacing that fit.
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
    // The checkable actions have already toggled when exec() returns. It returns null when the
    // menu is dismissed, and then neither branch runs.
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
        // KeypointItem keeps its base class's type, so keypoints are matched here as ellipses.
        // Their description boxes are rectangles and are left as they are.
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
    // Remembered before the attempt, so after a failed save the dialog proposes the same name
    // again.
    _lastSavePath = fileName;
    QString error;
    if (!saveScenePicture(scene(), fileName, &error)) {
        UWARN("Cannot save the picture to \"%s\": %s", fileName.toLocal8Bit().constData(),
              error.toLocal8Bit().constData());
        QMessageBox::warning(this, tr("Zelmar"), tr("Cannot save the picture to \"%1\": %2.").arg(fileName, error));
    }
}

} // namespace zelmar
