#pragma once

#include <QImage>

struct _IplImage;
typedef struct _IplImage IplImage;

namespace zelmar {

// Copies an 8-bit OpenCV image into an opaque 32-bit RGB image (bytes taken as
// blue, green, red; extra channels ignored; one or two channels shown as grey).
// Null image, other depths and empty images give a null QImage and an error line.
QImage Ipl2QImage(const IplImage* image);

} // namespace zelmar
