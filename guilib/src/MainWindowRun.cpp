// What the window tells about a run: the source and the progress in the status
// bar, the reason of an automatic pause, the end-of-run summary, the recent
// sources, the first-start layout, the shortcuts and the user guide.
#include "MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTime>
#include <QUrl>

#include <korvo/ULogger.h>
#include <zelmar/core/DemoSequence.h>

#include "InstalledData.h"
#include "ui_mainWindow.h"

namespace zelmar {

namespace {

// Upper bound of the stored list; rememberSource() drops entries from the old end beyond it.
constexpr int kMaxRecentSources = 8;
// Group and key of the single string that holds the whole list, entries separated by newlines and
// the newest first.
const QString kRecentGroup = QStringLiteral("RecentSources");
const QString kRecentKey = QStringLiteral("list");

// A recent source is stored as "<type>|<location>", type as getSourceType() gives it.
QString recentEntry(int type, const QString& location)
{
    return QString::number(type) + QLatin1Char('|') + location;
}

// Splits at the first bar, so the location may contain bars itself: "2|/data/a|b.avi" gives type 2
// and "/data/a|b.avi". Both outputs are written even on failure, so a caller must test the result
// before using them. The range check also keeps the type usable as an index into the four-element
// array of openRecentSource().
bool splitRecentEntry(const QString& entry, int& type, QString& location)
{
    const int bar = entry.indexOf(QLatin1Char('|'));
    bool ok = false;
    type = entry.left(bar).toInt(&ok);
    location = entry.mid(bar + 1);
    return bar > 0 && ok && type >= 0 && type <= 3;
}

QString sourceDescription(int type, const QString& location)
{
    // For a USB device the stored location is just its number, which would say nothing on its own
    // in a menu or the status bar.
    if (type == 0)
        return MainWindow::tr("USB device %1").arg(location);
    return location;
}

} // namespace

// Copies each set of matching ids into a vector, the form scoreLoopClosures() takes, then scores
// the accepted closures against it. Both figures get three decimals, so one half reads 0.500.
QString precisionRecallText(const RunTally& tally, const std::map<int, std::set<int>>& sameAs)
{
    std::map<int, std::vector<int>> truth;
    for (const auto& [id, same] : sameAs)
        truth[id].assign(same.begin(), same.end());
    const LoopClosureScore score = scoreLoopClosures(truth, tally.accepted);
    return MainWindow::tr("precision %1, recall %2").arg(score.precision(), 0, 'f', 3).arg(score.recall(), 0, 'f', 3);
}

// Builds the one-line summary. With 200 images, 12 accepted and 3 rejected it starts "Run
// finished: 200 images, 12 loop closures accepted, 3 rejected"; precision and recall follow only
// if there is a ground truth, and the duration ends the line.
QString runSummaryText(const RunTally& tally, const std::map<int, std::set<int>>& sameAs)
{
    QString text = MainWindow::tr("Run finished: %1 images, %2 loop closures accepted, %3 rejected")
                       .arg(tally.images)
                       .arg(tally.accepted.size())
                       .arg(tally.rejected);
    if (!sameAs.empty())
        text += QStringLiteral(", ") + precisionRecallText(tally, sameAs);
    text += MainWindow::tr(", in %1.").arg(elapsedTimeText(tally.elapsedMs));
    return text;
}

// The ground truth may arrive after the run has ended. A summary that already exists is then built
// again, so that it gains or loses its precision and recall.
void MainWindow::setGroundTruth(const std::map<int, std::set<int>>& sameAs)
{
    _groundTruth = sameAs;
    if (!_runSummary.isEmpty())
        finishRun();
}

// Adds one record to the tally, unless the run is not being counted. An accepted closure is stored
// under its image id, so a second record of the same image replaces the first match instead of
// adding one. A rejection counts when the record has no accepted closure and its
// rejected-hypothesis value is not zero.
void MainWindow::tallyRecord(const Statistics& stats)
{
    if (!_runCounted)
        return;
    ++_runTally.images;
    if (stats.loopClosureId() > 0)
        _runTally.accepted[stats.refImageId()] = stats.loopClosureId();
    else if (stats.value(Statistics::kLoopRejectedHypothesis()) != 0.0f)
        ++_runTally.rejected;
    // A record that arrives after the stop still belongs to the run, so the summary is made again
    // with it. Returning here keeps the progress text, which finishRun() has just cleared, from
    // coming back.
    if (_state == kIdle) {
        finishRun(); // a record the core had queued when the source stopped
        return;
    }
    updateProgressStatus(_runTally.images);
    // A busy event queue can hold back the one-second timer; every record
    // brings the clock up to date.
    updateElapsedTime();
}

// Can run several times for one run: again for late records and again for a new ground truth. It
// rebuilds the texts from the tally each time, so repeating it adds nothing twice.
void MainWindow::finishRun()
{
    if (!_runCounted)
        return;
    // The duration is read back from the clock label, which has whole seconds, and the remainder
    // supplies the milliseconds: "00:01:05" with a remainder of 250 gives 65250 ms. A text that
    // does not parse counts as zero.
    const QTime shown = QTime::fromString(_ui->label_elapsedTime->text(), QStringLiteral("hh:mm:ss"));
    _runTally.elapsedMs = (shown.isValid() ? shown.msecsSinceStartOfDay() : 0) + _elapsedRemainderMs;
    // Has to be read before the next line fills _runSummary. It limits the log to the first
    // summary, however often the texts are rebuilt.
    const bool first = _runSummary.isEmpty();
    _runSummary = runSummaryText(_runTally, _groundTruth);
    _ui->statusbar->showMessage(_runSummary);
    _ui->statusbar->setToolTip(_runSummary);
    // The panel shows it over a few lines.
    QStringList lines{
        QStringLiteral("<b>%1</b>").arg(tr("Run finished in %1").arg(elapsedTimeText(_runTally.elapsedMs))),
        tr("%1 images, %2 loop closures accepted, %3 rejected")
            .arg(_runTally.images)
            .arg(_runTally.accepted.size())
            .arg(_runTally.rejected)};
    // The label's lines are joined as HTML, so this text is escaped before it goes among them.
    if (!_groundTruth.empty())
        lines.append(precisionRecallText(_runTally, _groundTruth).toHtmlEscaped());
    _runSummaryLabel->setText(lines.join(QStringLiteral("<br>")));
    _runSummaryLabel->show();
    _progressStatus->clear();
    if (first)
        UINFO("%s", _runSummary.toUtf8().constData());
}

// The reason is shown only while the window is paused; in any other state it would describe a
// pause that is not in force.
void MainWindow::showAutoPauseReason(const QString& reason)
{
    if (_state == kPaused)
        _ui->statusbar->showMessage(reason);
}

// The key is taken from the Start action instead of being written into the text, so the hint
// follows a changed shortcut. setupShortcuts() has to run first for it to name F5.
void MainWindow::showIdleHint()
{
    _ui->statusbar->showMessage(tr("To begin, choose a source in Detection > Select source, then press Start (%1).")
                                    .arg(_ui->actionStart->shortcut().toString(QKeySequence::NativeText)));
}

// Rebuilds the source text of the status bar from the preferences, unless a host source is set,
// which takes precedence.
void MainWindow::updateSourceStatus()
{
    QString location;
    switch (_preferencesDialog->getSourceType()) {
    case 0:
        location = QString::number(_preferencesDialog->getSourceUsbDeviceId());
        break;
    case 1:
        location = _preferencesDialog->getSourceImagesPath();
        break;
    case 2:
        location = _preferencesDialog->getSourceVideoPath();
        break;
    case 3:
        location = _preferencesDialog->getSourceDatabasePath();
        break;
    // Every type other than 0 to 3 is described as a bag with its topic.
    default:
        location =
            tr("bag %1, topic %2").arg(_preferencesDialog->getSourceBagPath(), _preferencesDialog->getSourceBagTopic());
        break;
    }
    const QString description =
        _hostSource.isEmpty() ? sourceDescription(_preferencesDialog->getSourceType(), location) : _hostSource;
    // The status bar keeps room for messages: a long path is cut in its middle.
    const QString shown = _sourceStatus->fontMetrics().elidedText(description, Qt::ElideMiddle, 260);
    // The label shows the text cut to 260 pixels and the tool tip keeps all of it. The test for
    // "No source chosen" uses the full description, not the shortened one.
    _sourceStatus->setText(description.isEmpty() ? tr("No source chosen") : tr("Source: %1").arg(shown));
    _sourceStatus->setToolTip(description);
}

// A non-empty description puts the host's source in place of the one from the preferences; an
// empty one gives the label back to the checked menu action. The comparison looks at the
// description alone, so a new kind with the same description changes nothing.
void MainWindow::setHostSource(const QString& kind, const QString& description)
{
    if (description == _hostSource)
        return;
    _hostSource = description;
    if (!_hostSource.isEmpty())
        _ui->label_stats_source->setText(kind);
    else if (const QAction* checked = _sourceActionGroup->checkedAction())
        _ui->label_stats_source->setText(sourceLabelText(checked->text()));
    updateSourceStatus();
}

// A total of zero or less means the length is not known, and the text is then "image 12" instead
// of "image 12 of 300".
void MainWindow::updateProgressStatus(int imageCount)
{
    if (_sourceImagesTotal > 0)
        _progressStatus->setText(tr("image %1 of %2").arg(imageCount).arg(_sourceImagesTotal));
    else
        _progressStatus->setText(tr("image %1").arg(imageCount));
}

// SkipEmptyParts makes an empty stored string an empty list, not a list with one blank entry.
QStringList MainWindow::recentSources() const
{
    return _preferencesDialog->loadCustomConfig(kRecentGroup, kRecentKey).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void MainWindow::rememberSource()
{
    // Comes before the early return below, so the status bar is brought up to date even when there
    // is no location to remember.
    updateSourceStatus();
    const int type = _preferencesDialog->getSourceType();
    QString location;
    if (type == 1)
        location = _preferencesDialog->getSourceImagesPath();
    else if (type == 2)
        location = _preferencesDialog->getSourceVideoPath();
    else if (type == 3)
        location = _preferencesDialog->getSourceDatabasePath();
    else
        location = QString::number(_preferencesDialog->getSourceUsbDeviceId());
    if (location.isEmpty())
        return;
    QStringList list = recentSources();
    const QString entry = recentEntry(type, location);
    // value(0) gives an empty string for an empty list, where an index would be out of range. If
    // the entry already leads, nothing is written. Otherwise its old copy is removed before it
    // goes to the front: A, B, C becomes C, A, B when C is used again, with no duplicate.
    if (list.value(0) != entry) {
        list.removeAll(entry);
        list.prepend(entry);
        while (list.size() > kMaxRecentSources)
            list.removeLast();
        _preferencesDialog->saveCustomConfig(kRecentGroup, kRecentKey, list.join(QLatin1Char('\n')));
    }
    updateRecentSourcesMenu();
}

// Rebuilds the menu from the stored list. clear() deletes the actions the menu owns, so a pointer
// to an old entry must not be used after this call.
void MainWindow::updateRecentSourcesMenu()
{
    _recentSourcesMenu->clear();
    int index = 0;
    for (const QString& entry : recentSources()) {
        int type = 0;
        QString location;
        if (!splitRecentEntry(entry, type, location))
            continue;
        // Counted after the check, so the numbers stay consecutive when a malformed entry is
        // skipped. The number doubles as the entry's mnemonic, and ampersands in a path are
        // doubled so that they are displayed and not taken for another one.
        ++index;
        QAction* action = _recentSourcesMenu->addAction(QStringLiteral("&%1 %2").arg(index).arg(
            sourceDescription(type, location).replace(QLatin1Char('&'), QStringLiteral("&&"))));
        // The raw entry travels with the action, because the visible text has been escaped and
        // can't be split back reliably.
        action->setData(entry);
        connect(action, &QAction::triggered, this, &MainWindow::openRecentSource);
    }
    // With no usable entry the submenu is greyed out instead of opening empty.
    _recentSourcesMenu->setEnabled(!_recentSourcesMenu->isEmpty());
}

// Works as a slot only: it finds its entry through sender(), so a direct call from ordinary code
// has no action to read and returns.
void MainWindow::openRecentSource()
{
    const auto* action = qobject_cast<const QAction*>(sender());
    int type = 0;
    QString location;
    if (!action || !splitRecentEntry(action->data().toString(), type, location))
        return;
    // A device number is no path, so type 0 skips the existence check. For the others a missing
    // file or folder is reported and its entry is taken out of the stored list.
    if (type != 0 && !QFileInfo::exists(location)) {
        QMessageBox::warning(this, tr("Zelmar"), tr("The source \"%1\" no longer exists.").arg(location));
        QStringList list = recentSources();
        list.removeAll(action->data().toString());
        _preferencesDialog->saveCustomConfig(kRecentGroup, kRecentKey, list.join(QLatin1Char('\n')));
        // Last use of the menu here, as the rebuild can delete the action that sent the signal;
        // its data has been read by now.
        updateRecentSourcesMenu();
        return;
    }
    // The order must match the type numbers 0 to 3 of the stored entries, since the type is the
    // index.
    const PreferencesDialog::Src sources[] = {PreferencesDialog::kSrcUsbDevice, PreferencesDialog::kSrcImages,
                                              PreferencesDialog::kSrcVideo, PreferencesDialog::kSrcDatabase};
    _preferencesDialog->useSource(sources[type], location);
    updateSelectSourceMenu(_preferencesDialog->getSourceType());
    // Runs after useSource(), because it reads the type and location back from the preferences; it
    // then moves the entry to the front of the list.
    rememberSource();
}

// Takes the larger of 80 percent of the screen and a fixed minimum, never more than is available.
// 1920 x 1080 gives 1536 x 864. On 1366 x 768, 80 percent would be 1092 x 614, so the minimum wins
// and the result is 1360 x 720.
QSize firstStartSize(const QSize& available)
{
    // Most of a large screen; on a laptop's, nearly all of it, so that the
    // distributions get the width they need.
    const int width = std::max(available.width() * 8 / 10, std::min(available.width(), 1360));
    const int height = std::max(available.height() * 8 / 10, std::min(available.height() - 40, 720));
    return QSize(std::min(width, available.width()), std::min(height, available.height()));
}

void MainWindow::applyFirstStartLayout()
{
    _ui->dockWidget_statsV2->show();
    _ui->dockWidget_posterior->show();
    _ui->dockWidget_likelihood->show();
    _ui->dockWidget_console->show();
    // The two distributions side by side under the views, the console after them.
    addDockWidget(Qt::BottomDockWidgetArea, _ui->dockWidget_posterior);
    // Each split places its second dock to the right of its first, so the order of these calls
    // gives the order on screen: posterior, likelihood, console.
    splitDockWidget(_ui->dockWidget_posterior, _ui->dockWidget_likelihood, Qt::Horizontal);
    splitDockWidget(_ui->dockWidget_likelihood, _ui->dockWidget_console, Qt::Horizontal);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the docks are arranged all the same, but the window keeps its size.
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize size = firstStartSize(available.size());
    // The window gets its size before the docks, whose widths below are shares of it.
    resize(size);
    move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    // A quarter of the width, held between 240 and 340. For a window of 1536 x 864 a quarter is
    // 384, so 340 is used and 1196 remain: 448 for each distribution and 299 for the console, with
    // a height of 345.
    const int statistics = std::clamp(size.width() / 4, 240, 340);
    const int bottom = size.width() - statistics;
    resizeDocks({_ui->dockWidget_statsV2}, {statistics}, Qt::Horizontal);
    resizeDocks({_ui->dockWidget_posterior, _ui->dockWidget_likelihood, _ui->dockWidget_console},
                {bottom * 3 / 8, bottom * 3 / 8, bottom / 4}, Qt::Horizontal);
    resizeDocks({_ui->dockWidget_posterior}, {std::max(220, size.height() * 2 / 5)}, Qt::Vertical);
}

void MainWindow::setupShortcuts()
{
    _ui->actionExit->setShortcut(QKeySequence::Quit);
    _ui->actionHelp->setShortcut(QKeySequence::HelpContents);
    const QKeySequence preferences(QKeySequence::Preferences);
    // Not every platform defines a standard key for the preferences; where it is empty, Ctrl+comma
    // stands in.
    _ui->actionPreferences->setShortcut(preferences.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Comma) : preferences);
    // The shortcuts are assigned before the loop below, which reads them back for the tool tips,
    // as in "Start (F5)".
    _ui->actionStart->setShortcut(QKeySequence(Qt::Key_F5));
    _ui->actionPause->setShortcut(QKeySequence(Qt::Key_F6));
    _ui->actionStop->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    // Tool bar buttons tell their shortcut.
    for (QAction* action : {_ui->actionStart, _ui->actionStop})
        action->setToolTip(
            QStringLiteral("%1 (%2)").arg(action->iconText(), action->shortcut().toString(QKeySequence::NativeText)));
}

// An empty path from installedDataFile() is reported as a guide that is not installed; a failure
// to open an existing one gets a message with its path, so the user can open it by hand.
void MainWindow::openUserGuide()
{
    const QString guide = installedDataFile(QStringLiteral("doc/zelmar/index.html"));
    if (guide.isEmpty()) {
        QMessageBox::warning(this, tr("Zelmar"), tr("The user guide is not installed."));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        QMessageBox::warning(this, tr("Zelmar"),
                             tr("No program could open the user guide \"%1\".").arg(QDir::toNativeSeparators(guide)));
}

} // namespace zelmar
