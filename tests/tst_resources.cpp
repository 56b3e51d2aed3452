/*
 * Checks the files built into the GUI library as Qt resources: images, icons, a style sheet and a
 * text model. Pictures are decoded through QImageReader and compared with a table of formats,
 * sizes and transparency. Icon files are examined twice, once by reading their raw directory and
 * once through Qt's decoder, so that the table and the pictures must agree. Registration of the
 * resources is state of the whole process, which is why the slot that removes them also registers
 * them again before it ends.
 */
#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QtTest>

#include "GuiLibResources.h"
#include "TestSupport.h"

namespace {

struct IcoEntryInfo {
    int size;
    int bitCount;
    // QCOMPARE on two lists of entries compares them element by element with this operator.
    bool operator==(const IcoEntryInfo& o) const { return size == o.size && bitCount == o.bitCount; }
};

// Reads the directory of an icon file: edge length and bits per pixel of
// every entry (0 in the size bytes stands for 256).
QList<IcoEntryInfo> icoDirectory(const QString& path)
{
    QFile f(path);
    // An unreadable or malformed file gives an empty list. The expected lists all have entries, so
    // the caller's comparison then fails.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QDataStream s(&f);
    // QDataStream reads big-endian by default, while icon files are little-endian; a count of 1
    // would otherwise read as 256.
    s.setByteOrder(QDataStream::LittleEndian);
    quint16 reserved, type, count;
    s >> reserved >> type >> count;
    // Type 1 marks an icon, 2 a cursor. A file too short for the header reads as zeros and is
    // turned away here too.
    if (reserved != 0 || type != 1)
        return {};
    QList<IcoEntryInfo> entries;
    for (int i = 0; i < count; ++i) {
        quint8 w, h, colours, pad;
        quint16 planes, bits;
        quint32 bytes, offset;
        // One directory entry takes 16 bytes: four single bytes, two 16-bit and two 32-bit
        // numbers. The unused fields are read as well, so that the stream stands at the next
        // entry.
        s >> w >> h >> colours >> pad >> planes >> bits >> bytes >> offset;
        // Only square entries fit the single edge length kept, and the picture data must end
        // within the file.
        if (w != h || offset + bytes > f.size())
            return {};
        entries.append({w == 0 ? 256 : w, bits});
    }
    return entries;
}

} // namespace

// A column of the test table needs a type known to Qt's meta-type system. The macro specialises a
// global template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<IcoEntryInfo>)

class TestResources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void imageHasItsFormatAndSize_data();
    void imageHasItsFormatAndSize();
    void iconHoldsItsEntries_data();
    void iconHoldsItsEntries();
    void styleSheetIsAnInertComment();
    void preferencesModelListsTheTree();
    void registrationCanBeUndoneAndRedone();
};

void TestResources::imageHasItsFormatAndSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");

    QTest::newRow("BrennicSmall") << ":/images/BrennicSmall.png" << QByteArray("png") << QSize(225, 61) << true;
    QTest::newRow("grille") << ":/images/crosshatch_metal_grille_9280154_150.JPG" << QByteArray("jpeg")
                            << QSize(159, 83) << false;
    QTest::newRow("Play1Normal") << ":/images/Play1Normal.png" << QByteArray("png") << QSize(48, 48) << true;
    QTest::newRow("metal") << ":/images/metal_7280826_512.jpg" << QByteArray("jpeg") << QSize(512, 384) << false;
    QTest::newRow("Plot16") << ":/images/Plot16.png" << QByteArray("png") << QSize(16, 16) << true;
    QTest::newRow("Plot48") << ":/images/Plot48.png" << QByteArray("png") << QSize(48, 48) << true;
    QTest::newRow("PauseNormalRed") << ":/images/PauseNormalRed.png" << QByteArray("png") << QSize(48, 48) << true;
    QTest::newRow("Brennic") << ":/images/Brennic.png" << QByteArray("png") << QSize(600, 161) << false;
    QTest::newRow("Zelmar.png") << ":/images/Zelmar.png" << QByteArray("png") << QSize(256, 256) << true;
    QTest::newRow("PauseNormal") << ":/images/PauseNormal.png" << QByteArray("png") << QSize(48, 48) << true;
    QTest::newRow("Stop1NormalYellow") << ":/images/Stop1NormalYellow.png" << QByteArray("png") << QSize(48, 48)
                                       << true;
    QTest::newRow("Pause.ico") << ":/images/Pause.ico" << QByteArray("ico") << QSize(48, 48) << true;
    QTest::newRow("PauseOnLoop.ico") << ":/images/PauseOnLoop.ico" << QByteArray("ico") << QSize(48, 48) << true;
    QTest::newRow("PauseLoopRejected.ico")
        << ":/images/PauseLoopRejected.ico" << QByteArray("ico") << QSize(48, 48) << true;
}

void TestResources::imageHasItsFormatAndSize()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);

    QImageReader reader(path);
    // The format comes from the reader and not from the file name, hence jpeg for a path that ends
    // in JPG.
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    QCOMPARE(image.hasAlphaChannel(), alpha);
    // An alpha channel alone could still be opaque throughout, so the corner pixel must be fully
    // transparent too.
    if (alpha) {
        // Icons and the small logo are drawn on a transparent ground.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

void TestResources::iconHoldsItsEntries_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<IcoEntryInfo>>("entries");

    const QList<IcoEntryInfo> one48{{48, 32}};
    QTest::newRow("Pause") << ":/images/Pause.ico" << one48;
    QTest::newRow("PauseOnLoop") << ":/images/PauseOnLoop.ico" << one48;
    QTest::newRow("PauseLoopRejected") << ":/images/PauseLoopRejected.ico" << one48;
    // The order is that of the directory in the file, since lists are compared position by
    // position. Sizes 16, 32 and 48 occur twice and differ in bit depth.
    QTest::newRow("Zelmar") << ":/images/Zelmar.ico"
                            << QList<IcoEntryInfo>{{16, 8}, {32, 8}, {48, 8}, {16, 32}, {32, 32}, {48, 32}, {256, 32}};
}

void TestResources::iconHoldsItsEntries()
{
    QFETCH(QString, path);
    QFETCH(QList<IcoEntryInfo>, entries);

    // This comes first because the loop below pairs entry i of the table with picture i of the
    // file.
    QCOMPARE(icoDirectory(path), entries);
    // Every entry decodes at its size, and the icon offers every size.
    QImageReader reader(path);
    QCOMPARE(reader.imageCount(), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        // Selects the entry explicitly, so that the picture decoded next belongs to index i.
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(QStringLiteral("entry %1: %2").arg(i).arg(reader.errorString())));
        QCOMPARE(image.size(), QSize(entries.at(i).size, entries.at(i).size));
    }
    const QIcon icon(path);
    for (const IcoEntryInfo& e : entries)
        QVERIFY(icon.availableSizes().contains(QSize(e.size, e.size)));
}

void TestResources::styleSheetIsAnInertComment()
{
    QFile f(":/qss/default.qss");
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    // Trimming removes a line end after the comment, which would make the check of the text's end
    // fail.
    const QString text = QString::fromUtf8(f.readAll()).trimmed();
    QVERIFY(text.startsWith("/*"));
    QVERIFY(text.endsWith("*/"));
    QCOMPARE(text.count("*/"), 1); // one comment around everything
    // The rules must still be there inside the comment; an empty comment would pass the checks
    // above.
    QVERIFY(text.contains("QGroupBox"));
    QVERIFY(text.contains("border-radius: 5px"));
    QVERIFY(text.contains("top center"));
}

void TestResources::preferencesModelListsTheTree()
{
    QFile f(":/resources/PreferencesModel.txt");
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    // Text mode turns line ends into a single newline and empty parts are skipped, so neither a
    // carriage return nor a final newline disturbs the count or the last entry.
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 22);
    QCOMPARE(lines.first(), QStringLiteral("0General"));
    QCOMPARE(lines.last(), QStringLiteral("1Epipolar constraints"));
    // One digit with text directly behind it: "0General" matches, "General" and "0 General" do
    // not.
    const QRegularExpression entry("^[0-9]\\S.*$");
    for (const QString& line : lines)
        QVERIFY2(entry.match(line).hasMatch(), qPrintable(line));
}

void TestResources::registrationCanBeUndoneAndRedone()
{
    const QString path(":/images/Zelmar.png");
    QVERIFY(QFile::exists(path)); // registered at load, without any call
    // The steps depend on each other: removing once must hide the files, and after registering
    // twice a single removal must hide them again, which shows that registrations do not add up.
    QCOMPARE(qCleanupResources_GuiLib(), 1);
    QVERIFY(!QFile::exists(path));
    QVERIFY(QImage(path).isNull());
    QCOMPARE(qInitResources_GuiLib(), 1);
    QCOMPARE(qInitResources_GuiLib(), 1); // a second registration changes nothing
    QVERIFY(QFile::exists(path));
    QCOMPARE(qCleanupResources_GuiLib(), 1);
    QVERIFY(!QFile::exists(path));
    // Leaves the resources registered, as they were at the start. Loading the image shows that the
    // data is back and not just the path.
    QCOMPARE(qInitResources_GuiLib(), 1);
    QVERIFY(!QImage(path).isNull());
}

ZELMAR_TEST_MAIN(TestResources)
#include "tst_resources.moc"
