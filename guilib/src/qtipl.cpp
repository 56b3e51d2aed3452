/*
 * Converts pixel by pixel into a newly allocated QImage, so the result does not depend on the
 * source buffer staying alive.
 */
#include "qtipl.h"

#include <opencv2/core/core_c.h>

#include <korvo/ULogger.h>

namespace zelmar {

QImage Ipl2QImage(const IplImage* image)
{
    // The null test comes first because the later conditions dereference the image.
    if (!image || image->depth != IPL_DEPTH_8U || cvGetSize(image).width <= 0 || image->height <= 0 ||
        image->nChannels < 1 || !image->imageData) {
        ULogger::write(ULogger::kError, "guilib/src/qtipl", __LINE__, "Ipl2QImage", "Wrong IplImage format");
        return QImage();
    }
    const int width = image->width;
    const int height = image->height;
    const int channels = image->nChannels;
    QImage out(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Rows can be padded, so each start comes from widthStep: 5 three-channel pixels fill 15
        // bytes, but with a step of 16 row 2 starts at byte 32.
        const uchar* src = reinterpret_cast<const uchar*>(image->imageData) + y * image->widthStep;
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (channels >= 3) {
            for (int x = 0; x < width; ++x, src += channels)
                dst[x] = qRgb(src[2], src[1], src[0]);
        } else {
            // One or two channels: the first is the grey level.
            for (int x = 0; x < width; ++x, src += channels)
                dst[x] = qRgb(src[0], src[0], src[0]);
        }
    }
    return out;
}

} // namespace zelmar
