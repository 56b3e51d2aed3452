#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace zelmar {

// What a decoder admits.
struct ImageDecodeLimits {
    // Same as Camera::kMaxImageSide: a source panel never asks for more.
    int maxSide = 16384;
    // Largest decoded image, whatever its sides: a few hundred MB.
    std::size_t maxBytes = std::size_t(256) << 20;
};

// The one way bytes from outside (an image file, a stored blob, a message)
// become an image. The size the bytes declare is read before anything is
// decoded: an image larger than the limits, or of a format whose size cannot
// be read first, is refused, and so is whatever the decoder throws. A refusal
// returns an empty image with its reason and is counted.
class GuardedImageDecoder {
public:
    using Limits = ImageDecodeLimits;

    // flags: cv::ImreadModes, as cv::imdecode takes them.
    explicit GuardedImageDecoder(int flags = -1 /* cv::IMREAD_UNCHANGED */);
    GuardedImageDecoder(int flags, const Limits& limits);

    cv::Mat decode(const unsigned char* data, std::size_t size, std::string& reason) const;
    cv::Mat decode(const std::vector<unsigned char>& bytes, std::string& reason) const;
    // The bytes of a file, read whole once its declared size passed.
    cv::Mat readFile(const std::string& path, std::string& reason) const;

    // The size the bytes declare, checked against the limits without
    // decoding; false with the reason of a refusal.
    bool admits(const unsigned char* data, std::size_t size, std::string& reason) const;

    int flags() const { return _flags; }
    const Limits& limits() const { return _limits; }

    // Images refused by any decoder of the process since it started.
    static long refusedCount();

private:
    bool admitsSize(int width, int height, std::string& reason) const;
    static void countRefusal();

    int _flags;
    Limits _limits;
};

} // namespace zelmar
