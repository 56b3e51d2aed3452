#pragma once

#include <map>
#include <string>
#include <vector>

namespace zelmar {

class GroundTruth;
class StatisticsTable;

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
std::string describeRun(const StatisticsTable& table, const GroundTruth* truth = nullptr,
                        const std::map<int, int>* mergedInto = nullptr);

} // namespace zelmar
