#pragma once

#include <cstddef>
#include <string>

namespace zelmar {

// The width and height an encoded PNG, JPEG, BMP, PNM, TIFF, WebP or Sun raster image declares in its
// header, read without decoding it; false when the bytes are none of these
// formats or end before the size. Lets a source skip an image too large to
// decode before the decoder tries to allocate it.
bool encodedImageSize(const unsigned char* data, std::size_t size, int& width, int& height);
// The same for the head of a file.
bool imageFileSize(const std::string& path, int& width, int& height);

} // namespace zelmar
