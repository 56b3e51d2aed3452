#pragma once

#include <map>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace zelmar {

// A deterministic synthetic image sequence for demonstrations and tests: a
// downward-looking camera travels a closed circular path over a procedurally
// textured plane, lap after lap. Each lap sees the same places with a small
// shift, another lighting and fresh noise, so the ground truth of which image
// revisits which is known exactly.
class DemoSequence {
public:
    struct Options {
        int laps = 2;
        int imagesPerLap = 80;
        int width = 320;
        int height = 240;
        unsigned int seed = 7;
        // Distance between consecutive views, as a fraction of the width.
        float stepRatio = 0.9f;
    };

    explicit DemoSequence(const Options& options);
    DemoSequence();

    const Options& options() const { return _options; }
    int imagesCount() const { return _options.laps * _options.imagesPerLap; }
    // BGR image of id 1..imagesCount(); empty for another id.
    cv::Mat image(int id) const;
    // Earlier images (at least half a lap before) showing the same place as
    // image id: their views overlap by half their area or more.
    std::vector<int> revisitedIds(int id) const;

    // Writes "1.jpg", "2.jpg", ... and the ground truth file into directory,
    // creating it. Refuses a directory that holds other files than a former
    // demo sequence. False with a reason on failure.
    bool write(const std::string& directory, std::string& error) const;

    // "GroundTruth.txt": one line per image, "<id>" then the ids it revisits,
    // separated by spaces; lines starting with '#' or '%' are comments.
    static std::string groundTruthFileName();
    static bool readGroundTruth(const std::string& path, std::map<int, std::vector<int>>& truth, std::string& error);

private:
    cv::Point2f position(int id) const;

    Options _options;
};

// Accepted loop closures scored against a ground truth.
struct LoopClosureScore {
    int images = 0;           // images in the ground truth
    int revisits = 0;         // images that revisit a place
    int accepted = 0;         // accepted loop closures
    int correct = 0;          // accepted and confirmed by the ground truth
    int detectedRevisits = 0; // revisiting images with a correct loop closure

    // 1 when nothing was accepted (no false loop closure).
    double precision() const { return accepted ? static_cast<double>(correct) / accepted : 1.0; }
    // 0 when nothing can be revisited.
    double recall() const { return revisits ? static_cast<double>(detectedRevisits) / revisits : 0.0; }
};

// acceptedLoops: image id to the id of the place accepted as loop closure.
LoopClosureScore scoreLoopClosures(const std::map<int, std::vector<int>>& truth,
                                   const std::map<int, int>& acceptedLoops);

} // namespace zelmar
