#pragma once

#include <map>
#include <mutex>

#include "zelmar/ros/ImageHeader.h"

namespace zelmar::ros {

// The headers of the images a camera posted, by image id, until their
// receiver takes them. Ids grow; taking one forgets the older ones too (the
// core dropped those), and the book never holds more than a bounded number.
class HeaderBook {
public:
    void record(int id, const ImageHeader& header)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _headers[id] = header;
        while (_headers.size() > kMaxHeaders)
            _headers.erase(_headers.begin());
    }

    bool take(int id, ImageHeader& header)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto it = _headers.find(id);
        const bool found = it != _headers.end();
        if (found)
            header = it->second;
        _headers.erase(_headers.begin(), _headers.upper_bound(id));
        return found;
    }

private:
    static constexpr std::size_t kMaxHeaders = 1024;
    std::mutex _mutex;
    std::map<int, ImageHeader> _headers;
};

} // namespace zelmar::ros
