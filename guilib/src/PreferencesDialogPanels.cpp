// The Bayes prediction panel, the keypoint region of interest and the choice
// of an image source.
#include "PreferencesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <korvo/UConversion.h>
#include <korvo/ULogger.h>
#include <zelmar/core/ParameterCodec.h>

#include "Plot.h"
#include "ui_preferencesDialog.h"

namespace zelmar {

// Turns slider percents into the curve, the sum and the parameter text. Entry 0 counts in the sum
// and the text but has no point on the curve, entry 1 is the centre of the curve, and each later
// entry is mirrored on both sides. {10, 30, 20} gives x = {-1, 0, 1}, y = {0.2, 0.3, 0.2} and a
// sum of 0.1 + 0.3 + 2 * 0.2 = 0.8. With fewer than two entries the result is returned before
// anything is filled in.
PredictionValues computePrediction(const QVector<int>& sliderPercents)
{
    PredictionValues result;
    if (sliderPercents.size() < 2)
        return result;
    // The size check above keeps n at 0 or more, so the arrays have at least the one centre point
    // that entry 1 writes to.
    const int n = sliderPercents.size() - 2;
    result.x.fill(0.0f, 2 * n + 1);
    result.y.fill(0.0f, 2 * n + 1);
    std::vector<double> values;
    for (int i = 0; i < sliderPercents.size(); ++i) {
        const float v = float(sliderPercents.at(i)) / 100.0f;
        result.sum += v;
        if (i == 1) {
            result.y[n] = v;
            result.x[n] = 0.0f;
        } else if (i > 1) {
            // Entry 2 is the first neighbour, so k runs from 1 to n, and both n - k and n + k stay
            // inside the 2n + 1 points.
            const int k = i - 1;
            result.y[n - k] = result.y[n + k] = v;
            result.x[n - k] = float(-k);
            result.x[n + k] = float(k);
            result.sum += v; // a neighbour counts on both sides
        }
        // The text gets each entry once, in slider order. The mirroring concerns the curve and the
        // sum, so parsePrediction can turn the text back into one percent per slider.
        values.push_back(v);
    }
    result.text = QString::fromStdString(ParameterCodec::encodeReals(Parameters::kBayesPredictionLC(), values));
    // The sum is built from rounded floats, so a set meant to add up to 1 may land slightly above
    // it. As the inputs are whole percents, the next real total is 1.01, which the 1.001 limit
    // still refuses. A sum of 0, with all sliders down, is invalid too.
    if (result.sum <= 0.0f || result.sum > 1.001f)
        result.sumState = PredictionValues::kSumInvalid;
    else if (result.sum == 1.0f)
        result.sumState = PredictionValues::kSumExact;
    else
        result.sumState = PredictionValues::kSumValid;
    return result;
}

// The colour goes into the font tag that updatePredictionLC builds for the sum label. The valid
// state leaves the switch and shares the black of the final return.
QString predictionSumColor(PredictionValues::SumState state)
{
    switch (state) {
    case PredictionValues::kSumInvalid:
        return QStringLiteral("#FF0000");
    case PredictionValues::kSumExact:
        return QStringLiteral("#FFa500");
    case PredictionValues::kSumValid:
        break;
    }
    return QStringLiteral("#000000");
}

// Gives one percent for each part of the text, including parts that fail, so that index i here is
// still slider i. A failed part becomes 0 and is added to badParts, which may be null when the
// caller doesn't need the list.
QVector<int> parsePrediction(const QString& text, QStringList* badParts)
{
    QVector<int> percents;
    // split keeps empty parts, so two spaces in a row make an extra entry. setupPredictionPanel
    // splits the same way and relies on both counts being equal.
    for (const QString& part : text.split(' ')) {
        float value = 0.0f;
        if (!uParseNumber(part.toStdString(), value)) {
            value = 0.0f;
            if (badParts)
                badParts->append(part);
        }
        // Sliders hold whole percents, so finer values are rounded: 0.126 becomes 13, and the text
        // written back from the sliders then holds 0.13.
        percents.append(qRound(value * 100.0f));
    }
    return percents;
}

// Reads four ratios as percents, for example "0 0 0.1 0.5" as {0, 0, 10, 50}. The return value
// tells whether there were four parts, and the vector is cleared after that check, so on false the
// caller's content is unchanged.
bool parseKpRoi(const QString& text, QVector<double>& percents)
{
    const QStringList parts = text.split(' ');
    if (parts.size() != 4)
        return false;
    percents.clear();
    for (const QString& part : parts) {
        double value = 0.0;
        uParseNumber(part.toStdString(), value);
        percents.append(value * 100.0);
    }
    return true;
}

// The reverse of parseKpRoi: percents of {0, 0, 10, 50} are divided by 100 and encoded as the
// ratios 0, 0, 0.1 and 0.5 in the same order.
QString kpRoiText(const QVector<double>& percents)
{
    std::vector<double> values;
    for (double p : percents)
        values.push_back(p / 100.0);
    return QString::fromStdString(ParameterCodec::encodeReals(Parameters::kKpRoiRatios(), values));
}

// ---------------------------------------------------------------------------
// Bayes prediction

void PreferencesDialog::setupPredictionPanel()
{
    // This local copy is what gets parsed further down. When the panel is set up again, moving a
    // slider runs updatePredictionLC, which rewrites the line edit while the remaining sliders
    // still wait for their values.
    const QString text = _ui->lineEdit_bayes_predictionLC->text();
    const QStringList parts = text.split(' ');
    // Two parts are the minimum, one for each of the two sliders that come with the form. Further
    // parts are neighbours.
    if (parts.size() < 2) {
        UERROR("The prediction string is not valid (prediction=\"%s\",size=%d)", text.toLocal8Bit().constData(),
               int(parts.size()));
        return;
    }
    // readSettingsEnd can run this setup more than once. The unique connection keeps the slot from
    // being called several times for one change of the spin box.
    connect(_ui->spinBox_bayes_neighbors, qOverload<int>(&QSpinBox::valueChanged), this,
            &PreferencesDialog::updatePredictionLCSliders, Qt::UniqueConnection);
    // Four parts mean two neighbours. The spin box signals a change only when its value differs,
    // so the sliders are also updated by the direct call that follows.
    _ui->spinBox_bayes_neighbors->setValue(int(parts.size()) - 2);
    updatePredictionLCSliders();
    // The counts differ when the text asks for more neighbours than the spin box or
    // updatePredictionLCSliders accepts. Going on would index past the end of the slider list.
    if (_predictionSliders.size() != parts.size()) {
        UERROR("The sliders list were not updated");
        return;
    }
    QStringList badParts;
    const QVector<int> percents = parsePrediction(text, &badParts);
    for (const QString& part : badParts)
        UWARN("conversion failed to float with string \"%s\"", part.toLocal8Bit().constData());
    for (int i = 0; i < percents.size(); ++i)
        _predictionSliders.at(i)->setValue(percents.at(i));
    // During the first setup the flag is still false, so the slider changes above leave the text
    // and the plot alone. It is set once all sliders hold their values, and the call after it does
    // the single refresh.
    _predictionPanelReady = true;
    updatePredictionLC();
}

namespace {

// Deletes the widgets and sub-layouts of a layout, leaving it empty.
void clearLayout(QLayout* layout)
{
    // takeAt hands over the item, so it has to be deleted here. Taking from index 0 until null
    // comes back empties the layout without an index that shifts.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A sub-layout is its own layout item: item and sub are the same object. It is deleted
        // once, and the continue keeps the code below from deleting it again.
        if (QLayout* sub = item->layout()) {
            clearLayout(sub);
            delete sub;
            continue;
        }
        // Deleting a layout or its item does not delete the widget it places, so the widget goes
        // first. For a spacer widget() is null, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
}

} // namespace

// Makes the slider list n + 2 long: the two sliders of the form, then one column created at run
// time for each neighbour. Columns are added and removed at the right end, so the sliders that
// remain keep their index and value.
void PreferencesDialog::updatePredictionLCSliders()
{
    const int n = _ui->spinBox_bayes_neighbors->value();
    // With 9 neighbours at most the list holds up to 11 sliders. A refused count leaves the list
    // as it was, which setupPredictionPanel detects by comparing sizes.
    if (n < 0 || n > 9) {
        UERROR("neighborsCount not valid (=%d)", n);
        return;
    }
    if (_predictionSliders.size() == 1) {
        _predictionSliders.clear();
        UWARN("The list of sliders is supposed to be pair");
    }
    // The two sliders of the form are put in once, vp at index 0 and lp at index 1, the order that
    // computePrediction and the parameter text use.
    if (_predictionSliders.isEmpty()) {
        for (QSlider* s : {_ui->verticalSlider_prediction_vp, _ui->verticalSlider_prediction_lp}) {
            _predictionSliders.append(s);
            connect(s, &QSlider::valueChanged, this, &PreferencesDialog::updatePredictionLC, Qt::UniqueConnection);
        }
    }
    QHBoxLayout* columns = _ui->horizontalLayout_prior_NP;
    while (_predictionSliders.size() < n + 2) {
        // The list already holds the two fixed sliders, so the first column created has k = 2 - 1
        // = 1 and is called l1.
        const int k = int(_predictionSliders.size()) - 1;
        auto* column = new QVBoxLayout();
        auto* title = new QLabel(QStringLiteral("l%1").arg(k));
        title->setObjectName(QStringLiteral("label_prediction_l%1").arg(k));
        title->setAlignment(Qt::AlignCenter);
        auto* slider = new QSlider(Qt::Vertical);
        slider->setObjectName(QStringLiteral("verticalSlider_prediction_l%1").arg(k));
        auto* sliderRow = new QHBoxLayout();
        sliderRow->addWidget(slider);
        auto* value = new QLabel();
        value->setObjectName(QStringLiteral("label_prediction_l%1_value").arg(k));
        value->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        column->addLayout(sliderRow);
        column->addWidget(value);
        // The labels and the slider were created without a parent. Adding the column to the form's
        // layout gives them the widget which that layout manages, and it then owns them.
        columns->addLayout(column);
        _predictionSliders.append(slider);
        connect(slider, &QSlider::valueChanged, this, &PreferencesDialog::updatePredictionLC);
        connect(slider, &QSlider::valueChanged, value, qOverload<int>(&QLabel::setNum));
    }
    // Since n is at least 0, the list does not shrink below the two sliders of the form.
    while (_predictionSliders.size() > n + 2 && columns->count() > 0) {
        QLayoutItem* item = columns->takeAt(columns->count() - 1);
        if (QLayout* column = item->layout()) {
            // The slider is deleted together with its column, so its pointer in the list dangles
            // until removeLast drops it at the end of this pass.
            clearLayout(column);
            delete column;
        } else {
            delete item->widget();
            delete item;
        }
        _predictionSliders.removeLast();
    }
    // Needed when the neighbour count changes, because adding or removing a slider emits no
    // valueChanged by itself. Before the panel is ready this call returns at once.
    updatePredictionLC();
}

void PreferencesDialog::updatePredictionLC()
{
    // Until the text has been read into the sliders, their values mean nothing and would overwrite
    // the parameter in the line edit.
    if (!_predictionPanelReady)
        return;
    if (_predictionSliders.size() < 2) {
        UERROR("Not enough slider in the list (%d)", int(_predictionSliders.size()));
        return;
    }
    QVector<int> percents;
    for (const QSlider* s : _predictionSliders)
        percents.append(s->value());
    const PredictionValues p = computePrediction(percents);

    QLabel* sum = _ui->label_prediction_sum;
    // Shown in the user's locale, as the spin boxes show theirs.
    sum->setText(QStringLiteral("<font color=%1>%2</font>")
                     .arg(predictionSumColor(p.sumState), QLocale().toString(double(p.sum), 'g', 6)));
    // An invalid sum is shown in red and logged, but the plot and the line edit below are updated
    // all the same, so the text follows the sliders in any state.
    if (p.sumState == PredictionValues::kSumInvalid)
        UWARN("The prediction is not valid (the sum must be between >0 && <=1) (sum=%f)", double(p.sum));

    // The old curve is removed first, otherwise each slider move would add one more curve to the
    // plot.
    _ui->predictionPlot->removeCurves();
    _ui->predictionPlot->addCurve(new PlotCurve(QStringLiteral("Prediction"), p.x, p.y, _ui->predictionPlot));

    _ui->lineEdit_bayes_predictionLC->setText(p.text);
}

// ---------------------------------------------------------------------------
// Region of interest

void PreferencesDialog::setupKpRoiPanel()
{
    const QString text = _ui->lineEdit_kp_roi->text();
    QVector<double> percents;
    if (!parseKpRoi(text, percents)) {
        UERROR("ROI must have 4 values (%s)", text.toLocal8Bit().constData());
        return;
    }
    QDoubleSpinBox* boxes[] = {_ui->doubleSpinBox_kp_roi0, _ui->doubleSpinBox_kp_roi1, _ui->doubleSpinBox_kp_roi2,
                               _ui->doubleSpinBox_kp_roi3};
    // All four values were parsed before the first box changes, so a rewrite of the line edit in
    // between cannot alter what the remaining boxes receive.
    for (int i = 0; i < 4; ++i)
        boxes[i]->setValue(percents.at(i));
}

// Writes the boxes back as text in the order 0 to 3, the same order setupKpRoiPanel reads them in.
void PreferencesDialog::updateKpROI()
{
    const QVector<double> percents = {_ui->doubleSpinBox_kp_roi0->value(), _ui->doubleSpinBox_kp_roi1->value(),
                                      _ui->doubleSpinBox_kp_roi2->value(), _ui->doubleSpinBox_kp_roi3->value()};
    _ui->lineEdit_kp_roi->setText(kpRoiText(percents));
}

// ---------------------------------------------------------------------------
// Image sources

void PreferencesDialog::selectSource()
{
    // The undefined source stands for "take the type now chosen in the combo box", and it also
    // keeps the result from being applied at once.
    selectSource(kSrcUndef);
}

// Lets the user pick a folder or file for a source and enters it in the form. A cancelled dialog
// or a path that doesn't exist leaves the fields as they are. The type combo box is set after the
// choice is accepted, so a cancel doesn't switch the source either.
void PreferencesDialog::selectSource(Src src)
{
    UDEBUG("PreferencesDialog::selectSource()");
    const bool fromDialog = src == kSrcUndef;
    if (fromDialog) {
        // These indexes must agree with the setCurrentIndex calls below and in useSource: 1
        // images, 2 video, 3 database, 4 bag. Index 0 and anything else means the USB device.
        switch (_ui->source_comboBox_type->currentIndex()) {
        case 1:
            src = kSrcImages;
            break;
        case 2:
            src = kSrcVideo;
            break;
        case 3:
            src = kSrcDatabase;
            break;
        case 4:
            src = kSrcRosBag;
            break;
        default:
            src = kSrcUsbDevice;
            break;
        }
    }

    switch (src) {
    case kSrcImages: {
        const QString dir = QFileDialog::getExistingDirectory(this, QString(), _ui->source_images_lineEdit_path->text(),
                                                              QFileDialog::ShowDirsOnly);
        if (!dir.isEmpty() && QDir(dir).exists()) {
            const QStringList filters = {"*.jpg", "*.ppm", "*.bmp", "*.png", "*.pnm"};
            // Hidden and system entries count here, so this message is for a folder that holds
            // nothing at all. A folder holding just other kinds of files gets the message about
            // formats instead.
            if (QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
                QMessageBox::information(this, tr("Zelmar"),
                                         tr("The folder \"%1\" is empty: choose a folder that holds the images.")
                                             .arg(QDir::toNativeSeparators(dir)),
                                         QMessageBox::Ok);
            } else if (QDir(dir).entryList(filters).isEmpty()) {
                QMessageBox::information(this, tr("Zelmar"),
                                         tr("Images must be one of these formats: ") + filters.join(' '),
                                         QMessageBox::Ok);
            } else {
                _ui->source_comboBox_type->setCurrentIndex(1);
                _ui->source_images_lineEdit_path->setText(dir);
                // Start position and refresh option belonged to the previous folder, so they are
                // reset for the new one.
                _ui->source_images_spinBox_startPos->setValue(1);
                _ui->source_images_refreshDir->setChecked(false);
            }
        }
        break;
    }
    case kSrcVideo: {
        const QString file = QFileDialog::getOpenFileName(
            this, tr("Select file"), _ui->source_video_lineEdit_path->text(), tr("Videos (*.avi *.mpg)"));
        if (!file.isEmpty() && QFileInfo::exists(file)) {
            _ui->source_comboBox_type->setCurrentIndex(2);
            _ui->source_video_lineEdit_path->setText(file);
        }
        break;
    }
    case kSrcDatabase: {
        const QString file = QFileDialog::getOpenFileName(
            this, tr("Select file"), _ui->source_database_lineEdit_path->text(), tr("Databases (*.db)"));
        if (!file.isEmpty() && QFileInfo::exists(file)) {
            _ui->source_comboBox_type->setCurrentIndex(3);
            _ui->source_database_lineEdit_path->setText(file);
        }
        break;
    }
    case kSrcRosBag: {
        // Without bag support no file dialog opens and the form stays unchanged.
        if (!_bagSourceAvailable)
            break;
        const QString file = QFileDialog::getOpenFileName(
            this, tr("Select file"), _ui->source_bag_lineEdit_path->text(), tr("ROS bags (*.bag)"));
        if (!file.isEmpty() && QFileInfo::exists(file)) {
            _ui->source_comboBox_type->setCurrentIndex(4);
            _ui->source_bag_lineEdit_path->setText(file);
        }
        break;
    }
    default:
        _ui->source_comboBox_type->setCurrentIndex(0);
        break;
    }

    // A choice made from within the dialog stays in the form as a pending edit. A source requested
    // directly has to take effect now, so it goes on to be validated and stored.
    if (fromDialog)
        return;
    applySourceChange();
}

// Selects a source whose location is already known, without a file dialog. It fills the same
// fields as selectSource and then applies the change at once.
void PreferencesDialog::useSource(Src src, const QString& location)
{
    switch (src) {
    case kSrcImages:
        _ui->source_comboBox_type->setCurrentIndex(1);
        _ui->source_images_lineEdit_path->setText(location);
        _ui->source_images_spinBox_startPos->setValue(1);
        _ui->source_images_refreshDir->setChecked(false);
        break;
    case kSrcVideo:
        _ui->source_comboBox_type->setCurrentIndex(2);
        _ui->source_video_lineEdit_path->setText(location);
        break;
    case kSrcDatabase:
        _ui->source_comboBox_type->setCurrentIndex(3);
        _ui->source_database_lineEdit_path->setText(location);
        break;
    case kSrcRosBag:
        // location is the bag's file; its topic stays the one chosen before.
        _ui->source_comboBox_type->setCurrentIndex(4);
        _ui->source_bag_lineEdit_path->setText(location);
        break;
    default:
        _ui->source_comboBox_type->setCurrentIndex(0);
        // For a USB device the location is its number as text: "2" selects device 2, and a text
        // that is no number gives 0.
        _ui->source_usbDevice_spinBox_id->setValue(location.toInt());
        break;
    }
    applySourceChange();
}

// Does nothing when no panel is marked as changed. A valid form is stored, which also emits the
// change signals. An invalid one is dropped by reading the stored settings back into the widgets,
// which happens a little later through a timer.
void PreferencesDialog::applySourceChange()
{
    if (!_obsoletePanels)
        return;
    if (validateForm())
        writeSettings();
    else
        readSettingsBegin();
}

} // namespace zelmar
