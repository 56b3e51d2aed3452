// ctest-labels: threads
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <sqlite3.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <korvo/UEvent.h>
#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>

#include "TestSupport.h"
#include "zelmar/core/Camera.h"
#include "zelmar/core/DatabaseSchema.h"
#include "zelmar/core/Events.h"
#include "sources/EncodedImageSize.h"

using namespace zelmar;

namespace {

// A small image whose every pixel holds the value: tells images apart once decoded.
cv::Mat markedImage(int value, int width = 64, int height = 48)
{
    // cv::Mat takes rows before columns, so the height goes first here, while cv::Size and QSize
    // elsewhere take the width first. Scalar::all saturates to a byte, so values above 255 all
    // become 255.
    return cv::Mat(height, width, CV_8UC3, cv::Scalar::all(value));
}

std::string pathOf(const QTemporaryDir& dir, const QString& name)
{
    return dir.filePath(name).toStdString();
}

void writeFile(const std::string& path, const QByteArray& bytes)
{
    // WriteOnly truncates, so an existing file such as a "2.png" made by imagesDir is replaced
    // whole. The bytes are on disk once the QFile closes at the end of this function. A failing
    // QVERIFY marks the test as failed but returns from this helper only; the calling test carries
    // on.
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Collects what the cameras post on the bus.
class Collector : public UEventsHandler {
public:
    // What is kept of one ImageEvent: plain numbers rather than the cv::Mat, so nothing here
    // depends on the event's pixel memory afterwards.
    struct Image {
        int id;
        // First byte of the top-left pixel, or -1 for an empty image. All channels of a marked
        // image are equal, so markedImage(40) reads back as 40.
        int value;
        cv::Size size;
        int keypoints;
        int descriptorRows;
        // Time of arrival in this handler, counted from the collector's construction; only
        // differences between two images are meaningful.
        qint64 atNs;
    };

    // The clock starts before the handler is registered, because an event may arrive from another
    // thread as soon as addHandler has run and handleEvent reads the clock.
    Collector()
    {
        _clock.start();
        UEventsManager::addHandler(this);
    }
    // Unregistering happens in the destructor body, before the mutex and the vectors that
    // handleEvent uses are destroyed.
    ~Collector() override { UEventsManager::removeHandler(this); }

    // Returns a copy taken under the lock, so a test can iterate over it while the camera thread
    // still causes new images to be appended.
    std::vector<Image> images() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _images;
    }
    // Takes no lock of its own: images() already locks, and std::mutex must not be locked twice by
    // the same thread.
    QList<int> ids() const
    {
        QList<int> result;
        for (const Image& i : images())
            result.push_back(i.id);
        return result;
    }
    std::size_t imageCount() const { return images().size(); }
    int endEvents() const { return _endEvents; }
    // Matches any message at the given level or a higher one that contains the part, so a test for
    // a warning also accepts a more severe message with the same text.
    bool logged(int level, const std::string& part) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& [l, msg] : _logs)
            if (l >= level && msg.find(part) != std::string::npos)
                return true;
        return false;
    }

protected:
    // Sorts events by class name and then casts statically, so the name comparison is what makes
    // each cast valid. The lock covers the whole dispatch, since tests read the same vectors from
    // their own thread.
    void handleEvent(UEvent* event) override
    {
        const std::string name = event->getClassName();
        std::lock_guard<std::mutex> lock(_mutex);
        if (name == "ImageEvent") {
            const auto* e = static_cast<const ImageEvent*>(event);
            const cv::Mat& m = e->image();
            _images.push_back({e->imageId(), m.empty() ? -1 : static_cast<int>(m.data[0]), m.size(),
                               static_cast<int>(e->keypoints().size()), e->descriptors().rows, _clock.nsecsElapsed()});
        } else if (name == "CameraEvent" && event->getCode() == CameraEvent::kCodeNoMoreImages) {
            ++_endEvents;
        } else if (name == "ULogEvent") {
            // For a ULogEvent the event code is stored as the log level, which logged() later
            // compares.
            _logs.emplace_back(event->getCode(), static_cast<const ULogEvent*>(event)->getMsg());
        }
    }

private:
    // Guards _images and _logs. It is mutable because the const getters lock it too; _endEvents is
    // atomic and is read without it.
    mutable std::mutex _mutex;
    QElapsedTimer _clock;
    std::vector<Image> _images;
    std::vector<std::pair<int, std::string>> _logs;
    std::atomic<int> _endEvents{0};
};

// Whether the camera said it was still capturing when its end-of-images
// notice arrived (the window then asks whether to stop a running camera).
class EndWatcher : public UEventsHandler {
public:
    explicit EndWatcher(const Camera& camera) : _camera(camera) { UEventsManager::addHandler(this); }
    ~EndWatcher() override { UEventsManager::removeHandler(this); }
    int capturingAtEnd() const { return _capturingAtEnd; }
    int ends() const { return _ends; }

protected:
    void handleEvent(UEvent* event) override
    {
        if (event->getClassName() != "CameraEvent" || event->getCode() != CameraEvent::kCodeNoMoreImages)
            return;
        // Updated before _ends on purpose: a test that waits until ends() is 1 can then read
        // capturingAtEnd() knowing that this notice has already been counted.
        _capturingAtEnd += _camera.isCapturing() ? 1 : 0;
        ++_ends;
    }

private:
    // Held by reference, so the camera must outlive the watcher; declaring the camera first in the
    // test ensures that.
    const Camera& _camera;
    std::atomic<int> _capturingAtEnd{0};
    std::atomic<int> _ends{0};
};

// Counts its live instances; marks every image with one keypoint.
class CountingTreatment : public CamPostTreatment {
public:
    // Shared by all instances, so a test can tell whether the camera has freed a treatment it was
    // given: 1 while one is held, 0 after the release.
    static std::atomic<int> live;
    CountingTreatment() { ++live; }
    ~CountingTreatment() override { --live; }
    // Replaces whatever the outputs held with one keypoint and a single descriptor row of eight
    // floats, so the row count matches the keypoint count. The collector sees both numbers as 1.
    void process(const cv::Mat&, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) override
    {
        keypoints.assign(1, cv::KeyPoint(1.0f, 1.0f, 3.0f));
        descriptors = cv::Mat::ones(1, 8, CV_32F);
    }
};
std::atomic<int> CountingTreatment::live{0};

// Posts one command and flushes the bus, because the tests assert the camera's new state on the
// very next line. The default rate of -1 is for commands that carry no rate.
void postCommand(CameraEvent::Cmd cmd, float rate = -1.0f, bool autoRestart = false)
{
    UEventsManager::post(new CameraEvent(cmd, rate, autoRestart));
    UEventsManager::flush();
}

// Registers the camera on the bus and starts it; unregisters and stops it
// on scope exit, as the main window does.
class Running {
public:
    // Registration comes before start(), so the camera can already receive commands when its
    // thread begins. The camera is only referenced and has to outlive this object.
    explicit Running(Camera& camera) : _camera(camera)
    {
        UEventsManager::addHandler(&_camera);
        _camera.start();
    }
    ~Running()
    {
        // Leaves the bus before the thread is killed, the reverse of the constructor, so no
        // further command is dispatched to a camera that is shutting down.
        UEventsManager::removeHandler(&_camera);
        _camera.kill();
    }

private:
    Camera& _camera;
};

// Chooses which camera class initFailsWithReason builds; it travels through the test table as an
// int.
enum SourceKind { kImages, kVideo, kDatabase };

} // namespace

// Drives the three camera classes against small files generated on the fly. Most tests start a
// camera under a Running guard, wait for events in a Collector and then compare ids and pixel
// values. The collector is declared before the camera, so it is destroyed after it.
class TestCamera : public QObject {
    Q_OBJECT

private:
    // Shared by every test and row, so each one picks its own directory or file name; reusing a
    // name means finding the earlier files still there.
    QTemporaryDir _dir;

    // "1.png" to "<count>.png" (value 20 * number), plus a text file to skip.
    std::string imagesDir(const QString& name, int count)
    {
        // Numbers are not zero-padded, so natural and alphabetical order differ from "10.png" on.
        // Values stay distinct up to 12 images (240); the 13th would saturate at 255.
        QDir(_dir.path()).mkpath(name);
        const std::string dir = pathOf(_dir, name) + "/";
        for (int i = 1; i <= count; ++i)
            cv::imwrite(dir + std::to_string(i) + ".png", markedImage(20 * i));
        writeFile(dir + "notes.txt", "not an image");
        return dir;
    }

    // A memory database with nodes 1 to 5 (3 and 4 merged into 2) holding
    // their images (value 20 * id), inserted out of order, and node 6 whose
    // image bytes are not an image.
    std::string memoryDatabase(const QString& name, bool withImages = true)
    {
        // Returns the path of the finished database, or an empty string if any step failed, which
        // callers have to check. The ok flag short-circuits, so nothing is prepared or inserted
        // after a failure in an earlier step.
        const std::string path = pathOf(_dir, name);
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, so it has to be closed on
            // this path as well.
            sqlite3_close(db);
            return std::string();
        }
        // The local pointer db does not hide the namespace: a name in front of :: is looked up
        // among namespaces and types only.
        bool ok = sqlite3_exec(db, db::kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* node = nullptr;
        sqlite3_stmt* image = nullptr;
        ok = ok && sqlite3_prepare_v2(db, "INSERT INTO Node (id, weight, parent_id) VALUES (?1, 1, ?2)", -1, &node,
                                      nullptr) == SQLITE_OK;
        ok = ok &&
             sqlite3_prepare_v2(db, "INSERT INTO Image (id, data) VALUES (?1, ?2)", -1, &image, nullptr) == SQLITE_OK;
        // Insertion order deliberately differs from id order, so a camera that delivered rows as
        // they were inserted would be noticed.
        for (int id : {5, 1, 4, 2, 3, 6}) {
            if (!ok)
                break;
            sqlite3_bind_int(node, 1, id);
            // Bindings survive sqlite3_reset, so the parent has to be bound on each pass. Without
            // the explicit null, node 2, inserted right after node 4, would inherit 4's parent and
            // point to itself.
            if (id == 3 || id == 4)
                sqlite3_bind_int(node, 2, 2);
            else
                sqlite3_bind_null(node, 2);
            ok = sqlite3_step(node) == SQLITE_DONE;
            sqlite3_reset(node);
            if (!withImages)
                continue;
            std::vector<uchar> bytes;
            if (id == 6)
                bytes = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
            else
                cv::imencode(".png", markedImage(20 * id), bytes);
            sqlite3_bind_int(image, 1, id);
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The vector dies at the end of
            // this pass, while the binding stays in the statement until it is replaced or
            // finalized.
            sqlite3_bind_blob(image, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            ok = ok && sqlite3_step(image) == SQLITE_DONE;
            sqlite3_reset(image);
        }
        // Statements are finalized before the close, since sqlite3_close refuses a connection that
        // still has some. Finalizing a null pointer does nothing, so this also works when a
        // prepare step was skipped.
        sqlite3_finalize(node);
        sqlite3_finalize(image);
        sqlite3_close(db);
        return ok ? path : std::string();
    }

    // Writes frames marked 20, 40, 60 and so on, saturating at 255 from the 13th. The writer's
    // destructor completes the file before the caller can open it. An empty result means that no
    // MJPG writer is available, and the tests then skip.
    std::string videoFile(const QString& name, int frames)
    {
        const std::string path = pathOf(_dir, name);
        // The frame size has to equal the default size of markedImage, because the writer expects
        // frames of the size it was opened with.
        cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0, cv::Size(64, 48));
        if (!writer.isOpened())
            return std::string();
        for (int i = 1; i <= frames; ++i)
            writer.write(markedImage(20 * i));
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // The GStreamer and camera-library backends leak when probing a file they
        // cannot read; the readers built into OpenCV cover these videos.
        qputenv("OPENCV_VIDEOIO_PRIORITY_GSTREAMER", "0");
        qputenv("OPENCV_VIDEOIO_PRIORITY_GPHOTO2", "0");
        // logged() only finds messages that reach the bus as events, so warnings have to be let
        // through for the tests that look for them.
        ULogger::eventLevel_ = ULogger::kWarning;
    }
    void cleanupTestCase() { ULogger::eventLevel_ = ULogger::kFatal; }

    void imagesDeliveredInNaturalOrderThenEndOnce_data()
    {
        QTest::addColumn<int>("startAt");
        QTest::addColumn<int>("firstId");
        QTest::newRow("from the first") << 1 << 1;
        QTest::newRow("0 also means the first") << 0 << 1;
        QTest::newRow("from the fourth") << 4 << 4;
        QTest::newRow("only the last") << 10 << 10;
    }
    void imagesDeliveredInNaturalOrderThenEndOnce()
    {
        QFETCH(int, startAt);
        QFETCH(int, firstId);
        // A directory per start value keeps the rows independent of each other.
        const std::string dir = imagesDir(QString("natural_%1").arg(startAt), 10);
        Collector collector;
        CameraImages camera(dir, startAt);
        QVERIFY(camera.init());
        QCOMPARE(camera.imagesCount(), std::size_t(10));
        {
            Running running(camera);
            QTRY_COMPARE(collector.endEvents(), 1);
            // Polled rather than checked once: the end notice may be handled shortly before the
            // camera's thread has really finished.
            QTRY_VERIFY(!camera.isRunning());
            QVERIFY(camera.isPaused());
            QVERIFY(!camera.isCapturing());
            // Drains the bus so that a stray extra image or a second end notice would show in the
            // exact comparisons below.
            UEventsManager::flush();
        }
        QList<int> expected;
        // Ids are positions in the directory, not in the run: starting at 4 gives 4 to 10, seven
        // images, the first of which has id 4.
        for (int id = firstId; id <= 10; ++id)
            expected.push_back(id);
        QCOMPARE(collector.ids(), expected);
        for (const Collector::Image& image : collector.images()) {
            // With alphabetical sorting "10.png" would come second, giving id 2 the value 200
            // instead of 40.
            QCOMPARE(image.value, 20 * image.id); // "10.png" really is the tenth file
            QCOMPARE(image.keypoints, 0);
        }
        QCOMPARE(collector.endEvents(), 1);
    }

    void endOfImagesFindsTheCameraHalted()
    {
        const std::string dir = imagesDir("halted", 2);
        // Repeated because the order of halting and posting the notice is a matter of thread
        // timing; a single run could pass by luck.
        for (int run = 0; run < 20; ++run) {
            CameraImages camera(dir);
            QVERIFY(camera.init());
            // Created before the camera starts so that the notice can't be missed, and destroyed
            // after Running has stopped the thread but before the camera goes.
            EndWatcher watcher(camera);
            Running running(camera);
            QTRY_COMPARE(watcher.ends(), 1);
            QCOMPARE(watcher.capturingAtEnd(), 0);
        }
    }

    void autoRestartGoesBackToTheStart()
    {
        const std::string dir = imagesDir("restart", 3);
        Collector collector;
        // Starts at image 2 of 3 with automatic restart, so each new pass must begin at 2 again
        // and not at 1.
        CameraImages camera(dir, 2, false, 200.0f, true);
        QVERIFY(camera.init());
        {
            Running running(camera);
            QTRY_VERIFY(collector.imageCount() >= 5);
        }
        UEventsManager::flush();
        // Only the first five ids are compared, since the camera may have delivered more before
        // Running stopped it.
        QCOMPARE(collector.ids().mid(0, 5), QList<int>({2, 3, 2, 3, 2}));
        QCOMPARE(collector.endEvents(), 0);
    }

    void pauseTogglesCapture()
    {
        const std::string dir = imagesDir("pause", 3);
        Collector collector;
        CameraImages camera(dir, 1, false, 100.0f, true);
        QVERIFY(camera.init());
        QVERIFY(camera.isPaused()); // not started yet
        Running running(camera);
        QTRY_VERIFY(camera.isCapturing());
        QTRY_VERIFY(collector.imageCount() >= 2);

        postCommand(CameraEvent::kCmdPause);
        QVERIFY(camera.isPaused());
        // Pausing keeps the thread alive; only the capturing stops, which is why the next pause
        // command can resume it.
        QVERIFY(camera.isRunning());
        // Images captured before the pause may still be queued, so the bus is drained before the
        // count is taken as the baseline.
        UEventsManager::flush();
        const std::size_t atPause = collector.imageCount();
        QTest::qWait(150); // fifteen periods at the rate
        UEventsManager::flush();
        QVERIFY(collector.imageCount() <= atPause + 1); // at most the image being captured

        // The same command toggles back to capturing.
        postCommand(CameraEvent::kCmdPause);
        QVERIFY(camera.isCapturing());
        // One of the three may be the image that was in progress at the pause, so at least two
        // must come from after the resumption.
        QTRY_VERIFY(collector.imageCount() >= atPause + 3);
        // Its own end notice and other classes' events are no commands.
        UEventsManager::post(new CameraEvent());
        UEventsManager::flush();
        QVERIFY(camera.isCapturing());
    }

    void imageRateIsHonoured()
    {
        const std::string dir = imagesDir("rate", 6);
        Collector collector;
        const float rate = 25.0f;
        CameraImages camera(dir, 1, false, rate);
        QVERIFY(camera.init());
        {
            Running running(camera);
            QTRY_COMPARE(collector.endEvents(), 1);
        }
        const std::vector<Collector::Image> images = collector.images();
        QCOMPARE(images.size(), std::size_t(6));
        // Six images span five periods, so at 25 images per second the expected time is 5 / 25 =
        // 0.2 s.
        const double span = (images.back().atNs - images.front().atNs) / 1e9;
        const double expected = 5.0 / rate;
        // The lower bound of 0.16 s allows for jitter in the arrival times; the upper one of 3.2 s
        // is wide because a loaded machine may delay any image.
        QVERIFY2(span >= 0.8 * expected, qPrintable(QString("5 periods took %1 s").arg(span)));
        QVERIFY2(span < expected + 3.0, qPrintable(QString("5 periods took %1 s").arg(span)));
    }

    void changeParamAdoptsRateAndAutoRestart()
    {
        const std::string dir = imagesDir("change", 3);
        Collector collector;
        CameraImages camera(dir, 1, false, 0.2f); // one image every five seconds
        QVERIFY(camera.init());
        Running running(camera);
        QTRY_COMPARE(collector.imageCount(), std::size_t(1));

        // The first image is out and the next one is not due for five seconds, so the new rate has
        // to take effect during that wait rather than after it.
        postCommand(CameraEvent::kCmdChangeParam, 500.0f, true);
        QCOMPARE(camera.getImageRate(), 500.0f);
        QVERIFY(camera.isAutoRestart());
        // With three images a pass, the seventh is the first of the third pass.
        QTRY_VERIFY(collector.imageCount() >= 7); // past two restarts, well before a slow period
        QCOMPARE(collector.endEvents(), 0);

        // The two parameters are judged separately: the rate of -1 is refused while the auto
        // restart flag of the same command is still adopted. The camera therefore ends after the
        // pass it is in.
        postCommand(CameraEvent::kCmdChangeParam, -1.0f, false); // a refused rate keeps the last one
        QCOMPARE(camera.getImageRate(), 500.0f);
        QVERIFY(!camera.isAutoRestart());
        QTRY_COMPARE(collector.endEvents(), 1);
        QTRY_VERIFY(!camera.isRunning());
    }

    void resizesOnlyWithBothSizes_data()
    {
        QTest::addColumn<uint>("width");
        QTest::addColumn<uint>("height");
        QTest::addColumn<QSize>("expected");
        // A zero for either side leaves the image at its own 64 by 48, as the two rows with a
        // single size also check.
        QTest::newRow("source size") << 0u << 0u << QSize(64, 48);
        QTest::newRow("smaller") << 32u << 20u << QSize(32, 20);
        QTest::newRow("larger") << 100u << 90u << QSize(100, 90);
        QTest::newRow("width only") << 32u << 0u << QSize(64, 48);
        QTest::newRow("height only") << 0u << 20u << QSize(64, 48);
    }
    void resizesOnlyWithBothSizes()
    {
        QFETCH(uint, width);
        QFETCH(uint, height);
        QFETCH(QSize, expected);
        const std::string dir = imagesDir("resize", 1);
        Collector collector;
        CameraImages camera(dir, 1, false, 0.0f, false, width, height);
        QVERIFY(camera.init());
        {
            Running running(camera);
            QTRY_COMPARE(collector.endEvents(), 1);
        }
        const std::vector<Collector::Image> images = collector.images();
        QCOMPARE(images.size(), std::size_t(1));
        QCOMPARE(QSize(images[0].size.width, images[0].size.height), expected);
        // Every pixel of the source is the same, so scaling in either direction must leave the
        // value at 20.
        QCOMPARE(images[0].value, 20);
    }

    void badImageIsSkippedWithWarning_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("warning");
        QTest::newRow("undecodable") << "broken" << "2.png";
        // Cheap to write and to decode, but wider than any camera delivers.
        QTest::newRow("beyond the size bound") << "huge" << "larger than";
    }

    void badImageIsSkippedWithWarning()
    {
        QFETCH(QString, kind);
        QFETCH(QString, warning);
        // The row's kind doubles as the directory name, which keeps the two bad versions of
        // "2.png" apart.
        const std::string dir = imagesDir(kind, 3);
        if (kind == "broken")
            writeFile(dir + "2.png", "this is no png");
        else
            QVERIFY(cv::imwrite(dir + "2.png", cv::Mat(16, int(Camera::kMaxImageSide) + 1, CV_8UC1, cv::Scalar(0))));
        Collector collector;
        CameraImages camera(dir);
        QVERIFY(camera.init());
        {
            Running running(camera);
            QTRY_COMPARE(collector.endEvents(), 1);
        }
        // A skipped image keeps its number: the third file is still delivered as 3, not moved up
        // to 2, and the run goes on to its normal end.
        QCOMPARE(collector.ids(), QList<int>({1, 3}));
        QVERIFY(collector.logged(ULogger::kWarning, warning.toStdString()));
    }

    void throwingTreatmentSkipsTheImage()
    {
        // The exception is thrown inside the camera's processing; if it escaped the thread it
        // would terminate the whole program, so the camera has to catch it, drop the image and go
        // on.
        struct Throwing : CamPostTreatment {
            void process(const cv::Mat&, std::vector<cv::KeyPoint>&, cv::Mat&) override
            {
                throw std::runtime_error("no keypoints today");
            }
        };
        const std::string dir = imagesDir("throwing", 2);
        Collector collector;
        CameraImages camera(dir);
        camera.setPostThreatement(new Throwing);
        QVERIFY(camera.init());
        {
            Running running(camera);
            QTRY_COMPARE(collector.endEvents(), 1);
        }
        QCOMPARE(collector.imageCount(), std::size_t(0));
        // The text of the exception has to reach the log, not just a general notice.
        QVERIFY(collector.logged(ULogger::kWarning, "no keypoints today"));
    }

    void encodedSizeIsReadFromTheHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QSize>("size");
        // Encodes an image of 10 rows and 23 columns; the sides differ so that swapping width and
        // height would be noticed.
        auto encoded = [](const char* ext) {
            std::vector<uchar> out;
            cv::imencode(ext, cv::Mat(10, 23, CV_8UC3, cv::Scalar::all(7)), out);
            return QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size()));
        };
        for (const char* ext : {".png", ".jpg", ".bmp", ".ppm", ".tif", ".webp", ".ras"})
            QTest::newRow(ext) << encoded(ext) << true << QSize(23, 10);
        // There are no pixels after this header, so the size can only come from the header itself.
        // The comment line between the magic number and the size has to be stepped over.
        QTest::newRow("pgm with a comment") << QByteArray("P5\n# made by hand\n30000 20000\n255\n") << true
                                            << QSize(30000, 20000);
        // A PNG holds its width in bytes 16 to 19 and its height in bytes 20 to 23, so 18 bytes
        // end in the middle of the width.
        QTest::newRow("png cut before its size") << encoded(".png").left(18) << false << QSize();
        // Four bytes cover only the start-of-image marker and the next marker, well before the
        // frame header that holds the size.
        QTest::newRow("jpeg cut before its frame") << encoded(".jpg").left(4) << false << QSize();
        QTest::newRow("text") << QByteArray("just some words") << false << QSize();
        QTest::newRow("empty") << QByteArray() << false << QSize();
    }
    void encodedSizeIsReadFromTheHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, known);
        QFETCH(QSize, size);
        int width = -1;
        int height = -1;
        QCOMPARE(encodedImageSize(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), width,
                                  height),
                 known);
        // The outputs are compared only on success; nothing is asserted about them when the size
        // is unknown.
        if (known)
            QCOMPARE(QSize(width, height), size);
    }

    void refreshPicksUpNewFiles_data()
    {
        QTest::addColumn<bool>("refresh");
        QTest::newRow("refresh") << true;
        QTest::newRow("no refresh") << false;
    }
    void refreshPicksUpNewFiles()
    {
        QFETCH(bool, refresh);
        const std::string dir = imagesDir(QString("refresh_%1").arg(refresh), 2);
        // No thread is started here: takeImage is called directly, which makes the moment at which
        // the new files appear exact.
        CameraImages camera(dir, 1, refresh);
        QVERIFY(camera.init());
        int id = 0;
        QCOMPARE(camera.takeImage(&id).at<cv::Vec3b>(0, 0)[0], uchar(20));
        QCOMPARE(camera.takeImage(&id).at<cv::Vec3b>(0, 0)[0], uchar(40));
        QVERIFY(camera.takeImage().empty());

        cv::imwrite(dir + "3.png", markedImage(60));
        // Sorts after "3.png" and becomes the fourth image, so its id is 4 although its name says
        // 11: ids count positions, not file names.
        cv::imwrite(dir + "11.png", markedImage(220));
        const cv::Mat third = camera.takeImage(&id);
        if (!refresh) {
            QVERIFY(third.empty());
            QCOMPARE(camera.imagesCount(), std::size_t(2));
            return;
        }
        QCOMPARE(third.at<cv::Vec3b>(0, 0)[0], uchar(60));
        QCOMPARE(id, 3);
        QCOMPARE(camera.takeImage(&id).at<cv::Vec3b>(0, 0)[0], uchar(220));
        QCOMPARE(id, 4);
        // Running out a second time returns an empty image again, now with four files known.
        QVERIFY(camera.takeImage().empty());
        QCOMPARE(camera.imagesCount(), std::size_t(4));
    }

    void initFailsWithReason_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<uint>("side");
        QTest::newRow("missing directory") << int(kImages) << "no_such_dir/"
                                           << "does not exist" << 0u;
        QTest::newRow("directory without images") << int(kImages) << "empty_dir"
                                                  << "contains no image" << 0u;
        QTest::newRow("start after the last image") << int(kImages) << "start_99"
                                                    << "after the last" << 0u;
        QTest::newRow("missing video") << int(kVideo) << "no_such.avi"
                                       << "does not exist" << 0u;
        QTest::newRow("unreadable video") << int(kVideo) << "text.avi"
                                          << "video file" << 0u;
        QTest::newRow("missing database") << int(kDatabase) << "no_such.db"
                                          << "does not exist" << 0u;
        QTest::newRow("not a database") << int(kDatabase) << "text.db"
                                        << "is not a database" << 0u;
        QTest::newRow("database of another kind") << int(kDatabase) << "other.db"
                                                  << "not a memory database" << 0u;
        QTest::newRow("database without images") << int(kDatabase) << "imageless.db"
                                                 << "contains no image" << 0u;
        QTest::newRow("database of a newer version") << int(kDatabase) << "newer.db" << "of version 99" << 0u;
        // The size is refused before the source is even looked at.
        QTest::newRow("images at 99999 a side") << int(kImages) << "start_99" << "too large" << 99999u;
        QTest::newRow("video one pixel too wide") << int(kVideo) << "no_such.avi" << "too large" << 16385u;
        QTest::newRow("database at 99999 a side") << int(kDatabase) << "imageless.db" << "too large" << 99999u;
    }
    void initFailsWithReason()
    {
        QFETCH(int, kind);
        QFETCH(QString, fixture);
        QFETCH(QString, reason);
        QFETCH(uint, side);
        std::string path = pathOf(_dir, fixture);
        if (fixture == "empty_dir") {
            QDir(_dir.path()).mkpath(fixture);
            writeFile(path + "/readme.txt", "no image here");
        } else if (fixture == "start_99") {
            // Three images, while every image camera below is told to start at 99, so the start
            // position is out of range. The other image rows fail before that matters.
            path = imagesDir(fixture, 3);
        } else if (fixture.startsWith("text.")) {
            // Serves both "text.avi" and "text.db": a file that exists and is not empty but is
            // neither a video nor a database.
            writeFile(path, QByteArray(4096, 'x'));
        } else if (fixture == "other.db") {
            // A valid SQLite file with a foreign table, so opening it succeeds and only the check
            // of its contents can refuse it.
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "CREATE TABLE Things (a INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        } else if (fixture == "newer.db") {
            QVERIFY(!memoryDatabase(fixture).empty());
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "UPDATE Admin SET version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
            // Two rows share this fixture; the second one finds it already built and must not
            // insert the same nodes again.
            sqlite3_close(db);
        } else if (fixture == "imageless.db" && !QFileInfo::exists(QString::fromStdString(path))) {
            QVERIFY(!memoryDatabase(fixture, false).empty());
        }
        const long sizeBefore = UFile::length(path);

        std::unique_ptr<Camera> camera;
        if (kind == kImages)
            camera = std::make_unique<CameraImages>(path, 99, false, 0.0f, false, side, side);
        else if (kind == kVideo)
            camera = std::make_unique<CameraVideo>(path, 0.0f, false, side, 16);
        else
            camera = std::make_unique<CameraDatabase>(path, false, 0.0f, false, side, side);
        // Listens before init() is called, because the reason is logged during that call.
        Collector collector;
        QVERIFY(!camera->init());
        UEventsManager::flush();
        QVERIFY2(collector.logged(ULogger::kError, reason.toStdString()), qPrintable(reason));
        // The window shows the same reason in its box.
        QVERIFY2(QString::fromStdString(camera->initError()).contains(reason), camera->initError().c_str());
        // A camera whose init() failed must still answer takeImage with an empty image.
        QVERIFY(camera->takeImage().empty());
        QCOMPARE(UFile::length(path), sizeBefore); // nothing created nor changed
    }

    void videoFileDeliversItsFrames_data()
    {
        QTest::addColumn<bool>("autoRestart");
        QTest::newRow("ends") << false;
        QTest::newRow("restarts") << true;
    }
    void videoFileDeliversItsFrames()
    {
        QFETCH(bool, autoRestart);
        const std::string path = videoFile(QString("clip_%1.avi").arg(autoRestart), 4);
        if (path.empty())
            QSKIP("this OpenCV cannot write MJPG video");
        Collector collector;
        CameraVideo camera(path, autoRestart ? 200.0f : 0.0f, autoRestart);
        QVERIFY(camera.init());
        {
            Running running(camera);
            if (autoRestart)
                QTRY_VERIFY(collector.imageCount() >= 6);
            else
                QTRY_COMPARE(collector.endEvents(), 1);
        }
        UEventsManager::flush();
        const std::vector<Collector::Image> images = collector.images();
        // Six images are one full pass of four frames plus two of the next, enough to see the
        // restart.
        const std::size_t checked = autoRestart ? 6 : 4;
        QVERIFY(images.size() >= checked);
        for (std::size_t i = 0; i < checked; ++i) {
            // Frame numbers begin again with each pass: index 3 gives frame 4 and index 4 gives
            // frame 1.
            const int frame = static_cast<int>(i % 4) + 1;
            QCOMPARE(images[i].id, frame);
            // MJPG is lossy, so a small deviation is accepted; it stays far below the step of 20
            // between neighbouring frames.
            QVERIFY2(std::abs(images[i].value - 20 * frame) <= 6, qPrintable(QString::number(images[i].value)));
            QCOMPARE(images[i].size, cv::Size(64, 48));
        }
        QCOMPARE(collector.endEvents(), autoRestart ? 0 : 1);
    }

    void videoEndingEarlySaysHowManyFramesItRead_data()
    {
        QTest::addColumn<double>("lost"); // share of the file zeroed from its middle
        QTest::addColumn<bool>("cut");
        QTest::newRow("whole") << 0.0 << false;
        QTest::newRow("a fifth zeroed") << 0.2 << true;
    }
    void videoEndingEarlySaysHowManyFramesItRead()
    {
        QFETCH(double, lost);
        QFETCH(bool, cut);
        const std::string path = videoFile(QString("cut_%1.avi").arg(lost), 30);
        if (path.empty())
            QSKIP("this OpenCV cannot write MJPG video");
        {
            QFile file(QString::fromStdString(path));
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 size = file.size();
            // Zeroes start at two fifths of the file: with a loss of 0.2, a file of 100000 bytes
            // loses bytes 40000 to 59999. Its length, beginning and tail stay as they were, so
            // init() still succeeds. A loss of 0 writes nothing.
            QVERIFY(file.seek(size * 2 / 5));
            file.write(QByteArray(int(size * lost), '\0'));
        }
        Collector collector;
        CameraVideo camera(path);
        QVERIFY(camera.init());
        {
            Running running(camera);
            QTRY_COMPARE(collector.endEvents(), 1);
        }
        UEventsManager::flush();
        const int read = int(collector.imageCount());
        // How many frames survive depends on the reader, so only the shortfall is asserted, and
        // the message has to name the same count as was collected. A whole clip must not log it at
        // all.
        QCOMPARE(read < 30, cut);
        QCOMPARE(collector.logged(ULogger::kError, QString("ends after %1 of its 30 frames").arg(read).toStdString()), cut);
    }

    void databaseImagesInIdOrder_data()
    {
        QTest::addColumn<bool>("ignoreChildren");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("all nodes") << false << QList<int>{1, 2, 3, 4, 5};
        // Nodes 3 and 4 have node 2 as their parent and drop out, leaving 1, 2 and 5 under their
        // own ids.
        QTest::newRow("children ignored") << true << QList<int>{1, 2, 5};
    }
    void databaseImagesInIdOrder()
    {
        QFETCH(bool, ignoreChildren);
        QFETCH(QList<int>, expected);
        const std::string path = memoryDatabase(QString("memory_%1.db").arg(ignoreChildren));
        QVERIFY(!path.empty());
        Collector collector;
        CameraDatabase camera(path, ignoreChildren);
        QVERIFY(camera.init());
        {
            Running running(camera);
            QTRY_COMPARE(collector.endEvents(), 1);
        }
        QCOMPARE(collector.ids(), expected);
        for (const Collector::Image& image : collector.images())
            QCOMPARE(image.value, 20 * image.id);
        // Node 6 has bytes that can't be decoded: it must be missing from the ids above, and the
        // warning has to name it.
        QVERIFY(collector.logged(ULogger::kWarning, "image 6"));
    }

    void schemaRecordsItsVersion()
    {
        const std::string path = memoryDatabase("version.db");
        QVERIFY(!path.empty());
        sqlite3* db = nullptr;
        // Opened read-only, so this check can neither create the file nor alter it.
        QCOMPARE(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT version FROM Admin", -1, &stmt, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        const int version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        QCOMPARE(version, db::kSchemaVersion);
    }

    void treatmentIsOwnedAndApplied()
    {
        const std::string dir = imagesDir("treatment", 2);
        Collector collector;
        {
            auto camera = std::make_unique<CameraImages>(dir);
            camera->setPostThreatement(new CountingTreatment);
            camera->setPostThreatement(new CountingTreatment); // frees the first
            QCOMPARE(CountingTreatment::live.load(), 1);
            QVERIFY(camera->init());
            // Declared after the camera, so at the end of the block the thread is stopped before
            // the unique_ptr frees the camera.
            Running running(*camera);
            QTRY_COMPARE(collector.endEvents(), 1);
            // Passing null removes the treatment and frees it at once, which the count of 0 shows.
            camera->setPostThreatement(nullptr);
            QCOMPARE(CountingTreatment::live.load(), 0);
            camera->setPostThreatement(new CountingTreatment);
        }
        QCOMPARE(CountingTreatment::live.load(), 0); // the camera freed the last one
        for (const Collector::Image& image : collector.images()) {
            QCOMPARE(image.keypoints, 1);
            QCOMPARE(image.descriptorRows, 1);
        }
        QCOMPARE(collector.imageCount(), std::size_t(2));
    }

    void deletingARunningCameraStopsIt()
    {
        const std::string dir = imagesDir("delete", 3);
        Collector collector;
        // Automatic restart keeps the camera capturing, so it is certain to be busy when it is
        // deleted. Running is not used because the camera has to be still registered at that
        // point.
        auto camera = std::make_unique<CameraImages>(dir, 1, false, 0.0f, true);
        camera->setPostThreatement(new CountingTreatment);
        QVERIFY(camera->init());
        UEventsManager::addHandler(camera.get());
        camera->start();
        QTRY_VERIFY(collector.imageCount() >= 3);
        UEventsManager::post(new CameraEvent(CameraEvent::kCmdPause, -1.0f, false)); // may meet the destructor
        camera.reset(); // still registered: the destructor leaves the bus itself
        // Checked without waiting: the destructor must have released the treatment by the time it
        // returns.
        QCOMPARE(CountingTreatment::live.load(), 0);
        UEventsManager::flush();
        // The first flush delivers whatever was queued before the deletion; after it the count
        // must no longer change.
        const std::size_t afterDelete = collector.imageCount();
        UEventsManager::flush();
        QCOMPARE(collector.imageCount(), afterDelete);
    }
};

// The Q_OBJECT class is defined in this .cpp file, so the moc output has to be included here,
// after the class, for its slots and meta-object to be compiled.
ZELMAR_TEST_MAIN(TestCamera)
#include "tst_camera.moc"
