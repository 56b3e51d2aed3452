/*
 * Converts raw and compressed ROS images to 8-bit grey or BGR matrices, and message headers to and
 * from ImageHeader. A raw image has its encoding looked up and its declared size checked; then it
 * is copied, put in the host's byte order, reduced to 8 bits and converted to BGR, in that order.
 * A compressed one goes through GuardedImageDecoder and shares the reduction to 8 bits. Refusals
 * come back as an empty matrix with the reason in error.
 */
#include "RosImage.h"

#include <algorithm>
#include <limits>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sensor_msgs/image_encodings.h>

#include "zelmar/core/GuardedImageDecoder.h"

namespace zelmar::ros {

namespace {

namespace enc = sensor_msgs::image_encodings;

// How an encoding's pixels are laid out and become BGR (or grey) 8-bit.
struct Layout {
    int depth = -1; // OpenCV's
    int channels = 0;
    int toBgr = -1; // colour conversion code, -1 for none (grey or BGR already)
};

// Looks through the named encodings first, then the generic OpenCV type names. On false, error
// holds the reason and layout may be partly filled.
bool layoutOf(const std::string& encoding, Layout& layout, std::string& error)
{
    struct Named {
        const std::string& name;
        int depth;
        int channels;
        int toBgr;
    };
    // Depth and channels describe the message's bytes, not the result: a Bayer image has one
    // channel here and three after conversion. YUV422 has two, which only this table accepts.
    static const Named kNamed[] = {
        {enc::MONO8, CV_8U, 1, -1},
        {enc::MONO16, CV_16U, 1, -1},
        {enc::BGR8, CV_8U, 3, -1},
        {enc::BGR16, CV_16U, 3, -1},
        {enc::RGB8, CV_8U, 3, cv::COLOR_RGB2BGR},
        {enc::RGB16, CV_16U, 3, cv::COLOR_RGB2BGR},
        {enc::BGRA8, CV_8U, 4, cv::COLOR_BGRA2BGR},
        {enc::BGRA16, CV_16U, 4, cv::COLOR_BGRA2BGR},
        {enc::RGBA8, CV_8U, 4, cv::COLOR_RGBA2BGR},
        {enc::RGBA16, CV_16U, 4, cv::COLOR_RGBA2BGR},
        // OpenCV names a Bayer pattern by its second row.
        {enc::BAYER_RGGB8, CV_8U, 1, cv::COLOR_BayerBG2BGR},
        {enc::BAYER_BGGR8, CV_8U, 1, cv::COLOR_BayerRG2BGR},
        {enc::BAYER_GBRG8, CV_8U, 1, cv::COLOR_BayerGR2BGR},
        {enc::BAYER_GRBG8, CV_8U, 1, cv::COLOR_BayerGB2BGR},
        {enc::BAYER_RGGB16, CV_16U, 1, cv::COLOR_BayerBG2BGR},
        {enc::BAYER_BGGR16, CV_16U, 1, cv::COLOR_BayerRG2BGR},
        {enc::BAYER_GBRG16, CV_16U, 1, cv::COLOR_BayerGR2BGR},
        {enc::BAYER_GRBG16, CV_16U, 1, cv::COLOR_BayerGB2BGR},
        {enc::YUV422, CV_8U, 2, cv::COLOR_YUV2BGR_UYVY},
    };
    for (const Named& named : kNamed) {
        if (encoding == named.name) {
            layout = {named.depth, named.channels, named.toBgr};
            return true;
        }
    }
    // "8UC3", "32FC1", ...: channels in the order of BGR(A).
    static const std::pair<const char*, int> kTypes[] = {{"8U", CV_8U},   {"8S", CV_8S},   {"16U", CV_16U},
                                                         {"16S", CV_16S}, {"32S", CV_32S}, {"32F", CV_32F},
                                                         {"64F", CV_64F}};
    for (const auto& [prefix, depth] : kTypes) {
        const std::string head = std::string(prefix) + "C";
        // The length test leaves room for exactly one digit: "32FC1" matches "32FC" plus "1" and
        // gives one channel, while "8UC10" falls through to the unknown encodings.
        if (encoding.size() == head.size() + 1 && encoding.compare(0, head.size(), head) == 0 &&
            encoding.back() >= '1' && encoding.back() <= '4') {
            layout.depth = depth;
            layout.channels = encoding.back() - '0';
            layout.toBgr = layout.channels == 4 ? cv::COLOR_BGRA2BGR : -1;
            if (layout.channels == 2) {
                error = "image of encoding \"" + encoding + "\" refused: two channels are no picture";
                return false;
            }
            return true;
        }
    }
    error = "image of unknown encoding \"" + encoding + "\" refused";
    return false;
}

// Any depth to 8 bits: unsigned values keep their top byte, signed ones are
// shifted to start at 0, floating ones are stretched over their range.
cv::Mat toEightBits(const cv::Mat& image)
{
    cv::Mat out;
    switch (image.depth()) {
    case CV_8U:
        // Shares its pixels with the argument; the other depths return a new matrix.
        return image;
    case CV_8S:
        // Maps -128 to 0 and 127 to 255.
        image.convertTo(out, CV_8U, 1.0, 128.0);
        return out;
    case CV_16U:
        // convertTo() rounds and saturates: 65535 gives 255.996, rounded to 256 and cut to 255.
        image.convertTo(out, CV_8U, 1.0 / 256.0);
        return out;
    case CV_16S:
        image.convertTo(out, CV_8U, 1.0 / 256.0, 128.0);
        return out;
    case CV_32S:
        // The divisor is 2 to the 24th, so the lowest value gives -128 + 128 = 0 and the highest
        // is cut to 255.
        image.convertTo(out, CV_8U, 1.0 / 16777216.0, 128.0);
        return out;
    default: {
        cv::Mat values;
        image.convertTo(values, CV_32F);
        // NaN and infinity (no depth measured) become the lowest value.
        cv::Mat finite = values == values;
        finite &= cv::abs(values) < std::numeric_limits<float>::max();
        // Done before the range is measured, as one infinity would flatten the picture. The 0 put
        // in their place takes part in that range.
        values.setTo(0.0f, ~finite);
        double low = 0, high = 0;
        // minMaxLoc() wants a single channel for this; reshaping gives one range over all
        // channels, which keeps their proportions.
        cv::minMaxLoc(values.reshape(1), &low, &high);
        // A uniform image gets scale 0 and turns black instead of dividing by zero. With a range
        // of -5 to 5 the scale is 25.5 and the offset 127.5, so 1 becomes 153.
        const double scale = high > low ? 255.0 / (high - low) : 0.0;
        values.convertTo(out, CV_8U, scale, -low * scale);
        return out;
    }
    }
}

} // namespace

cv::Mat imageFromMessage(const sensor_msgs::Image& message, std::string& error)
{
    try {
        Layout layout;
        if (!layoutOf(message.encoding, layout, error))
            return cv::Mat();
        // The declared size, checked before anything is allocated or read.
        const ImageDecodeLimits limits;
        const std::uint64_t pixelBytes = static_cast<std::uint64_t>(CV_ELEM_SIZE1(layout.depth)) * layout.channels;
        // Multiplied in 64 bits, since the product of two 32-bit fields can exceed 32 bits and a
        // wrapped one would pass the check below.
        const std::uint64_t bytes = static_cast<std::uint64_t>(message.step) * message.height;
        // Rows may be padded and data may be longer than needed, but not shorter: 640x480 in bgr8
        // needs a step of at least 1920 and, with that step, 921600 bytes. The side limits also
        // guard the casts to int below.
        if (message.height == 0 || message.width == 0 || message.width > static_cast<std::uint32_t>(limits.maxSide) ||
            message.height > static_cast<std::uint32_t>(limits.maxSide) || message.step < message.width * pixelBytes ||
            bytes > message.data.size() || bytes > limits.maxBytes) {
            error = "image message whose size does not match its data (" + std::to_string(message.width) + "x" +
                    std::to_string(message.height) + ", step " + std::to_string(message.step) + ", " +
                    std::to_string(message.data.size()) + " bytes)";
            return cv::Mat();
        }
        // Only a window on the message's buffer, without a copy. The const_cast is needed by the
        // constructor; nothing writes through the view.
        const cv::Mat view(static_cast<int>(message.height), static_cast<int>(message.width),
                           CV_MAKETYPE(layout.depth, layout.channels), const_cast<std::uint8_t*>(message.data.data()),
                           message.step);
        // The copy lets the bytes be swapped without touching the message, lets the result outlive
        // it, and drops the row padding.
        cv::Mat image = view.clone();
        // Big-endian values on a little-endian host (and the reverse).
        const bool hostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
        // Must come before the reduction to 8 bits, which would otherwise scale wrong values.
        // Single bytes have no order.
        if (image.elemSize1() > 1 && (message.is_bigendian != 0) != hostBigEndian) {
            const std::size_t size = image.elemSize1();
            for (int row = 0; row < image.rows; ++row) {
                std::uint8_t* bytes = image.ptr<std::uint8_t>(row);
                // Swaps each channel value by itself: a bgr16 pixel of 6 bytes is three swaps of
                // 2.
                for (std::size_t i = 0; i + size <= image.cols * image.elemSize(); i += size)
                    std::reverse(bytes + i, bytes + i + size);
            }
        }
        // Comes before the colour conversion because cvtColor() does not take every depth, such as
        // 32-bit integers.
        image = toEightBits(image);
        if (layout.toBgr >= 0)
            cv::cvtColor(image, image, layout.toBgr);
        return image;
    } catch (const std::exception& e) {
        // cv::Exception derives from std::exception, so OpenCV's errors and a failed allocation
        // both end here.
        error = e.what();
        return cv::Mat();
    }
}

cv::Mat imageFromMessage(const sensor_msgs::CompressedImage& message, std::string& error)
{
    // The declared size is read before anything is decoded.
    cv::Mat image = GuardedImageDecoder(cv::IMREAD_UNCHANGED).decode(message.data, error);
    if (image.empty())
        return image;
    try {
        // The image is decoded unchanged, so a 16-bit PNG arrives with its full depth and possibly
        // an alpha channel. OpenCV's decoders already deliver colour as BGR in the host's byte
        // order, so neither swap nor table is needed.
        if (image.depth() != CV_8U)
            image = toEightBits(image);
        if (image.channels() == 4)
            cv::cvtColor(image, image, cv::COLOR_BGRA2BGR);
        else if (image.channels() == 2) {
            error = "compressed image of two channels: no picture";
            return cv::Mat();
        }
        return image;
    } catch (const cv::Exception& e) {
        error = e.what();
        return cv::Mat();
    }
}

// Field by field, with the stamp kept as separate seconds and nanoseconds, so that rosHeader()
// restores it exactly.
ImageHeader imageHeader(const std_msgs::Header& header)
{
    ImageHeader h;
    h.seq = header.seq;
    h.sec = header.stamp.sec;
    h.nsec = header.stamp.nsec;
    h.frameId = header.frame_id;
    return h;
}

std_msgs::Header rosHeader(const ImageHeader& header)
{
    std_msgs::Header h;
    h.seq = header.seq;
    h.stamp.sec = header.sec;
    h.stamp.nsec = header.nsec;
    h.frame_id = header.frameId;
    return h;
}

} // namespace zelmar::ros
