// ctest-labels: threads
#include <QtTest>

#include <atomic>
#include <mutex>
#include <vector>

#include <cv_bridge/cv_bridge.h>
#include <opencv2/imgcodecs.hpp>
#include <rosbag/bag.h>
#include <sensor_msgs/CompressedImage.h>
#include <sensor_msgs/Image.h>
#include <std_msgs/String.h>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>

#include "TestSupport.h"
#include "zelmar/core/Events.h"
#include "zelmar/ros/CameraBag.h"

using namespace zelmar;
using zelmar::ros::CameraBag;

namespace {

const char* const kTopic = "/camera/image";

// Every pixel holds the value: tells images apart once decoded.
cv::Mat markedImage(int value)
{
    return cv::Mat(24, 32, CV_8UC3, cv::Scalar::all(value));
}

sensor_msgs::Image rawMessage(int value)
{
    // 24 rows of 32 pixels with three bytes each make 2304 bytes of data.
    return *cv_bridge::CvImage(std_msgs::Header(), "bgr8", markedImage(value)).toImageMsg();
}

sensor_msgs::CompressedImage pngMessage(int value)
{
    // PNG is lossless, so the decoded pixels can be compared exactly, as for the raw messages.
    sensor_msgs::CompressedImage message;
    message.format = "png";
    cv::imencode(".png", markedImage(value), message.data);
    return message;
}

// One image of value 10 * i every 0.1 s, raw or PNG (a bag holds one type
// per topic), beside a text topic and images on another topic.
void writeBag(const std::string& path, int images, bool compressed)
{
    rosbag::Bag bag(path, rosbag::bagmode::Write);
    std_msgs::String text;
    text.data = "not an image";
    bag.write("/text", ::ros::Time(100.0), text);
    for (int i = 1; i <= images; ++i) {
        // Six images are stamped from 100.1 to 100.6, all later than the text message.
        const ::ros::Time stamp(100.0 + 0.1 * i);
        if (compressed)
            bag.write(kTopic, stamp, pngMessage(10 * i));
        else
            bag.write(kTopic, stamp, rawMessage(10 * i));
        // No image on the main topic has the value 255, so one taken from the wrong topic would
        // show.
        bag.write("/other/image", stamp, rawMessage(255));
    }
}

// The images a running camera posts, until its end-of-images notice.
class Collector : public UEventsHandler {
public:
    // Listens from construction on, so it has to exist before the camera starts.
    Collector() { UEventsManager::addHandler(this); }
    ~Collector() override { UEventsManager::removeHandler(this); }
    std::vector<int> ids() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _ids;
    }
    std::vector<int> values() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _values;
    }
    // Polled by the tests without the lock, hence atomic.
    bool ended() const { return _ended; }

protected:
    void handleEvent(UEvent* event) override
    {
        if (event->getClassName() == "ImageEvent") {
            const auto* image = static_cast<const ImageEvent*>(event);
            std::lock_guard<std::mutex> lock(_mutex);
            _ids.push_back(image->imageId());
            // All pixels are alike, so one channel of the first pixel identifies the image. The
            // access needs a three-channel 8-bit image, which the bags played here hold.
            _values.push_back(image->image().at<cv::Vec3b>(0, 0)[0]);
        } else if (event->getClassName() == "CameraEvent" && event->getCode() == CameraEvent::kCodeNoMoreImages) {
            _ended = true;
        }
    }

private:
    // Guards both lists, which the tests read while events may still arrive; mutable so that the
    // const getters can lock it.
    mutable std::mutex _mutex;
    std::vector<int> _ids;
    std::vector<int> _values;
    std::atomic<bool> _ended{false};
};

} // namespace

// The cases share the two bags that initTestCase() writes into a temporary directory, which goes
// with the object. A case that needs other content writes a file of its own there.
class TestRosBag : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;
    std::string bagPath(const char* name = "images.bag") const { return _dir.filePath(name).toStdString(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        writeBag(bagPath(), 6, false);
        writeBag(bagPath("compressed.bag"), 6, true);
    }

    // Each of the four positions is tried on the raw and on the compressed bag. Positions count
    // from 1, and 0 means the same as 1.
    void startPositionChoosesTheFirstImage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("startAt");
        QTest::addColumn<int>("firstId");
        for (const char* file : {"images.bag", "compressed.bag"}) {
            QTest::addRow("%s, 0 is the first", file) << file << 0 << 1;
            QTest::addRow("%s, first", file) << file << 1 << 1;
            QTest::addRow("%s, fourth", file) << file << 4 << 4;
            QTest::addRow("%s, last", file) << file << 6 << 6;
        }
    }
    void startPositionChoosesTheFirstImage()
    {
        QFETCH(QString, file);
        QFETCH(int, startAt);
        QFETCH(int, firstId);
        CameraBag camera(_dir.filePath(file).toStdString(), kTopic, startAt);
        QVERIFY(camera.init());
        // The count covers the whole topic, wherever playing starts. Ids are positions in the
        // topic too: a start at 4 gives ids 4, 5, 6 with the values 40, 50, 60.
        QCOMPARE(camera.imagesCount(), 6);
        for (int id = firstId; id <= 6; ++id) {
            int gotId = 0;
            const cv::Mat image = camera.takeImage(&gotId);
            QCOMPARE(gotId, id);
            // NORM_INF is the largest difference of any pixel, so 0.0 means that the images are
            // identical.
            QCOMPARE(cv::norm(image, markedImage(10 * id), cv::NORM_INF), 0.0);
        }
        QVERIFY(camera.takeImage().empty());
        QCOMPARE(camera.skippedCount(), 0);
    }

    void runningCameraPlaysTheBagToItsEnd()
    {
        // Declared before the camera, so it is destroyed after it and misses none of its events.
        Collector collector;
        CameraBag camera(bagPath(), kTopic);
        QVERIFY(camera.init());
        UEventsManager::addHandler(&camera);
        camera.start();
        QTRY_VERIFY_WITH_TIMEOUT(collector.ended(), 10000);
        UEventsManager::removeHandler(&camera);
        // The end notice follows the last image, so both lists are complete once ended() is true.
        QCOMPARE(collector.ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(collector.values(), (std::vector<int>{10, 20, 30, 40, 50, 60}));
    }

    void bagTimestampsKeepTheRecordedPace()
    {
        // Six images 0.1 s apart: playing them cannot take less than 0.5 s.
        Collector collector;
        CameraBag camera(bagPath(), kTopic, 1, 0, true);
        QVERIFY(camera.init());
        QElapsedTimer clock;
        clock.start();
        camera.start();
        QTRY_VERIFY_WITH_TIMEOUT(collector.ended(), 10000);
        // Five gaps of 0.1 s make 500 ms; the limit of 450 leaves 50 ms for inexact timers.
        QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(collector.ids().size(), std::size_t(6));
    }

    // Three unreadable messages come before two readable ones. Skipped messages still use up their
    // ids, so the first image delivered has id 4.
    void badImageMessagesAreSkipped()
    {
        const std::string path = bagPath("bad.bag");
        {
            rosbag::Bag bag(path, rosbag::bagmode::Write);
            sensor_msgs::Image truncated = rawMessage(1);
            // Ten bytes remain where the unchanged width, height and step call for 2304.
            truncated.data.resize(10);
            bag.write(kTopic, ::ros::Time(1.0), truncated);
            sensor_msgs::CompressedImage garbage;
            garbage.format = "jpeg";
            garbage.data = {1, 2, 3};
            bag.write(kTopic, ::ros::Time(2.0), garbage);
            // A small JPEG whose header declares 20000x20000.
            sensor_msgs::CompressedImage bomb;
            bomb.format = "jpeg";
            cv::imencode(".jpg", markedImage(5), bomb.data);
            // Looks for the baseline frame marker FF C0. Two bytes of length and one of precision
            // follow it, so the height is at offsets 5 and 6 and the width at 7 and 8, high byte
            // first: 20000 is 78 * 256 + 32. The bound i + 8 keeps the last of these writes inside
            // the data.
            for (std::size_t i = 0; i + 8 < bomb.data.size(); ++i) {
                if (bomb.data[i] == 0xFF && bomb.data[i + 1] == 0xC0) {
                    bomb.data[i + 5] = bomb.data[i + 7] = 20000 >> 8;
                    bomb.data[i + 6] = bomb.data[i + 8] = 20000 & 0xFF;
                    break;
                }
            }
            bag.write(kTopic, ::ros::Time(3.0), bomb);
            // Big-endian 16-bit grey: 70 in its top byte.
            sensor_msgs::Image bigEndian;
            bigEndian.encoding = "mono16";
            bigEndian.width = 32;
            bigEndian.height = 24;
            // 32 pixels of two bytes each.
            bigEndian.step = 64;
            bigEndian.is_bigendian = 1;
            // Each pixel is 70 * 256 = 17920, which scales to 70 in 8 bits. Read in the wrong byte
            // order it would be 70 of 65535, nearly black.
            for (int i = 0; i < 32 * 24; ++i)
                bigEndian.data.insert(bigEndian.data.end(), {70, 0});
            bag.write(kTopic, ::ros::Time(4.0), bigEndian);
            bag.write(kTopic, ::ros::Time(5.0), rawMessage(80));
        }
        // The block above has closed the bag, so its index is written before the camera opens it.
        CameraBag camera(path, kTopic);
        QVERIFY(camera.init());
        int id = 0;
        cv::Mat image = camera.takeImage(&id);
        QCOMPARE(id, 4);
        // A grey message is expected back as one channel, not widened to BGR.
        QCOMPARE(cv::norm(image, cv::Mat(24, 32, CV_8UC1, cv::Scalar(70)), cv::NORM_INF), 0.0);
        image = camera.takeImage(&id);
        QCOMPARE(id, 5);
        QCOMPARE(cv::norm(image, markedImage(80), cv::NORM_INF), 0.0);
        // The truncated image, the garbage and the oversized JPEG.
        QCOMPARE(camera.skippedCount(), 3);
        QVERIFY(camera.takeImage().empty());
    }

    void unplayableSourcesFailToInitialise_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<int>("startAt");
        // No case creates missing.bag, while text.bag is written by the test function itself
        // before the camera opens it.
        QTest::newRow("missing file") << "missing.bag" << kTopic << 1;
        QTest::newRow("not a bag") << "text.bag" << kTopic << 1;
        QTest::newRow("topic absent") << "images.bag" << "/nothing" << 1;
        QTest::newRow("topic of texts") << "images.bag" << "/text" << 1;
        // One past the six images.
        QTest::newRow("start beyond the end") << "images.bag" << kTopic << 7;
    }
    void unplayableSourcesFailToInitialise()
    {
        QFETCH(QString, file);
        QFETCH(QString, topic);
        QFETCH(int, startAt);
        QFile text(_dir.filePath("text.bag"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        // The first line is that of a real bag, so a look at the signature alone would accept the
        // file.
        text.write("#ROSBAG V2.0\nthis is no bag\n");
        text.close();
        // Kept to show that a failed init() leaves the file as it was. The lambda closes its QFile
        // before the camera opens the same path.
        const QByteArray before = [&] {
            QFile f(_dir.filePath("text.bag"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        CameraBag camera(_dir.filePath(file).toStdString(), topic.toStdString(), startAt);
        QVERIFY(!camera.init());
        // Asking for an image after a failed init() must give an empty one.
        QVERIFY(camera.takeImage().empty());
        QFile after(_dir.filePath("text.bag"));
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }
};

ZELMAR_TEST_MAIN(TestRosBag)
#include "tst_rosbag.moc"
