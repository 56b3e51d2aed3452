/*
 * Collects the core's records from the event bus into a table and a few tallies, and turns them
 * into a text summary and an exit code. handleEvent() fills the tallies while a run goes on; the
 * counts of unsaved places and failed images come from outside through setters. One mutex guards
 * all fields, and the getters return copies, so they can be called while records still arrive.
 */
#include "RunSummary.h"

#include <algorithm>
#include <cstdio>

#include <korvo/UEventsManager.h>
#include <zelmar/core/GroundTruth.h>
#include <zelmar/core/PrecisionRecall.h>
#include <zelmar/core/Events.h>

namespace zelmar::host {

// Leaves the bus before the members are destroyed, so that no later event is delivered to a dead
// object.
RunSummary::~RunSummary() { UEventsManager::removeHandler(this); }

int RunSummary::processed() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<int>(_table.rowsCount());
}

int RunSummary::accepted() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<int>(_accepted.size());
}

int RunSummary::dropped() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _dropped;
}

int RunSummary::rejected() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _rejected;
}

std::map<int, int> RunSummary::acceptedClosures() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _accepted;
}

void RunSummary::setUnsavedPlaces(int places)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _unsaved = places;
}

int RunSummary::unsavedPlaces() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _unsaved;
}

void RunSummary::setFailedImages(int images)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _failedImages = images;
}

int RunSummary::failedImages() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _failedImages;
}

int RunSummary::endOfRun(int result) const
{
    // Each getter takes the lock itself, so this method must not hold it.
    const int unsaved = unsavedPlaces();
    const int failed = failedImages();
    if (failed > 0)
        std::fprintf(stderr, "zelmar: %d images could not be processed (see the log)\n", failed);
    if (unsaved > 0)
        std::fprintf(stderr, "zelmar: %d places were not saved to the memory database\n", unsaved);
    if (result != 0)
        return result;
    // Failed images outrank unsaved places: 2 failed images and 5 unsaved places with a result of
    // 0 give 1, though both lines are printed.
    return failed > 0 ? 1 : unsaved > 0 ? 3 : 0;
}

StatisticsTable RunSummary::table() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _table;
}

QString RunSummary::text(const QString& groundTruthPath) const
{
    // Copied before the lock below is taken: table() locks the same mutex, which is not recursive.
    const StatisticsTable records = table();
    std::map<int, int> mergedInto;
    QString unsaved;
    {
        // Held only for the copies, so handleEvent() is not blocked while the ground truth is read
        // and the figures are computed.
        std::lock_guard<std::mutex> lock(_mutex);
        mergedInto = _mergedInto;
        if (_unsaved > 0)
            unsaved = QString("Places not saved: %1 (the memory database failed, see the log)\n").arg(_unsaved);
        if (_failedImages > 0)
            unsaved += QString("Images not processed: %1 (see the log)\n").arg(_failedImages);
    }
    if (groundTruthPath.isEmpty())
        return QString::fromStdString(describeRun(records)) + unsaved;
    GroundTruth truth;
    std::string error;
    // A ground truth that cannot be read costs only precision and recall; the rest of the summary
    // is still returned, with the reason at its end.
    if (!GroundTruth::read(groundTruthPath.toStdString(), truth, error))
        return QString::fromStdString(describeRun(records)) + unsaved
               + QString("No precision and recall: %1\n").arg(QString::fromStdString(error));
    return QString::fromStdString(describeRun(records, &truth, &mergedInto)) + unsaved;
}

void RunSummary::handleEvent(UEvent* event)
{
    // Makes the cast below valid, as other classes of event arrive here too.
    if (event->getClassName() != "ZelmarEvent")
        return;
    const Statistics& stats = static_cast<ZelmarEvent*>(event)->getStats();
    std::lock_guard<std::mutex> lock(_mutex);
    // Every record adds a row, and processed() is the number of rows. The dropped images are a
    // running total, so the maximum is kept, not the sum: records saying 2, 2 and 5 give 5, not 9.
    _table.append(stats);
    // The core's count since it started.
    _dropped = std::max(_dropped, static_cast<int>(stats.value(Statistics::kMemoryImages_dropped())));
    // A parent of 0 means no merge. Parent 11 in the record of image 12 stores 11 -> 12.
    if (const int parent = static_cast<int>(stats.value(Statistics::kParent_id())))
        _mergedInto[parent] = stats.refImageId();
    // A record counts as accepted or rejected, never both. Image 40 closing with image 12 stores
    // 40 -> 12.
    if (stats.loopClosureId() > 0)
        _accepted[stats.refImageId()] = stats.loopClosureId();
    else if (stats.value(Statistics::kLoopRejectedHypothesis()) != 0.0f)
        ++_rejected;
}

} // namespace zelmar::host
