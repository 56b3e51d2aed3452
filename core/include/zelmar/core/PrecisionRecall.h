#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "zelmar/core/StatisticsTable.h"

namespace zelmar {

class GroundTruth;

// A run's rows with the core's place ids turned into the images' positions
// in the source, which is how a ground truth numbers them. The core numbers
// a new place after those its memory already holds: on a second run in the
// same working directory, the source's image 1 becomes place 161.
struct SourcePositions {
    // The rows, "ImageId", "LoopClosureId" and the highest hypothesis as
    // positions; a loop closure or hypothesis to a place the memory held
    // before the run is 0 there.
    StatisticsTable table;
    // Positions of mergedInto (image -> the image rehearsal merged it into).
    std::map<int, int> mergedInto;
    // The memory held places before the run.
    bool earlierPlaces = false;
    // Every row says its image's position (light records, published with
    // statistics off, do not: their place ids stand in).
    bool positionsKnown = true;
    // Accepted loop closures to those places.
    int closuresToEarlierPlaces = 0;
    // Images whose accepted loop closure or highest hypothesis went to such
    // a place: left out of a score, which cannot judge them.
    std::set<int> unscoredImages;
};
SourcePositions toSourcePositions(const StatisticsTable& table, const std::map<int, int>* mergedInto = nullptr);

// What the core made of one image: its highest loop closure hypothesis and
// that hypothesis' value, and whether the core rejected it (a rejected
// hypothesis counts as no loop closure at any threshold).
struct LoopClosureCandidate {
    int imageId = 0;
    int hypothesisId = 0;
    double value = 0.0;
    bool rejected = false;
};

// One threshold of the curve: every hypothesis of at least that value is
// taken as a loop closure.
struct PrecisionRecallPoint {
    double threshold = 0.0;
    double precision = 1.0;
    double recall = 0.0;
    int truePositives = 0;
    int falsePositives = 0;
};

// The precision-recall curve of a run over the loop closure threshold.
// Precision: right loop closures over loop closures taken (1 when none is
// taken). Recall: images given a right loop closure over the images that
// revisit a place, among the images up to the last one processed.
class PrecisionRecallCurve {
public:
    PrecisionRecallCurve() = default;
    static PrecisionRecallCurve compute(const std::vector<LoopClosureCandidate>& candidates,
                                        const GroundTruth& truth);
    // The run's rows in the source's positions (toSourcePositions), the
    // images it cannot judge left out.
    static PrecisionRecallCurve compute(const StatisticsTable& table, const GroundTruth& truth);
    // The candidates of the rows of a statistics table.
    static std::vector<LoopClosureCandidate> candidates(const StatisticsTable& table);

    // From the highest threshold down, one point per distinct hypothesis value.
    const std::vector<PrecisionRecallPoint>& points() const { return _points; }
    int revisits() const { return _revisits; }
    // The highest recall of a point without false loop closure; 0 when none.
    double recallAtFullPrecision() const;
    // Area under the curve: precision summed over the recall steps, from
    // recall 0.
    double area() const;

    // "threshold,precision,recall,true_positives,false_positives", one row per point.
    bool writeCsv(const std::string& path, std::string& error) const;
    // Two lines: the recall at 100% precision and the area under the curve.
    std::string summaryText() const;

private:
    std::vector<PrecisionRecallPoint> _points;
    int _revisits = 0;
};

// The summary of a run from its table: images processed, loop closures
// accepted and rejected, and with a ground truth the precision and recall of
// the accepted loop closures, the recall at 100% precision and the area
// under the precision-recall curve.
// mergedInto (image id -> the later image rehearsal merged it into) lets a loop
// closure to the place that absorbed a revisited image count as right.
// Images are scored by their position in the source; when the memory held
// places of an earlier session, the summary says so and how many loop
// closures went to them, and scores the rest.
std::string describeRun(const StatisticsTable& table, const GroundTruth* truth = nullptr,
                        const std::map<int, int>* mergedInto = nullptr);

} // namespace zelmar
