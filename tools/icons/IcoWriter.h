#pragma once

#include <QList>
#include <QString>

class QImage;

// One entry of an icon file: the picture and its bits per pixel (8 or 32).
struct IcoEntry {
    QImage* image;
    int bitCount;
};

// Writes a Windows icon container with BMP entries: 32-bit entries keep the
// alpha channel, 8-bit entries are quantised to a 256-colour palette with a
// 1-bit transparency mask. Returns false when the file cannot be written.
bool writeIco(const QString& fileName, const QList<IcoEntry>& entries);
