#include "RunSummary.h"

#include <QFile>
#include <QTextStream>

#include <korvo/UEventsManager.h>
#include <zelmar/core/Events.h>

namespace zelmar::host {

bool GroundTruth::load(const QString& path, QString* error)
{
    _revisits.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QString("Cannot open the ground truth \"%1\".").arg(path);
        return false;
    }
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith('%') || line.startsWith('#'))
            continue;
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        std::set<int> ids;
        int imageId = 0;
        for (int i = 0; i < fields.size(); ++i) {
            bool ok = false;
            const int id = fields[i].toInt(&ok);
            if (!ok) {
                if (error)
                    *error = QString("Line %1 of \"%2\" is not a list of image ids.").arg(lineNumber).arg(path);
                _revisits.clear();
                return false;
            }
            if (i == 0)
                imageId = id;
            else
                ids.insert(id);
        }
        _revisits[imageId] = ids;
    }
    return true;
}

int GroundTruth::revisitingImages() const
{
    int count = 0;
    for (const auto& entry : _revisits)
        count += entry.second.empty() ? 0 : 1;
    return count;
}

bool GroundTruth::isRevisitOf(int imageId, int placeId) const
{
    const auto it = _revisits.find(imageId);
    return it != _revisits.end() && it->second.count(placeId) > 0;
}

bool GroundTruth::isRevisiting(int imageId) const
{
    const auto it = _revisits.find(imageId);
    return it != _revisits.end() && !it->second.empty();
}

Score scoreLoopClosures(const std::map<int, int>& acceptedClosures, const GroundTruth& truth)
{
    Score score;
    std::set<int> found;
    for (const auto& [imageId, placeId] : acceptedClosures) {
        if (truth.isRevisitOf(imageId, placeId)) {
            ++score.truePositives;
            found.insert(imageId);
        } else {
            ++score.falsePositives;
        }
    }
    const int revisiting = truth.revisitingImages();
    score.falseNegatives = revisiting - static_cast<int>(found.size());
    const int accepted = score.truePositives + score.falsePositives;
    score.precision = accepted > 0 ? double(score.truePositives) / accepted : 1.0;
    score.recall = revisiting > 0 ? double(found.size()) / revisiting : 1.0;
    return score;
}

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

QString RunSummary::text(const GroundTruth* truth) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    QString out = QString("Images processed: %1\nLoop closures accepted: %2\nLoop closures rejected: %3\n")
                      .arg(_processed)
                      .arg(_accepted.size())
                      .arg(_rejected);
    if (truth && !truth->isEmpty()) {
        const Score score = scoreLoopClosures(_accepted, *truth);
        out += QString("Against the ground truth: %1 right, %2 wrong, %3 missed\nPrecision: %4\nRecall: %5\n")
                   .arg(score.truePositives)
                   .arg(score.falsePositives)
                   .arg(score.falseNegatives)
                   .arg(score.precision, 0, 'f', 3)
                   .arg(score.recall, 0, 'f', 3);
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
    if (stats.loopClosureId() > 0)
        _accepted[stats.refImageId()] = stats.loopClosureId();
    else if (stats.value(Statistics::kLoopRejectedHypothesis()) != 0.0f)
        ++_rejected;
}

} // namespace zelmar::host
