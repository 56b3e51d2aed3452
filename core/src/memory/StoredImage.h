#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

struct sqlite3_stmt;

namespace zelmar {

class GuardedImageDecoder;

// The raw image id of a memory database, read with selectData (a statement
// of db::kSelectImageData, reset before and after) and decoded by decoder.
// Empty with the reason when it is refused or cannot be read; empty with an
// empty reason when there is none.
cv::Mat loadStoredImage(sqlite3_stmt* selectData, int id, const GuardedImageDecoder& decoder, std::string& reason);

} // namespace zelmar
