// The display of each statistics record and the keypoint overlay.
#include "MainWindow.h"

#include <QBuffer>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStringBuilder>

#include <opencv2/core/types.hpp>

#include <korvo/ULogger.h>

#include "ImageView.h"
#include "KeypointItem.h"
#include "PdfPlot.h"
#include "SessionStore.h"
#include "StatsToolBox.h"
#include "qtipl.h"
#include "ui_mainWindow.h"

namespace zelmar {

// Turns an incoming Statistics into a stored SessionRecord and paints it in the two image views,
// with the labels, counters, curves and keypoint squares around them. processStats drives this: it
// stores the record with its verdict, counts it, displays it when the window is live, then
// remembers its words. The free functions decide verdicts, colours and geometry from their
// arguments alone. displayRecord serves live and stored records, taking words from the Statistics
// or from RecordDetails. _maxWordId and _previousWordIds must still describe the earlier records
// while one is stored and drawn, so rememberWords runs after both.
LoopVerdict loopVerdict(int loopClosureId, int highestHypothesisId, float rejectedHypothesis,
                        float highestHypothesisValue, float loopThr, bool imageRejectedShown, bool imageHighestHypShown)
{
    // This test comes first, so without a positive hypothesis id the verdict is kNone even when
    // loopClosureId is positive.
    if (highestHypothesisId <= 0)
        return LoopVerdict::kNone;
    if (loopClosureId > 0)
        return LoopVerdict::kAccepted;
    // A value equal to the threshold counts as rejected. With loopThr 0.15, a value of 0.2 and the
    // rejected flag set, either preference gives kRejected and neither gives kNone; a value of 0.1
    // falls through to the last line.
    if (rejectedHypothesis != 0.0f && highestHypothesisValue >= loopThr)
        return imageRejectedShown || imageHighestHypShown ? LoopVerdict::kRejected : LoopVerdict::kNone;
    return imageHighestHypShown ? LoopVerdict::kHighestHypothesis : LoopVerdict::kNone;
}

// Picks the id under which the loop view's image is cached and looked up: the accepted closure
// first, else the highest hypothesis. The result 0 means there is no such image, which storeRecord
// tests before inserting.
int loopImageId(int loopClosureId, int highestHypothesisId)
{
    if (loopClosureId > 0)
        return loopClosureId;
    return highestHypothesisId > 0 ? highestHypothesisId : 0;
}

// The tests run in order of priority, so a word shared with the loop image is magenta even if it
// was also in the previous record. maxWordId is the highest id seen before this record. With
// maxWordId 100, id 105 is green when it occurs once and yellow when it occurs twice, while id 40,
// absent from the other two sets, is red.
WordColor refWordColor(int wordId, const std::multimap<int, cv::KeyPoint>& refWords,
                       const std::multimap<int, cv::KeyPoint>& loopWords, const QSet<int>& previousWordIds,
                       int maxWordId)
{
    if (loopWords.find(wordId) != loopWords.end())
        return WordColor::kMagenta;
    if (previousWordIds.contains(wordId))
        return WordColor::kBlue;
    if (wordId > maxWordId)
        return refWords.count(wordId) > 1 ? WordColor::kYellow : WordColor::kGreen;
    return WordColor::kRed;
}

// Has no blue or yellow case: a word not shared with the reference image is judged by its id
// alone.
WordColor loopWordColor(int wordId, const std::multimap<int, cv::KeyPoint>& refWords, int maxWordId)
{
    if (refWords.find(wordId) != refWords.end())
        return WordColor::kMagenta;
    return wordId > maxWordId ? WordColor::kGreen : WordColor::kRed;
}

QColor wordQColor(WordColor color, int alpha)
{
    switch (color) {
    case WordColor::kMagenta:
        return QColor(255, 0, 255, alpha);
    case WordColor::kBlue:
        return QColor(0, 0, 255, alpha);
    case WordColor::kYellow:
        return QColor(255, 255, 0, alpha);
    case WordColor::kGreen:
        return QColor(0, 255, 0, alpha);
    // Red leaves the switch for the final return, which also gives any value outside the cases a
    // colour.
    case WordColor::kRed:
        break;
    }
    return QColor(255, 0, 0, alpha);
}

int keypointAlpha(int opacityPercent)
{
    // Multiplying before dividing keeps the integer result from collapsing to 0: 50 percent gives
    // 12750 / 100 = 127. The percentage has to lie within 0 to 100 for the result to be a valid
    // alpha of 0 to 255.
    return opacityPercent * 255 / 100;
}

// Returns the top left corner and side of a square centred on the keypoint. For size 9 at x = 10
// the radius is 2.4, so x becomes 7.6 and the diameter is 4.8 rounded to 5. Only the diameter is
// rounded; the corner keeps its fraction.
KeypointSquare keypointSquare(float x, float y, float size)
{
    const double radius = (1.2 * size / 9.0) * 2.0;
    KeypointSquare square;
    square.x = x - radius;
    square.y = y - radius;
    square.diameter = qRound(radius * 2.0);
    return square;
}

// Hundreds of these per record: plain C-locale numbers joined once, instead
// of a chain of argument substitutions.
QString keypointDescription(int wordId, const cv::KeyPoint& keypoint)
{
    // Six significant digits hide the noise of widening a float to double, so 0.1f prints as 0.1.
    const auto number = [](float value) { return QString::number(double(value), 'g', 6); };
    return QLatin1String("WordRef = ") % QString::number(wordId) % QLatin1String("\nLaplacian = 1\nDir = ") %
           number(keypoint.angle) % QLatin1String("\nHessian = ") % number(keypoint.response) %
           QLatin1String("\nX = ") % number(keypoint.pt.x) % QLatin1String("\nY = ") % number(keypoint.pt.y) %
           QLatin1String("\nSize = ") % number(keypoint.size);
}

namespace {

// Gives the complement at full opacity, whatever the alpha of the input: red (255, 0, 0) becomes
// (0, 255, 255).
QColor inverted(const QColor& color)
{
    return QColor(255 - color.red(), 255 - color.green(), 255 - color.blue(), 255);
}

} // namespace

// The label's own text is the counter, with no number kept beside it. Text that is not an integer
// reads as 0, so an empty label becomes 1.
void MainWindow::increaseCounter(QLabel* label)
{
    label->setText(QString::number(label->text().toInt() + 1));
}

namespace {

// The multimap iterates in ascending id order, with equal ids in insertion order, so the vector
// keeps repeated words and toWords can rebuild the same multimap from it.
std::vector<std::pair<int, cv::KeyPoint>> toVector(const std::multimap<int, cv::KeyPoint>& words)
{
    return std::vector<std::pair<int, cv::KeyPoint>>(words.begin(), words.end());
}

template <class Value>
std::vector<std::pair<int, Value>> toPairs(const std::map<int, Value>& map)
{
    return std::vector<std::pair<int, Value>>(map.begin(), map.end());
}

std::multimap<int, cv::KeyPoint> toWords(const std::vector<std::pair<int, cv::KeyPoint>>& words)
{
    return std::multimap<int, cv::KeyPoint>(words.begin(), words.end());
}

template <class Value>
QMap<int, Value> toQMap(const std::vector<std::pair<int, Value>>& pairs)
{
    QMap<int, Value> map;
    // The pairs come from a std::map by way of toPairs, hence in ascending key order. Hinting at
    // the end then makes each insertion cheap; keys out of order would still be placed correctly,
    // just more slowly.
    for (const auto& [key, value] : pairs)
        map.insert(map.cend(), key, value);
    return map;
}

} // namespace

void MainWindow::processStats(const Statistics& stats)
{
    UDEBUG("%s", "");
    QElapsedTimer stopwatch;
    stopwatch.start();
    tallyRecord(stats);

    // Both images stay null for a record that is not extended or that carries none, and the later
    // steps test for null.
    QImage refImage;
    QImage loopImage;
    if (stats.extended()) {
        if (stats.refImage())
            refImage = Ipl2QImage(stats.refImage());
        if (stats.loopClosureImage())
            loopImage = Ipl2QImage(stats.loopClosureImage());
    }
    const int index = storeRecord(stats, refImage, loopImage);
    countRecord(_store->record(index));
    // While the window is rewound the record is still stored and counted in the statistics, but
    // the views keep showing the older one. Passing the images along lets a live record be shown
    // even when images are not kept in the store.
    if (isLive())
        displayRecord(index, refImage, loopImage, &stats);
    // Must follow storeRecord and displayRecord. Run earlier, it would put this record's own words
    // among the previous ones, and new words would turn blue instead of green or yellow.
    if (stats.extended())
        rememberWords(stats.refWords());
    showRecordStatistics(stats);
    updateTimeline();

    // The time is read before captureScreen, so the capture is not part of the refresh figure.
    // 2,500,000 ns gives 2.5 ms, logged as 0.0025 s.
    const double ms = double(stopwatch.nsecsElapsed()) / 1e6;
    UINFO("Processing statistics time = %fs", ms / 1000.0);
    const QString refreshKey = QStringLiteral("/Gui refresh stats/ms");
    _store->setValue(_store->column(refreshKey), float(ms));
    _ui->statsToolBox->updateStat(refreshKey, float(stats.refImageId()), float(ms));
    captureScreen();
}

// Appends the record, fills its statistic columns and, if it is extended, attaches the details
// needed to draw it again later. Returns the index that countRecord and displayRecord work with.
int MainWindow::storeRecord(const Statistics& stats, const QImage& refImage, const QImage& loopImage)
{
    SessionRecord record;
    record.imageId = stats.refImageId();
    record.loopClosureId = stats.loopClosureId();
    record.extended = stats.extended();
    record.highestHypothesisId = int(stats.value(Statistics::kLoopHighest_hypothesis_id()));
    record.reactivated = stats.value(Statistics::kHypothesis_reactivated()) != 0.0f;
    // The thresholds are saved with the record, so a rewound display can show the values it was
    // judged with even after the preferences change.
    record.loopThr = float(_preferencesDialog->getLoopThr());
    record.retrievalThr = float(_preferencesDialog->getRetrievalThr());
    // A record that is not extended is judged by its closure id alone; loopVerdict replaces this
    // for extended ones.
    LoopVerdict verdict = stats.loopClosureId() > 0 ? LoopVerdict::kAccepted : LoopVerdict::kNone;
    if (stats.extended())
        verdict = loopVerdict(stats.loopClosureId(), record.highestHypothesisId,
                              stats.value(Statistics::kLoopRejectedHypothesis()),
                              stats.value(Statistics::kLoopHighest_hypothesis_value()), record.loopThr,
                              _preferencesDialog->imageRejectedShown(), _preferencesDialog->imageHighestHypShown());
    record.verdict = std::int8_t(verdict);
    const int index = _store->append(record);
    for (const auto& [key, value] : stats.data())
        _store->setValue(_store->column(statisticName(key), key), value);

    if (stats.extended()) {
        _store->setValue(_store->column(QStringLiteral("Keypoint/Keypoints count in the last signature/")),
                         float(stats.refWords().size()));
        _store->setValue(_store->column(QStringLiteral("Keypoint/Keypoints count in the loop signature/")),
                         float(stats.loopWords().size()));

        RecordDetails details;
        details.refWords = toVector(stats.refWords());
        details.loopWords = toVector(stats.loopWords());
        details.posterior = toPairs(stats.posterior());
        details.likelihood = toPairs(stats.likelihood());
        details.weights = toPairs(stats.weights());
        // The word memory is copied as it stood before this record, because drawing the record
        // again needs the same comparison to yield the same colours.
        details.maxWordIdBefore = _maxWordId;
        details.previousWordIds.assign(_previousWordIds.cbegin(), _previousWordIds.cend());
        _store->setDetails(index, std::move(details));

        if (_preferencesDialog->isImagesKept()) {
            _store->insertImage(record.imageId, refImage);
            const int loopId = loopImageId(record.loopClosureId, record.highestHypothesisId);
            // An image already cached under the loop id is kept, which spares inserting it again
            // each time the same place is matched.
            if (loopId > 0 && !loopImage.isNull() && !_store->hasCachedImage(loopId))
                _store->insertImage(loopId, loopImage);
        }
    }
    return index;
}

// Each key is converted once and then served from _statisticNames, as the same keys return with
// every record. A key "a_b" yields "a b".
QString MainWindow::statisticName(const std::string& key)
{
    // The toolbox names a statistic with spaces where the core has '_'.
    auto it = _statisticNames.find(key);
    if (it == _statisticNames.end())
        it =
            _statisticNames.emplace(key, QString::fromStdString(key).replace(QLatin1Char('_'), QLatin1Char(' '))).first;
    return it->second;
}

void MainWindow::showRecordStatistics(const Statistics& stats)
{
    if (!stats.extended())
        return;
    // The image id is the x coordinate, not the record's index in the store.
    const float x = float(stats.refImageId());
    _ui->statsToolBox->updateStat(QStringLiteral("Keypoint/Keypoints count in the last signature/"), x,
                                  float(stats.refWords().size()));
    _ui->statsToolBox->updateStat(QStringLiteral("Keypoint/Keypoints count in the loop signature/"), x,
                                  float(stats.loopWords().size()));
    for (const auto& [key, value] : stats.data())
        _ui->statsToolBox->updateStat(statisticName(key), x, value);
}

void MainWindow::countRecord(const SessionRecord& record)
{
    if (!isLive())
        return; // the counters show the record rewound to
    switch (LoopVerdict(record.verdict)) {
    case LoopVerdict::kAccepted:
        increaseCounter(_ui->label_stats_loopClosuresDetected);
        // showCountersUpTo applies the same condition. The two must stay alike, or the totals
        // would jump on rewinding.
        if (record.extended && record.reactivated)
            increaseCounter(_ui->label_stats_loopClosuresReactivatedDetected);
        break;
    case LoopVerdict::kRejected:
        increaseCounter(_ui->label_stats_loopClosuresRejected);
        break;
    default:
        break;
    }
}

// Recounts from the stored verdicts instead of adjusting the labels, so it works for a step in
// either direction. The range includes index: with _countFrom 10 and index 12, records 10, 11 and
// 12 count. An index below _countFrom shows zeros.
void MainWindow::showCountersUpTo(int index)
{
    int accepted = 0;
    int reactivated = 0;
    int rejected = 0;
    for (int i = _countFrom; i <= index && i < _store->size(); ++i) {
        const SessionRecord& r = _store->record(i);
        if (LoopVerdict(r.verdict) == LoopVerdict::kAccepted) {
            ++accepted;
            reactivated += r.extended && r.reactivated ? 1 : 0;
        } else if (LoopVerdict(r.verdict) == LoopVerdict::kRejected) {
            ++rejected;
        }
    }
    _ui->label_stats_loopClosuresDetected->setText(QString::number(accepted));
    _ui->label_stats_loopClosuresReactivatedDetected->setText(QString::number(reactivated));
    _ui->label_stats_loopClosuresRejected->setText(QString::number(rejected));
}

// A null live pointer means the record is drawn from the store. Images passed as null are looked
// up there by id, and may still be null afterwards.
void MainWindow::displayRecord(int index, QImage refImage, QImage loopImage, const Statistics* live)
{
    const SessionRecord& record = _store->record(index);
    // A record that is not extended leaves the views as they were and at most changes the match
    // label.
    if (!record.extended) {
        if (record.loopClosureId > 0)
            _ui->label_matchId->setText(tr("Match ID = %1").arg(record.loopClosureId));
        return;
    }
    ImageView* source = _ui->imageView_source;
    ImageView* loop = _ui->imageView_loopClosure;
    _ui->label_refId->setText(tr("New ID = %1").arg(record.imageId));
    // Clearing a scene also deletes its items, so no pointer to an old pixmap or keypoint may be
    // kept across this call.
    source->scene()->clear();
    loop->scene()->clear();
    source->resetTransform();
    loop->resetTransform();
    loop->setBackgroundBrush(QBrush(Qt::black));
    _ui->label_matchId->clear();
    _ui->label_stats_imageNumber->setText(QString::number(record.imageId));

    if (refImage.isNull())
        refImage = _store->image(record.imageId);
    if (!refImage.isNull()) {
        QGraphicsPixmapItem* item = source->scene()->addPixmap(QPixmap::fromImage(refImage));
        item->setVisible(source->isImageShown());
        const QRectF rect(0, 0, refImage.width(), refImage.height());
        source->setSceneRect(rect);
        loop->setSceneRect(rect);
    }

    // Must run after the label and background are reset, since for kNone it changes nothing, and
    // before the prefix below is added to the text it sets.
    showVerdict(record);
    const LoopVerdict verdict = LoopVerdict(record.verdict);
    if (verdict != LoopVerdict::kNone) {
        if (loopImage.isNull())
            loopImage = _store->image(loopImageId(record.loopClosureId, record.highestHypothesisId));
        if (!loopImage.isNull()) {
            QGraphicsPixmapItem* item = loop->scene()->addPixmap(QPixmap::fromImage(loopImage));
            item->setVisible(loop->isImageShown());
        }
        if (record.reactivated)
            _ui->label_matchId->setText(tr("[Retrieved!] ") + _ui->label_matchId->text());
    }

    const RecordDetails* details = _store->details(index);
    if (live) {
        // The record as it came: its words and the words before it as they are.
        const bool withLoop = !loop->scene()->items().isEmpty() || record.loopClosureId > 0;
        drawKeypoints(live->refWords(), withLoop ? live->loopWords() : std::multimap<int, cv::KeyPoint>(),
                      _previousWordIds, _maxWordId);
    } else if (details) {
        UDEBUG("%s", "keypoints");
        QSet<int> previous;
        previous.reserve(int(details->previousWordIds.size()));
        for (int id : details->previousWordIds)
            previous.insert(id);
        const auto refWords = toWords(details->refWords);
        // Loop words are drawn if the loop scene holds something, be it an image or the rejection
        // text, or if a closure was accepted. Otherwise an empty map is passed, which also keeps
        // reference words from turning magenta. The live branch uses the same test.
        if (!loop->scene()->items().isEmpty() || record.loopClosureId > 0)
            drawKeypoints(refWords, toWords(details->loopWords), previous, details->maxWordIdBefore);
        else
            drawKeypoints(refWords, std::multimap<int, cv::KeyPoint>(), previous, details->maxWordIdBefore);
    }
    // Follows the drawing because, without a reference image, the view's extent is taken from the
    // keypoints themselves.
    fitImageViews(!refImage.isNull());
    showDistributions(record, live, details);
}

void MainWindow::showVerdict(const SessionRecord& record)
{
    ImageView* loop = _ui->imageView_loopClosure;
    switch (LoopVerdict(record.verdict)) {
    case LoopVerdict::kAccepted:
        loop->setBackgroundBrush(QBrush(Qt::green));
        _ui->label_matchId->setText(tr("Match ID = %1").arg(record.loopClosureId));
        break;
    case LoopVerdict::kRejected: {
        const QColor background(Qt::red);
        loop->setBackgroundBrush(QBrush(background));
        _ui->label_matchId->setText(tr("Loop hypothesis (%1) rejected!").arg(record.highestHypothesisId));
        QGraphicsSimpleTextItem* text = loop->scene()->addSimpleText(tr("Rejected hypothesis"));
        text->setBrush(QBrush(inverted(background)));
        // Puts the text above the keypoints, which have z value 1, and the image, which stays at
        // the default 0.
        text->setZValue(2);
        break;
    }
    case LoopVerdict::kHighestHypothesis:
        _ui->label_matchId->setText(tr("Highest hypothesis (%1)").arg(record.highestHypothesisId));
        break;
    case LoopVerdict::kNone:
        break;
    }
}

void MainWindow::fitImageViews(bool withImage)
{
    ImageView* source = _ui->imageView_source;
    ImageView* loop = _ui->imageView_loopClosure;
    source->resetZoom();
    loop->resetZoom();
    // With an image the scene rectangles were already set from its size in displayRecord.
    if (!withImage) {
        const QRectF rect = source->scene()->itemsBoundingRect();
        source->setSceneRect(rect);
        loop->setSceneRect(rect);
    }
    source->fitInView(source->sceneRect(), Qt::KeepAspectRatio);
    // Fits the source's rectangle here too, so both views cover the same area.
    loop->fitInView(source->sceneRect(), Qt::KeepAspectRatio);
    // The mirroring multiplies the current transform, so a second call without a reset could undo
    // it. displayRecord resets both transforms beforehand.
    if (_preferencesDialog->isImageFlipped()) {
        source->scale(-1.0, 1.0);
        loop->scale(-1.0, 1.0);
    }
}

void MainWindow::showDistributions(const SessionRecord& record, const Statistics* live, const RecordDetails* details)
{
    UDEBUG("%s", "curves");
    if (!live && !details)
        return;
    // A lambda, so the weights are converted only when a curve is really drawn. The test above
    // guarantees that details is set whenever live is null.
    const auto weights = [&] { return live ? QMap<int, int>(live->weights()) : toQMap(details->weights); };
    const bool posterior = live ? !live->posterior().empty() : !details->posterior.empty();
    // A hidden dock or an empty posterior skips the update, and the curve keeps its earlier data.
    if (posterior && _ui->dockWidget_posterior->isVisible()) {
        _posteriorCurve->setData(live ? QMap<int, float>(live->posterior()) : toQMap(details->posterior), weights());
        // Live, the lines follow the preferences; rewound, they show the
        // thresholds the record was judged with.
        Q_EMIT loopClosureThrChanged(isLive() ? float(_preferencesDialog->getLoopThr()) : record.loopThr);
        Q_EMIT retrievalThrChanged(isLive() ? float(_preferencesDialog->getRetrievalThr()) : record.retrievalThr);
    }
    const bool likelihood = live ? !live->likelihood().empty() : !details->likelihood.empty();
    if (likelihood && _ui->dockWidget_likelihood->isVisible())
        _likelihoodCurve->setData(live ? QMap<int, float>(live->likelihood()) : toQMap(details->likelihood), weights());
}

void MainWindow::drawKeypoints(const std::multimap<int, cv::KeyPoint>& refWords,
                               const std::multimap<int, cv::KeyPoint>& loopWords, const QSet<int>& previousWordIds,
                               int maxWordId)
{
    QElapsedTimer timer;
    timer.start();
    UDEBUG("refWords.size() = %d", int(refWords.size()));
    const int alpha = keypointAlpha(_preferencesDialog->getKeypointsOpacity());

    ImageView* source = _ui->imageView_source;
    const bool sourceFeaturesShown = source->isFeaturesShown();
    for (const auto& [id, keypoint] : refWords) {
        const QColor color = wordQColor(refWordColor(id, refWords, loopWords, previousWordIds, maxWordId), alpha);
        const KeypointSquare square = keypointSquare(keypoint.pt.x, keypoint.pt.y, keypoint.size);
        auto* item = new KeypointItem(square.x, square.y, square.diameter, keypointDescription(id, keypoint), color);
        // Hidden items are added all the same, so they still count in the scene's item list and
        // bounding rectangle.
        item->setVisible(sourceFeaturesShown);
        // The scene takes ownership of the item and deletes it when cleared.
        source->scene()->addItem(item);
        item->setZValue(1);
    }
    // restart returns the elapsed time and begins anew, so the second figure covers the loop words
    // alone.
    UDEBUG("source time = %f s", timer.restart() / 1000.0);

    UDEBUG("loopWords.size() = %d", int(loopWords.size()));
    ImageView* loop = _ui->imageView_loopClosure;
    const bool loopFeaturesShown = loop->isFeaturesShown();
    for (const auto& [id, keypoint] : loopWords) {
        const QColor color = wordQColor(loopWordColor(id, refWords, maxWordId), alpha);
        const KeypointSquare square = keypointSquare(keypoint.pt.x, keypoint.pt.y, keypoint.size);
        auto* item = new KeypointItem(square.x, square.y, square.diameter, keypointDescription(id, keypoint), color);
        item->setVisible(loopFeaturesShown);
        loop->scene()->addItem(item);
        item->setZValue(1);
    }
    UDEBUG("loop closure time = %f s", timer.elapsed() / 1000.0);
}

// Replaces the previous ids but only ever raises the maximum. With a maximum of 100, words 7, 7
// and 130 give a maximum of 130 and the set {7, 130}.
void MainWindow::rememberWords(const std::multimap<int, cv::KeyPoint>& refWords)
{
    // An empty record leaves the memory as it was, and rbegin below needs at least one element.
    if (refWords.empty())
        return;
    _maxWordId = std::max(_maxWordId, refWords.rbegin()->first);
    QSet<int> ids;
    ids.reserve(int(refWords.size()));
    for (const auto& entry : refWords)
        ids.insert(entry.first);
    _previousWordIds = ids;
}

// With the maximum back at 0, the next record's positive ids count as new, and none can be blue.
void MainWindow::resetKeypointMemory()
{
    _maxWordId = 0;
    _previousWordIds.clear();
}

} // namespace zelmar
