#pragma once

#include <QGraphicsView>
#include <QString>

class QAction;
class QMenu;
class QGraphicsScene;

namespace zelmar {

// Zoom levels: the view's scale is 2^((level - 250) / 50), so 250 is scale 1.
constexpr int kImageViewBaseZoomLevel = 250;
constexpr int kImageViewMaxZoomLevel = 500;
constexpr int kImageViewZoomStep = 20;

// Scale of a zoom level.
double imageViewZoomScale(int level);
// The level at which a scene of sceneWidth fills a view of viewWidth (both in
// pixels); the base level when either width is not positive.
int imageViewFitZoomLevel(double viewWidth, double sceneWidth);
// Writes the scene's contents to fileName: a PDF or SVG drawing for ".pdf"
// and ".svg" names, otherwise a raster image in the format of the file
// name's extension. On failure returns false and describes it in *error;
// the file is then what it was: an unknown format or a target that is not a
// regular file is refused before anything is written.
bool saveScenePicture(QGraphicsScene* scene, const QString& fileName, QString* error);

// Shows one image with its keypoints; zooms by the mouse wheel, pans by
// dragging, fits the image again on a double click, and offers a context menu
// to hide the image or the features and to save the picture.
class ImageView : public QGraphicsView {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    void resetZoom();
    // Removes every item of the scene, in time linear in their number.
    void clearScene();
    bool isImageShown() const;
    bool isFeaturesShown() const;
    // Shows the whole scene, keeping its aspect, and forgets any zoom.
    void fitScene();
    bool isZoomed() const { return _zoomLevel != _fitZoomLevel; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void updateZoom();

private:
    void updateItemsShown();
    void savePicture();

    int _zoomLevel;
    int _fitZoomLevel;
    QString _lastSavePath;
    QMenu* _contextMenu;
    QAction* _imageAction;
    QAction* _featuresAction;
    QAction* _saveAction;
};

} // namespace zelmar
