/*
 * Finds the width and height of an encoded image from its headers, without decoding the pixels.
 * encodedImageSize() works on a buffer and imageFileSize() on a file; both try headSize() on the
 * leading bytes, then tiffSize() through a reader that can reach any offset. The format parsers
 * recognise their format by its signature and set the sizes only when they succeed. The sizes are
 * those the header declares, so a true result does not mean that the image can be decoded.
 */
#include "sources/EncodedImageSize.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace zelmar {

namespace {

// Enough for a JPEG's frame header behind large metadata segments.
constexpr std::size_t kHeadBytes = 1 << 20;

// The first byte weighs most: 0x01 0x40 gives 320. At most 4 bytes fit the result.
std::uint32_t bigEndian(const unsigned char* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

std::int32_t littleEndian32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift, as shifting a high byte into the sign bit
    // of an int must be avoided.
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

bool pngSize(const unsigned char* d, std::size_t n, int& w, int& h)
{
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes cover the signature (8), the chunk length and name (4 each), the width and the
    // height (4 each). The length is tested first, so the comparisons stay inside the buffer.
    if (n < 24 || std::memcmp(d, kSignature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return false;
    // Clearing the top bit keeps the value from turning negative as an int.
    w = static_cast<int>(bigEndian(d + 16, 4) & 0x7fffffff);
    h = static_cast<int>(bigEndian(d + 20, 4) & 0x7fffffff);
    return true;
}

// Walks from segment to segment until a start of frame, which carries the size. False if the data
// ends before one is found.
bool jpegSize(const unsigned char* d, std::size_t n, int& w, int& h)
{
    if (n < 4 || d[0] != 0xff || d[1] != 0xd8)
        return false;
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
            // The size ends 9 bytes after the start of the marker: marker 2, length 2, precision
            // 1, height 2, width 2. Height comes before width.
            if (i + 9 > n)
                return false;
            h = static_cast<int>(bigEndian(d + i + 5, 2));
            w = static_cast<int>(bigEndian(d + i + 7, 2));
            return true;
        }
        // The length counts its own two bytes, so a smaller one is corrupt.
        if (length < 2)
            return false;
        // The 2 stands for the marker, which the length leaves out: a segment at 2 of length 16
        // puts the next marker at 20.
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
    // A height of -480 means 480 rows. INT32_MIN has no positive counterpart, so it is replaced
    // before the negation could overflow.
    h = height == INT32_MIN ? INT32_MAX : (height < 0 ? -height : height);
    return true;
}

bool pnmSize(const unsigned char* d, std::size_t n, int& w, int& h)
{
    if (n < 3 || d[0] != 'P' || d[1] < '1' || d[1] > '6')
        return false;
    std::size_t i = 2;
    long values[2] = {0, 0};
    // Width first, then height, both written as decimal text.
    for (long& value : values) {
        // Blanks and comments up to the number.
        while (i < n && (std::isspace(d[i]) || d[i] == '#')) {
            // A comment runs to the end of its line; the newline itself is then skipped as a
            // blank.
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

// Reads len bytes at offset into out; false past the end.
using ReadAt = std::function<bool(std::size_t offset, std::size_t len, unsigned char* out)>;

// The first directory of a TIFF file may lie anywhere in it (often after the
// pixels), hence the reader rather than a buffer.
bool tiffSize(const ReadAt& read, int& w, int& h)
{
    unsigned char head[8];
    if (!read(0, 8, head))
        return false;
    const bool little = head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42;
    if (!little && !big)
        return false;
    // Reads in the byte order the header announced: 320 is 0x40 0x01 in a little-endian file and
    // 0x01 0x40 in a big-endian one.
    auto number = [little](const unsigned char* p, int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = little ? value | std::uint32_t(p[i]) << (8 * i) : (value << 8) | p[i];
        return value;
    };
    const std::size_t directory = number(head + 4, 4);
    unsigned char count[2];
    if (!read(directory, 2, count))
        return false;
    // A two-byte count, so the table below stays under 800 kB whatever the file claims.
    const std::size_t entries = number(count, 2);
    std::vector<unsigned char> table(entries * 12);
    if (entries == 0 || !read(directory + 2, table.size(), table.data()))
        return false;
    // -1 marks a size not found yet; an entry of an unexpected type sets it back to -1, and the
    // file is then refused.
    long width = -1;
    long height = -1;
    for (std::size_t e = 0; e < entries; ++e) {
        const unsigned char* entry = table.data() + 12 * e;
        const std::uint32_t tag = number(entry, 2);
        const std::uint32_t type = number(entry + 2, 2);
        if (tag != 256 && tag != 257)
            continue;
        // SHORT (3) or LONG (4), one value held in the entry itself.
        const long value = type == 3   ? long(number(entry + 8, 2))
                           : type == 4 ? long(number(entry + 8, 4) & 0x7fffffff)
                                       : -1;
        (tag == 256 ? width : height) = value;
    }
    if (width < 0 || height < 0)
        return false;
    w = static_cast<int>(width);
    h = static_cast<int>(height);
    return true;
}

bool webpSize(const unsigned char* d, std::size_t n, int& w, int& h)
{
    // 30 bytes reach data[9], the last byte read by the branches below.
    if (n < 30 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WEBP", 4) != 0)
        return false;
    const unsigned char* chunk = d + 12;
    const unsigned char* data = d + 20;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        if (data[3] != 0x9d || data[4] != 0x01 || data[5] != 0x2a)
            return false;
        // Each side takes 14 bits; the two bits above them are not part of the size.
        w = (data[6] | data[7] << 8) & 0x3fff;
        h = (data[8] | data[9] << 8) & 0x3fff;
        return true;
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (data[0] != 0x2f)
            return false;
        const std::uint32_t bits = std::uint32_t(data[1]) | std::uint32_t(data[2]) << 8 | std::uint32_t(data[3]) << 16 |
                                   std::uint32_t(data[4]) << 24;
        // Both sides are stored less one, packed in 14 bits each: stored 639 means 640.
        w = static_cast<int>((bits & 0x3fff) + 1);
        h = static_cast<int>(((bits >> 14) & 0x3fff) + 1);
        return true;
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        // Also stored less one, here in three bytes a side, lowest first.
        w = static_cast<int>((data[4] | data[5] << 8 | data[6] << 16) + 1);
        h = static_cast<int>((data[7] | data[8] << 8 | data[9] << 16) + 1);
        return true;
    }
    return false;
}

bool sunRasterSize(const unsigned char* d, std::size_t n, int& w, int& h)
{
    static const unsigned char kMagic[] = {0x59, 0xa6, 0x6a, 0x95};
    if (n < 12 || std::memcmp(d, kMagic, 4) != 0)
        return false;
    w = static_cast<int>(bigEndian(d + 4, 4) & 0x7fffffff);
    h = static_cast<int>(bigEndian(d + 8, 4) & 0x7fffffff);
    return true;
}

// The first parser that succeeds ends the chain. TIFF is left out because its directory may lie
// beyond the head.
bool headSize(const unsigned char* d, std::size_t n, int& w, int& h)
{
    return pngSize(d, n, w, h) || jpegSize(d, n, w, h) || bmpSize(d, n, w, h) || pnmSize(d, n, w, h) ||
           webpSize(d, n, w, h) || sunRasterSize(d, n, w, h);
}

} // namespace

bool encodedImageSize(const unsigned char* data, std::size_t size, int& width, int& height)
{
    if (!data)
        return false;
    if (headSize(data, size, width, height))
        return true;
    return tiffSize(
        [&](std::size_t offset, std::size_t len, unsigned char* out) {
            // Written as a subtraction because offset + len could wrap around; the first test
            // keeps size - offset from going below zero.
            if (offset > size || len > size - offset)
                return false;
            std::memcpy(out, data + offset, len);
            return true;
        },
        width, height);
}

// Reads at most kHeadBytes for the first attempt, so a large file is not loaded whole. False if
// the file cannot be opened.
bool imageFileSize(const std::string& path, int& width, int& height)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::vector<unsigned char> head(kHeadBytes);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // gcount() gives the bytes really read: a file shorter than the buffer leaves the rest zeroed,
    // and that must not be parsed.
    if (headSize(head.data(), static_cast<std::size_t>(file.gcount()), width, height))
        return true;
    // Reading a short file to its end sets the fail state, and the seeks of tiffSize() would fail
    // until it is cleared.
    file.clear();
    return tiffSize(
        [&](std::size_t offset, std::size_t len, unsigned char* out) {
            file.seekg(static_cast<std::streamoff>(offset));
            file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(len));
            // Checked before clear() wipes the state, which leaves the stream usable for the next
            // read even after a bad offset.
            const bool whole = file && static_cast<std::size_t>(file.gcount()) == len;
            file.clear();
            return whole;
        },
        width, height);
}

} // namespace zelmar
