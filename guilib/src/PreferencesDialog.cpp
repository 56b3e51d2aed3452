// Construction, navigation tree, start-up and the panel getters.
#include "PreferencesDialog.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>

#include <korvo/ULogger.h>

#include "Plot.h"
#include "ui_preferencesDialog.h"

namespace zelmar {

namespace {

// The designer name of every parameter widget and its key.
struct ParameterWidget {
    // Name given to the widget in the form; the constructor looks the widget up by it once and
    // then replaces it with the key.
    const char* formName;
    // A pointer to the function that returns the key, so the table holds plain pointers and the
    // key string is built only when the constructor calls it.
    std::string (*key)();
};

// Row order has no meaning, but a key should appear once: widgets are later found by key, and
// findChild returns a single match. A new parameter widget needs a row here to become reachable
// through findParameterWidget.
const ParameterWidget kParameterWidgets[] = {
    {"general_checkBox_publishStats", &Parameters::kZelmarPublishStats},
    {"general_doubleSpinBox_timeThr", &Parameters::kZelmarTimeThr},
    {"general_spinBox_imagesBufferSize", &Parameters::kZelmarSMStateBufferSize},
    {"general_spinBox_minMemorySizeForLoopDetection", &Parameters::kZelmarMinMemorySizeForLoopDetection},
    {"general_doubleSpinBox_hardThr", &Parameters::kZelmarLoopThr},
    {"general_doubleSpinBox_loopRatio", &Parameters::kZelmarLoopRatio},
    {"lineEdit_workingDirectory", &Parameters::kZelmarWorkingDirectory},
    {"general_spinBox_maxRetrieved", &Parameters::kZelmarMaxRetrieved},
    {"general_checkBox_actionsByTime", &Parameters::kZelmarActionsByTime},
    {"general_checkBox_actionsSentRejectHyp", &Parameters::kZelmarActionsSentRejectHyp},
    {"general_doubleSpinBox_confidenceThr", &Parameters::kZelmarConfidenceThr},
    {"lineEdit_bayes_predictionLC", &Parameters::kBayesPredictionLC},
    {"general_doubleSpinBox_vp", &Parameters::kBayesVirtualPlacePriorThr},
    {"general_doubleSpinBox_retrievalThr", &Parameters::kZelmarRetrievalThr},
    {"general_checkBox_reactivatedWordsComparedToNewWords", &Parameters::kKpReactivatedWordsComparedToNewWords},
    {"general_spinBox_maxStMemSize", &Parameters::kMemMaxStMemSize},
    {"general_checkBox_incrementalMemory", &Parameters::kMemIncrementalMemory},
    {"general_checkBox_commonSignatureUsed", &Parameters::kMemCommonSignatureUsed},
    {"mem_spinBox_delayRequired", &Parameters::kMemDelayRequired},
    {"general_checkBox_localGraphCleaned", &Parameters::kZelmarLocalGraphCleaned},
    {"general_doubleSpinBox_recentWmRatio", &Parameters::kMemRecentWmRatio},
    {"general_checkBox_keepRawData", &Parameters::kMemRawDataKept},
    {"general_checkBox_databaseCleaned", &Parameters::kMemDatabaseCleaned},
    {"spinBox_dbMinSignToSave", &Parameters::kDbMinSignaturesToSave},
    {"spinBox_dbMinWordsToSave", &Parameters::kDbMinWordsToSave},
    {"checkBox_dbInMemory", &Parameters::kDbSqlite3InMemory},
    {"spinBox_dbCacheSize", &Parameters::kDbSqlite3CacheSize},
    {"comboBox_dbJournalMode", &Parameters::kDbSqlite3JournalMode},
    {"spinBox_dbBusyTimeout", &Parameters::kDbSqlite3BusyTimeout},
    {"comboBox_dbImageFormat", &Parameters::kDbImageFormat},
    {"general_doubleSpinBox_similarityThr", &Parameters::kMemSimilarityThr},
    {"general_checkBox_similarityOnlyLast", &Parameters::kMemSimilarityOnlyLast},
    {"surf_spinBox_wordsPerImageTarget", &Parameters::kKpWordsPerImage},
    {"surf_doubleSpinBox_ratioBadSign", &Parameters::kKpBadSignRatio},
    {"checkBox_kp_usingAdaptiveResponseThr", &Parameters::kKpUsingAdaptiveResponseThr},
    {"comboBox_detector_strategy", &Parameters::kKpDetectorStrategy},
    {"comboBox_descriptor_strategy", &Parameters::kKpDescriptorStrategy},
    {"checkBox_kp_tfIdfLikelihoodUsed", &Parameters::kKpTfIdfLikelihoodUsed},
    {"checkBox_kp_parallelized", &Parameters::kKpParallelized},
    {"lineEdit_kp_roi", &Parameters::kKpRoiRatios},
    {"checkBox_kp_tfIdfNormalized", &Parameters::kKpTfIdfNormalized},
    {"checkBox_kp_sensorStateOnly", &Parameters::kKpSensorStateOnly},
    {"surf_doubleSpinBox_hessianThr", &Parameters::kSURFHessianThreshold},
    {"surf_spinBox_octaves", &Parameters::kSURFOctaves},
    {"surf_spinBox_octaveLayers", &Parameters::kSURFOctaveLayers},
    {"surf_checkBox_gpuVersion", &Parameters::kSURFGpuVersion},
    {"surf_checkBox_upright", &Parameters::kSURFUpright},
    {"star_spinBox_maxSize", &Parameters::kStarMaxSize},
    {"star_spinBox_responseThr", &Parameters::kStarResponseThreshold},
    {"star_spinBox_lineThrProj", &Parameters::kStarLineThresholdProjected},
    {"star_spinBox_lineThrBin", &Parameters::kStarLineThresholdBinarized},
    {"star_spinBox_suppressNonmaxSize", &Parameters::kStarSuppressNonmaxSize},
    {"sift_doubleSpinBox_Thr", &Parameters::kSIFTThreshold},
    {"sift_doubleSpinBox_edgeThr", &Parameters::kSIFTEdgeThreshold},
    {"checkBox_surfExtended", &Parameters::kSURFExtended},
    {"comboBox_dictionary_strategy", &Parameters::kKpNNStrategy},
    {"checkBox_dictionary_incremental", &Parameters::kKpIncrementalDictionary},
    {"surf_doubleSpinBox_matchThr", &Parameters::kKpMinDist},
    {"checkBox_dictionary_nndrUsed", &Parameters::kKpNndrUsed},
    {"surf_doubleSpinBox_nndrRatio", &Parameters::kKpNndrRatio},
    {"checkBox_dictionary_minDistUsed", &Parameters::kKpMinDistUsed},
    {"surf_spinBox_maxLeafs", &Parameters::kKpMaxLeafs},
    {"lineEdit_dictionaryPath", &Parameters::kKpDictionaryPath},
    {"comboBox_vh_strategy", &Parameters::kZelmarVhStrategy},
    {"vh_doubleSpinBox_similarity", &Parameters::kVhSimilarity},
    {"surf_spinBox_matchCountMinAccepted", &Parameters::kVhEpMatchCountMin},
    {"surf_doubleSpinBox_ransacParam1", &Parameters::kVhEpRansacParam1},
    {"surf_doubleSpinBox_ransacParam2", &Parameters::kVhEpRansacParam2},
};

} // namespace

// One call handles one depth and recurses for the next, with index shared by reference so that
// each title is consumed once. With "0A", "1B", "1C", "0D", the level 0 call appends A, the nested
// call appends B and C under A and returns at "0D" with index 3, and level 0 then appends D.
bool parseNavigationTitles(QStringList& titles, QStandardItem* parentItem, int level, int& index, QString* error)
{
    // Logs the text, copies it to the caller if wanted and returns false, so an error path is a
    // single return statement.
    auto fail = [error](const QString& text) {
        UERROR("%s", text.toLatin1().constData());
        if (error)
            *error = text;
        return false;
    };
    // Also catches a list that starts too deep: with "1A" as the first title at level 0, the
    // recursion below passes a lastItem that is still null and ends here.
    if (!parentItem)
        return fail(QStringLiteral("Parent item is null !"));

    QStandardItem* lastItem = nullptr;
    while (index < titles.size()) {
        const QString& title = titles.at(index);
        // isDigit() also accepts decimal digits of other scripts, which lie above '9' in Unicode;
        // the last test rejects them so that the subtraction below gives 0 to 9.
        if (title.isEmpty() || !title.at(0).isDigit() || title.at(0).unicode() > '9')
            return fail(QStringLiteral("Error while parsing the first number of the QGroupBox title, the first "
                                       "character must be the number in the hierarchy"));
        const int depth = title.at(0).unicode() - '0';
        if (depth == level) {
            // The digit is dropped only after depth was read from it. The item takes the shortened
            // title, and parseModel later copies it to the group box.
            titles[index] = title.mid(1);
            auto* item = new QStandardItem(titles.at(index));
            // The position in the list, stored under the default role, is what clicked() reads
            // back as the page to show.
            item->setData(index);
            parentItem->appendRow(item);
            lastItem = item;
            ++index;
        } else if (depth < level) {
            // A shallower title belongs to an ancestor. It is left unconsumed, index still
            // pointing at it, and the calling level looks at it next.
            return true;
        } else if (depth > level + 1) {
            // Depth may grow by one step at a time, since a deeper item needs a parent: "0A"
            // followed by "2B" stops here with levels 0 and 2, indexes 0 and 1.
            return fail(QString::asprintf("Intermediary lvl doesn't exist, lvl %d to %d, indexes %d and %d", level,
                                          depth, index - 1, index));
        } else if (!parseNavigationTitles(titles, lastItem, level + 1, index, error)) {
            // The nested call has already logged and stored the error, so it is only passed up;
            // index stays on the title that failed.
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

PreferencesDialog::PreferencesDialog(QWidget* parent)
    : QDialog(parent), _obsoletePanels(), _ui(nullptr), _indexModel(nullptr), _initialized(false),
      _predictionPanelReady(false), _progressDialog(nullptr)
{
    UDEBUG("%s", "");
    // Registered by name so that a queued connection can copy the parameters carried by
    // settingsChanged.
    qRegisterMetaType<ParametersMap>("zelmar::ParametersMap");
    qRegisterMetaType<PANEL_FLAGS>("PreferencesDialog::PANEL_FLAGS");

    // Holds only pointers to the widgets; the widgets themselves become children of the dialog in
    // setupUi(). Everything below needs those pointers.
    _ui = new Ui_preferencesDialog();
    _ui->setupUi(this);
    _ui->predictionPlot->showLegend(false);
    // Pages stay descendants of the stacked widget after being wrapped, so the searches by name
    // further down still reach their contents.
    putPagesInScrollAreas();
    fitToScreen();
    // The opacity slider tells its value.
    const auto showOpacity = [this](int percent) {
        _ui->label_12->setText(tr("Keypoints opacity (%1 %)").arg(percent));
    };
    connect(_ui->horizontalSlider_keypointsOpacity, &QSlider::valueChanged, this, showOpacity);
    // valueChanged reports later changes only, so the label is filled once by hand; at 75 it reads
    // "Keypoints opacity (75 %)".
    showOpacity(_ui->horizontalSlider_keypointsOpacity->value());

    connect(_ui->buttonBox_global, &QDialogButtonBox::clicked, this, &PreferencesDialog::closeDialog);
    connect(_ui->buttonBox_local, &QDialogButtonBox::clicked, this, &PreferencesDialog::resetApply);
    connect(_ui->pushButton_loadConfig, &QPushButton::clicked, this, &PreferencesDialog::loadConfigFrom);
    connect(_ui->pushButton_saveConfig, &QPushButton::clicked, this, &PreferencesDialog::saveConfigTo);

    // The interface and source widgets mark their panel, as listed in the
    // settings table.
    for (const InterfaceSetting& s : interfaceSettings()) {
        // Searched by form name, ahead of the loop that renames the parameter widgets. A name that
        // is not found is logged and skipped, and the remaining settings are still connected.
        QObject* w = findChild<QObject*>(QLatin1String(s.widget));
        if (!w) {
            UERROR("Missing interface widget %s", s.widget);
            continue;
        }
        // Two cases only: a setting whose panel is not the general one marks the source panel.
        const bool general = s.panel == kPanelGeneral;
        auto mark =
            general ? &PreferencesDialog::makeObsoleteGeneralPanel : &PreferencesDialog::makeObsoleteSourcePanel;
        // Each widget class announces a change through a different signal, so the type is found by
        // casting. The slots take no argument and Qt drops the value. A widget of a class not
        // listed here would get no connection, so a new kind of setting needs a branch.
        if (auto* c = qobject_cast<QCheckBox*>(w))
            connect(c, &QCheckBox::stateChanged, this, mark);
        else if (auto* c = qobject_cast<QComboBox*>(w))
            connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, mark);
        else if (auto* c = qobject_cast<QSlider*>(w))
            connect(c, &QSlider::valueChanged, this, mark);
        else if (auto* c = qobject_cast<QSpinBox*>(w))
            connect(c, qOverload<int>(&QSpinBox::valueChanged), this, mark);
        else if (auto* c = qobject_cast<QDoubleSpinBox*>(w))
            connect(c, qOverload<double>(&QDoubleSpinBox::valueChanged), this, mark);
        else if (auto* c = qobject_cast<QLineEdit*>(w))
            connect(c, &QLineEdit::textChanged, this, mark);
    }

    // Brings the source page in line with the combo box once, because the connection below reacts
    // only to later changes. Both use the same index, so the pages must stay in the order of the
    // combo entries.
    _ui->stackedWidget_2->setCurrentIndex(_ui->source_comboBox_type->currentIndex());
    setBagSourceAvailable(false);
    connect(_ui->source_comboBox_type, qOverload<int>(&QComboBox::currentIndexChanged), _ui->stackedWidget_2,
            &QStackedWidget::setCurrentIndex);
    // The empty qOverload picks the selectSource() without arguments, so the four buttons share
    // one slot and the checked state sent by clicked is dropped.
    for (QToolButton* b : {_ui->source_images_toolButton_selectSource, _ui->source_video_toolButton_selectSource,
                           _ui->source_database_toolButton_selectSource, _ui->source_bag_toolButton_selectSource})
        connect(b, &QToolButton::clicked, this, qOverload<>(&PreferencesDialog::selectSource));

    // Parameter widgets are found by their key from here on.
    for (const ParameterWidget& p : kParameterWidgets) {
        // Only the stacked pages are searched, as in findParameterWidget(), so a parameter widget
        // has to sit inside one of them.
        QWidget* w = _ui->stackedWidget->findChild<QWidget*>(QLatin1String(p.formName));
        if (!w) {
            UERROR("Missing parameter widget %s", p.formName);
            continue;
        }
        // From here on the form name no longer finds this widget, while the _ui pointers still do;
        // that is why the comparisons below use pointers and not names.
        w->setObjectName(QString::fromStdString(p.key()));
        if (w == _ui->lineEdit_workingDirectory)
            connect(_ui->toolButton_workingDirectory, &QToolButton::clicked, this,
                    &PreferencesDialog::changeWorkingDirectory);
        else if (w == _ui->lineEdit_dictionaryPath)
            connect(_ui->toolButton_dictionaryPath, &QToolButton::clicked, this,
                    &PreferencesDialog::changeDictionaryPath);
    }

    setupSignals();

    for (QDoubleSpinBox* b : {_ui->doubleSpinBox_kp_roi0, _ui->doubleSpinBox_kp_roi1, _ui->doubleSpinBox_kp_roi2,
                              _ui->doubleSpinBox_kp_roi3})
        connect(b, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PreferencesDialog::updateKpROI);

    _ui->stackedWidget->setCurrentIndex(0);

    // Needs the pages in their final order, because the tree items store page indexes. The
    // expandToDepth() below in turn needs the model this call sets.
    setupTreeView();
    connect(_ui->treeView, &QTreeView::clicked, this, &PreferencesDialog::clicked);
    _ui->treeView->expandToDepth(1);

    // Every panel starts out marked, whatever the wiring above may have triggered; init() sets the
    // same state again after its read and write.
    _obsoletePanels = kPanelAll;

    _progressDialog = new QProgressDialog(this);
    _progressDialog->setWindowTitle(tr("Read parameters..."));
    _progressDialog->setMaximum(2);
    // A fresh progress dialog would pop up by itself after its minimum
    // duration; it is shown only while reading.
    _progressDialog->reset();
}

// The geometry is saved first, while the dialog and its widgets still exist. Deleting _ui frees
// only the struct of pointers; the child widgets, the tree model and the progress dialog go with
// the dialog as their parent.
PreferencesDialog::~PreferencesDialog()
{
    saveWindowGeometry(QStringLiteral("PreferencesDialog"), this);
    delete _ui;
}

// Kept out of the constructor because readSettings() and writeSettings() are virtual: called from
// there, they would not reach the override of a derived class. The flags are set last, since
// reading can change widgets and so mark panels.
void PreferencesDialog::init()
{
    readSettings();
    writeSettings();
    loadWindowGeometry(QStringLiteral("PreferencesDialog"), this);
    _obsoletePanels = kPanelAll;
    _initialized = true;
}

// Each show starts a new reading of the settings, once the base class has handled the event.
void PreferencesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    readSettingsBegin();
}

// ---------------------------------------------------------------------------
// Navigation

void PreferencesDialog::setupTreeView()
{
    // Without this resource the function returns with _indexModel still null and the tree empty, a
    // state clicked() checks for.
    QFile model(QStringLiteral(":/resources/PreferencesModel.txt"));
    if (!model.open(QIODevice::ReadOnly | QIODevice::Text)) {
        UERROR("Can't open resource file \"PreferencesModel.txt\"");
        return;
    }
    model.close();

    _indexModel = new QStandardItemModel(this);
    QList<QGroupBox*> boxes = getGroupBoxes();
    int index = 0;
    parseModel(boxes, _indexModel->invisibleRootItem(), 0, index);
    // index counts the boxes that got an item. It falls short of the page count when a title was
    // malformed or a page had no group box: with 20 pages and a bad fifth title it is 4. The items
    // built so far are still shown.
    if (index != _ui->stackedWidget->count())
        UERROR("The tree model is not the same size of the stacked widgets...%d vs %d stacks", index,
               _ui->stackedWidget->count());
    _ui->treeView->setModel(_indexModel);
}

// Works on a copy of the titles and writes back only those that were consumed. After an error,
// boxes from index onward keep their digit, and the caller notices the failure by comparing index
// with the page count.
void PreferencesDialog::parseModel(QList<QGroupBox*>& boxes, QStandardItem* parentItem, int level, int& index)
{
    QStringList titles;
    titles.reserve(boxes.size());
    for (const QGroupBox* box : boxes)
        titles.append(box->title());
    const int first = index;
    parseNavigationTitles(titles, parentItem, level, index);
    for (int i = first; i < index; ++i)
        boxes[i]->setTitle(titles.at(i));
}

// A small screen scrolls a long page instead of squeezing its labels and sliders.
void PreferencesDialog::putPagesInScrollAreas()
{
    QStackedWidget* stack = _ui->stackedWidget;
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* page = stack->widget(i);
        // A page that already is a scroll area stays as it is, and is not wrapped twice.
        if (qobject_cast<QScrollArea*>(page))
            continue;
        // removeWidget() takes the page out of the stack without deleting it; setWidget() below
        // then hands its ownership to the scroll area.
        stack->removeWidget(page);
        auto* area = new QScrollArea(stack);
        // A name of its own, so that a search for the page's name still finds the page and not the
        // area around it.
        area->setObjectName(page->objectName() + QStringLiteral("_scrollArea"));
        area->setFrameShape(QFrame::NoFrame);
        // Lets the page follow the size of the area; otherwise it would keep its own size and not
        // use the width available.
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(page);
        // Going back in at the same position keeps the page order, on which the item indexes of
        // the navigation tree rely.
        stack->insertWidget(i, area);
    }
    // Removing and inserting pages can move the current index, so the first page is selected
    // again.
    stack->setCurrentIndex(0);
}

void PreferencesDialog::fitToScreen()
{
    // The navigation needs no more than its longest title; the page gets the rest.
    _ui->treeView->setMaximumWidth(260);
    // With no screen to measure, the dialog keeps the size given by the form.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The form's size is only ever reduced. On 1366 x 728 available, the limits are 1229 x 618, so
    // a 1000 x 700 dialog becomes 1000 x 618. The product is taken before the division to keep the
    // integer arithmetic from rounding the ratio to 0.
    const QSize wanted = size();
    // Room left for the window frame and a panel.
    resize(std::min(wanted.width(), available.width() * 9 / 10),
           std::min(wanted.height(), available.height() * 85 / 100));
}

// Returns the boxes in page order and, as a side effect, passes each one to addParameters(), so
// calling it is more than a lookup.
QList<QGroupBox*> PreferencesDialog::getGroupBoxes()
{
    QList<QGroupBox*> boxes;
    for (int i = 0; i < _ui->stackedWidget->count(); ++i) {
        QGroupBox* box = nullptr;
        QWidget* page = _ui->stackedWidget->widget(i);
        // putPagesInScrollAreas() has wrapped the pages, so the group box is a child of the widget
        // inside the area.
        if (auto* area = qobject_cast<QScrollArea*>(page))
            page = area->widget();
        // Takes the first group box among the direct children; boxes nested deeper are part of the
        // panel's content and get no tree item.
        for (QObject* child : page->children()) {
            if ((box = qobject_cast<QGroupBox*>(child)))
                break;
        }
        if (box) {
            boxes.append(box);
            addParameters(box);
        } else {
            // The position in the returned list serves as page index, so each page must supply a
            // box: skipping page 3 would give the box of page 4 the index 3.
            UERROR("A QGroupBox must be included in the first level of children in stacked widget, index=%d", i);
        }
    }
    return boxes;
}

void PreferencesDialog::clicked(const QModelIndex& index)
{
    if (!_indexModel)
        return;
    // itemFromIndex() gives null for an invalid index, and the page then stays as it is.
    if (QStandardItem* item = _indexModel->itemFromIndex(index))
        _ui->stackedWidget->setCurrentIndex(item->data().toInt());
}

void PreferencesDialog::changeWorkingDirectory()
{
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Working directory"), getWorkingDirectory(),
                                                          QFileDialog::ShowDirsOnly);
    // An empty path means the user cancelled, and the current directory is kept.
    if (dir.isEmpty())
        return;
    UDEBUG("New working directory = %s", dir.toLocal8Bit().constData());
    // Changing the text emits textChanged just as typing does, so whatever listens to the line
    // edit also sees a directory picked here.
    _ui->lineEdit_workingDirectory->setText(dir);
}

void PreferencesDialog::changeDictionaryPath()
{
    // The file dialog opens at the current dictionary, or in the working directory while none is
    // set.
    const QString current = _ui->lineEdit_dictionaryPath->text();
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Dictionary"), current.isEmpty() ? getWorkingDirectory() : current);
    if (!path.isEmpty())
        _ui->lineEdit_dictionaryPath->setText(path);
}

// ---------------------------------------------------------------------------
// Getters

int PreferencesDialog::getGeneralLoggerLevel() const
{
    // Like the getters after it, this reads the widget itself, so it also returns an edit that has
    // not been applied yet. The value is the position in the combo box, which ties its meaning to
    // the order of the entries in the form.
    return _ui->comboBox_loggerLevel->currentIndex();
}
int PreferencesDialog::getGeneralLoggerEventLevel() const
{
    return _ui->comboBox_loggerEventLevel->currentIndex();
}
int PreferencesDialog::getGeneralLoggerPauseLevel() const
{
    return _ui->comboBox_loggerPauseLevel->currentIndex();
}
int PreferencesDialog::getGeneralLoggerType() const
{
    return _ui->comboBox_loggerType->currentIndex();
}
bool PreferencesDialog::getGeneralLoggerPrintTime() const
{
    return _ui->checkBox_logger_printTime->isChecked();
}
bool PreferencesDialog::isVerticalLayoutUsed() const
{
    return _ui->checkBox_verticalLayoutUsed->isChecked();
}
bool PreferencesDialog::isImageFlipped() const
{
    return _ui->checkBox_imageFlipped->isChecked();
}
bool PreferencesDialog::imageRejectedShown() const
{
    return _ui->checkBox_imageRejectedShown->isChecked();
}
bool PreferencesDialog::imageHighestHypShown() const
{
    return _ui->checkBox_imageHighestHypShown->isChecked();
}
bool PreferencesDialog::beepOnPause() const
{
    return _ui->checkBox_beep->isChecked();
}
int PreferencesDialog::getKeypointsOpacity() const
{
    return _ui->horizontalSlider_keypointsOpacity->value();
}
bool PreferencesDialog::isImagesKept() const
{
    return _ui->general_checkBox_imagesKept->isChecked();
}

int PreferencesDialog::getImageCacheMegabytes() const
{
    return _ui->general_spinBox_imageCacheMb->value();
}

int PreferencesDialog::getTheme() const
{
    return _ui->comboBox_theme->currentIndex();
}

double PreferencesDialog::getGeneralImageRate() const
{
    return _ui->general_doubleSpinBox_imgRate->value();
}
bool PreferencesDialog::getGeneralAutoRestart() const
{
    return _ui->general_checkBox_autoRestart->isChecked();
}
int PreferencesDialog::getSourceType() const
{
    // The combo index, one less than the matching Src value: 0 stands for kSrcUsbDevice (1) and 4
    // for kSrcRosBag (5). Add 1 before comparing with Src.
    return _ui->source_comboBox_type->currentIndex();
}
QString PreferencesDialog::getSourceTypeStr() const
{
    return _ui->source_comboBox_type->currentText();
}
int PreferencesDialog::getSourceWidth() const
{
    return _ui->source_spinBox_imgWidth->value();
}
int PreferencesDialog::getSourceHeight() const
{
    return _ui->source_spinBox_imgheight->value();
}
int PreferencesDialog::getSourceUsbDeviceId() const
{
    return _ui->source_usbDevice_spinBox_id->value();
}
QString PreferencesDialog::getSourceImagesPath() const
{
    return _ui->source_images_lineEdit_path->text();
}
int PreferencesDialog::getSourceImagesStartPos() const
{
    return _ui->source_images_spinBox_startPos->value();
}
bool PreferencesDialog::getSourceImagesRefreshDir() const
{
    return _ui->source_images_refreshDir->isChecked();
}
QString PreferencesDialog::getSourceVideoPath() const
{
    return _ui->source_video_lineEdit_path->text();
}
QString PreferencesDialog::getSourceDatabasePath() const
{
    return _ui->source_database_lineEdit_path->text();
}
bool PreferencesDialog::getSourceDatabaseIgnoreChildren() const
{
    return _ui->source_database_checkBox_ignoreChildren->isChecked();
}
QString PreferencesDialog::getSourceBagPath() const
{
    return _ui->source_bag_lineEdit_path->text();
}
QString PreferencesDialog::getSourceBagTopic() const
{
    return _ui->source_bag_lineEdit_topic->text();
}
void PreferencesDialog::setBagSourceAvailable(bool available)
{
    // The flag is kept even if the cast below fails and no row can be hidden. Hiding the row does
    // not change the current entry, so getSourceType() can still report the bag source.
    _bagSourceAvailable = available;
    // Hidden in the list rather than removed: the stored type keeps its index.
    if (auto* view = qobject_cast<QListView*>(_ui->source_comboBox_type->view()))
        view->setRowHidden(kSrcRosBag - 1, !available);
}
bool PreferencesDialog::isBagSourceAvailable() const
{
    return _bagSourceAvailable;
}

QString PreferencesDialog::getWorkingDirectory() const
{
    return _ui->lineEdit_workingDirectory->text();
}
double PreferencesDialog::getLoopThr() const
{
    return _ui->general_doubleSpinBox_hardThr->value();
}
double PreferencesDialog::getRetrievalThr() const
{
    return _ui->general_doubleSpinBox_retrievalThr->value();
}
double PreferencesDialog::getVpThr() const
{
    return _ui->general_doubleSpinBox_vp->value();
}
double PreferencesDialog::getTimeLimit() const
{
    return _ui->general_doubleSpinBox_timeThr->value();
}

// Works only after the constructor has renamed the widgets to their keys. Gives null for a key
// without a widget on the pages, so callers have to test the result.
QObject* PreferencesDialog::findParameterWidget(const std::string& key) const
{
    return _ui->stackedWidget->findChild<QObject*>(QString::fromStdString(key));
}

// Group boxes are searched by their form name, unlike parameter widgets. The result is null if no
// group box on the pages has that name.
QGroupBox* PreferencesDialog::panelBox(const char* objectName) const
{
    return _ui->stackedWidget->findChild<QGroupBox*>(QLatin1String(objectName));
}

} // namespace zelmar
