#include "zelmar/core/PrecisionRecall.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <map>

#include <korvo/UConversion.h>

#include "zelmar/core/DemoSequence.h"
#include "zelmar/core/GroundTruth.h"
#include "zelmar/core/PhotoRoute.h"
#include "zelmar/core/Statistics.h"
#include "zelmar/core/StatisticsTable.h"

namespace zelmar {

std::vector<LoopClosureCandidate> PrecisionRecallCurve::candidates(const StatisticsTable& table)
{
    const int id = table.columnIndex("ImageId");
    const int hypothesis = table.columnIndex(Statistics::kLoopHighest_hypothesis_id());
    const int value = table.columnIndex(Statistics::kLoopHighest_hypothesis_value());
    const int rejected = table.columnIndex(Statistics::kLoopRejectedHypothesis());
    std::vector<LoopClosureCandidate> result;
    if (id < 0 || hypothesis < 0 || value < 0)
        return result;
    result.reserve(table.rowsCount());
    for (std::size_t r = 0; r < table.rowsCount(); ++r) {
        const std::vector<double>& row = table.row(r);
        LoopClosureCandidate c;
        c.imageId = static_cast<int>(row[static_cast<std::size_t>(id)]);
        c.hypothesisId = static_cast<int>(row[static_cast<std::size_t>(hypothesis)]);
        c.value = row[static_cast<std::size_t>(value)];
        c.rejected = rejected >= 0 && row[static_cast<std::size_t>(rejected)] != 0.0;
        result.push_back(c);
    }
    return result;
}

PrecisionRecallCurve PrecisionRecallCurve::compute(const StatisticsTable& table, const GroundTruth& truth)
{
    return compute(candidates(table), truth);
}

PrecisionRecallCurve PrecisionRecallCurve::compute(const std::vector<LoopClosureCandidate>& candidates,
                                                   const GroundTruth& truth)
{
    PrecisionRecallCurve curve;
    int lastId = 0;
    std::vector<const LoopClosureCandidate*> taken;
    for (const LoopClosureCandidate& c : candidates) {
        lastId = std::max(lastId, c.imageId);
        if (c.hypothesisId > 0 && !c.rejected)
            taken.push_back(&c);
    }
    curve._revisits = truth.revisitsUpTo(lastId);
    std::stable_sort(taken.begin(), taken.end(),
                     [](const LoopClosureCandidate* a, const LoopClosureCandidate* b) { return a->value > b->value; });
    int truePositives = 0;
    int falsePositives = 0;
    for (std::size_t k = 0; k < taken.size(); ++k) {
        if (truth.isSamePlace(taken[k]->imageId, taken[k]->hypothesisId))
            ++truePositives;
        else
            ++falsePositives;
        // Equal values pass a threshold together: one point for all of them.
        if (k + 1 < taken.size() && taken[k + 1]->value == taken[k]->value)
            continue;
        PrecisionRecallPoint p;
        p.threshold = taken[k]->value;
        p.truePositives = truePositives;
        p.falsePositives = falsePositives;
        p.precision = static_cast<double>(truePositives) / (truePositives + falsePositives);
        p.recall = curve._revisits ? static_cast<double>(truePositives) / curve._revisits : 0.0;
        curve._points.push_back(p);
    }
    return curve;
}

double PrecisionRecallCurve::recallAtFullPrecision() const
{
    double best = 0.0;
    for (const PrecisionRecallPoint& p : _points)
        if (p.falsePositives == 0)
            best = std::max(best, p.recall);
    return best;
}

double PrecisionRecallCurve::area() const
{
    double area = 0.0;
    double recall = 0.0;
    for (const PrecisionRecallPoint& p : _points) {
        area += (p.recall - recall) * p.precision;
        recall = p.recall;
    }
    return area;
}

bool PrecisionRecallCurve::writeCsv(const std::string& path, std::string& error) const
{
    std::ofstream out(path, std::ios::trunc);
    if (!out) {
        error = "cannot write \"" + path + "\"";
        return false;
    }
    out << "threshold,precision,recall,true_positives,false_positives\n" << std::setprecision(9);
    for (const PrecisionRecallPoint& p : _points)
        out << p.threshold << ',' << p.precision << ',' << p.recall << ',' << p.truePositives << ','
            << p.falsePositives << '\n';
    out.close();
    if (!out) {
        error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}

std::string PrecisionRecallCurve::summaryText() const
{
    // The summary reads the same in every locale (scripts parse it).
    return "Recall at 100% precision: " + uFixedText(recallAtFullPrecision(), 3) +
           "\nArea under the precision-recall curve: " + uFixedText(area(), 3) + "\n";
}

std::string describeRun(const StatisticsTable& table, const GroundTruth* truth, const std::map<int, int>* mergedInto)
{
    std::map<int, int> accepted;
    int rejected = 0;
    for (std::size_t r = 0; r < table.rowsCount(); ++r) {
        const int loopClosureId = static_cast<int>(table.value(r, "LoopClosureId"));
        if (loopClosureId > 0)
            accepted[static_cast<int>(table.value(r, "ImageId"))] = loopClosureId;
        else if (table.value(r, Statistics::kLoopRejectedHypothesis()) != 0.0)
            ++rejected;
    }
    char text[512];
    std::snprintf(text, sizeof(text), "Images processed: %zu\nLoop closures accepted: %zu\nLoop closures rejected: %d\n",
                  table.rowsCount(), accepted.size(), rejected);
    std::string out = text;
    // The core counts its drops since it started: the last count is the run's.
    double dropped = 0.0;
    for (std::size_t r = 0; r < table.rowsCount(); ++r)
        dropped = std::max(dropped, table.value(r, Statistics::kMemoryImages_dropped()));
    if (dropped > 0.0)
        out += "Images dropped (the core's buffer was full): " + std::to_string(static_cast<long>(dropped)) + "\n";
    std::string error;
    if (!truth)
        return out;
    if (!truth->coversImage(table.lastImageId(), error))
        return out + "No precision and recall: " + error + "\n";
    const LoopClosureScore score = scoreLoopClosures(
        mergedInto ? truthOfMergedPlaces(truth->toRevisitLists(), *mergedInto) : truth->toRevisitLists(), accepted);
    std::snprintf(text, sizeof(text),
                  "Against the ground truth: %d of %d accepted loop closures right, %d of %d revisits found\n",
                  score.correct, score.accepted, score.detectedRevisits, score.revisits);
    return out + text + "Precision: " + uFixedText(score.precision(), 3) + "\nRecall: " + uFixedText(score.recall(), 3) +
           "\n" + PrecisionRecallCurve::compute(table, *truth).summaryText();
}

} // namespace zelmar
