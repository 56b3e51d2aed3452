#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMetaType>
#include <QPalette>
#include <QSet>
#include <QString>
#include <QStringList>

#include <korvo/UEventsHandler.h>
#include <zelmar/core/GroundTruth.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/StatisticsTable.h>

#include "PreferencesDialog.h"

class QActionGroup;
class QCloseEvent;
class QLabel;
class QMenu;
class QResizeEvent;
class QSlider;
class QToolButton;
class QTimer;
class Ui_mainWindow;

namespace cv {
class KeyPoint;
}

namespace zelmar {

class AboutDialog;
class Camera;
class DetailedProgressDialog;
class PdfPlotCurve;
class Plot;
class PrecisionRecallFigure;
class SessionStore;
struct RecordDetails;
struct SessionRecord;

// What the window gives the host to make a camera of a bag file.
struct BagSource {
    std::string path;
    std::string topic;
    float imageRate = 0.0f;
    bool autoRestart = false;
    unsigned int width = 0;
    unsigned int height = 0;
};
// The window links no middleware: the host that can play bags hands it this.
using BagCameraFactory = std::function<std::unique_ptr<Camera>(const BagSource&)>;

// ---- Rules of the window that need no widget ----

// Whether a statistics record asks for an automatic pause.
bool isAutoPauseDue(int loopClosureId, int highestHypothesisId, float rejectedHypothesis, bool pauseOnMatch,
                    bool pauseOnRejected);

// What the loop-closure view shows for an extended record.
enum class LoopVerdict { kNone, kAccepted, kRejected, kHighestHypothesis };
LoopVerdict loopVerdict(int loopClosureId, int highestHypothesisId, float rejectedHypothesis,
                        float highestHypothesisValue, float loopThr, bool imageRejectedShown,
                        bool imageHighestHypShown);

// The id under which a record's loop-closure image is cached and looked up:
// the loop closure, else the highest hypothesis, else 0 (none).
int loopImageId(int loopClosureId, int highestHypothesisId);

// Colours of the keypoint overlay.
enum class WordColor { kMagenta, kBlue, kYellow, kGreen, kRed };
WordColor refWordColor(int wordId, const std::multimap<int, cv::KeyPoint>& refWords,
                       const std::multimap<int, cv::KeyPoint>& loopWords, const QSet<int>& previousWordIds,
                       int maxWordId);
WordColor loopWordColor(int wordId, const std::multimap<int, cv::KeyPoint>& refWords, int maxWordId);
QColor wordQColor(WordColor color, int alpha);
// Alpha of the keypoint discs for an opacity percentage.
int keypointAlpha(int opacityPercent);
// Bounding square of a keypoint's disc: top-left corner and diameter.
struct KeypointSquare {
    double x = 0;
    double y = 0;
    int diameter = 0;
};
KeypointSquare keypointSquare(float x, float y, float size);
QString keypointDescription(int wordId, const cv::KeyPoint& keypoint);

// "hh:mm:ss" plus some milliseconds, in the same format.
QString addElapsedTime(const QString& hhmmss, qint64 milliseconds);
// Milliseconds as "hh:mm:ss" (hours keep counting past 23).
QString elapsedTimeText(qint64 milliseconds);

// Megabytes of 1000000 bytes, truncated.
long long bytesToMegabytes(long long bytes);
// A size in megabytes for the user: whole megabytes from 1 MB up, two
// significant digits below, so that a small memory does not read "0".
QString megabytesText(long long bytes);

// What a run did, as the window tallies it from the records it receives.
struct RunTally {
    int images = 0;
    int rejected = 0;
    std::map<int, int> accepted; // image id -> accepted loop closure id
    qint64 elapsedMs = 0;
};
// The end-of-run summary; precision and recall when sameAs (image id -> ids
// of earlier images of the same place) is not empty.
QString runSummaryText(const RunTally& tally, const std::map<int, std::set<int>>& sameAs);
QString precisionRecallText(const RunTally& tally, const std::map<int, std::set<int>>& sameAs);

// Figures set-up as stored in the settings file.
QString figuresCountsText(const QList<int>& curvesPerFigure);
QString figuresCurvesText(const QStringList& curveNames);
// The curves of each figure to create from the stored texts. corrupted is
// set when a count is not a decimal integer; the figures before it stand.
struct FiguresPlan {
    QList<QStringList> figures;
    bool corrupted = false;
};
FiguresPlan parseFiguresSetup(const QString& counts, const QString& curves);

// Where an automatic capture taken at that time is written.
QString screenCapturePath(const QString& workingDirectory, const QDateTime& time, const QString& format);
// How long the capture notice stays in the status bar.
int screenCaptureNoticeMs(double timeLimitSeconds);

// The palette of a theme: 0 the system's (given), 1 light, 2 dark.
QPalette themePalette(int theme, const QPalette& system);

// The window's size on a first start on a screen of that available size.
QSize firstStartSize(const QSize& available);

// The text of a source action as shown in the statistics panel.
QString sourceLabelText(const QString& actionText);
// The entries of parameters the core knows: the preferences also hold the
// window's own settings, which are no business of the core.
ParametersMap coreParameters(const ParametersMap& parameters);

class MainWindow : public QMainWindow, public UEventsHandler {
    Q_OBJECT
public:
    enum State { kIdle = 0, kStartingDetection = 1, kDetecting = 2, kPaused = 3, kMonitoring = 4 };

    explicit MainWindow(PreferencesDialog* prefDialog = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    QString getWorkingDirectory() const;
    State state() const { return _state; }
    // Image id -> ids of earlier images of the same place; an empty map
    // means no ground truth. Used by the end-of-run summary.
    void setGroundTruth(const std::map<int, std::set<int>>& sameAs);
    // Offers bags as a source in the menu and the preferences; an empty
    // factory withdraws the offer.
    void setBagCameraFactory(BagCameraFactory factory);
    // The summary of the last run, empty before the first one ends.
    QString runSummary() const { return _runSummary; }
    // Sources chosen most recently first, as offered under "Select source".
    QStringList recentSources() const;
    // What the host runs or monitors, shown as the source in place of the
    // preferences' one (a bag of the command line, a remote node): its kind
    // in the statistics panel, its description in the status bar. An empty
    // description gives the preferences' source back.
    void setHostSource(const QString& kind, const QString& description);
    // Starts the counters anew: the records of a new core follow.
    void restartCounters() { clearTheCache(); }

    // Session (MainWindowSession.cpp). With a ground truth, a live
    // precision-recall figure follows every image.
    void showPrecisionRecall(const GroundTruth& truth);
    // Writes the figures, the statistics of the run, the settings file, the
    // log and the summary (the window's own when summary is empty) into
    // directory; false with the reason.
    bool exportSession(const QString& directory, const QString& summary, QString& error);
    // One row per record of the current run, made from the session store.
    StatisticsTable sessionStatistics() const;
    // Every record of the run, its images and the details of the last ones.
    const SessionStore& sessionStore() const { return *_store; }
    SessionStore& sessionStore() { return *_store; }

    // Rewind (MainWindowTimeline.cpp): the window shows that record of the
    // store (its index) while records keep coming; -1 returns to the newest.
    void showRecord(int index);
    bool isLive() const { return _shownIndex < 0; }
    // The index of the record shown, the newest when live; -1 when none.
    int shownRecord() const;
    // The image of a place, from the store, in the loop closure view.
    void showPlaceImage(int placeId);

public Q_SLOTS:
    void changeState(MainWindow::State newState);

Q_SIGNALS:
    void statsReceived(const zelmar::Statistics& stats);
    void stateChanged(MainWindow::State state);
    void zelmarEventInitReceived(int status, const QString& info);
    void imgRateChanged(double rate);
    void timeLimitChanged(double seconds);
    void noMoreImagesReceived();
    void loopClosureThrChanged(float threshold);
    void retrievalThrChanged(float threshold);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void handleEvent(UEvent* event) override;

private Q_SLOTS:
    void startDetection();
    void stopDetection();
    void pauseDetection();
    void updateElapsedTime();
    void processZelmarEventInit(int status, const QString& info);
    void processStats(const zelmar::Statistics& stats);

    void selectStream();
    void selectImages();
    void selectVideo();
    void selectDatabase();
    void selectRosBag();

    void resetTheMemory();
    void dumpTheMemory();
    void dumpThePrediction();
    void generateMap();
    void deleteMemory();
    void clearTheCache();
    void updateEditMenu();

    void applyPrefSettings(PreferencesDialog::PANEL_FLAGS flags);
    void applyPrefSettings(const zelmar::ParametersMap& parameters);
    void applyAllPrefSettings();
    void changeImgRateSetting();
    void changeTimeLimitSetting();

    void captureScreen();
    void selectScreenCaptureFormat(bool checked);
    void saveFigures();
    void loadFigures();
    void openWorkingDirectory();
    void openUserGuide();
    void openRecentSource();

    void exportSessionToChosenDirectory();
    void recordSessionStats(const zelmar::Statistics& stats);

private:
    // The steps of the construction.
    void setupPreferences(PreferencesDialog* prefDialog);
    void setupClocks();
    void setupDistributionPlots();
    void setupActions();
    void connectPreferences();
    void setupStatisticsPanel();
    std::unique_ptr<Camera> createCamera() const;
    // The figures a session export writes.
    QList<Plot*> exportedFigures() const;
    void setupSession();
    void stopDetection(bool confirm);
    void copyAnalysisScripts();
    void updateSelectSourceMenu(int sourceType);
    void drawKeypoints(const std::multimap<int, cv::KeyPoint>& refWords,
                       const std::multimap<int, cv::KeyPoint>& loopWords, const QSet<int>& previousWordIds,
                       int maxWordId);
    // The steps of a record's display (MainWindowDisplay.cpp).
    int storeRecord(const zelmar::Statistics& stats, const QImage& refImage, const QImage& loopImage);
    QString statisticName(const std::string& key);
    void countRecord(const SessionRecord& record);
    void showCountersUpTo(int index);
    // live is the record as it came, when it is the newest.
    void displayRecord(int index, QImage refImage, QImage loopImage, const zelmar::Statistics* live = nullptr);
    void showVerdict(const SessionRecord& record);
    void fitImageViews(bool withImage);
    void showDistributions(const SessionRecord& record, const zelmar::Statistics* live, const RecordDetails* details);
    void showRecordStatistics(const zelmar::Statistics& stats);
    void rememberWords(const std::multimap<int, cv::KeyPoint>& refWords);
    void setupTimeline();
    void updateTimeline();
    void setupMainLayout(bool vertical);
    void increaseCounter(QLabel* label);
    void resetKeypointMemory();
    // Mirrors what the bus thread reads of the preferences.
    void mirrorPreferences();
    // First start (no saved window state): docks shown, a size that uses the screen.
    void applyFirstStartLayout();
    void setupShortcuts();
    void showIdleHint();
    void showAutoPauseReason(const QString& reason);
    void tallyRecord(const zelmar::Statistics& stats);
    void finishRun();
    void updateSourceStatus();
    void updateProgressStatus(int imageId);
    void rememberSource();
    void updateRecentSourcesMenu();
    void refitImageViews();
    // The distributions and thresholds drawn in the palette's text colour.
    // coming: a palette the widgets have not taken yet.
    void applyPlotColors(const QPalette* coming = nullptr);
    void applyTheme(int theme);

    Ui_mainWindow* _ui = nullptr;
    State _state = kIdle;
    std::unique_ptr<Camera> _camera;
    BagCameraFactory _bagCameraFactory;
    PreferencesDialog* _preferencesDialog = nullptr;
    AboutDialog* _aboutDialog = nullptr;
    QSet<int> _previousWordIds;
    int _maxWordId = 0;
    std::unique_ptr<SessionStore> _store;
    // Core keys to the names the toolbox and the store give them.
    std::map<std::string, QString> _statisticNames;
    // The record shown, -1 for the newest.
    int _shownIndex = -1;
    // The counters count from this record (the cache was cleared there).
    int _countFrom = 0;
    // The theme applied, -1 before the first.
    int _theme = -1;
    QSlider* _timeline = nullptr;
    QToolButton* _liveButton = nullptr;
    QLabel* _timelineLabel = nullptr;
    QTimer* _oneSecondTimer = nullptr;
    QElapsedTimer _elapsedTime;
    // Milliseconds run but not yet shown on the whole-second label.
    qint64 _elapsedRemainderMs = 0;
    RunTally _runTally;
    bool _runCounted = false; // records still count after the stop, until the next start
    QString _runSummary;
    std::map<int, std::set<int>> _groundTruth;
    int _sourceImagesTotal = 0; // images of a finite source, 0 when unknown
    QLabel* _sourceStatus = nullptr;
    QString _hostSource;
    QLabel* _progressStatus = nullptr;
    QLabel* _runSummaryLabel = nullptr; // in the statistics panel, once a run has ended
    QMenu* _recentSourcesMenu = nullptr;
    PdfPlotCurve* _posteriorCurve = nullptr;
    PdfPlotCurve* _likelihoodCurve = nullptr;
    DetailedProgressDialog* _initProgressDialog = nullptr;
    QActionGroup* _sourceActionGroup = nullptr;
    QString _graphSavingFileName;
    QString _autoScreenCaptureFormat = QStringLiteral("png");
    GroundTruth _sessionTruth;
    PrecisionRecallFigure* _precisionRecallFigure = nullptr;

    // Read by handleEvent() on the bus thread, written on the GUI thread.
    std::atomic<int> _sharedState{kIdle};
    std::atomic<bool> _sharedPauseOnMatch{false};
    std::atomic<bool> _sharedPauseOnRejected{false};
    std::atomic<bool> _sharedBeepOnPause{false};
    std::atomic<int> _sharedLoggerPauseLevel{4};
    // The log-pause guard: _clock never restarts; _logEventTime is the
    // _clock reading of the last log pause (construction at first).
    QElapsedTimer _clock;
    std::atomic<qint64> _logEventTime{0};
};

} // namespace zelmar

Q_DECLARE_METATYPE(zelmar::MainWindow::State)
Q_DECLARE_METATYPE(zelmar::Statistics)
