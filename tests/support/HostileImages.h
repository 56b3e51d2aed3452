#pragma once

#include <vector>

namespace zelmar::test {

// A BMP header alone (70 bytes), 1 bit a pixel: a few bytes that ask the
// decoder for width x height pixels and hold none of them.
inline std::vector<unsigned char> bmpHeaderOnly(int width, int height)
{
    std::vector<unsigned char> b(70, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[2] = 70;
    b[10] = 54;
    b[14] = 40;
    for (int i = 0; i < 4; ++i) {
        b[18 + i] = static_cast<unsigned char>(width >> (8 * i));
        b[22 + i] = static_cast<unsigned char>(height >> (8 * i));
    }
    b[26] = 1;
    b[28] = 1;
    return b;
}

} // namespace zelmar::test
