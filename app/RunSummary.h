#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include <QString>

#include <korvo/UEventsHandler.h>

namespace zelmar::host {

// Which earlier images each image revisits. Text form: one line per image,
// the image id followed by the ids of the images it revisits (none for a new
// place); lines starting with '%' or '#' are comments.
class GroundTruth {
public:
    // False with a message for a missing file or a malformed line.
    bool load(const QString& path, QString* error = nullptr);
    bool isEmpty() const { return _revisits.empty(); }
    // Images that revisit at least one earlier image.
    int revisitingImages() const;
    bool isRevisitOf(int imageId, int placeId) const;
    bool isRevisiting(int imageId) const;

private:
    std::map<int, std::set<int>> _revisits;
};

struct Score {
    int truePositives = 0;
    int falsePositives = 0;
    int falseNegatives = 0;
    double precision = 1.0; // 1 when nothing was accepted
    double recall = 1.0;    // 1 when nothing was to be found
};

// Scores accepted loop closures (image id to matched place id) against the truth.
Score scoreLoopClosures(const std::map<int, int>& acceptedClosures, const GroundTruth& truth);

// Tallies the records the core publishes during a run.
class RunSummary : public UEventsHandler {
public:
    ~RunSummary() override;
    int processed() const;
    int accepted() const;
    int rejected() const;
    std::map<int, int> acceptedClosures() const;
    // A readable summary; with a ground truth, also precision and recall.
    QString text(const GroundTruth* truth) const;

protected:
    void handleEvent(UEvent* event) override;

private:
    mutable std::mutex _mutex;
    int _processed = 0;
    int _rejected = 0;
    std::map<int, int> _accepted;
};

} // namespace zelmar::host
