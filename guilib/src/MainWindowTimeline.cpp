// The timeline under the views: the window goes back to any record of the
// session while detection goes on, and "Live" returns to the newest.
#include "MainWindow.h"

#include <cmath>

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ImageView.h"
#include "Plot.h"
#include "SessionStore.h"
#include "StatsToolBox.h"
#include "ui_mainWindow.h"

namespace zelmar {

// Takes the views out of the window without deleting them and puts them, with the slider row
// below, into a new central widget. Setting the new one without taking the old one first would
// destroy the views.
void MainWindow::setupTimeline()
{
    // The views and the timeline under them share the central area.
    QWidget* views = takeCentralWidget();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(views, 1);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(6, 0, 6, 2);
    _timeline = new QSlider(Qt::Horizontal, central);
    _timeline->setObjectName(QStringLiteral("slider_timeline"));
    _timeline->setToolTip(tr("Rewind: Left and Right step one record, Home goes to the first, End to the newest"));
    _timeline->setFocusPolicy(Qt::StrongFocus);
    _timeline->setRange(0, 0);
    _timeline->setEnabled(false);
    _timelineLabel = new QLabel(central);
    _timelineLabel->setObjectName(QStringLiteral("label_timeline"));
    _liveButton = new QToolButton(central);
    _liveButton->setObjectName(QStringLiteral("toolButton_live"));
    _liveButton->setText(tr("Live"));
    _liveButton->setToolTip(tr("Show the newest record as it comes"));
    _liveButton->setCheckable(true);
    _liveButton->setChecked(true);
    row->addWidget(_timeline, 1);
    row->addWidget(_timelineLabel);
    row->addWidget(_liveButton);
    layout->addLayout(row);
    setCentralWidget(central);

    // Reacts to any change of the slider's value, by mouse or key; updateTimeline() therefore
    // blocks the slider's signals when it moves it.
    connect(_timeline, &QSlider::valueChanged, this, [this](int value) { showRecord(value); });
    // clicked comes from the user and not from setChecked(), so updateTimeline() can set the
    // button without calling back here.
    connect(_liveButton, &QToolButton::clicked, this, [this] { showRecord(-1); });

    // Over the views and the timeline, the keys move through the run.
    const auto addKey = [this, central](const QKeySequence& key, const std::function<void()>& step) {
        auto* shortcut = new QShortcut(key, central);
        // The keys act while the focus is inside the central area, which leaves the arrows to the
        // other panels' own widgets.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, step);
    };
    // From live, the step starts at the newest record: with five records it goes from index 4 to
    // 3. At the first record it stays at 0.
    addKey(QKeySequence(Qt::Key_Left), [this] {
        if (!_store->isEmpty())
            showRecord(std::max(0, shownRecord() - 1));
    });
    // A step past the last record returns to live: with five records, index 3 leads to 4, and 4 to
    // live.
    addKey(QKeySequence(Qt::Key_Right), [this] {
        if (!isLive())
            showRecord(_shownIndex + 1 >= _store->size() ? -1 : _shownIndex + 1);
    });
    addKey(QKeySequence(Qt::Key_Home), [this] {
        if (!_store->isEmpty())
            showRecord(0);
    });
    addKey(QKeySequence(Qt::Key_End), [this] { showRecord(-1); });

    connect(_ui->statsToolBox, &StatsToolBox::imageRequested, this, [this](int imageId) {
        const int index = _store->indexOfImage(imageId);
        // An image without a record in the store gives a negative index. It must be stopped here,
        // since showRecord() would take it as a request for live.
        if (index >= 0)
            showRecord(index);
    });
    updateTimeline();
}

// Shows a stored image in the loop closure view. An id that is not positive, or an image no longer
// kept, gives a short message and leaves the view as it was.
void MainWindow::showPlaceImage(int placeId)
{
    const QImage image = placeId > 0 ? _store->image(placeId) : QImage();
    if (image.isNull()) {
        _ui->statusbar->showMessage(tr("No image of place %1 is kept").arg(placeId), 4000);
        return;
    }
    ImageView* loop = _ui->imageView_loopClosure;
    loop->scene()->clear();
    loop->setBackgroundBrush(QBrush(Qt::black));
    QGraphicsPixmapItem* item = loop->scene()->addPixmap(QPixmap::fromImage(image));
    // A new item is visible by default, so the view's choice to hide its image has to be applied
    // again.
    item->setVisible(loop->isImageShown());
    _ui->label_matchId->setText(tr("Place %1").arg(placeId));
    loop->fitInView(loop->sceneRect(), Qt::KeepAspectRatio);
}

// Index of the record on display. Live with an empty store gives -1, which callers have to check
// before they read a record.
int MainWindow::shownRecord() const
{
    return isLive() ? _store->size() - 1 : _shownIndex;
}

// A negative index, or one past the end, means live. The last valid index does not: it pins that
// record, and newer ones do not replace it.
void MainWindow::showRecord(int index)
{
    const bool live = index < 0 || index >= _store->size();
    // Already live on the newest record, so nothing is redrawn. updateTimeline() is still needed:
    // a click on the checkable Live button has just unchecked it, and this checks it again.
    if (live && isLive() && _timeline->value() == _store->size() - 1 && !_store->isEmpty()) {
        updateTimeline();
        return;
    }
    if (!live && index == _shownIndex)
        return;
    // Set before shownRecord() is called, which works out its answer from it.
    _shownIndex = live ? -1 : index;
    const int shown = shownRecord();
    if (shown >= 0) {
        displayRecord(shown, QImage(), QImage());
        showCountersUpTo(shown);
    }
    _ui->statsToolBox->showRecord(live ? -1 : shown);
    updateTimeline();
}

void MainWindow::updateTimeline()
{
    // Calls that come before setupTimeline() has made the slider do nothing.
    if (!_timeline)
        return;
    const int size = _store->size();
    const int shown = shownRecord();
    {
        // Without the blocker, setValue() would reach showRecord() with the newest index, and live
        // mode would end by itself as records arrive.
        const QSignalBlocker blocker(_timeline);
        _timeline->setRange(0, std::max(0, size - 1));
        _timeline->setValue(std::max(0, shown));
    }
    // A single record leaves the slider nowhere to go.
    _timeline->setEnabled(size > 1);
    _liveButton->setChecked(isLive());
    if (size == 0) {
        _timelineLabel->clear();
    } else if (isLive()) {
        // Reading the record is valid here because the empty store was handled above, so the index
        // is at least 0.
        _timelineLabel->setText(tr("Live: image %1").arg(_store->record(shown).imageId));
    } else {
        _timelineLabel->setText(
            tr("Record %1 of %2: image %3").arg(shown + 1).arg(size).arg(_store->record(shown).imageId));
    }
}

} // namespace zelmar
