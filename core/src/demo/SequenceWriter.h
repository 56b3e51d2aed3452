#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace zelmar {

// Writes images 1..count as <id>.jpg with the ground truth file beside them,
// into a directory that is new, empty or holds a former sequence (never over
// a folder of the user's files). False with a reason.
bool writeImageSequence(const std::string& directory, int count, const std::function<cv::Mat(int)>& image,
                        const std::function<std::vector<int>(int)>& revisitedIds, std::string& error);

} // namespace zelmar
