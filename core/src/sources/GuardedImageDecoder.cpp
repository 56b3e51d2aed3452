/*
 * Refuses an encoded image on the size its header declares, before OpenCV can allocate the pixels.
 * Data in memory and data from a file both pass through admitsSize(); readFile() then hands the
 * bytes it read to decode(), which checks them again. A failed decode or read gives an empty Mat,
 * a reason and one step of a counter shared by the whole process. The admits functions fill in the
 * reason but count nothing themselves.
 */
#include "zelmar/core/GuardedImageDecoder.h"

#include <atomic>
#include <fstream>
#include <new>

#include <opencv2/imgcodecs.hpp>

#include "zelmar/core/Camera.h"

#include "sources/EncodedImageSize.h"

namespace zelmar {

static_assert(ImageDecodeLimits().maxSide == static_cast<int>(Camera::kMaxImageSide),
              "the decoder admits what a camera may deliver");

namespace {

// Atomic, so decoders on different threads can count without a lock.
std::atomic<long> g_refused{0};

// The most a decoded pixel may take with these flags: the decoder picks the
// depth and channels of the file unless the flags force them.
std::size_t bytesPerPixel(int flags)
{
    // Tested before the bits: -1 has every bit set and would otherwise come out as 4 * 3 = 12.
    if (flags < 0)
        return 8; // unchanged: up to four channels of 16 bits
    const std::size_t depth = (flags & cv::IMREAD_ANYDEPTH) ? 4 : 1;
    // IMREAD_ANYCOLOR counts as three channels because the file may hold colour. With
    // IMREAD_ANYDEPTH that makes 12 bytes, while plain greyscale (0) takes 1.
    const std::size_t channels = (flags & cv::IMREAD_COLOR) ? 3 : (flags & cv::IMREAD_ANYCOLOR) ? 3 : 1;
    return depth * channels;
}

std::string megabytes(std::size_t bytes)
{
    // Rounds up, so a size one byte over a 1 MB limit reads "2 MB" and the message does not show
    // two equal numbers.
    return std::to_string((bytes + (std::size_t(1) << 20) - 1) >> 20) + " MB";
}

} // namespace

GuardedImageDecoder::GuardedImageDecoder(int flags) : _flags(flags) {}

GuardedImageDecoder::GuardedImageDecoder(int flags, const Limits& limits) : _flags(flags), _limits(limits) {}

long GuardedImageDecoder::refusedCount()
{
    return g_refused.load();
}

void GuardedImageDecoder::countRefusal()
{
    ++g_refused;
}

bool GuardedImageDecoder::admitsSize(int width, int height, std::string& reason) const
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Must come before the byte count, where a negative side cast to size_t would become huge.
    if (width <= 0 || height <= 0) {
        reason = "the image declares an empty size (" + size + ")";
        return false;
    }
    if (width > _limits.maxSide || height > _limits.maxSide) {
        reason = "the image (" + size + ") is larger than " + std::to_string(_limits.maxSide) + " pixels a side";
        return false;
    }
    // Widened before multiplying: 50000 x 50000 is 2.5 billion pixels, more than a 32-bit int
    // holds.
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * bytesPerPixel(_flags);
    if (bytes > _limits.maxBytes) {
        reason = "the image (" + size + ") would take up to " + megabytes(bytes) + " decoded, more than " +
                 megabytes(_limits.maxBytes);
        return false;
    }
    return true;
}

bool GuardedImageDecoder::admits(const unsigned char* data, std::size_t size, std::string& reason) const
{
    int width = 0;
    int height = 0;
    if (!data || size == 0) {
        reason = "no image data";
        return false;
    }
    // Compressed bytes are never larger than the decoded image's bound.
    if (size > _limits.maxBytes) {
        reason = "the data is larger than " + megabytes(_limits.maxBytes);
        return false;
    }
    if (!encodedImageSize(data, size, width, height)) {
        reason = "the data is no image of a format whose size can be read before decoding";
        return false;
    }
    return admitsSize(width, height, reason);
}

// A bad image does not throw out of here: OpenCV's exceptions and a failed allocation become an
// empty Mat with a reason.
cv::Mat GuardedImageDecoder::decode(const unsigned char* data, std::size_t size, std::string& reason) const
{
    reason.clear();
    cv::Mat image;
    if (admits(data, size, reason)) {
        try {
            // imdecode copies out of the buffer, which stays the caller's.
            const cv::Mat bytes(1, static_cast<int>(size), CV_8UC1, const_cast<unsigned char*>(data));
            image = cv::imdecode(bytes, _flags);
            if (image.empty())
                reason = "the image cannot be decoded";
        } catch (const cv::Exception& e) {
            image.release();
            reason = "the image cannot be decoded: " + e.msg;
        } catch (const std::bad_alloc&) {
            image.release();
            reason = "the image cannot be decoded: out of memory";
        }
    }
    // The single place that counts, so a refusal by admits(), an empty result and a caught
    // exception each add exactly one.
    if (image.empty())
        countRefusal();
    return image;
}

cv::Mat GuardedImageDecoder::decode(const std::vector<unsigned char>& bytes, std::string& reason) const
{
    // An empty vector may give a null pointer; admits() turns that away.
    return decode(bytes.data(), bytes.size(), reason);
}

cv::Mat GuardedImageDecoder::readFile(const std::string& path, std::string& reason) const
{
    reason.clear();
    int width = 0;
    int height = 0;
    // Opened at the end so that tellg() below gives the length.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        reason = "the file cannot be read";
    } else if (!imageFileSize(path, width, height)) {
        reason = "the file is no image of a format whose size can be read before decoding";
    } else if (admitsSize(width, height, reason)) {
        const std::streamoff length = file.tellg();
        // The sign is tested first, since tellg() returns -1 on failure and the cast would make
        // that an enormous size.
        if (length <= 0 || static_cast<std::size_t>(length) > _limits.maxBytes) {
            reason = length <= 0 ? "the file is empty" : "the file is larger than " + megabytes(_limits.maxBytes);
        } else {
            std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
            // Without this the read would start at the end and get nothing.
            file.seekg(0);
            if (!file.read(reinterpret_cast<char*>(bytes.data()), length)) {
                reason = "the file cannot be read";
            } else {
                // decode() counts its own refusals.
                return decode(bytes, reason);
            }
        }
    }
    // Reached only by refusals made in this function; the return above skips it, or a failed
    // decode would count twice.
    countRefusal();
    return cv::Mat();
}

} // namespace zelmar
