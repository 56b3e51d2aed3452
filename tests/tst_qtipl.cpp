/*
 * Feeds hand-made OpenCV image headers to zelmar::Ipl2QImage and compares the resulting QImage
 * with the bytes put in. A TestImage supplies the header and the pixel buffer behind it, so a test
 * can choose channels, row stride and depth freely. Valid images are checked pixel by pixel, while
 * invalid ones must give a null QImage and one logged error, which LogCollector picks up from the
 * event bus. A slot whose name ends in _data fills the table for the slot of the same name, which
 * then runs once per row.
 */
#include <QApplication>
#include <QImage>
#include <QtTest>

#include <cstring>
#include <mutex>
#include <vector>

#include <opencv2/core/core_c.h>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>

#include "TestSupport.h"
#include "qtipl.h"

namespace {

// Collects the messages of the log events published on the bus.
class LogCollector : public UEventsHandler {
public:
    // Registers with the bus at construction, so the collector is created just before the call
    // whose messages matter.
    LogCollector() { UEventsManager::addHandler(this); }
    ~LogCollector() override { UEventsManager::removeHandler(this); }
    QStringList messages()
    {
        // handleEvent appends under the same mutex, so the list is copied out while no append is
        // under way.
        std::lock_guard<std::mutex> lock(_mutex);
        return _messages;
    }

protected:
    void handleEvent(UEvent* event) override
    {
        // The class name is what justifies the static_cast below; events of other kinds are
        // dropped.
        if (event->getClassName() != "ULogEvent")
            return;
        std::lock_guard<std::mutex> lock(_mutex);
        _messages << QString::fromStdString(static_cast<ULogEvent*>(event)->getMsg());
    }

private:
    std::mutex _mutex;
    QStringList _messages;
};

// An image header over a caller-owned buffer, rows widthStep bytes apart;
// padding bytes are filled with a marker that must never show up.
struct TestImage {
    // The header borrows the buffer and is valid only while this object lives. With height 0 the
    // product is 0, and qMax still gives one byte, so imageData points at real storage.
    TestImage(int width, int height, int channels, int widthStep, int depth = IPL_DEPTH_8U)
        : buffer(size_t(qMax(1, widthStep * height)), 0xEE)
    {
        std::memset(&header, 0, sizeof(header));
        header.nSize = sizeof(IplImage);
        header.depth = depth;
        header.nChannels = channels;
        header.width = width;
        header.height = height;
        header.widthStep = widthStep;
        header.imageSize = widthStep * height;
        header.imageData = reinterpret_cast<char*>(buffer.data());
    }
    // Writes the bytes in a row from the pixel's first channel on. A list longer than the channel
    // count spills into the next pixel or the padding, so pixels of a row are set from left to
    // right.
    void setPixel(int x, int y, std::initializer_list<int> bytes)
    {
        int i = 0;
        for (int b : bytes)
            buffer[size_t(y * header.widthStep + x * header.nChannels + i++)] = uchar(b);
    }
    std::vector<uchar> buffer;
    IplImage header;
};

} // namespace

class TestQtIpl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threeChannelBytesAreBlueGreenRed();
    void paddedRowsAreReadThroughWidthStep_data();
    void paddedRowsAreReadThroughWidthStep();
    void oneAndTwoChannelsShowAsGrey_data();
    void oneAndTwoChannelsShowAsGrey();
    void wrongImagesGiveNullAndAnError_data();
    void wrongImagesGiveNullAndAnError();
};

void TestQtIpl::threeChannelBytesAreBlueGreenRed()
{
    TestImage image(2, 1, 3, 6);
    image.setPixel(0, 0, {10, 20, 30});
    image.setPixel(1, 0, {40, 50, 60});
    const QImage out = zelmar::Ipl2QImage(&image.header);
    QCOMPARE(out.size(), QSize(2, 1));
    QCOMPARE(out.format(), QImage::Format_RGB32);
    // The first byte of a pixel is blue: 10, 20, 30 comes out as red 30, green 20, blue 10, with
    // alpha filled in as opaque.
    QCOMPARE(out.pixel(0, 0), qRgba(30, 20, 10, 255));
    QCOMPARE(out.pixel(1, 0), qRgba(60, 50, 40, 255));
}

void TestQtIpl::paddedRowsAreReadThroughWidthStep_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("widthStep");
    // Two pixels need 6 bytes here and 8 in the next row. Strides of 9 and 13 match neither the
    // packed width nor one rounded up to 4 bytes, so a computed stride would misread the second
    // line.
    QTest::newRow("3 channels, 3 padding bytes") << 3 << 9;
    QTest::newRow("4 channels, alpha ignored, 5 padding bytes") << 4 << 13;
}

void TestQtIpl::paddedRowsAreReadThroughWidthStep()
{
    QFETCH(int, channels);
    QFETCH(int, widthStep);
    TestImage image(2, 3, channels, widthStep);
    for (int y = 0; y < 3; ++y) {
        // With 3 channels the fourth byte, 7, lands on the next pixel and is overwritten there, or
        // ends up in the padding. With 4 channels it is the alpha that must be ignored.
        for (int x = 0; x < 2; ++x)
            image.setPixel(x, y, {10 * y + x, 100 + y, 200 + x, 7});
    }
    const QImage out = zelmar::Ipl2QImage(&image.header);
    QCOMPARE(out.size(), QSize(2, 3));
    for (int y = 0; y < 3; ++y) {
        // Pixel (1, 2) was written as 21, 102, 201 and must read as red 201, green 102, blue 21.
        for (int x = 0; x < 2; ++x)
            QCOMPARE(out.pixel(x, y), qRgba(200 + x, 100 + y, 10 * y + x, 255));
    }
}

void TestQtIpl::oneAndTwoChannelsShowAsGrey_data()
{
    QTest::addColumn<int>("channels");
    QTest::newRow("1 channel") << 1;
    QTest::newRow("2 channels") << 2;
}

void TestQtIpl::oneAndTwoChannelsShowAsGrey()
{
    QFETCH(int, channels);
    TestImage image(3, 2, channels, 3 * channels + 1);
    // The 99 is the second channel, which must not influence the grey. With one channel it spills
    // over, and no checked pixel keeps it.
    image.setPixel(0, 0, {0, 99});
    image.setPixel(1, 0, {128, 99});
    image.setPixel(2, 1, {255, 99});
    const QImage out = zelmar::Ipl2QImage(&image.header);
    QCOMPARE(out.size(), QSize(3, 2));
    QCOMPARE(out.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(out.pixel(1, 0), qRgb(128, 128, 128));
    QCOMPARE(out.pixel(2, 1), qRgb(255, 255, 255));
}

void TestQtIpl::wrongImagesGiveNullAndAnError_data()
{
    QTest::addColumn<bool>("null");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Each row breaks one property and leaves the others valid. The casts matter because QTest
    // wants a value of exactly the column's type.
    QTest::newRow("null pointer") << true << int(IPL_DEPTH_8U) << 2 << 2;
    QTest::newRow("16 bits") << false << int(IPL_DEPTH_16U) << 2 << 2;
    QTest::newRow("float") << false << int(IPL_DEPTH_32F) << 2 << 2;
    QTest::newRow("signed 8 bits") << false << int(IPL_DEPTH_8S) << 2 << 2;
    QTest::newRow("width 0") << false << int(IPL_DEPTH_8U) << 0 << 2;
    QTest::newRow("height 0") << false << int(IPL_DEPTH_8U) << 2 << 0;
}

void TestQtIpl::wrongImagesGiveNullAndAnError()
{
    QFETCH(bool, null);
    QFETCH(int, depth);
    QFETCH(int, width);
    QFETCH(int, height);
    // 24 bytes a row hold two pixels of three 4-byte channels, enough for the widest depth in the
    // table, the float one.
    TestImage image(width, height, 3, 3 * 4 * 2, depth);

    // The event level is global to the logger, so it is put back before the first check: a failing
    // QVERIFY returns from the function at once.
    const int savedEventLevel = ULogger::eventLevel_;
    ULogger::eventLevel_ = ULogger::kError;
    LogCollector log;
    const QImage out = zelmar::Ipl2QImage(null ? nullptr : &image.header);
    UEventsManager::flush();
    ULogger::eventLevel_ = savedEventLevel;

    QVERIFY(out.isNull());
    QCOMPARE(log.messages(), QStringList{"Wrong IplImage format"});
}

ZELMAR_TEST_MAIN(TestQtIpl)
#include "tst_qtipl.moc"
