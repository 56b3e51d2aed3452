#pragma once

#include <cstdint>
#include <string>

namespace zelmar::ros {

// The header of an image message as the node received it (the fields of a
// std_msgs/Header), so that a result can be tied to the image it answers.
struct ImageHeader {
    std::uint32_t seq = 0;
    std::uint32_t sec = 0;
    std::uint32_t nsec = 0;
    std::string frameId;

    bool operator==(const ImageHeader& other) const
    {
        return seq == other.seq && sec == other.sec && nsec == other.nsec && frameId == other.frameId;
    }
};

} // namespace zelmar::ros
