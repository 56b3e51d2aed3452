/*
 * Feeds whole, truncated and absurdly sized images to a decoder with limits on side and memory,
 * and checks that it gives back either the picture or an empty matrix with a reason. Two helpers
 * build most of the byte buffers, and the _data slots hand them as rows to the slot of the same
 * name. The bytes go straight to decode, or through a file in a temporary folder to readFile,
 * where the same limits must hold. The count of refusals is shared by all decoders, so it is
 * compared by its difference around one call.
 */
#include <QtTest>

#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "zelmar/core/GuardedImageDecoder.h"

#include "HostileImages.h"

using namespace zelmar;
using zelmar::test::bmpHeaderOnly;

namespace {

using Bytes = std::vector<unsigned char>;

// The default sides differ, 23 by 10, so a decoder that swapped width and height would be caught.
// The three channels make 23 * 10 * 3 = 690 bytes, the number the memory limit is tested against.
Bytes encoded(const char* ext, int width = 23, int height = 10, int type = CV_8UC3)
{
    Bytes out;
    cv::imencode(ext, cv::Mat(height, width, type, cv::Scalar::all(7)), out);
    return out;
}

// A valid PNG whose header is rewritten to declare another size.
Bytes pngDeclaring(int width, int height)
{
    Bytes b = encoded(".png");
    for (int i = 0; i < 4; ++i) {
        // In a PNG the header's width starts at byte 16 and its height at byte 20, four bytes each
        // with the highest first. For i = 0 the shift is 24 and for i = 3 it is 0, so 10 is
        // written as 0, 0, 0, 10.
        b[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        b[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    return b;
}

} // namespace

// QtTest needs this to carry the byte vector in a data column. It has to stand at global scope,
// hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Bytes)

class TestGuardedImageDecoder : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;

private Q_SLOTS:
    void decodesOrRefusesWithAReason_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QSize>("size");     // empty: refused
        QTest::addColumn<QString>("reason"); // part of the refusal's reason
        for (const char* ext : {".png", ".jpg", ".bmp", ".ppm", ".tif", ".webp", ".ras"})
            QTest::newRow(ext) << encoded(ext) << int(cv::IMREAD_UNCHANGED) << QSize(23, 10) << QString();
        QTest::newRow("16-bit png kept 16-bit")
            << encoded(".png", 5, 4, CV_16UC1) << int(cv::IMREAD_GRAYSCALE | cv::IMREAD_ANYDEPTH) << QSize(5, 4)
            << QString();
        // Each of these makes the decoder throw or allocate gigabytes.
        QTest::newRow("bmp header of 40000 a side")
            << bmpHeaderOnly(40000, 40000) << int(cv::IMREAD_UNCHANGED) << QSize() << "larger than 16384 pixels a side";
        QTest::newRow("bmp header of 16000 a side")
            << bmpHeaderOnly(16000, 16000) << int(cv::IMREAD_ANYCOLOR) << QSize() << "would take up to";
        QTest::newRow("bmp header without pixels")
            << bmpHeaderOnly(100, 100) << int(cv::IMREAD_UNCHANGED) << QSize() << "cannot be decoded";
        QTest::newRow("png declaring 2^31-1 a side")
            << pngDeclaring(0x7fffffff, 0x7fffffff) << int(cv::IMREAD_UNCHANGED) << QSize() << "a side";
        QTest::newRow("png declaring 0 a side")
            << pngDeclaring(0, 10) << int(cv::IMREAD_UNCHANGED) << QSize() << "empty size";
        const char text[] = "just some words, no image";
        // sizeof counts the terminating zero as well, so the buffer ends in a zero byte; it is
        // still no image.
        QTest::newRow("text") << Bytes(text, text + sizeof text) << int(cv::IMREAD_UNCHANGED) << QSize()
                              << "no image of a format";
        QTest::newRow("nothing") << Bytes() << int(cv::IMREAD_UNCHANGED) << QSize() << "no image data";
    }
    void decodesOrRefusesWithAReason()
    {
        QFETCH(Bytes, bytes);
        QFETCH(int, flags);
        QFETCH(QSize, size);
        QFETCH(QString, reason);
        // The counter keeps the refusals of earlier rows, so its value before the call is needed
        // to see what this one added.
        const long refusedBefore = GuardedImageDecoder::refusedCount();
        std::string why;
        const cv::Mat image = GuardedImageDecoder(flags).decode(bytes, why);
        // A default QSize is -1 by -1, while an empty matrix has 0 columns and 0 rows; the
        // expected value is mapped to 0 by 0 for a refusal.
        QCOMPARE(QSize(image.cols, image.rows), size.isEmpty() ? QSize(0, 0) : size);
        QVERIFY2(QString::fromStdString(why).contains(reason), why.c_str());
        // The reason must be empty exactly when a picture came back, so a caller can rely on
        // either of the two.
        QCOMPARE(why.empty(), !size.isEmpty());
        QCOMPARE(GuardedImageDecoder::refusedCount() - refusedBefore, size.isEmpty() ? 1L : 0L);
        if (flags == (cv::IMREAD_GRAYSCALE | cv::IMREAD_ANYDEPTH))
            QCOMPARE(image.depth(), CV_16U);
    }

    void limitsAreTheCallersOwn()
    {
        ImageDecodeLimits limits;
        limits.maxSide = 20;
        std::string why;
        QVERIFY(GuardedImageDecoder(cv::IMREAD_COLOR, limits).decode(encoded(".png"), why).empty());
        QVERIFY2(QString::fromStdString(why).contains("larger than 20 pixels"), why.c_str());
        limits.maxSide = 23;
        // One byte less than the 690 the picture takes is refused, and exactly 690 is accepted
        // further down. Likewise a side of 23 passes a maxSide of 23: both limits are inclusive.
        limits.maxBytes = 23 * 10 * 3 - 1;
        QVERIFY(GuardedImageDecoder(cv::IMREAD_COLOR, limits).decode(encoded(".png"), why).empty());
        QVERIFY2(QString::fromStdString(why).contains("would take up to"), why.c_str());
        limits.maxBytes = 23 * 10 * 3;
        QVERIFY(!GuardedImageDecoder(cv::IMREAD_COLOR, limits).decode(encoded(".png"), why).empty());
    }

    void readsFilesThroughTheSameGuard_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<QString>("reason");
        // Written by the library, whose TIFF directory follows the pixels.
        QTest::newRow("tiff of 2 MB") << encoded(".tif", 1024, 700) << true << QString();
        QTest::newRow("bmp header of 16000 a side") << bmpHeaderOnly(16000, 16000) << false << "would take up to";
        // An empty file is refused as an unknown format, whereas an empty buffer given to decode
        // is reported as no image data.
        QTest::newRow("empty file") << Bytes() << false << "no image of a format";
    }
    void readsFilesThroughTheSameGuard()
    {
        QFETCH(Bytes, bytes);
        QFETCH(bool, decoded);
        QFETCH(QString, reason);
        // The row's name serves as the file name and has no extension, so the format can be told
        // from the content alone.
        const QString path = _dir.filePath(QTest::currentDataTag());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        // Closing writes out what QFile still buffers; before that the decoder could find a short
        // file.
        file.close();
        std::string why;
        const cv::Mat image = GuardedImageDecoder(cv::IMREAD_ANYCOLOR).readFile(path.toStdString(), why);
        QCOMPARE(!image.empty(), decoded);
        QVERIFY2(QString::fromStdString(why).contains(reason), why.c_str());
    }

    void missingFileIsRefused()
    {
        std::string why;
        QVERIFY(GuardedImageDecoder().readFile(_dir.filePath("none.png").toStdString(), why).empty());
        QVERIFY2(QString::fromStdString(why).contains("cannot be read"), why.c_str());
    }
};

QTEST_GUILESS_MAIN(TestGuardedImageDecoder)
#include "tst_guardedimagedecoder.moc"
