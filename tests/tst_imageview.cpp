// ctest-labels: serial
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ImageView.h"
#include "KeypointItem.h"
#include "TestSupport.h"

using zelmar::ImageView;

namespace {

// Sends one synthetic wheel turn to the viewport, where a QGraphicsView receives its mouse input.
// sendEvent delivers it synchronously, so callers can check the transform and drag mode on the
// next line. The sign of delta gives the direction; 120 is one notch of an ordinary mouse wheel.
void wheel(ImageView& view, int delta)
{
    const QPointF pos = view.viewport()->rect().center();
    QWheelEvent event(pos, view.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

// Opens the view's context menu and chooses the entry of that text.
bool chooseFromContextMenu(ImageView& view, const QString& text)
{
    // Set by the timer callback, which captures the locals by reference. That works because
    // sendEvent below returns only after the menu has gone, so they outlive every tick.
    bool chosen = false;
    // The menu runs its own event loop while it is open, so nothing after sendEvent runs until it
    // closes. A timer still fires inside that loop and can drive the menu from there.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The timer keeps ticking until a popup is up; ticks before that do nothing.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before any key is sent, because the chosen entry may open a dialog whose event
        // loop would let the timer fire again.
        timer.stop();
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                // Makes the entry the current one, so that the Return key below triggers it as a
                // user would.
                menu->setActiveAction(action);
                chosen = true;
            }
        }
        // A menu without the wanted entry has to be closed here, or its event loop would never end
        // and the test would hang. The caller then gets false.
        if (chosen)
            QTest::keyClick(menu, Qt::Key_Return);
        else
            menu->close();
    });
    timer.start();
    const QPoint pos = view.viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view.viewport(), &event);
    return chosen;
}

// Draws squares of 8 pixels, blue where x / 8 + y / 8 is even and red where it is odd. Pixel (0,
// 0) is blue, (8, 0) is red and (12, 12) is blue again, since 1 + 1 is even. Tests compare written
// pictures with these pixels.
QImage checkerImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, ((x / 8 + y / 8) % 2) ? qRgb(200, 30, 30) : qRgb(30, 30, 200));
    }
    return image;
}

// An item noting whether the scene polished it before it went: the scene
// searches its polish queue for every unpolished item it deletes, which made
// clearing thousands of fresh keypoints take quadratic time.
class PolishRecorder : public QGraphicsRectItem {
public:
    // The counter is borrowed and is written in the destructor, so it has to be alive when the
    // scene deletes the item.
    explicit PolishRecorder(int* polishedBeforeDeletion) : QGraphicsRectItem(0, 0, 4, 4), _out(polishedBeforeDeletion) {}
    // Adds one only if the polish came first, so after n deletions a count of n means that no item
    // was still waiting for it.
    ~PolishRecorder() override { *_out += _polished ? 1 : 0; }

protected:
    // Polishing has no notification of its own, so it is recognised by the visibility message it
    // repeats. The scene() check ignores such messages while the item is in no scene.
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override
    {
        // The scene's polish tells a shown item once more that it is visible.
        if (change == ItemVisibleHasChanged && scene())
            _polished = true;
        return QGraphicsRectItem::itemChange(change, value);
    }

private:
    int* _out;
    bool _polished = false;
};

} // namespace

// Qt Test runs these private slots in the order of declaration. A slot whose name ends in _data
// fills the table for the slot of the same name without the suffix, which then runs once per row.
// A new test has to be declared here to be run.
class TestImageView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fitLevelFromWidths_data();
    void fitLevelFromWidths();
    void wheelUpStepsUpToScale32();
    void wheelDownReturnsToTheFittedScene();
    void sceneTwiceAsWideFitsAtHalfScale();
    void fitLevelFollowsNewImages();
    void menuTogglesOnlyTheirItems();
    void scenePictureIsWritten_data();
    void scenePictureIsWritten();
    void emptySceneIsNotWritten();
    void refusedSaveLeavesTheTargetAsItWas_data();
    void refusedSaveLeavesTheTargetAsItWas();
    void sceneLeftOfTheOriginIsWrittenWhole();
    void savePictureAsksForTheFile();
    void failedSaveIsReported();
    void doubleClickFitsTheWholeScene();
    void resizeRefitsOnlyAnUnzoomedView_data();
    void resizeRefitsOnlyAnUnzoomedView();
    void dragPansAZoomedImage();
    void clearingLeavesNoItemInThePolishQueue();
};

namespace {

// The scene is shown whole and fills one dimension of the viewport.
bool showsWholeScene(const ImageView& view)
{
    // The scene rectangle in viewport pixels at the current scale. Only its size is used, so the
    // scroll position does not matter.
    const QRectF shown = view.transform().mapRect(view.sceneRect());
    const QSize viewport = view.viewport()->size();
    // One pixel of excess is allowed for rounding, and six pixels of shortfall for the margin a
    // fit leaves. One filled dimension is enough, because the aspect ratio is kept: a 640 x 480
    // scene in a viewport 240 high is about 320 wide, far short of 640.
    return shown.width() <= viewport.width() + 1 && shown.height() <= viewport.height() + 1 &&
           (shown.width() >= viewport.width() - 6 || shown.height() >= viewport.height() - 6);
}

} // namespace

void TestImageView::fitLevelFromWidths_data()
{
    // The expected levels follow 250 + 50 * log2(viewWidth / sceneWidth), so 250 is scale 1 and
    // each 50 levels double or halve the scale.
    QTest::addColumn<double>("viewWidth");
    QTest::addColumn<double>("sceneWidth");
    QTest::addColumn<int>("level");
    QTest::newRow("same width") << 640.0 << 640.0 << 250;
    QTest::newRow("scene twice as wide") << 640.0 << 1280.0 << 200;
    QTest::newRow("scene half as wide") << 640.0 << 320.0 << 300;
    // log2(0.64) is about -0.644, times 50 is -32.2, and 250 - 32.2 = 217.8. Rounding to nearest
    // would give 218, so this row pins the truncation.
    QTest::newRow("truncated toward zero, below") << 640.0 << 1000.0 << 217; // 217.8
    QTest::newRow("truncated toward zero, above") << 1000.0 << 640.0 << 282; // 282.2
    // A width of zero on either side has no usable ratio or logarithm; both rows expect the
    // neutral level 250.
    QTest::newRow("empty scene") << 640.0 << 0.0 << 250;
    QTest::newRow("view not laid out") << 0.0 << 640.0 << 250;
}

void TestImageView::fitLevelFromWidths()
{
    // QFETCH looks the column up by the variable's name and type, so both have to match the
    // addColumn calls.
    QFETCH(double, viewWidth);
    QFETCH(double, sceneWidth);
    QFETCH(int, level);
    QCOMPARE(zelmar::imageViewFitZoomLevel(viewWidth, sceneWidth), level);
}

// View and scene are both 640 wide, so the fit level is 250 and the expected scales are plain
// powers of two.
void TestImageView::wheelUpStepsUpToScale32()
{
    ImageView view;
    view.resize(640, 480);
    view.scene()->setSceneRect(0, 0, 640, 480);
    view.resetZoom();
    for (int step = 1; step <= 12; ++step) {
        wheel(view, 120);
        // One step is 20 levels, and 20 / 50 = 0.4 in the exponent. Step 12 reaches level 490,
        // which is 2^4.8 or about 27.9, still below the limit. QCOMPARE compares doubles with a
        // small relative tolerance, so the power need not match bit for bit.
        QCOMPARE(view.transform().m11(), std::pow(2.0, 0.4 * step));
        QCOMPARE(view.transform().m22(), view.transform().m11());
    }
    // Level 510 is held at 500: scale 32, however far the wheel turns.
    for (int extra = 0; extra < 3; ++extra) {
        // The first extra turn would go from 490 to 510 and is held at 500, which is 2^(250 / 50)
        // = 32. A delta of 1 already makes a full step, and 600 makes no more than one.
        wheel(view, extra == 0 ? 1 : 600); // the size of the delta does not matter
        QCOMPARE(view.transform().m11(), 32.0);
    }
    QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
}

void TestImageView::wheelDownReturnsToTheFittedScene()
{
    ImageView view;
    view.resize(640, 480);
    view.show();
    // Waits until the window is laid out, so that the viewport has its final size before the
    // fitted scene is measured against it.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.scene()->setSceneRect(0, 0, 640, 480);
    view.resetZoom();
    for (int i = 0; i < 3; ++i)
        wheel(view, 120);
    // Three steps up lead from 250 to 310 and one down to 290, hence the exponent 40 / 50 = 0.8
    // below.
    wheel(view, -120);
    QCOMPARE(view.transform().m11(), std::pow(2.0, 0.4 * 2));
    QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
    // From 290 over 270 to 250. Reaching the fit level also switches hand dragging off, as nothing
    // is left to pan.
    wheel(view, -120);
    wheel(view, -120); // back at the fit level

    QCOMPARE(view.dragMode(), QGraphicsView::NoDrag);
    // The whole scene fits into the viewport, filling one of its dimensions.
    const QRectF shown = view.transform().mapRect(view.sceneRect());
    const QSize viewport = view.viewport()->size();
    QCOMPARE(view.transform().m11(), view.transform().m22());
    // Stricter than showsWholeScene: here the fitted scene may not exceed the viewport by even a
    // pixel.
    QVERIFY(shown.width() <= viewport.width() && shown.height() <= viewport.height());
    QVERIFY(shown.width() >= viewport.width() - 6 || shown.height() >= viewport.height() - 6);
    const QTransform fitted = view.transform();
    for (int i = 0; i < 3; ++i) {
        // The fit level is the lower limit, so further turns down must change neither the
        // transform nor the drag mode.
        wheel(view, -1);
        QCOMPARE(view.transform(), fitted);
        QCOMPARE(view.dragMode(), QGraphicsView::NoDrag);
    }
}

// Shows that the lower limit is the fit level and not a fixed 250: with a scene of twice the width
// the zoom starts at 200.
void TestImageView::sceneTwiceAsWideFitsAtHalfScale()
{
    ImageView view;
    view.resize(640, 480);
    view.scene()->setSceneRect(0, 0, 1280, 960);
    view.resetZoom();
    wheel(view, 120); // from the fit level 200 to 220
    // Level 220 gives (220 - 250) / 50 = -0.6, so one step up from the fit is still smaller than
    // scale 1.
    QCOMPARE(view.transform().m11(), std::pow(2.0, -0.6));
    wheel(view, -120);
    QCOMPARE(view.dragMode(), QGraphicsView::NoDrag);
}

void TestImageView::fitLevelFollowsNewImages()
{
    ImageView view;
    view.resize(640, 480);
    view.scene()->addPixmap(QPixmap::fromImage(checkerImage(320, 240)));
    // The scene grows its rectangle around new items and tells the view through the event loop, so
    // the width is polled instead of read at once.
    QTRY_COMPARE(view.sceneRect().width(), 320.0);
    view.resetZoom();
    wheel(view, 120); // fit level 300, one step up
    // 640 / 320 = 2 gives fit level 300, and one step makes it 320.
    QCOMPARE(view.transform().m11(), std::pow(2.0, (320 - 250) / 50.0));

    // A resize does not recompute the fit level; a new scene rectangle does.
    view.resize(1280, 480);
    // Had the resize counted, 1280 / 320 = 4 would give level 350 and one step 370; the expected
    // scale still belongs to 320.
    view.resetZoom();
    wheel(view, 120);
    QCOMPARE(view.transform().m11(), std::pow(2.0, (320 - 250) / 50.0));
    // Now the new view width counts as well: 1280 / 640 = 2 gives level 300 again.
    view.scene()->setSceneRect(0, 0, 640, 480);
    view.resetZoom();
    wheel(view, 120);
    QCOMPARE(view.transform().m11(), std::pow(2.0, (300 + 20 - 250) / 50.0));
}

// Puts a pixmap, two keypoints, a description box and a text into one scene, then toggles each
// menu entry and checks that the other kinds of item keep their visibility.
void TestImageView::menuTogglesOnlyTheirItems()
{
    ImageView view;
    view.resize(320, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QGraphicsScene* scene = view.scene();
    QGraphicsPixmapItem* pixmap = scene->addPixmap(QPixmap::fromImage(checkerImage(64, 48)));
    auto* keypoint = new zelmar::KeypointItem(10, 10, 6, "word 1", Qt::green, nullptr);
    // addItem hands the keypoint over to the scene, which deletes it; the pointers here serve only
    // for the checks.
    scene->addItem(keypoint);
    auto* other = new zelmar::KeypointItem(20, 20, 6, "word 2", Qt::red, nullptr);
    scene->addItem(other);
    // Puts the description box into the scene as a plain rectangle item, which the loop below
    // finds by its type.
    other->showDescription();
    QGraphicsItem* box = nullptr;
    for (QGraphicsItem* item : scene->items()) {
        if (item->type() == QGraphicsRectItem::Type)
            box = item;
    }
    QVERIFY(box);
    QGraphicsTextItem* text = scene->addText("label");
    // Below the pixmap, which is 48 high.
    text->setPos(0, 60);
    zelmar::test::saveScreenshot(&view, "imageView");

    QVERIFY(view.isImageShown());
    QVERIFY(view.isFeaturesShown());
    QVERIFY(chooseFromContextMenu(view, "Show features"));
    QVERIFY(!view.isFeaturesShown());
    QVERIFY(view.isImageShown());
    QVERIFY(!keypoint->isVisible());
    // This keypoint has its description open and must be hidden all the same, while its box stays.
    QVERIFY(!other->isVisible());
    QVERIFY(pixmap->isVisible());
    QVERIFY(box->isVisible()); // description boxes are not features
    QVERIFY(text->isVisible());

    QVERIFY(chooseFromContextMenu(view, "Show image"));
    QVERIFY(!view.isImageShown());
    QVERIFY(!pixmap->isVisible());
    QVERIFY(box->isVisible());
    QVERIFY(text->isVisible());

    // Features come back while the image stays hidden, so the two switches do not affect each
    // other.
    QVERIFY(chooseFromContextMenu(view, "Show features"));
    QVERIFY(view.isFeaturesShown());
    QVERIFY(keypoint->isVisible());
    QVERIFY(!pixmap->isVisible());
}

void TestImageView::scenePictureIsWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    // The magic column holds the bytes a file of that format begins with. A hex escape in a C++
    // literal runs on through every following hex digit, so a letter from A to F directly after
    // one would change the byte.
    QTest::newRow("png") << "picture.png" << QByteArray("\x89PNG");
    QTest::newRow("jpg") << "picture.jpg" << QByteArray("\xFF\xD8");
    QTest::newRow("xpm") << "picture.xpm" << QByteArray("/* XPM */");
    QTest::newRow("pdf") << "picture.pdf" << QByteArray("%PDF");
    // The upper-case suffix checks that the format is chosen without regard to case.
    QTest::newRow("svg upper case") << "picture.SVG" << QByteArray("<?xml");
}

void TestImageView::scenePictureIsWritten()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    QTemporaryDir dir;
    QGraphicsScene scene;
    scene.addPixmap(QPixmap::fromImage(checkerImage(64, 48)));
    scene.addItem(new zelmar::KeypointItem(10, 10, 6, "word", Qt::green, nullptr));
    const QString path = dir.filePath(name);
    QString error;
    // The scene has no view here: saving needs only the scene itself.
    QVERIFY2(zelmar::saveScenePicture(&scene, path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(magic.size()) == magic);
    const QString suffix = QFileInfo(name).suffix().toLower();
    // Pixels are compared only for these two formats. JPEG is lossy, so its colours need not come
    // back exactly, and PDF is not read back as an image.
    if (suffix == "png" || suffix == "xpm") {
        const QImage written(path);
        // The keypoint lies within the pixmap, so the picture has the pixmap's size at one pixel
        // per scene unit.
        QCOMPARE(written.size(), QSize(64, 48));
        QCOMPARE(written.pixel(0, 0), checkerImage(64, 48).pixel(0, 0));
        // In the bare checkerboard this pixel would be blue, so green can come only from the
        // keypoint.
        QCOMPARE(written.pixel(12, 12), QColor(Qt::green).rgb()); // the keypoint is drawn
    } else if (suffix == "svg") {
        // Reading the magic moved the file position, so go back to read the document from its
        // start.
        file.seek(0);
        const QByteArray svg = file.readAll();
        QVERIFY(svg.contains("<svg"));
        QVERIFY(svg.contains("viewBox=\"0 0 64 48\""));
    }
}

// A scene without items has no area to draw. Saving must return false, fill in the error text and
// create no file, although the name and folder are fine.
void TestImageView::emptySceneIsNotWritten()
{
    QTemporaryDir dir;
    QGraphicsScene scene;
    QString error;
    QVERIFY(!zelmar::saveScenePicture(&scene, dir.filePath("empty.png"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("empty.png")));
}

void TestImageView::refusedSaveLeavesTheTargetAsItWas_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    // The says column is a part of the expected message, so a row passes only if the save is
    // refused for the intended reason.
    QTest::newRow("document") << "letter.doc" << "file" << "\"doc\" is not one of";
    QTest::newRow("unknown suffix") << "picture.xyz" << "file" << "\"xyz\" is not one of";
    QTest::newRow("no suffix") << "picture" << "file" << "is not one of";
    // These rows need a valid suffix, or the suffix check could refuse them before the kind of
    // target is looked at. /dev/null has none and still has to be refused as not being a regular
    // file.
    QTest::newRow("pipe") << "pipe.png" << "pipe" << "not a regular file";
    QTest::newRow("folder") << "folder.png" << "folder" << "not a regular file";
    QTest::newRow("device") << "/dev/null" << "device" << "not a regular file";
}

// Sets up a target of the given kind, tries to save over it and checks that it is unchanged. The
// folder must end up holding just the target, or nothing for the device row, whose target lies
// elsewhere; a leftover temporary file would raise the count.
void TestImageView::refusedSaveLeavesTheTargetAsItWas()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    // An absolute name is used as it stands; the others go into the temporary folder.
    const QString path = name.startsWith('/') ? name : dir.filePath(name);
    const QByteArray mine = "the user's own words";
    int reader = -1;
    if (kind == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mine);
    } else if (kind == "pipe") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // A reader that never blocks: a writer would neither hang the test
        // nor go unnoticed.
        reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    }
    QGraphicsScene scene;
    scene.addPixmap(QPixmap::fromImage(checkerImage(64, 48)));
    QString error;
    QVERIFY(!zelmar::saveScenePicture(&scene, path, &error));
    QVERIFY2(error.contains(says), qPrintable(error));
    if (kind == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Opening a file for writing may already empty it, so the refusal has to come before that
        // for these words to survive.
        QCOMPARE(file.readAll(), mine);
    } else if (kind == "pipe") {
        char byte = 0;
        // With no writer left, read returns 0. If a writer still had the pipe open without
        // writing, it would return -1 because of O_NONBLOCK. Only real data gives 1.
        QVERIFY(::read(reader, &byte, 1) <= 0); // nothing was written
        ::close(reader);
        // The pipe must not have been replaced by a regular file either.
        QVERIFY(!QFileInfo(path).isFile());
    } else if (kind == "folder") {
        QVERIFY(QFileInfo(path).isDir());
    }
    // Nothing left behind beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size(),
             kind == "device" ? 0 : 1);
}

void TestImageView::sceneLeftOfTheOriginIsWrittenWhole()
{
    QTemporaryDir dir;
    QGraphicsScene scene;
    // Without a pen the item's bounds equal the rectangle; an outline would widen them and the
    // expected 40 x 30 would no longer hold.
    QGraphicsRectItem* rect = scene.addRect(QRectF(-10, -6, 40, 30), Qt::NoPen, QBrush(Qt::red));
    QCOMPARE(scene.sceneRect(), rect->rect());
    const QString path = dir.filePath("shifted.png");
    QString error;
    QVERIFY2(zelmar::saveScenePicture(&scene, path, &error), qPrintable(error));
    const QImage written(path);
    QCOMPARE(written.size(), QSize(40, 30));
    // Picture pixel (0, 0) stands for scene point (-10, -6). Drawing from the scene's origin
    // instead would lose 10 columns and 6 rows, and some corners would not be red.
    for (const QPoint& corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29)})
        QCOMPARE(QColor(written.pixel(corner)), QColor(Qt::red));
}

void TestImageView::savePictureAsksForTheFile()
{
    QTemporaryDir dir;
    ImageView view;
    view.resize(320, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.scene()->addPixmap(QPixmap::fromImage(checkerImage(64, 48)));
    // Wait until the view has taken over the scene's new rectangle before using it.
    QTRY_COMPARE(view.sceneRect().width(), 64.0);

    // The first dialog proposes "picture.png" in the home directory.
    zelmar::test::DialogAnswerer answerer;
    QString proposed;
    const QString path = dir.filePath("saved.png");
    // Registered before the menu is used, since the dialog blocks the call that opens it.
    answerer.answer([&](QWidget* dialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        // Inside the lambda a failing QVERIFY records the failure but returns from the lambda
        // only, not from the test.
        QVERIFY(fileDialog);
        // Read before selectFile replaces the proposal. filePath returns an absolute name
        // unchanged, so both a bare and a full name give a full path.
        proposed = QDir(fileDialog->directory()).filePath(fileDialog->selectedFiles().value(0));
        fileDialog->selectFile(path);
        // The name is also put straight into the dialog's line edit, as accept takes the file name
        // from there.
        if (auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(path);
        // accept is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base class still runs the file dialog's own version.
        static_cast<QDialog*>(fileDialog)->accept();
    });
    QVERIFY(chooseFromContextMenu(view, "Save picture..."));
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.lastTitle(), QStringLiteral("Save figure to ..."));
    QCOMPARE(QFileInfo(proposed).absoluteFilePath(), QDir::home().filePath("picture.png"));
    // The picture has the size of the scene, not that of the 320 x 240 view.
    QCOMPARE(QImage(path).size(), QSize(64, 48));

    // Cancelling writes nothing; the next proposal is the last chosen name.
    QFile::remove(path);
    zelmar::test::DialogAnswerer again;
    again.answer([&](QWidget* dialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(fileDialog);
        proposed = fileDialog->selectedFiles().value(0);
        fileDialog->reject();
    });
    QVERIFY(chooseFromContextMenu(view, "Save picture..."));
    QVERIFY(again.answered());
    QCOMPARE(QFileInfo(proposed).absoluteFilePath(), QFileInfo(path).absoluteFilePath());
    // The first picture was removed beforehand, so a file here could come only from the cancelled
    // dialog.
    QVERIFY(!QFile::exists(path));
}

void TestImageView::failedSaveIsReported()
{
    QTemporaryDir dir;
    ImageView view;
    view.resize(320, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.scene()->addPixmap(QPixmap::fromImage(checkerImage(64, 48)));
    QTRY_COMPARE(view.sceneRect().width(), 64.0);

    // The parent folders do not exist, so the suffix is acceptable but the file cannot be created.
    const QString path = dir.filePath("missing/dir/saved.png");
    zelmar::test::DialogAnswerer fileAnswerer;
    zelmar::test::DialogAnswerer warningAnswerer;
    fileAnswerer.answer([&](QWidget* dialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(fileDialog);
        fileDialog->selectFile(path);
        if (auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(path);
        static_cast<QDialog*>(fileDialog)->accept();
        // Armed only once the file dialog has been accepted, so that the second answerer meets the
        // warning and not the file dialog.
        warningAnswerer.pressButton(QMessageBox::Ok);
    });
    QVERIFY(chooseFromContextMenu(view, "Save picture..."));
    QVERIFY(fileAnswerer.answered());
    QVERIFY(warningAnswerer.answered());
    QCOMPARE(warningAnswerer.lastTitle(), QStringLiteral("Zelmar"));
    // The warning has to name the file that could not be written.
    QVERIFY(warningAnswerer.lastText().contains(path));
    QVERIFY(!QFile::exists(path));
}

void TestImageView::doubleClickFitsTheWholeScene()
{
    ImageView view;
    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.scene()->setSceneRect(0, 0, 800, 600);
    view.fitScene();
    for (int i = 0; i < 4; ++i)
        wheel(view, 120);
    // Makes sure the zoom has really left the fit; otherwise the checks after the double click
    // would prove nothing.
    QVERIFY(!showsWholeScene(view));
    QVERIFY(view.isZoomed());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.viewport()->rect().center());
    QVERIFY(showsWholeScene(view));
    QVERIFY(!view.isZoomed());
    QCOMPARE(view.dragMode(), QGraphicsView::NoDrag);
}

void TestImageView::resizeRefitsOnlyAnUnzoomedView_data()
{
    QTest::addColumn<bool>("zoomed");
    QTest::newRow("fitted view follows its size") << false;
    QTest::newRow("zoomed view keeps its zoom") << true;
}

void TestImageView::resizeRefitsOnlyAnUnzoomedView()
{
    QFETCH(bool, zoomed);
    ImageView view;
    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.scene()->setSceneRect(0, 0, 640, 480);
    view.fitScene();
    if (zoomed)
        wheel(view, 120);
    // Taken after the optional zoom step, so the zoomed row compares with the zoomed transform.
    const QTransform before = view.transform();
    // As when the main window stacks its two views: half the height.
    view.resize(640, 240);
    // Lets the resize and anything it has queued take effect before the transform is checked.
    QCoreApplication::processEvents();
    if (zoomed)
        QCOMPARE(view.transform(), before);
    else
        QVERIFY(showsWholeScene(view));
}

void TestImageView::dragPansAZoomedImage()
{
    ImageView view;
    // As in the main window: no scroll bar shown.
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden scroll bars still keep their range and value, and hand dragging pans by moving them.
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(320, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.scene()->addPixmap(QPixmap::fromImage(checkerImage(640, 480)));
    view.scene()->setSceneRect(0, 0, 640, 480);
    view.fitScene();
    // The fit level is 200, as 320 / 640 is one half. Five steps lead to 300, which is scale 2, so
    // the scene measures 1280 x 960 pixels and leaves room to pan both ways.
    for (int i = 0; i < 5; ++i)
        wheel(view, 120);
    const QPointF centreBefore = view.mapToScene(view.viewport()->rect().center());
    QWidget* viewport = view.viewport();
    const QPoint from = viewport->rect().center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // A move changes no button, so the event's own button is NoButton, while the set of held
    // buttons names the left one, as in a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(60, 40)),
                     viewport->mapToGlobal(QPointF(from - QPoint(60, 40))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from - QPoint(60, 40));
    const QPointF centreAfter = view.mapToScene(view.viewport()->rect().center());
    // Dragging left and up brings what was right of and below the centre.
    QVERIFY2(centreAfter.x() > centreBefore.x() && centreAfter.y() > centreBefore.y(),
             qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                            .arg(centreBefore.x())
                            .arg(centreBefore.y())
                            .arg(centreAfter.x())
                            .arg(centreAfter.y())));
}

void TestImageView::clearingLeavesNoItemInThePolishQueue()
{
    // Keypoints added and cleared before the event loop runs again, as when
    // records arrive back to back.
    ImageView view;
    // Counts the items that were polished before they were deleted.
    int polished = 0;
    const int count = 50;
    for (int i = 0; i < count; ++i)
        view.scene()->addItem(new PolishRecorder(&polished));
    view.clearScene();
    QVERIFY(view.scene()->items().isEmpty());
    // The event loop has not run since the items were added, so their polish can come only from
    // clearScene. An item deleted while still queued would add nothing and leave the count below
    // 50.
    QCOMPARE(polished, count);
}

// TestImageView uses Q_OBJECT in a .cpp file, so its moc file has to be included after the class
// is declared.
ZELMAR_TEST_MAIN(TestImageView)
#include "tst_imageview.moc"
