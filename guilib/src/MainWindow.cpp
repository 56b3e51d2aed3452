// The window's construction, its states and the intake of bus events.
#include "MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QScrollArea>
#include <QSettings>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/Events.h>

#include "AboutDialog.h"
#include "ConsoleWidget.h"
#include "DetailedProgressDialog.h"
#include "GuiLibResources.h"
#include "ImageView.h"
#include "PdfPlot.h"
#include "Plot.h"
#include "SessionStore.h"
#include "StatsToolBox.h"
#include "UnattendedRun.h"
#include "ui_mainWindow.h"

namespace zelmar {

// Decides on plain values, so handleEvent() can call it on the bus thread without touching a
// widget. An accepted loop closure is judged by pauseOnMatch alone; the rejected-hypothesis test
// applies only when loopClosureId is exactly 0, and a negative id never pauses.
bool isAutoPauseDue(int loopClosureId, int highestHypothesisId, float rejectedHypothesis, bool pauseOnMatch,
                    bool pauseOnRejected)
{
    if (loopClosureId > 0)
        return pauseOnMatch;
    // A rejection counts only when there was a hypothesis to reject (id 1 or more) and the
    // rejected value is non-zero. With ids 0 and 12, a value of 0.3 and pauseOnRejected set the
    // result is true; with a value of 0 it is false.
    return loopClosureId == 0 && highestHypothesisId >= 1 && pauseOnRejected && rejectedHypothesis != 0.0f;
}

// The caller's text is the only running total, so it must be in the format written here. Text that
// does not parse counts as 00:00:00. QTime wraps at midnight: 23:59:59 plus 1000 ms gives
// 00:00:00, where elapsedTimeText() goes on to 24:00:00.
QString addElapsedTime(const QString& hhmmss, qint64 milliseconds)
{
    const QString format = QStringLiteral("hh:mm:ss");
    QTime time = QTime::fromString(hhmmss, format);
    if (!time.isValid())
        time = QTime(0, 0, 0);
    return time.addMSecs(static_cast<int>(milliseconds)).toString(format);
}

// Negative input reads as zero and parts of a second are dropped. 3725900 ms is 3725 s, which
// gives 3725 / 3600 = 1 hour, 3725 / 60 % 60 = 2 minutes and 3725 % 60 = 5 seconds: "01:02:05".
// Hours have no upper limit, so 90000000 ms reads "25:00:00".
QString elapsedTimeText(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// The logo has transparent corners: give the message an opaque ground.
QPixmap splashPixmap()
{
    const QPixmap logo(QStringLiteral(":images/Zelmar.png"));
    const int textHeight = 28;
    // At least 240 pixels wide so that a narrow logo still leaves room for the message, with a
    // strip of textHeight below it where the bottom-aligned splash text lands.
    QPixmap pixmap(std::max(logo.width(), 240), logo.height() + textHeight);
    pixmap.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixmap is returned; a pixmap should not be
        // copied or handed on while a painter is still active on it.
        QPainter painter(&pixmap);
        painter.drawPixmap((pixmap.width() - logo.width()) / 2, 0, logo);
    }
    return pixmap;
}

} // namespace

// The order of the steps matters. The store, the dialogs and the generated widgets come first
// because the setup methods connect to them or read them, and the first changeState() and
// applyPrefSettings() come last because they act on the finished window.
MainWindow::MainWindow(PreferencesDialog* prefDialog, QWidget* parent) : QMainWindow(parent)
{
    UDEBUG("%s", "");
    // Registers the compiled-in resources by hand, as Qt requires for resources that live in a
    // static library. It has to precede splashPixmap(), which loads the logo from a resource path.
    qInitResources_GuiLib();

    QSplashScreen splash(splashPixmap());
    splash.show();
    splash.showMessage(tr("Loading..."), Qt::AlignLeft | Qt::AlignBottom, Qt::black);
    // The constructor keeps the GUI thread busy until its end, so the splash screen gets its
    // chance to paint here.
    QApplication::processEvents();

    setWindowTitle(tr("Zelmar"));
    setWindowIconText(tr("Zelmar"));

    _store = std::make_unique<SessionStore>();
    _aboutDialog = new AboutDialog(this);
    _ui = new Ui_mainWindow();
    _ui->setupUi(this);

    // The statistics panel down the whole left side, the plots under the views.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    // Hidden as a starting point only: setupPreferences() below loads the saved window state or
    // applies the first-start layout, and either may show the docks again.
    _ui->dockWidget_posterior->hide();
    _ui->dockWidget_likelihood->hide();
    _ui->dockWidget_statsV2->hide();
    _ui->dockWidget_console->hide();

    setupPreferences(prefDialog);
    setupClocks();
    setupDistributionPlots();

    // Setting a value from code does not emit editingFinished, the signal connectPreferences()
    // listens to, so filling the boxes does not write back to the preferences.
    _ui->doubleSpinBox_stats_imgRate->setValue(_preferencesDialog->getGeneralImageRate());
    _ui->doubleSpinBox_stats_timeLimit->setValue(_preferencesDialog->getTimeLimit());

    // Has to exist before setupActions(), which connects the "Status" menu entry to this dialog's
    // show().
    _initProgressDialog = new DetailedProgressDialog(this);
    _initProgressDialog->setWindowTitle(tr("Initialization"));
    _initProgressDialog->setMinimumWidth(400);
    _initProgressDialog->setAutoClose(true, 1);

    setupActions();
    connectPreferences();

    // handleEvent() emits statsReceived on the bus thread, so the record reaches processStats()
    // through a queued connection. Qt can only copy the argument into its queue if the type is
    // registered.
    qRegisterMetaType<Statistics>("zelmar::Statistics");
    connect(this, &MainWindow::statsReceived, this, &MainWindow::processStats);
    connect(this, &MainWindow::noMoreImagesReceived, this, qOverload<>(&MainWindow::stopDetection));
    setupSession();
    _ui->statsToolBox->setSessionStore(_store.get());
    setupTimeline();

    setupStatisticsPanel();
    setupShortcuts();
    connect(_ui->actionHelp, &QAction::triggered, this, &MainWindow::openUserGuide);

    // Brings the actions in line with kIdle and publishes the state to _sharedState for the bus
    // thread.
    changeState(kIdle);
    // Calls the slot directly rather than through the dialog's settingsChanged signal, so the
    // rememberSource() connection made in setupStatisticsPanel() does not fire at start-up.
    applyPrefSettings(PreferencesDialog::PANEL_FLAGS(PreferencesDialog::kPanelAll));
    // Not there yet on a first start with another log than a file: the
    // figures then propose the current folder, without an error.
    if (QFileInfo(getWorkingDirectory()).isDir())
        _ui->statsToolBox->setWorkingDirectory(getWorkingDirectory());
    // Only sources the user chose or ran go to the recent list.
    updateSourceStatus();
    updateRecentSourcesMenu();
    showIdleHint();

    splash.close();
}

// Takes the host's dialog when one is given and otherwise creates one; in both cases the window
// becomes its parent and deletes it. The later setup steps read thresholds, rates and the source
// type from this dialog, so it comes before them.
void MainWindow::setupPreferences(PreferencesDialog* prefDialog)
{
    if (prefDialog) {
        _preferencesDialog = prefDialog;
        // The flag is passed again because reparenting a widget without it would embed the dialog
        // in the window instead of keeping it a window of its own.
        _preferencesDialog->setParent(this, Qt::Dialog);
    } else {
        _preferencesDialog = new PreferencesDialog(this);
    }
    _preferencesDialog->init();
    // A first start is recognised by the settings file holding no saved window state. The answer
    // is taken before loadMainWindowState() and used after it, so the first-start layout has the
    // last word.
    const bool firstStart = !QSettings(PreferencesDialog::getIniFilePath(), QSettings::IniFormat)
                                 .contains(QStringLiteral("Gui/MainWindow/state"));
    _preferencesDialog->loadMainWindowState(this);
    if (firstStart)
        applyFirstStartLayout();
    setupMainLayout(_preferencesDialog->isVerticalLayoutUsed());
}

void MainWindow::setupClocks()
{
    _oneSecondTimer = new QTimer(this);
    _oneSecondTimer->setInterval(1000);
    // This text is also the stored total: updateElapsedTime() parses the label, adds to it and
    // writes it back, so it must stay in the "hh:mm:ss" form.
    _ui->label_elapsedTime->setText(QStringLiteral("00:00:00"));
    connect(_oneSecondTimer, &QTimer::timeout, this, &MainWindow::updateElapsedTime);
    // Started once and never restarted, because handleEvent() compares its readings with
    // _logEventTime. With that at 0, a logged message cannot pause a run until more than 1000 ms
    // after this line.
    _clock.start();
    _logEventTime = 0;

    _ui->imageView_source->setBackgroundBrush(QBrush(Qt::black));
    _ui->imageView_loopClosure->setBackgroundBrush(QBrush(Qt::black));
}

// Builds the two curves over place ids and ties the threshold lines to the preferences in both
// directions. It needs _store and _preferencesDialog to be set already.
void MainWindow::setupDistributionPlots()
{
    // Looks an image up in the store when a curve asks for it, so the curves hold no images of
    // their own and see records stored after this point.
    const PlaceImages placeImages = [this](int id) { return _store->image(id); };
    _posteriorCurve = new PdfPlotCurve(tr("Posterior"), placeImages, this);
    _ui->posteriorPlot->addCurve(_posteriorCurve);
    _ui->posteriorPlot->showLegend(false);
    _ui->posteriorPlot->setFixedYAxis(0, 1);
    ThresholdCurve* loopThr =
        _ui->posteriorPlot->addThreshold(tr("Loop closure thr"), float(_preferencesDialog->getLoopThr()));
    ThresholdCurve* retrievalThr =
        _ui->posteriorPlot->addThreshold(tr("Retrieval thr"), float(_preferencesDialog->getRetrievalThr()));
    // The lines follow the preferences, and dragging one changes its
    // preference as the dialog would.
    if (loopThr) {
        loopThr->setDraggable(true);
        connect(this, &MainWindow::loopClosureThrChanged, loopThr, &ThresholdCurve::setThreshold);
    }
    if (retrievalThr) {
        retrievalThr->setDraggable(true);
        connect(this, &MainWindow::retrievalThrChanged, retrievalThr, &ThresholdCurve::setThreshold);
    }
    connect(_ui->posteriorPlot, &Plot::thresholdDragged, this, [this, loopThr](ThresholdCurve* line, float value) {
        // The preferences hold whole percents while the plot works in fractions. A line dropped at
        // 0.117 becomes 12 and then settles at the preference's value; one dropped at 1.3 is
        // clamped to 1 and becomes 100.
        const int percent = qRound(std::clamp(value, 0.0f, 1.0f) * 100.0f);
        if (line == loopThr)
            _preferencesDialog->setHardThr(percent);
        else
            _preferencesDialog->setRetrievalThr(percent);
        // A drop that rounds to the value already set puts the line back.
        Q_EMIT loopClosureThrChanged(float(_preferencesDialog->getLoopThr()));
        Q_EMIT retrievalThrChanged(float(_preferencesDialog->getRetrievalThr()));
    });
    // A place of the posterior clicked: its image in the loop closure view.
    connect(_ui->posteriorPlot, &Plot::dataClicked, this,
            [this](const QPointF& data) { showPlaceImage(qRound(data.x())); });

    _likelihoodCurve = new PdfPlotCurve(tr("Likelihood"), placeImages, this);
    // Both distributions are over places, counted by their ids.
    _ui->posteriorPlot->setIntegerXAxis(true);
    _ui->likelihoodPlot->setIntegerXAxis(true);
    _ui->likelihoodPlot->addCurve(_likelihoodCurve);
    _ui->likelihoodPlot->showLegend(false);
    applyPlotColors();
}

void MainWindow::setupActions()
{
    connect(_ui->actionExit, &QAction::triggered, this, &MainWindow::close);
    // stateChanged is emitted on the GUI thread and, through pauseDetection() called by
    // handleEvent(), on the bus thread. The second case is delivered through the queue, which
    // needs the registered type.
    qRegisterMetaType<MainWindow::State>("MainWindow::State");
    connect(this, &MainWindow::stateChanged, this, &MainWindow::changeState);
    connect(this, &MainWindow::zelmarEventInitReceived, this, &MainWindow::processZelmarEventInit);

    _ui->menuShow_view->addAction(_ui->dockWidget_posterior->toggleViewAction());
    _ui->menuShow_view->addAction(_ui->dockWidget_likelihood->toggleViewAction());
    _ui->menuShow_view->addAction(_ui->dockWidget_statsV2->toggleViewAction());
    _ui->menuShow_view->addAction(_ui->dockWidget_console->toggleViewAction());
    _ui->toolBar->setWindowTitle(tr("Control toolbar"));
    _ui->menuShow_view->addAction(_ui->toolBar->toggleViewAction());
    QAction* statusAction = new QAction(tr("Status"), this);
    statusAction->setObjectName(QStringLiteral("actionStatus"));
    connect(statusAction, &QAction::triggered, _initProgressDialog, &QWidget::show);
    _ui->menuShow_view->addAction(statusAction);

    connect(_ui->actionStart, &QAction::triggered, this, &MainWindow::startDetection);
    // Connected to triggered, not toggled: changeState() calls setChecked() on this action, which
    // emits toggled only. Listening to toggled would make every state change ask for another
    // pause.
    connect(_ui->actionPause, &QAction::triggered, this, &MainWindow::pauseDetection);
    connect(_ui->actionStop, &QAction::triggered, this, qOverload<>(&MainWindow::stopDetection));
    connect(_ui->actionReset_the_memory, &QAction::triggered, this, &MainWindow::resetTheMemory);
    connect(_ui->actionDump_the_memory, &QAction::triggered, this, &MainWindow::dumpTheMemory);
    connect(_ui->actionDump_the_prediction_matrix, &QAction::triggered, this, &MainWindow::dumpThePrediction);
    connect(_ui->actionClear_cache, &QAction::triggered, this, &MainWindow::clearTheCache);
    connect(_ui->actionAbout, &QAction::triggered, _aboutDialog, &QDialog::exec);
    connect(_ui->actionGenerate_map, &QAction::triggered, this, &MainWindow::generateMap);
    connect(_ui->actionDelete_memory, &QAction::triggered, this, &MainWindow::deleteMemory);
    connect(_ui->menuEdit, &QMenu::aboutToShow, this, &MainWindow::updateEditMenu);
    connect(_ui->actionAuto_screen_capture, &QAction::triggered, this, &MainWindow::selectScreenCaptureFormat);
    connect(_ui->actionOpen_working_directory, &QAction::triggered, this, &MainWindow::openWorkingDirectory);

    // The bus thread reads the pause options through these mirrors.
    connect(_ui->actionPause_on_match, &QAction::toggled, this,
            [this](bool checked) { _sharedPauseOnMatch = checked; });
    connect(_ui->actionPause_when_a_loop_hypothesis_is_rejected, &QAction::toggled, this,
            [this](bool checked) { _sharedPauseOnRejected = checked; });
    // toggled reports changes only, so the mirrors are seeded here with whatever the actions hold
    // by now; otherwise the bus thread would read false until the user next clicked an option.
    _sharedPauseOnMatch = _ui->actionPause_on_match->isChecked();
    _sharedPauseOnRejected = _ui->actionPause_when_a_loop_hypothesis_is_rejected->isChecked();

    _sourceActionGroup = new QActionGroup(this);
    _sourceActionGroup->setExclusive(true);
    _sourceActionGroup->addAction(_ui->actionStream);
    _sourceActionGroup->addAction(_ui->actionImages);
    _sourceActionGroup->addAction(_ui->actionVideo);
    _sourceActionGroup->addAction(_ui->actionDatabase);
    _sourceActionGroup->addAction(_ui->actionRosBag);
    // Bags stay out of the menu until the host offers them, since playing one takes a camera
    // factory that only the host can supply.
    _ui->actionRosBag->setVisible(false);
    updateSelectSourceMenu(_preferencesDialog->getSourceType());
    connect(_ui->actionStream, &QAction::triggered, this, &MainWindow::selectStream);
    connect(_ui->actionImages, &QAction::triggered, this, &MainWindow::selectImages);
    connect(_ui->actionVideo, &QAction::triggered, this, &MainWindow::selectVideo);
    connect(_ui->actionDatabase, &QAction::triggered, this, &MainWindow::selectDatabase);
    connect(_ui->actionRosBag, &QAction::triggered, this, &MainWindow::selectRosBag);

    connect(_ui->actionSave_state, &QAction::triggered, this, &MainWindow::saveFigures);
    connect(_ui->actionLoad_state, &QAction::triggered, this, &MainWindow::loadFigures);
    connect(_ui->actionPreferences, &QAction::triggered, _preferencesDialog, &QDialog::exec);
}

void MainWindow::connectPreferences()
{
    qRegisterMetaType<PreferencesDialog::PANEL_FLAGS>("PreferencesDialog::PANEL_FLAGS");
    // settingsChanged and applyPrefSettings both exist in two forms, one for panel flags and one
    // for core parameters. qOverload picks the matching pair; without it the member pointers would
    // be ambiguous.
    connect(_preferencesDialog, qOverload<PreferencesDialog::PANEL_FLAGS>(&PreferencesDialog::settingsChanged), this,
            qOverload<PreferencesDialog::PANEL_FLAGS>(&MainWindow::applyPrefSettings));
    qRegisterMetaType<ParametersMap>("zelmar::ParametersMap");
    connect(_preferencesDialog, qOverload<ParametersMap>(&PreferencesDialog::settingsChanged), this,
            qOverload<const ParametersMap&>(&MainWindow::applyPrefSettings));
    connect(_ui->actionApply_settings_to_the_detector, &QAction::triggered, this, &MainWindow::applyAllPrefSettings);
    // editingFinished comes once the user leaves the box or presses Enter, so half-typed numbers
    // are not applied to a running source.
    connect(_ui->doubleSpinBox_stats_imgRate, &QDoubleSpinBox::editingFinished, this,
            &MainWindow::changeImgRateSetting);
    connect(_ui->doubleSpinBox_stats_timeLimit, &QDoubleSpinBox::editingFinished, this,
            &MainWindow::changeTimeLimitSetting);
    connect(this, &MainWindow::imgRateChanged, _preferencesDialog, &PreferencesDialog::setImgRate);
    connect(this, &MainWindow::timeLimitChanged, _preferencesDialog, &PreferencesDialog::setTimeLimit);
}

// Creates the source and progress labels, the run summary and the recent-sources menu, and moves
// the panel's contents into a scroll area. The constructor fills in the source status and the
// recent menu after this step.
void MainWindow::setupStatisticsPanel()
{
    _sourceStatus = new QLabel(this);
    _sourceStatus->setObjectName(QStringLiteral("label_status_source"));
    _progressStatus = new QLabel(this);
    _progressStatus->setObjectName(QStringLiteral("label_status_progress"));
    _runSummaryLabel = new QLabel(_ui->dockWidgetContents_2);
    _runSummaryLabel->setObjectName(QStringLiteral("label_runSummary"));
    _runSummaryLabel->setWordWrap(true);
    _runSummaryLabel->setFrameShape(QFrame::StyledPanel);
    _runSummaryLabel->setMargin(4);
    _runSummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _runSummaryLabel->hide();
    _ui->verticalLayout_4->insertWidget(1, _runSummaryLabel);
    // Narrower, the statistics' plot buttons go under the page's scroll bar.
    _ui->dockWidget_statsV2->setMinimumWidth(260);
    // The counters and every statistic of the page opened scroll as one list.
    auto* statisticsScroll = new QScrollArea(_ui->dockWidget_statsV2);
    statisticsScroll->setObjectName(QStringLiteral("scrollArea_statistics"));
    statisticsScroll->setWidgetResizable(true);
    statisticsScroll->setFrameShape(QFrame::NoFrame);
    statisticsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes over the dock's old contents as its child, then becomes the dock's own
    // widget. The pointers to the widgets inside stay valid, as they are only reparented.
    statisticsScroll->setWidget(_ui->dockWidgetContents_2);
    _ui->dockWidget_statsV2->setWidget(statisticsScroll);
    _ui->statusbar->addPermanentWidget(_sourceStatus);
    _ui->statusbar->addPermanentWidget(_progressStatus);
    _recentSourcesMenu = new QMenu(tr("&Recent sources"), this);
    _recentSourcesMenu->setObjectName(QStringLiteral("menuRecent_sources"));
    _ui->menuSelect_source->addSeparator();
    _ui->menuSelect_source->addMenu(_recentSourcesMenu);
    // A second listener beside applyPrefSettings(): it reacts only when the source panel is among
    // the changed ones, so other settings leave the recent list alone.
    connect(_preferencesDialog, qOverload<PreferencesDialog::PANEL_FLAGS>(&PreferencesDialog::settingsChanged), this,
            [this](PreferencesDialog::PANEL_FLAGS flags) {
                if (flags & PreferencesDialog::kPanelSource)
                    rememberSource();
            });
}

MainWindow::~MainWindow()
{
    // handleEvent() reads members: no event may reach a window going away.
    UEventsManager::removeHandler(this);
    // Stops without asking, since a window being destroyed can no longer refuse.
    if (_state != kIdle)
        stopDetection(false);
    if (_camera) {
        // The camera is itself registered as an event handler and must leave the manager before it
        // is deleted, or an event could be delivered to a destroyed object.
        UEventsManager::removeHandler(_camera.get());
        _camera.reset();
    }
    // The focus leaving a spin box as the window closes ends its editing: no
    // slot of this half-destroyed window may hear of it.
    disconnect(_ui->doubleSpinBox_stats_imgRate, nullptr, this, nullptr);
    disconnect(_ui->doubleSpinBox_stats_timeLimit, nullptr, this, nullptr);
    delete _ui;
    _ui = nullptr;
}

QString MainWindow::getWorkingDirectory() const
{
    return _preferencesDialog->getWorkingDirectory();
}

// The only method here that assigns _state. kStartingDetection just disables the start action and
// leaves _state as it was. kPaused works as a toggle, whereas kDetecting begins a new run and sets
// the clock back to zero, so resuming has to go through kPaused.
void MainWindow::changeState(MainWindow::State newState)
{
    switch (newState) {
    case kIdle:
        _ui->actionStart->setEnabled(true);
        _ui->actionPause->setEnabled(false);
        _ui->actionPause->setChecked(false);
        _ui->actionPause->setToolTip(tr("Pause"));
        _ui->actionStop->setEnabled(false);
        _ui->actionPause_on_match->setEnabled(true);
        _ui->actionPause_when_a_loop_hypothesis_is_rejected->setEnabled(true);
        _ui->actionReset_the_memory->setEnabled(true);
        _ui->actionDump_the_memory->setEnabled(true);
        _ui->actionDelete_memory->setEnabled(true);
        _ui->actionGenerate_map->setEnabled(true);
        _ui->actionOpen_working_directory->setEnabled(true);
        _ui->actionApply_settings_to_the_detector->setEnabled(true);
        _ui->menuSelect_source->setEnabled(true);
        _ui->statusbar->clearMessage();
        // Adds the time since the last tick only if the clock was running. A paused run already
        // added its share when it was paused, and counting again would include the pause.
        if (_state == kDetecting || _state == kMonitoring)
            _elapsedRemainderMs += _elapsedTime.restart();
        _oneSecondTimer->stop();
        _state = kIdle;
        break;
    case kStartingDetection:
        _ui->actionStart->setEnabled(false);
        break;
    case kDetecting:
        _ui->actionStart->setEnabled(false);
        _ui->actionPause->setEnabled(true);
        _ui->actionPause->setChecked(false);
        _ui->actionPause->setToolTip(tr("Pause"));
        _ui->actionStop->setEnabled(true);
        _ui->actionPause_on_match->setEnabled(true);
        _ui->actionPause_when_a_loop_hypothesis_is_rejected->setEnabled(true);
        _ui->actionReset_the_memory->setEnabled(false);
        _ui->actionDump_the_memory->setEnabled(false);
        _ui->actionDelete_memory->setEnabled(false);
        _ui->actionGenerate_map->setEnabled(false);
        _ui->actionOpen_working_directory->setEnabled(true);
        _ui->actionApply_settings_to_the_detector->setEnabled(false);
        _ui->menuSelect_source->setEnabled(false);
        _ui->doubleSpinBox_stats_imgRate->setEnabled(true);
        _ui->statusbar->showMessage(tr("Detecting..."));
        _ui->label_elapsedTime->setText(QStringLiteral("00:00:00"));
        _elapsedRemainderMs = 0;
        _elapsedTime.start();
        _oneSecondTimer->start();
        _state = kDetecting;
        break;
    case kPaused:
        // The toggle goes by _state, not _sharedState: on an automatic pause handleEvent() has
        // already set the mirror to kPaused, while _state still says kDetecting and so leads to
        // this branch.
        if (_state == kDetecting) {
            _ui->actionPause->setToolTip(tr("Continue"));
            _ui->actionPause->setChecked(true);
            _ui->statusbar->showMessage(tr("Paused..."));
            _ui->actionReset_the_memory->setEnabled(true);
            _ui->actionDump_the_memory->setEnabled(true);
            _ui->actionDelete_memory->setEnabled(true);
            _ui->actionGenerate_map->setEnabled(true);
            _state = kPaused;
            _elapsedRemainderMs += _elapsedTime.restart();
            _oneSecondTimer->stop();
        } else if (_state == kPaused) {
            _ui->actionPause->setToolTip(tr("Pause"));
            _ui->actionPause->setChecked(false);
            _ui->statusbar->showMessage(tr("Detecting..."));
            _ui->actionReset_the_memory->setEnabled(false);
            _ui->actionDump_the_memory->setEnabled(false);
            _ui->actionDelete_memory->setEnabled(false);
            _ui->actionGenerate_map->setEnabled(false);
            _state = kDetecting;
            // Starts the measurement afresh so that the time spent paused is left out. The
            // fraction kept at the pause still counts: 700 ms carried over plus a tick of 1000 ms
            // shows one more second and carries 700 ms again.
            _elapsedTime.start();
            _oneSecondTimer->start();
        }
        break;
    case kMonitoring:
        _ui->actionStart->setEnabled(false);
        _ui->actionPause->setEnabled(false);
        _ui->actionPause->setChecked(false);
        _ui->actionPause->setToolTip(tr("Pause"));
        _ui->actionStop->setEnabled(false);
        _ui->actionPause_on_match->setEnabled(false);
        _ui->actionPause_when_a_loop_hypothesis_is_rejected->setEnabled(false);
        _ui->actionReset_the_memory->setEnabled(true);
        _ui->actionDump_the_memory->setEnabled(true);
        _ui->actionDelete_memory->setEnabled(true);
        _ui->actionGenerate_map->setEnabled(false);
        _ui->actionOpen_working_directory->setEnabled(false);
        _ui->actionApply_settings_to_the_detector->setEnabled(false);
        _ui->menuSelect_source->setEnabled(false);
        _ui->statusbar->showMessage(tr("Monitoring..."));
        _ui->label_elapsedTime->setText(QStringLiteral("00:00:00"));
        _elapsedRemainderMs = 0;
        _elapsedTime.start();
        _oneSecondTimer->start();
        _state = kMonitoring;
        break;
    }
    // Runs for every request, including those that changed nothing. A kPaused that arrives while
    // the window is idle matches neither branch above, and this line puts back a mirror that
    // handleEvent() had set to kPaused.
    _sharedState = _state;
}

// Both pauses and resumes: the camera receives the command and changeState() flips between
// kDetecting and kPaused. Called on the GUI thread, the state has changed on return; called from
// handleEvent(), the change is still queued.
void MainWindow::pauseDetection()
{
    UDEBUG("%s", "");
    UEventsManager::post(new CameraEvent(CameraEvent::kCmdPause, -1.0f, false));
    Q_EMIT stateChanged(kPaused);
}

void MainWindow::updateElapsedTime()
{
    if (_state != kDetecting && _state != kMonitoring)
        return;
    // The label shows whole seconds; what is left of a tick is carried to the
    // next one, so that ticks of 999 ms still add up.
    const qint64 ms = _elapsedTime.restart() + _elapsedRemainderMs;
    // With 400 ms carried over and a tick of 1001 ms, ms is 1401: the label advances by 1000 and
    // 401 are carried on. The label therefore only ever receives whole seconds, which its format
    // can hold.
    _elapsedRemainderMs = ms % 1000;
    _ui->label_elapsedTime->setText(addElapsedTime(_ui->label_elapsedTime->text(), ms - _elapsedRemainderMs));
}

// Bus thread: reads only the event and the shared mirrors; widgets are
// reached through queued signals and invocations.
void MainWindow::handleEvent(UEvent* event)
{
    // The class name decides which static_cast follows, so each branch may use only the event type
    // it has tested for.
    const std::string className = event->getClassName();
    if (className == "ZelmarEvent") {
        const Statistics& stats = static_cast<const ZelmarEvent*>(event)->getStats();
        const int highestHypothesisId = static_cast<int>(stats.value(Statistics::kLoopHighest_hypothesis_id()));
        const float rejected = stats.value(Statistics::kLoopRejectedHypothesis());
        if (isAutoPauseDue(stats.loopClosureId(), highestHypothesisId, rejected, _sharedPauseOnMatch,
                           _sharedPauseOnRejected)) {
            // Claiming the pause here keeps a second record, queued before
            // the GUI applied this one, from toggling capture back on.
            int expected = kDetecting;
            // Passes when this thread turned kDetecting into kPaused, or when the state was
            // neither of the two. It fails only if the mirror already said kPaused, where another
            // pauseDetection() would resume the run.
            if (_sharedState.compare_exchange_strong(expected, kPaused) || expected != kPaused) {
                if (_sharedBeepOnPause)
                    QMetaObject::invokeMethod(qApp, &QApplication::beep, Qt::QueuedConnection);
                pauseDetection();
                const QString reason =
                    stats.loopClosureId() > 0
                        ? tr("Paused: loop closure accepted between images %1 and %2 (Pause on match).")
                              .arg(stats.refImageId())
                              .arg(stats.loopClosureId())
                        : tr("Paused: loop hypothesis %1 rejected for image %2.")
                              .arg(highestHypothesisId)
                              .arg(stats.refImageId());
                // Queued after the stateChanged that pauseDetection() emitted, so the window has
                // already handled the pause when the reason is shown.
                QMetaObject::invokeMethod(
                    this, [this, reason] { showAutoPauseReason(reason); }, Qt::QueuedConnection);
            }
        }
        // Sent whether or not a pause was asked for, so the record that caused a pause is still
        // displayed and counted.
        Q_EMIT statsReceived(stats);
    } else if (className == "ZelmarEventInit") {
        const auto* init = static_cast<const ZelmarEventInit*>(event);
        // Converts the text into a QString that the queued signal can carry, as the GUI thread
        // reads it after this call has returned.
        Q_EMIT zelmarEventInitReceived(init->getStatus(), QString::fromLocal8Bit(init->getInfo().c_str()));
    } else if (className == "CameraEvent") {
        if (event->getCode() == CameraEvent::kCodeNoMoreImages) {
            if (_sharedBeepOnPause)
                QMetaObject::invokeMethod(qApp, &QApplication::beep, Qt::QueuedConnection);
            Q_EMIT noMoreImagesReceived();
        }
    } else if (className == "ULogEvent") {
        // The console is shown for every message at or above the level, even when the time guard
        // below holds back the pause.
        if (event->getCode() >= _sharedLoggerPauseLevel) {
            QMetaObject::invokeMethod(_ui->dockWidget_console, "show", Qt::QueuedConnection);
            const qint64 now = _clock.elapsed();
            qint64 last = _logEventTime;
            // At most one log pause per second: after one at 1500 ms, a message at 2300 ms is
            // ignored and one at 2501 ms may pause again. Exchanging _logEventTime lets only one
            // of several competing callers claim the moment.
            if (_sharedState != kPaused && now - last > 1000 && _logEventTime.compare_exchange_strong(last, now)) {
                int expected = kDetecting;
                if (_sharedState.compare_exchange_strong(expected, kPaused) || expected != kPaused) {
                    if (_sharedBeepOnPause)
                        QMetaObject::invokeMethod(qApp, &QApplication::beep, Qt::QueuedConnection);
                    pauseDetection();
                    const QString reason = tr("Paused: a message was logged, see the console.");
                    QMetaObject::invokeMethod(
                        this, [this, reason] { showAutoPauseReason(reason); }, Qt::QueuedConnection);
                }
            }
        }
    }
}

// Follows the core's initialisation in the progress dialog: capture is paused at the beginning and
// resumed at the end, and every other status adds a step and a line of text.
void MainWindow::processZelmarEventInit(int status, const QString& info)
{
    if (status == ZelmarEventInit::kInitializing) {
        if (_state == kDetecting)
            pauseDetection();
        _initProgressDialog->clear();
        _initProgressDialog->show();
    } else if (status == ZelmarEventInit::kInitialized) {
        _initProgressDialog->setValue(_initProgressDialog->maximumSteps());
        // The same call as at the beginning, now acting as a resume because the state is kPaused.
        // Without the test it would pause a run that was detecting.
        if (_state == kPaused)
            pauseDetection();
    } else {
        _initProgressDialog->incrementStep();
        QString text = info;
        if (status == ZelmarEventInit::kError) {
            // Keeps the dialog open so that the error can be read; the constructor had set it to
            // close by itself.
            _initProgressDialog->setAutoClose(false, 0);
            // A memory the core cannot use leaves it running in RAM: a run
            // nobody watches goes on, says so now, and its end counts the
            // places lost. Any other error ends it rather than running
            // without a core.
            if (text.startsWith(QLatin1String(ZelmarEventInit::kMemoryUnusable)))
                UnattendedRun::say(text);
            else
                UnattendedRun::fail(tr("The detector cannot start: %1").arg(text));
            // Added only now because the kMemoryUnusable test above looks at the beginning of the
            // text, and because UnattendedRun is given the message without the prefix.
            text.prepend(tr("[ERROR] "));
        }
        _initProgressDialog->appendText(text);
    }
}

// A run in progress is stopped first. If stopDetection() leaves the window in another state than
// kIdle, the close is refused. Monitoring has no run of its own to stop and closes straight away.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (_state != kIdle && _state != kMonitoring) {
        stopDetection();
        if (_state != kIdle) {
            event->ignore();
            return;
        }
    }
    _ui->statsToolBox->closeFigures();
    // Saved before the docks are closed below; the other way round, they would be recorded as
    // hidden and missing at the next start.
    _preferencesDialog->saveMainWindowState(this);
    _ui->dockWidget_likelihood->close();
    _ui->dockWidget_posterior->close();
    _ui->dockWidget_statsV2->close();
    _ui->dockWidget_console->close();
    if (_camera) {
        UERROR("%s", "Camera must be already deleted here!");
        UEventsManager::removeHandler(_camera.get());
        _camera.reset();
    }
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    refitImageViews();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Change events can arrive while the base class is being set up or torn down, when _ui is null
    // and there are no plots to colour.
    if (event->type() == QEvent::PaletteChange && _ui)
        applyPlotColors();
}

// Recolours every curve of both plots and keeps the rest of each pen, such as its width and style.
// A palette passed as coming wins over both the plot's own and the application's.
void MainWindow::applyPlotColors(const QPalette* coming)
{
    for (const Plot* plot : {_ui->posteriorPlot, _ui->likelihoodPlot}) {
        // The application's palette unless the figure has one of its own:
        // the widgets hear of a change later, in no set order.
        const QPalette& palette = coming                                   ? *coming
                                  : plot->testAttribute(Qt::WA_SetPalette) ? plot->palette()
                                                                           : QApplication::palette();
        // The colour is worked out from the text and background together, so a change of either
        // one calls for a new pass.
        const QColor text = readableCurveColor(palette.color(QPalette::Text), palette.color(QPalette::Base));
        for (PlotCurve* curve : plot->curves()) {
            QPen pen = curve->pen();
            pen.setColor(text);
            curve->setPen(pen);
        }
    }
}

// Both views are fitted to the source view's scene rectangle, so the two images are scaled against
// the same area and stay comparable. The zoom is reset afterwards because the fit replaces any
// zoom the user had set.
void MainWindow::refitImageViews()
{
    const QRectF rect = _ui->imageView_source->sceneRect();
    _ui->imageView_source->fitInView(rect, Qt::KeepAspectRatio);
    _ui->imageView_loopClosure->fitInView(rect, Qt::KeepAspectRatio);
    _ui->imageView_source->resetZoom();
    _ui->imageView_loopClosure->resetZoom();
}

} // namespace zelmar
