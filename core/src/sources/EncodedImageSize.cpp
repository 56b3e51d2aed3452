/*
 * Finds the width and height of a PNG, JPEG, BMP or PNM image from its first bytes, so that
 * callers can refuse a huge one before decoding it. encodedImageSize() tries one parser after
 * another; each returns false on a foreign signature or too few bytes, and writes the size only on
 * success. False thus means "size unknown", not "bad image", and the callers then leave the matter
 * to the decoder.
 */
#include "sources/EncodedImageSize.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace zelmar {

namespace {

// Enough for a JPEG's frame header behind large metadata segments.
constexpr std::size_t kHeadBytes = 1 << 20;

// Takes at most 4 bytes, the most that fit the result: 0x02 0x80 gives 2 * 256 + 128 = 640.
std::uint32_t bigEndian(const unsigned char* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

std::int32_t littleEndian32(const unsigned char* p)
{
    // Widened to unsigned before shifting, so that the top byte does not overflow an int; the cast
    // then brings back the sign BMP heights use.
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

bool pngSize(const unsigned char* d, std::size_t n, int& w, int& h)
{
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The 8 signature bytes are followed by the chunk's length (4) and its type at 12; width and
    // height come at 16 and 20, hence 24 bytes.
    if (n < 24 || std::memcmp(d, kSignature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return false;
    w = static_cast<int>(bigEndian(d + 16, 4) & 0x7fffffff);
    h = static_cast<int>(bigEndian(d + 20, 4) & 0x7fffffff);
    return true;
}

bool jpegSize(const unsigned char* d, std::size_t n, int& w, int& h)
{
    if (n < 4 || d[0] != 0xff || d[1] != 0xd8)
        return false;
    // `i` stays on the 0xff that starts a segment.
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xff)
            return false;
        const unsigned char marker = d[i + 1];
        if (marker == 0xff) { // fill byte
            ++i;
            continue;
        }
        const std::size_t length = bigEndian(d + i + 2, 2);
        // Start of frame: every SOFn but DHT (c4), JPG (c8) and DAC (cc).
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            // After the marker come the length (2 bytes), the precision (1), the height (2) and
            // the width (2), so height is at i + 5 and the header ends at i + 9.
            if (i + 9 > n)
                return false;
            h = static_cast<int>(bigEndian(d + i + 5, 2));
            w = static_cast<int>(bigEndian(d + i + 7, 2));
            return true;
        }
        if (length < 2)
            return false;
        // The length counts its own 2 bytes but not the marker's: a first segment of length 16 at
        // 2 leads to 20.
        i += 2 + length;
    }
    return false;
}

bool bmpSize(const unsigned char* d, std::size_t n, int& w, int& h)
{
    if (n < 26 || d[0] != 'B' || d[1] != 'M')
        return false;
    const std::int32_t width = littleEndian32(d + 18);
    const std::int32_t height = littleEndian32(d + 22); // negative: stored top-down
    w = width < 0 ? 0 : width;
    // A height of -480 gives 480. INT32_MIN has no positive counterpart, so it becomes the largest
    // int instead of overflowing.
    h = height == INT32_MIN ? INT32_MAX : (height < 0 ? -height : height);
    return true;
}

bool pnmSize(const unsigned char* d, std::size_t n, int& w, int& h)
{
    if (n < 3 || d[0] != 'P' || d[1] < '1' || d[1] > '6')
        return false;
    std::size_t i = 2;
    long values[2] = {0, 0};
    for (long& value : values) {
        // Blanks and comments up to the number.
        while (i < n && (std::isspace(d[i]) || d[i] == '#')) {
            // A comment runs to the end of its line; the newline itself is then passed as a blank.
            if (d[i] == '#') {
                while (i < n && d[i] != '\n')
                    ++i;
            } else {
                ++i;
            }
        }
        if (i >= n || !std::isdigit(d[i]))
            return false;
        while (i < n && std::isdigit(d[i]) && value < 0x7fffffff)
            value = value * 10 + (d[i++] - '0');
    }
    w = static_cast<int>(values[0]);
    h = static_cast<int>(values[1]);
    return true;
}

} // namespace

bool encodedImageSize(const unsigned char* data, std::size_t size, int& width, int& height)
{
    if (!data)
        return false;
    // The first bytes of the four formats differ, so at most one parser can accept.
    return pngSize(data, size, width, height) || jpegSize(data, size, width, height) ||
           bmpSize(data, size, width, height) || pnmSize(data, size, width, height);
}

bool imageFileSize(const std::string& path, int& width, int& height)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::vector<unsigned char> head(kHeadBytes);
    // A file shorter than the buffer ends the read early, which is no error here: gcount() tells
    // how many bytes are real.
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    return encodedImageSize(head.data(), static_cast<std::size_t>(file.gcount()), width, height);
}

} // namespace zelmar
