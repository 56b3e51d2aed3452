#pragma once

#include <map>
#include <mutex>
#include <string>

#include <QString>

#include <korvo/UEventsHandler.h>
#include <zelmar/core/StatisticsTable.h>

namespace zelmar::host {

// Tallies the records the core publishes during a run.
class RunSummary : public UEventsHandler {
public:
    ~RunSummary() override;
    int processed() const;
    int accepted() const;
    int rejected() const;
    // Images the core dropped because its buffer was full.
    int dropped() const;
    std::map<int, int> acceptedClosures() const;
    // Places the core could not save to its database (it says so when it stops).
    void setUnsavedPlaces(int places);
    int unsavedPlaces() const;
    // Images the core could not process (ignored, or a stage failed).
    void setFailedImages(int images);
    int failedImages() const;
    // Says on stderr what went wrong with the memory and the images, and
    // returns the exit code of the run: result when it is not 0, 1 when an
    // image failed, 3 when places were not saved, else 0. Both run modes end so.
    int endOfRun(int result) const;
    // One row per record, in the columns of the statistics log.
    StatisticsTable table() const;
    // A readable summary; with a ground truth file (any form GroundTruth
    // reads), also precision, recall and the precision-recall figures. An
    // unreadable ground truth is said so.
    QString text(const QString& groundTruthPath = QString()) const;

protected:
    void handleEvent(UEvent* event) override;

private:
    mutable std::mutex _mutex;
    int _rejected = 0;
    int _dropped = 0;
    std::map<int, int> _accepted;
    // Image id to the image rehearsal merged it into.
    std::map<int, int> _mergedInto;
    int _unsaved = 0;
    int _failedImages = 0;
    StatisticsTable _table;
};

} // namespace zelmar::host
