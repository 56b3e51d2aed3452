/*
 * Turns a run's statistics table into loop closure scores against ground truth: a precision-recall
 * curve, summary figures, a CSV file and a text report. Scoring a table starts with
 * toSourcePositions, which rewrites ids as image positions and sets aside images that matched a
 * place outside the table. candidates then takes one entry per row, and the candidate overload of
 * compute sweeps the threshold downwards to build the points the other curve methods read.
 * describeRun translates the table for its own counts but hands the untranslated rows to compute.
 */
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

// Yields one candidate per row, including rows without a hypothesis, because compute needs their
// image ids to know how far the run got. Without one of the three required columns the result is
// empty; without the rejection column no candidate counts as rejected.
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

// Works in two passes, since an id can only be translated once the whole table has been mapped.
// With rows for places 101 and 102 at source images 1 and 2, a closure to 101 becomes 1, while a
// closure to 40 becomes 0, is counted and puts its image in unscoredImages.
SourcePositions toSourcePositions(const StatisticsTable& table, const std::map<int, int>* mergedInto)
{
    SourcePositions out;
    out.table = table;
    std::map<int, int> positionOf;
    for (std::size_t r = 0; r < table.rowsCount(); ++r) {
        const int place = static_cast<int>(table.value(r, "ImageId"));
        const int position = table.sourceImageId(r);
        positionOf[place] = position;
        out.earlierPlaces = out.earlierPlaces || place != position;
        out.positionsKnown = out.positionsKnown && table.value(r, Statistics::kSource_image_id()) > 0;
    }
    // A place of this run, as a position; 0 for a place the memory held before.
    const auto position = [&positionOf](double place) {
        const auto it = positionOf.find(static_cast<int>(place));
        return it == positionOf.end() ? 0 : it->second;
    };
    const std::string hypothesis = Statistics::kLoopHighest_hypothesis_id();
    for (std::size_t r = 0; r < table.rowsCount(); ++r) {
        const int image = table.sourceImageId(r);
        out.table.setValue(r, "ImageId", image);
        const double loop = table.value(r, "LoopClosureId");
        if (loop > 0 && !position(loop)) {
            ++out.closuresToEarlierPlaces;
            out.unscoredImages.insert(image);
        }
        // Zero and negative ids pass through unchanged; a positive id with no row becomes 0, which
        // later code takes as no closure.
        out.table.setValue(r, "LoopClosureId", loop > 0 ? position(loop) : loop);
        const double highest = table.value(r, hypothesis);
        // A best hypothesis outside the run sets the image aside even when no closure was
        // accepted, as the curve judges hypotheses rather than closures.
        if (highest > 0 && !position(highest))
            out.unscoredImages.insert(image);
        out.table.setValue(r, hypothesis, highest > 0 ? position(highest) : highest);
    }
    out.earlierPlaces = out.earlierPlaces || !out.unscoredImages.empty();
    if (mergedInto) {
        for (const auto& [from, into] : *mergedInto) {
            // Merges are kept only when both ends have a row in this run, so no pair holds the 0
            // of an unknown place.
            if (position(from) && position(into))
                out.mergedInto[position(from)] = position(into);
        }
    }
    return out;
}

// Sets the same images aside on both sides: their candidates are dropped and their revisits leave
// the truth. Dropping only the candidates could leave those revisits in the recall's divisor.
PrecisionRecallCurve PrecisionRecallCurve::compute(const StatisticsTable& table, const GroundTruth& truth)
{
    const SourcePositions run = toSourcePositions(table);
    std::vector<LoopClosureCandidate> judged;
    for (const LoopClosureCandidate& c : candidates(run.table)) {
        if (!run.unscoredImages.count(c.imageId))
            judged.push_back(c);
    }
    return compute(judged, run.unscoredImages.empty() ? truth : truth.withoutRevisits(run.unscoredImages));
}

// Sorts the usable candidates by falling value and lowers the threshold past them, keeping running
// counts. With 4 revisits and values 0.9 right, 0.7 wrong, 0.7 right, it yields two points:
// threshold 0.9 with precision 1 and recall 0.25, then 0.7 with precision 2/3 and recall 0.5.
PrecisionRecallCurve PrecisionRecallCurve::compute(const std::vector<LoopClosureCandidate>& candidates,
                                                   const GroundTruth& truth)
{
    PrecisionRecallCurve curve;
    int lastId = 0;
    std::vector<const LoopClosureCandidate*> taken;
    for (const LoopClosureCandidate& c : candidates) {
        // Taken before the filter, so images without a usable hypothesis still extend the range in
        // which revisits are expected.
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

// False positives never fall along the points, so this is the recall at the last point before a
// wrong candidate enters. It is 0 when the first point already holds a wrong one or there are no
// points.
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
    // Closing flushes the buffer, so a write that fails only then still shows in the test below.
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

std::string describeRun(const StatisticsTable& rows, const GroundTruth* truth, const std::map<int, int>* mergedInto)
{
    const SourcePositions run = toSourcePositions(rows, mergedInto);
    const StatisticsTable& table = run.table;
    std::map<int, int> accepted;
    int rejected = 0;
    int acceptedCount = 0;
    for (std::size_t r = 0; r < table.rowsCount(); ++r) {
        // Read from rows, because in table a closure to an earlier place is already 0 and would
        // drop out of the accepted count.
        const int loopClosureId = static_cast<int>(rows.value(r, "LoopClosureId"));
        const int image = static_cast<int>(table.value(r, "ImageId"));
        if (loopClosureId > 0) {
            ++acceptedCount;
            if (!run.unscoredImages.count(image))
                accepted[image] = static_cast<int>(table.value(r, "LoopClosureId"));
        } else if (table.value(r, Statistics::kLoopRejectedHypothesis()) != 0.0) {
            ++rejected;
        }
    }
    char text[512];
    std::snprintf(text, sizeof(text), "Images processed: %zu\nLoop closures accepted: %d\nLoop closures rejected: %d\n",
                  table.rowsCount(), acceptedCount, rejected);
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
    const GroundTruth judged = run.unscoredImages.empty() ? *truth : truth->withoutRevisits(run.unscoredImages);
    std::map<int, std::vector<int>> revisits = judged.toRevisitLists();
    if (mergedInto)
        revisits = truthOfMergedPlaces(revisits, run.mergedInto);
    const LoopClosureScore score = scoreLoopClosures(revisits, accepted);
    if (run.earlierPlaces) {
        const std::string closures = std::to_string(run.closuresToEarlierPlaces) +
                                     (run.closuresToEarlierPlaces == 1 ? " loop closure" : " loop closures");
        out += "The memory held places of an earlier session: " + closures + " went to them.\n";
        if (!run.positionsKnown)
            return out + "No precision and recall: the records do not tell the images' positions in the source "
                         "(turn \"Publish statistics\" on, or delete the memory, for a score)\n";
    }
    if (!truth->coversImage(table.lastImageId(), error))
        return out + "No precision and recall: " + error + "\n";
    if (run.earlierPlaces) {
        if (!run.unscoredImages.empty() && score.accepted == 0)
            return out + "No precision and recall: every loop closure went to a place of an earlier session (delete "
                         "the memory, or use another working directory, for a score)\n";
        if (!run.unscoredImages.empty())
            out += "Scored without the " + std::to_string(run.unscoredImages.size()) +
                   " images whose loop closure or best hypothesis went to an earlier place (delete the memory for a "
                   "full score):\n";
    }
    std::snprintf(text, sizeof(text),
                  "Against the ground truth: %d of %d accepted loop closures right, %d of %d revisits found\n",
                  score.correct, score.accepted, score.detectedRevisits, score.revisits);
    // compute gets rows and the full truth because it translates and sets aside by itself. Given
    // table, where ids of earlier places are already 0, it would set nothing aside and keep those
    // images' revisits in the recall. Merged places do not enter the curve.
    return out + text + "Precision: " + uFixedText(score.precision(), 3) +
           "\nRecall: " + uFixedText(score.recall(), 3) + "\n" +
           PrecisionRecallCurve::compute(rows, *truth).summaryText();
}

} // namespace zelmar
