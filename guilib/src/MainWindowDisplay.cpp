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
#include "StatsToolBox.h"
#include "qtipl.h"
#include "ui_mainWindow.h"

namespace zelmar {

// Turns one statistics record into what the window shows: both images, the coloured keypoints, the
// loop verdict, the counters and the curves. processStats drives the work: it tallies the record,
// clears both scenes, places the images, asks loopVerdict how to present the candidate and hands
// the words to drawKeypoints. The free functions hold the decisions and the arithmetic without
// touching a widget. Word colours depend on earlier records through _maxWordId and
// _previousWordIds, which drawKeypoints updates after drawing. JPEG copies in _imagesMap let a
// record show a loop image it does not carry itself.
LoopVerdict loopVerdict(int loopClosureId, int highestHypothesisId, float rejectedHypothesis,
                        float highestHypothesisValue, float loopThr, bool imageRejectedShown, bool imageHighestHypShown)
{
    // This test comes first, so without a positive highest hypothesis even a positive
    // loopClosureId gives kNone. Callers can therefore count on a positive highestHypothesisId
    // with every other verdict.
    if (highestHypothesisId <= 0)
        return LoopVerdict::kNone;
    if (loopClosureId > 0)
        return LoopVerdict::kAccepted;
    // The rejection flag counts only together with a value at or above the threshold. With a
    // threshold of 0.15, a flagged value of 0.10 falls through to the last line and can still be
    // shown as the highest hypothesis. At 0.20 it is a rejection, hidden when both display
    // preferences are off.
    if (rejectedHypothesis != 0.0f && highestHypothesisValue >= loopThr)
        return imageRejectedShown || imageHighestHypShown ? LoopVerdict::kRejected : LoopVerdict::kNone;
    return imageHighestHypShown ? LoopVerdict::kHighestHypothesis : LoopVerdict::kNone;
}

// An accepted closure wins over the highest hypothesis, and 0 means that there is no image to look
// for. The same id serves to store and to find the loop image in _imagesMap, so both uses agree.
int loopImageId(int loopClosureId, int highestHypothesisId)
{
    if (loopClosureId > 0)
        return loopClosureId;
    return highestHypothesisId > 0 ? highestHypothesisId : 0;
}

// The tests go from the strongest reason to the weakest: shared with the loop image, then seen in
// the previous record, then new. The limit and the previous ids must still be those from before
// this record, otherwise no word would come out as new.
WordColor refWordColor(int wordId, const std::multimap<int, cv::KeyPoint>& refWords,
                       const std::multimap<int, cv::KeyPoint>& loopWords, const QSet<int>& previousWordIds,
                       int maxWordId)
{
    if (loopWords.find(wordId) != loopWords.end())
        return WordColor::kMagenta;
    if (previousWordIds.contains(wordId))
        return WordColor::kBlue;
    // An id above the limit has not been drawn before. It is yellow when several keypoints of this
    // record share it and green when it occurs once. What is left for red is an older word that
    // the previous record did not have.
    if (wordId > maxWordId)
        return refWords.count(wordId) > 1 ? WordColor::kYellow : WordColor::kGreen;
    return WordColor::kRed;
}

// The magenta test mirrors the one in refWordColor, so a word common to both images has the same
// colour on each side.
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
    // Red leaves the switch for the final return, so the function has a result for every value.
    // With no default label, a compiler can still warn about an enumerator that is not handled.
    case WordColor::kRed:
        break;
    }
    return QColor(255, 0, 0, alpha);
}

int keypointAlpha(int opacityPercent)
{
    // Multiplying before dividing matters in integer arithmetic: 50 gives 12750 / 100 = 127, while
    // 50 / 100 taken first would give 0. A percentage from 0 to 100 maps to 0 to 255.
    return opacityPercent * 255 / 100;
}

// The square is centred on the keypoint, so its corner lies one radius up and to the left. For
// size 30 at (100, 50) the radius is 1.2 * 30 / 9 * 2 = 8, which gives the corner (92, 42) and a
// side of 16. Only the side is rounded to a whole number.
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
    // Six significant digits are kept, not six decimals: 123.4567 becomes 123.457.
    const auto number = [](float value) { return QString::number(double(value), 'g', 6); };
    return QLatin1String("WordRef = ") % QString::number(wordId) % QLatin1String("\nLaplacian = 1\nDir = ") %
           number(keypoint.angle) % QLatin1String("\nHessian = ") % number(keypoint.response) %
           QLatin1String("\nX = ") % number(keypoint.pt.x) % QLatin1String("\nY = ") % number(keypoint.pt.y) %
           QLatin1String("\nSize = ") % number(keypoint.size);
}

namespace {

// The buffer writes straight into the returned array, so no temporary file is involved. A null
// image gives an empty array, which the reader in processStats then fails to decode and logs.
QByteArray toJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The result is fully opaque whatever the alpha of the input. Red (255, 0, 0) gives cyan (0, 255,
// 255), which stands out as text on the red background.
QColor inverted(const QColor& color)
{
    return QColor(255 - color.red(), 255 - color.green(), 255 - color.blue(), 255);
}

} // namespace

// The label's text is the counter itself; no number is kept beside it. Text that is not a number
// reads as 0, so an empty label becomes 1.
void MainWindow::increaseCounter(QLabel* label)
{
    label->setText(QString::number(label->text().toInt() + 1));
}

// A record that is not extended updates just the accepted counter and the match label, leaving the
// scenes as they were. An extended one redraws everything. The run tally and the refresh time
// cover both kinds.
void MainWindow::processStats(const Statistics& stats)
{
    UDEBUG("%s", "");
    QElapsedTimer stopwatch;
    stopwatch.start();
    tallyRecord(stats);

    if (!stats.extended()) {
        if (stats.loopClosureId() > 0) {
            increaseCounter(_ui->label_stats_loopClosuresDetected);
            _ui->label_matchId->setText(tr("Match ID = %1").arg(stats.loopClosureId()));
        }
    } else {
        ImageView* source = _ui->imageView_source;
        ImageView* loop = _ui->imageView_loopClosure;
        _ui->label_refId->setText(tr("New ID = %1").arg(stats.refImageId()));
        const int highestHypothesisId = static_cast<int>(stats.value(Statistics::kLoopHighest_hypothesis_id()));
        const bool reactivated = stats.value(Statistics::kHypothesis_reactivated()) != 0.0f;

        // Clearing a scene deletes its items, so no pointer to an item may be kept from one record
        // to the next.
        source->scene()->clear();
        loop->scene()->clear();
        // The flip further down multiplies the current transform, so both views start again from
        // the identity.
        source->resetTransform();
        loop->resetTransform();
        // Black is the neutral background; the verdict below replaces it with green or red where
        // that applies.
        loop->setBackgroundBrush(QBrush(Qt::black));
        _ui->label_matchId->clear();
        _ui->label_stats_imageNumber->setText(QString::number(stats.refImageId()));

        const bool imagesKept = _preferencesDialog->isImagesKept();
        if (stats.refImage()) {
            const QImage image = Ipl2QImage(stats.refImage());
            if (imagesKept)
                _imagesMap.insert(stats.refImageId(), toJpeg(image));
            // Pixmaps keep the default z value 0, below the keypoints at 1 and the rejection text
            // at 2.
            QGraphicsPixmapItem* item = source->scene()->addPixmap(QPixmap::fromImage(image));
            item->setVisible(source->isImageShown());
            const QRectF rect(0, 0, image.width(), image.height());
            // Both views take the rectangle of the new image, so that the two pictures are shown
            // at the same scale.
            source->setSceneRect(rect);
            loop->setSceneRect(rect);
        }

        QImage loopImage;
        if (stats.loopClosureImage()) {
            loopImage = Ipl2QImage(stats.loopClosureImage());
            const int id = loopImageId(stats.loopClosureId(), highestHypothesisId);
            // An image already stored under this id is kept, which saves encoding it again. Id 0
            // stands for no candidate and is not stored.
            if (imagesKept && id > 0 && !_imagesMap.contains(id))
                _imagesMap.insert(id, toJpeg(loopImage));
        }

        const float rejected = stats.value(Statistics::kLoopRejectedHypothesis());
        const float highestValue = stats.value(Statistics::kLoopHighest_hypothesis_value());

        const LoopVerdict verdict = loopVerdict(
            stats.loopClosureId(), highestHypothesisId, rejected, highestValue, float(_preferencesDialog->getLoopThr()),
            _preferencesDialog->imageRejectedShown(), _preferencesDialog->imageHighestHypShown());
        switch (verdict) {
        case LoopVerdict::kAccepted:
            loop->setBackgroundBrush(QBrush(Qt::green));
            increaseCounter(_ui->label_stats_loopClosuresDetected);
            // The reactivation counter moves for accepted closures alone, whereas the
            // "[Retrieved!]" prefix below goes with any verdict other than kNone.
            if (reactivated)
                increaseCounter(_ui->label_stats_loopClosuresReactivatedDetected);
            _ui->label_matchId->setText(tr("Match ID = %1").arg(stats.loopClosureId()));
            break;
        case LoopVerdict::kRejected: {
            const QColor background(Qt::red);
            loop->setBackgroundBrush(QBrush(background));
            increaseCounter(_ui->label_stats_loopClosuresRejected);
            _ui->label_matchId->setText(tr("Loop hypothesis (%1) rejected!").arg(highestHypothesisId));
            QGraphicsSimpleTextItem* text = loop->scene()->addSimpleText(tr("Rejected hypothesis"));
            text->setBrush(QBrush(inverted(background)));
            text->setZValue(2);
            break;
        }
        case LoopVerdict::kHighestHypothesis:
            _ui->label_matchId->setText(tr("Highest hypothesis (%1)").arg(highestHypothesisId));
            break;
        case LoopVerdict::kNone:
            break;
        }

        if (verdict != LoopVerdict::kNone) {
            if (loopImage.isNull()) {
                // The id is positive here, because every verdict but kNone requires a positive
                // highest hypothesis. Looking it up with constFind leaves the map unchanged when
                // the image was not kept.
                const auto cached = _imagesMap.constFind(loopImageId(stats.loopClosureId(), highestHypothesisId));
                if (cached != _imagesMap.constEnd()) {
                    if (!loopImage.loadFromData(cached.value(), "JPEG"))
                        UERROR("%s", "conversion from QByteArray to QImage failed");
                }
            }
            if (!loopImage.isNull()) {
                QGraphicsPixmapItem* item = loop->scene()->addPixmap(QPixmap::fromImage(loopImage));
                item->setVisible(loop->isImageShown());
            }
            // The prefix is put before the text that the switch has just set, so this has to come
            // after it.
            if (reactivated)
                _ui->label_matchId->setText(tr("[Retrieved!] ") + _ui->label_matchId->text());
        }

        UDEBUG("%s", "keypoints");
        // The loop scene holds an item here if a loop image or the rejection text was added. With
        // neither, and no accepted closure, an empty set of loop words is passed. That also keeps
        // magenta off the source side, as there is nothing visible to share a word with.
        if (!loop->scene()->items().isEmpty() || stats.loopClosureId() > 0)
            drawKeypoints(stats.refWords(), stats.loopWords());
        else
            drawKeypoints(stats.refWords(), std::multimap<int, cv::KeyPoint>());

        source->resetZoom();
        loop->resetZoom();
        // Without a new image the extent comes from the items drawn, which is why this waits until
        // drawKeypoints has added them.
        if (!stats.refImage()) {
            const QRectF rect = source->scene()->itemsBoundingRect();
            source->setSceneRect(rect);
            loop->setSceneRect(rect);
        }
        source->fitInView(source->sceneRect(), Qt::KeepAspectRatio);
        // The loop view is fitted to the source's rectangle on purpose, so a loop image of another
        // size does not change the common scale.
        loop->fitInView(source->sceneRect(), Qt::KeepAspectRatio);
        if (_preferencesDialog->isImageFlipped()) {
            source->scale(-1.0, 1.0);
            loop->scale(-1.0, 1.0);
        }
        const float x = float(stats.refImageId());
        _ui->statsToolBox->updateStat(QStringLiteral("Keypoint/Keypoints count in the last signature/"), x,
                                      float(stats.refWords().size()));
        _ui->statsToolBox->updateStat(QStringLiteral("Keypoint/Keypoints count in the loop signature/"), x,
                                      float(stats.loopWords().size()));

        UDEBUG("%s", "curves");
        // A hidden dock is skipped and its curve keeps the earlier data until a record arrives
        // while the dock is visible.
        if (!stats.posterior().empty() && _ui->dockWidget_posterior->isVisible()) {
            _posteriorCurve->setData(QMap<int, float>(stats.posterior()), QMap<int, int>(stats.weights()));
            Q_EMIT loopClosureThrChanged(float(_preferencesDialog->getLoopThr()));
            Q_EMIT retrievalThrChanged(float(_preferencesDialog->getRetrievalThr()));
        }
        if (!stats.likelihood().empty() && _ui->dockWidget_likelihood->isVisible())
            _likelihoodCurve->setData(QMap<int, float>(stats.likelihood()), QMap<int, int>(stats.weights()));

        UDEBUG("%s", "statistics");
        // Underscores become spaces, as in applyAllPrefSettings, so these values land on the
        // entries created there from the defaults.
        for (const auto& [key, value] : stats.data())
            _ui->statsToolBox->updateStat(QString::fromStdString(key).replace(QLatin1Char('_'), QLatin1Char(' ')), x,
                                          value);
    }

    // The time is taken before the screen capture, so the cost of writing a picture is not
    // counted. 2500000 ns gives 2.5 ms, logged as 0.0025 s.
    const double ms = double(stopwatch.nsecsElapsed()) / 1e6;
    UINFO("Processing statistics time = %fs", ms / 1000.0);
    _ui->statsToolBox->updateStat(QStringLiteral("/Gui refresh stats/ms"), float(stats.refImageId()), float(ms));
    captureScreen();
}

// Draws both sets of words and then remembers this record for the colours of the next one. With a
// limit of 100 and previous ids {40}, the words 40, 101, 101, 102 come out blue, yellow, yellow
// and green if the loop image has none of them. Afterwards the limit is 102 and the previous ids
// are {40, 101, 102}.
void MainWindow::drawKeypoints(const std::multimap<int, cv::KeyPoint>& refWords,
                               const std::multimap<int, cv::KeyPoint>& loopWords)
{
    QElapsedTimer timer;
    timer.start();
    UDEBUG("refWords.size() = %d", int(refWords.size()));
    const int alpha = keypointAlpha(_preferencesDialog->getKeypointsOpacity());

    ImageView* source = _ui->imageView_source;
    const bool sourceFeaturesShown = source->isFeaturesShown();
    for (const auto& [id, keypoint] : refWords) {
        const QColor color = wordQColor(refWordColor(id, refWords, loopWords, _previousWordIds, _maxWordId), alpha);
        const KeypointSquare square = keypointSquare(keypoint.pt.x, keypoint.pt.y, keypoint.size);
        auto* item = new KeypointItem(square.x, square.y, square.diameter, keypointDescription(id, keypoint), color);
        item->setVisible(sourceFeaturesShown);
        // The scene takes ownership of the item and deletes it when processStats clears the scene.
        source->scene()->addItem(item);
        item->setZValue(1);
    }
    // Restarting returns the time so far and sets the timer to zero, so the second message covers
    // the loop words alone.
    UDEBUG("source time = %f s", timer.restart() / 1000.0);

    UDEBUG("loopWords.size() = %d", int(loopWords.size()));
    ImageView* loop = _ui->imageView_loopClosure;
    const bool loopFeaturesShown = loop->isFeaturesShown();
    for (const auto& [id, keypoint] : loopWords) {
        const QColor color = wordQColor(loopWordColor(id, refWords, _maxWordId), alpha);
        const KeypointSquare square = keypointSquare(keypoint.pt.x, keypoint.pt.y, keypoint.size);
        auto* item = new KeypointItem(square.x, square.y, square.diameter, keypointDescription(id, keypoint), color);
        item->setVisible(loopFeaturesShown);
        loop->scene()->addItem(item);
        item->setZValue(1);
    }
    UDEBUG("loop closure time = %f s", timer.elapsed() / 1000.0);

    // A record without words leaves the memory alone, so the next one is compared with the last
    // record that had some.
    if (!refWords.empty()) {
        // A multimap is sorted by key, so its last entry has the largest id. The maximum keeps the
        // limit from going down when a record holds only older words.
        _maxWordId = std::max(_maxWordId, refWords.rbegin()->first);
        QSet<int> ids;
        ids.reserve(int(refWords.size()));
        for (const auto& entry : refWords)
            ids.insert(entry.first);
        _previousWordIds = ids;
    }
}

// With the limit at 0 and no previous ids, every positive id not shared with the loop image is
// drawn as new, green or yellow.
void MainWindow::resetKeypointMemory()
{
    _maxWordId = 0;
    _previousWordIds.clear();
}

} // namespace zelmar
