#include "RunSummary.h"

#include <algorithm>

#include <korvo/UEventsManager.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/PhotoRoute.h>

namespace zelmar::host {

RunSummary::~RunSummary() { UEventsManager::removeHandler(this); }

int RunSummary::processed() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _processed;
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

QString RunSummary::text(const QString& groundTruthPath) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    QString out = QString("Images processed: %1\nLoop closures accepted: %2\nLoop closures rejected: %3\n")
                      .arg(_processed)
                      .arg(_accepted.size())
                      .arg(_rejected);
    if (_dropped > 0)
        out += QString("Images dropped (the core's buffer was full): %1\n").arg(_dropped);
    if (_unsaved > 0)
        out += QString("Places not saved: %1 (the memory database failed, see the log)\n").arg(_unsaved);
    if (!groundTruthPath.isEmpty()) {
        std::map<int, std::vector<int>> truth;
        std::string error;
        if (!DemoSequence::readGroundTruth(groundTruthPath.toStdString(), truth, error)) {
            out += QString("No precision and recall: %1\n").arg(QString::fromStdString(error));
        } else {
            const LoopClosureScore score = scoreLoopClosures(truthOfMergedPlaces(truth, _mergedInto), _accepted);
            out += QString("Against the ground truth: %1 of %2 accepted loop closures right, %3 of %4 revisits "
                           "found\nPrecision: %5\nRecall: %6\n")
                       .arg(score.correct)
                       .arg(score.accepted)
                       .arg(score.detectedRevisits)
                       .arg(score.revisits)
                       .arg(score.precision(), 0, 'f', 3)
                       .arg(score.recall(), 0, 'f', 3);
        }
    }
    return out;
}

void RunSummary::handleEvent(UEvent* event)
{
    if (event->getClassName() != "ZelmarEvent")
        return;
    const Statistics& stats = static_cast<ZelmarEvent*>(event)->getStats();
    std::lock_guard<std::mutex> lock(_mutex);
    ++_processed;
    // The core's count since it started.
    _dropped = std::max(_dropped, static_cast<int>(stats.value(Statistics::kMemoryImages_dropped())));
    if (const int parent = static_cast<int>(stats.value(Statistics::kParent_id())))
        _mergedInto[parent] = stats.refImageId();
    if (stats.loopClosureId() > 0)
        _accepted[stats.refImageId()] = stats.loopClosureId();
    else if (stats.value(Statistics::kLoopRejectedHypothesis()) != 0.0f)
        ++_rejected;
}

} // namespace zelmar::host
