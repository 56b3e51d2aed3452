/*
 * Packs pictures into an icon container that is built in memory and written in one go. writeIco
 * first turns each picture into a BMP block with bmpEntry, because the directory at the front has
 * to state the size and offset of data that comes after it. The entries only borrow their
 * pictures, so each pointer must be non-null and stay valid during the call.
 */
#include "IcoWriter.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>

namespace {

// Rows are padded to whole 32-bit words: a 1-bit row of 48 pixels needs (48 + 31) / 32 = 2 words,
// so 8 bytes.
int rowBytes(int width, int bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

QByteArray bmpEntry(const QImage& source, int bitCount)
{
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    QImage indexed;
    if (bitCount == 8) {
        // Quantise the colours composed over nothing; transparency goes to the mask.
        indexed = argb.convertToFormat(QImage::Format_RGB32)
                      .convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::PreferDither);
    }
    const int xorRow = rowBytes(w, bitCount);
    const int andRow = rowBytes(w, 1);

    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // The height is doubled because it counts the colour rows and the mask rows that follow them.
    s << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(bitCount) << quint32(0)
      << quint32((xorRow + andRow) * h) << qint32(0) << qint32(0) << quint32(bitCount == 8 ? 256 : 0) << quint32(0);
    if (bitCount == 8) {
        const QList<QRgb> table = indexed.colorTable();
        for (int i = 0; i < 256; ++i) {
            // The header announces 256 colours, so a shorter table is padded with black.
            const QRgb c = i < table.size() ? table.at(i) : 0;
            s << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(0);
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(xorRow, '\0');
        for (int x = 0; x < w; ++x) {
            if (bitCount == 8) {
                row[x] = char(indexed.pixelIndex(x, y));
            } else {
                const QRgb c = argb.pixel(x, y);
                row[4 * x] = char(qBlue(c));
                row[4 * x + 1] = char(qGreen(c));
                row[4 * x + 2] = char(qRed(c));
                row[4 * x + 3] = char(qAlpha(c));
            }
        }
        s.writeRawData(row.constData(), row.size());
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(andRow, '\0');
        for (int x = 0; x < w; ++x) {
            // A set bit means transparent, and the leftmost pixel takes the highest bit: x = 10
            // sets 0x20 in byte 1.
            if (qAlpha(argb.pixel(x, y)) < 128)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        s.writeRawData(row.constData(), row.size());
    }
    return out;
}

} // namespace

bool writeIco(const QString& fileName, const QList<IcoEntry>& entries)
{
    QList<QByteArray> blobs;
    for (const IcoEntry& e : entries)
        blobs.append(bmpEntry(*e.image, e.bitCount));

    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s << quint16(0) << quint16(1) << quint16(entries.size());
    // Data starts after the header and directory, at 6 + 16 * 7 = 118 for seven entries.
    quint32 offset = 6 + 16 * entries.size();
    for (int i = 0; i < entries.size(); ++i) {
        const QImage& img = *entries.at(i).image;
        // These fields are one byte wide, so 256 is stored as 0.
        s << quint8(img.width() >= 256 ? 0 : img.width()) << quint8(img.height() >= 256 ? 0 : img.height()) << quint8(0)
          << quint8(0) << quint16(1) << quint16(entries.at(i).bitCount) << quint32(blobs.at(i).size()) << offset;
        offset += blobs.at(i).size();
    }
    for (const QByteArray& b : blobs)
        out.append(b);

    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(out) == out.size();
}
