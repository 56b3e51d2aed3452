#pragma once

#include <string>

#include "zelmar/core/Statistics.h"
#include "zelmar/ros/ImageHeader.h"

namespace zelmar::ros {

// The statistics record as the text a node publishes for remote monitoring:
// a JSON document (OpenCV's FileStorage) holding every member of the record,
// the two images as JPEG bytes in base64 so that they travel compressed.
//
// Top-level entries: "refImageId", "loopClosureId", "extended", "keys" and
// "values" (the named statistics, same order), "refImage" and "loopImage"
// (JPEG bytes, absent without image), "posteriorIds"/"posterior",
// "likelihoodIds"/"likelihood", "weightIds"/"weights", "refWordIds" and
// "refWords" (seven numbers a keypoint: x, y, size, angle, response,
// octave, class id), "loopWordIds"/"loopWords", "actionSizes" and
// "actionValues" (the actions one after the other). Empty members are absent.
// With a header, the header of the image the record answers: "seq",
// "stamp" (seconds and nanoseconds) and "frameId".
// Empty when OpenCV cannot write the record.
std::string encodeStatistics(const Statistics& stats, int jpegQuality = 85, const ImageHeader* header = nullptr);

// Reads a text written by encodeStatistics into stats (and its image's
// header, default without one, when asked). False with a reason for a text
// that is not such a record; stats and header are then left unchanged.
bool decodeStatistics(const std::string& text, Statistics& stats, std::string& error, ImageHeader* header = nullptr);

} // namespace zelmar::ros
