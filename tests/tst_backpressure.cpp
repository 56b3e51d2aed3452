// ctest-labels: threads
#include <QtTest>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <opencv2/imgcodecs.hpp>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/Zelmar.h>

#include "BusRecorder.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

// A receiver that keeps every image until the test lets it go, as a core
// busy with a long image does.
class HoldingReceiver : public UEventsHandler {
public:
    HoldingReceiver() { UEventsManager::addHandler(this); }
    ~HoldingReceiver() override { UEventsManager::removeHandler(this); }

    // Waits until count images arrived in all.
    bool waitReceived(int count, int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return static_cast<int>(_ids.size()) >= count; });
    }
    // Lets go of the images held: the source may post more.
    void release()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _held.clear();
    }
    std::vector<int> ids() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _ids;
    }

protected:
    void handleEvent(UEvent* event) override
    {
        if (event->getClassName() != "ImageEvent")
            return;
        const auto* image = static_cast<const ImageEvent*>(event);
        std::lock_guard<std::mutex> lock(_mutex);
        _held.push_back(image->receipt());
        _ids.push_back(image->imageId());
        _wake.notify_all();
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::shared_ptr<const void>> _held;
    std::vector<int> _ids;
};

std::vector<int> oneTo(int count)
{
    std::vector<int> ids(static_cast<size_t>(count));
    std::iota(ids.begin(), ids.end(), 1);
    return ids;
}

} // namespace

class TestBackPressure : public QObject {
    Q_OBJECT

    QTemporaryDir _images;
    static constexpr int kImages = 12;

private slots:
    void initTestCase()
    {
        ULogger::setType(0);
        DemoSequence::Options options;
        options.imagesPerLap = kImages;
        const DemoSequence demo(options);
        for (int id = 1; id <= kImages; ++id)
            QVERIFY(cv::imwrite(_images.filePath(QString("%1.png").arg(id)).toStdString(), demo.image(id)));
    }

    // At full rate the images camera waits while its receiver holds its
    // images, and goes on, image after image, as they are let go.
    void fullRateSourceWaitsForItsReceiver()
    {
        HoldingReceiver receiver;
        CameraImages camera(_images.path().toStdString());
        QVERIFY(camera.init());
        camera.start();
        QVERIFY(receiver.waitReceived(int(Camera::kMaxImagesOnTheirWay)));
        // Nothing more comes while they are held.
        QTest::qWait(300);
        QCOMPARE(receiver.ids().size(), size_t(Camera::kMaxImagesOnTheirWay));
        QCOMPARE(camera.imagesOnTheirWay(), Camera::kMaxImagesOnTheirWay);
        for (int received = int(Camera::kMaxImagesOnTheirWay); received < kImages;
             received += int(Camera::kMaxImagesOnTheirWay)) {
            receiver.release();
            QVERIFY(receiver.waitReceived(std::min(kImages, received + int(Camera::kMaxImagesOnTheirWay))));
        }
        receiver.release();
        camera.join();
        QCOMPARE(receiver.ids(), oneTo(kImages));
    }

    void coreProcessesEveryImageOfAFullRateSource_data()
    {
        QTest::addColumn<QString>("bufferSize");
        QTest::newRow("buffer of one image") << "1";
        QTest::newRow("no buffer limit") << "0";
    }

    // A core slower than the disk: no image is dropped from a buffer of one,
    // and its queue never holds more than the source lets wait.
    void coreProcessesEveryImageOfAFullRateSource()
    {
        QFETCH(QString, bufferSize);
        QTemporaryDir work;
        ParametersMap parameters{{Parameters::kZelmarWorkingDirectory(), work.path().toStdString()},
                                 {Parameters::kZelmarSMStateBufferSize(), bufferSize.toStdString()}};
        test::BusRecorder recorder;
        {
            Zelmar core(parameters);
            UEventsManager::addHandler(&core);
            core.start();
            CameraImages camera(_images.path().toStdString());
            QVERIFY(camera.init());
            ParametersMap all = Parameters::getDefaultParameters();
            camera.setPostThreatement(new CamKeypointTreatment(all));
            camera.start();
            QVERIFY(recorder.waitRecords(kImages, 60000));
            camera.join();
            UEventsManager::removeHandler(&core);
            core.kill();
        }
        const std::vector<Statistics> records = recorder.records();
        QCOMPARE(records.size(), size_t(kImages));
        // Every image, in order: none dropped.
        std::vector<int> ids;
        for (const Statistics& s : records) {
            ids.push_back(s.refImageId());
            QVERIFY(s.value(Statistics::kMemoryImages_buffered()) <= float(Camera::kMaxImagesOnTheirWay));
        }
        QCOMPARE(ids, oneTo(kImages));
    }
};

ZELMAR_TEST_MAIN(TestBackPressure)
#include "tst_backpressure.moc"
