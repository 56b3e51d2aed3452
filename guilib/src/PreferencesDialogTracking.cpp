// Change tracking: which parameters and panels changed since the last write,
// the dialog buttons, the panel reset and the setters used by the main window.
#include "PreferencesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>

#include <korvo/ULogger.h>
#include <zelmar/core/ParameterCodec.h>

#include "ui_preferencesDialog.h"

namespace zelmar {

// Connects the change signal of each widget that stands for a core parameter to the addParameter
// slot taking the same argument type. The list comes from the defaults, so a parameter without a
// widget is logged and passed over, and edits to it are not tracked. The qOverload wrappers are
// needed because addParameter has several overloads.
void PreferencesDialog::setupSignals()
{
    const ParametersMap defaults = Parameters::getDefaultParameters();
    for (const auto& entry : defaults) {
        const std::string& key = entry.first;
        QObject* w = findParameterWidget(key);
        if (!w) {
            UWARN("Can't find the related QObject for parameter %s", key.c_str());
            continue;
        }
        if (auto* c = qobject_cast<QSpinBox*>(w))
            connect(c, qOverload<int>(&QSpinBox::valueChanged), this, qOverload<int>(&PreferencesDialog::addParameter));
        else if (auto* c = qobject_cast<QDoubleSpinBox*>(w))
            connect(c, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                    qOverload<double>(&PreferencesDialog::addParameter));
        else if (auto* c = qobject_cast<QComboBox*>(w))
            connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    qOverload<int>(&PreferencesDialog::addParameter));
        else if (auto* c = qobject_cast<QCheckBox*>(w))
            connect(c, &QCheckBox::stateChanged, this, qOverload<int>(&PreferencesDialog::addParameter));
        else if (auto* c = qobject_cast<QLineEdit*>(w))
            connect(c, &QLineEdit::textChanged, this, qOverload<const QString&>(&PreferencesDialog::addParameter));
        else
            UWARN("QObject called %s can't be cast to a supported widget", key.c_str());
    }
}

// sender() is set only while a slot runs because of a signal, and it is the only way to learn
// which widget changed. Code that already holds the widget must call the overload taking the
// object instead.
void PreferencesDialog::addParameter(int value)
{
    if (!sender()) {
        UERROR("This slot must be triggered by a signal, not a direct call...");
        return;
    }
    addParameter(sender(), value);
}

void PreferencesDialog::addParameter(double value)
{
    if (!sender()) {
        UERROR("This slot must be triggered by a signal, not a direct call...");
        return;
    }
    addParameter(sender(), value);
}

void PreferencesDialog::addParameter(const QString& value)
{
    if (!sender()) {
        UERROR("This slot must be triggered by a signal, not a direct call...");
        return;
    }
    addParameter(sender(), value);
}

// Choosing a strategy also records the parameters in the group box that belongs to it, even those
// the user never touched. For the first strategy, 1 records the similarity box, 2 the epipolar box
// and 0 nothing more. A strategy's combo box must not be a direct child of the box it selects:
// addParameters would come back here through addParameter and recurse without end.
void PreferencesDialog::recordStrategyPanel(const QObject* widget, int value)
{
    const std::string name = widget->objectName().toStdString();
    const char* box = nullptr;
    if (name == Parameters::kZelmarVhStrategy()) {
        if (value == 1)
            box = "groupBox_vh_similarity";
        else if (value == 2)
            box = "groupBox_vh_epipolar";
    } else if (name == Parameters::kKpDetectorStrategy()) {
        // The value is the index into this table, so 0 selects surf, 1 star and 2 sift. The order
        // must follow the entries of the combo box, and the range check below must follow the
        // table's length.
        static const char* const detectors[] = {"groupBox_detector_surf", "groupBox_detector_star",
                                                "groupBox_detector_sift"};
        if (value >= 0 && value < 3)
            box = detectors[value];
    } else if (name == Parameters::kKpDescriptorStrategy()) {
        // The value is not looked at here: each descriptor choice records the same box.
        box = "groupBox_surfDescriptor";
    }
    if (box)
        addParameters(panelBox(box));
}

// The null check has to come first, because recordStrategyPanel reads the object's name without
// testing the pointer.
void PreferencesDialog::addParameter(const QObject* widget, int value)
{
    if (!widget) {
        UERROR("Object is null");
        return;
    }
    recordStrategyPanel(widget, value);
    addParameter(widget, QString::fromStdString(ParameterCodec::encodeInt(value)));
}

// Unlike the integer case, the codec is given the parameter's name along with the number.
void PreferencesDialog::addParameter(const QObject* widget, double value)
{
    if (!widget) {
        UERROR("Object is null");
        return;
    }
    addParameter(widget, QString::fromStdString(ParameterCodec::encode(widget->objectName().toStdString(), value)));
}

// The int and double overloads end here. The object name serves as the parameter key, so renaming
// a widget in the form changes what is recorded.
void PreferencesDialog::addParameter(const QObject* widget, const QString& value)
{
    if (!widget) {
        UERROR("Object is null");
        return;
    }
    const std::string key = widget->objectName().toLatin1().toStdString();
    // emplace leaves an existing entry alone. Without the erase, the first edit of a parameter
    // would win over later ones.
    _modifiedParameters.erase(key);
    // UTF-8, as setParameter() reads it: a path outside Latin-1 (or any
    // non-ASCII path, on a UTF-8 system) must reach the core unchanged.
    _modifiedParameters.emplace(key, value.toStdString());
}

// Records what the widgets show now, changed or not. Only direct children are visited, so a widget
// inside a nested box or container is missed unless that box is passed too. Labels, layouts and
// other children match none of the casts and are ignored.
void PreferencesDialog::addParameters(const QGroupBox* box)
{
    if (!box)
        return;
    for (QObject* child : box->children()) {
        if (auto* c = qobject_cast<QSpinBox*>(child))
            addParameter(c, c->value());
        else if (auto* c = qobject_cast<QDoubleSpinBox*>(child))
            addParameter(c, c->value());
        else if (auto* c = qobject_cast<QComboBox*>(child))
            addParameter(c, c->currentIndex());
        else if (auto* c = qobject_cast<QCheckBox*>(child))
            addParameter(c, c->isChecked() ? 1 : 0);
        else if (auto* c = qobject_cast<QLineEdit*>(child))
            addParameter(c, c->text());
    }
}

// Collects the values of all panels by borrowing _modifiedParameters as the place addParameters
// writes to. The pending edits are set aside, the map is emptied and filled from the boxes, and
// then the edits are put back. Without the last step every parameter would count as modified and
// closing with OK would write settings.
ParametersMap PreferencesDialog::getAllParameters()
{
    const ParametersMap kept = _modifiedParameters;
    // Starting from an empty map keeps the result to what the boxes hold. An entry left from
    // earlier tracking would otherwise slip in.
    _modifiedParameters.clear();
    for (const QGroupBox* box : getGroupBoxes())
        addParameters(box);
    ParametersMap all = _modifiedParameters;
    _modifiedParameters = kept;
    return all;
}

// Flags are added with a bitwise or, so marking one panel keeps the mark of the other. A flag
// alone is enough for closeDialog to write, even with no modified parameter.
void PreferencesDialog::makeObsoleteGeneralPanel()
{
    UDEBUG("%s", "");
    _obsoletePanels |= kPanelGeneral;
}

void PreferencesDialog::makeObsoleteSourcePanel()
{
    UDEBUG("%s", "");
    _obsoletePanels |= kPanelSource;
}

// The gate before each write in this code: on false, closeDialog keeps the dialog open, resetApply
// writes nothing, and the setters below reload with readSettingsBegin.
bool PreferencesDialog::validateForm()
{
    return true;
}

void PreferencesDialog::closeDialog(QAbstractButton* button)
{
    switch (_ui->buttonBox_global->buttonRole(button)) {
    case QDialogButtonBox::AcceptRole:
        // Accepting without a changed panel or parameter closes the dialog and leaves the stored
        // settings untouched.
        if ((_obsoletePanels & kPanelAll) || !_modifiedParameters.empty()) {
            if (!validateForm())
                return;
            writeSettings();
        }
        accept();
        break;
    case QDialogButtonBox::RejectRole:
        reject();
        break;
    default:
        break;
    }
}

// QDialog also calls this when Escape is pressed, so leaving by keyboard undoes the edits just as
// the button does.
void PreferencesDialog::reject()
{
    // Cancelled edits would otherwise reach the core with the next start
    // (getAllParameters) and the file with the next write from a setter slot:
    // the widgets go back to what is stored before the tracking is dropped.
    if (_initialized) {
        readSettings();
        if (_predictionPanelReady)
            setupPredictionPanel();
        setupKpRoiPanel();
    }
    // The tracking is cleared after the reload, not before: putting stored values back into
    // widgets can fire their change signals, and addParameter would record those as new edits.
    _modifiedParameters.clear();
    _obsoletePanels = PANEL_FLAGS();
    QDialog::reject();
}

// Reset touches only the page being shown and leaves the dialog open. Apply writes without first
// testing for changes, as closeDialog does.
void PreferencesDialog::resetApply(QAbstractButton* button)
{
    switch (_ui->buttonBox_local->buttonRole(button)) {
    case QDialogButtonBox::ResetRole:
        resetSettings(_ui->stackedWidget->currentIndex());
        break;
    case QDialogButtonBox::ApplyRole:
        if (validateForm())
            writeSettings();
        break;
    default:
        break;
    }
}

// The index of the stacked page is used as an index into getGroupBoxes(), so both must keep the
// same order. An index of -1, which an empty stack reports, is refused by the range check.
void PreferencesDialog::resetSettings(int panel)
{
    const QList<QGroupBox*> boxes = getGroupBoxes();
    if (panel < 0 || panel >= boxes.size()) {
        UWARN("panel number and the number of stacked widget doesn't match");
        return;
    }
    const QGroupBox* box = boxes.at(panel);
    // These two boxes hold settings of the interface, whose defaults come from the
    // interfaceSettings() table and not from the core's parameters.
    if (box == _ui->groupBox_generalSettingsGui || box == _ui->groupBox_11) {
        const PanelFlag flag = box == _ui->groupBox_11 ? kPanelSource : kPanelGeneral;
        for (const InterfaceSetting& s : interfaceSettings()) {
            if (s.panel != flag || !s.restoredByDefaults)
                continue;
            // A name that matches no widget gives null; the casts then give null as well and the
            // row has no effect. The default is stored as a double for each kind of widget, so 1.0
            // checks a box or selects the entry at index 1.
            QWidget* w = findChild<QWidget*>(QLatin1String(s.widget));
            if (auto* c = qobject_cast<QCheckBox*>(w))
                c->setChecked(s.defaultValue != 0.0);
            else if (auto* c = qobject_cast<QComboBox*>(w))
                c->setCurrentIndex(static_cast<int>(s.defaultValue));
            else if (auto* c = qobject_cast<QSpinBox*>(w))
                c->setValue(static_cast<int>(s.defaultValue));
            else if (auto* c = qobject_cast<QDoubleSpinBox*>(w))
                c->setValue(s.defaultValue);
        }
        return;
    }

    const ParametersMap defaults = Parameters::getDefaultParameters();
    bool prediction = false;
    bool roi = false;
    for (const QObject* child : box->children()) {
        const std::string key = child->objectName().toStdString();
        auto it = defaults.find(key);
        // The working directory holds the user's memory: defaults never move it.
        if (it == defaults.end() || key == Parameters::kZelmarWorkingDirectory())
            continue;
        // The default goes through the widget, whose change signal then records it as an edit.
        // Nothing is stored until Apply or OK, and a widget already at its default emits nothing.
        setParameter(key, it->second);
        if (qobject_cast<const QLineEdit*>(child)) {
            prediction = prediction || key == Parameters::kBayesPredictionLC();
            roi = roi || key == Parameters::kKpRoiRatios();
        }
    }
    // The dependent panels are set up once, after the loop, when all defaults of the box are in
    // place.
    if (prediction)
        setupPredictionPanel();
    if (roi)
        setupKpRoiPanel();
}

// True means that the codec accepted the text, not that the widget shows exactly that number: a
// spin box clamps to its own range, so 150 in a box ending at 100 shows 100 and still returns
// true.
bool PreferencesDialog::setParameter(const std::string& key, const std::string& value)
{
    UDEBUG("%s=%s", key.c_str(), value.c_str());
    QObject* w = findParameterWidget(key);
    if (!w) {
        UWARN("Can't find the related QObject for parameter %s", key.c_str());
        return false;
    }
    // The codec reads the text; the widget gets a value and shows it in the
    // user's locale. A refused text leaves the widget as it is.
    std::string error;
    bool ok = true;
    if (auto* c = qobject_cast<QSpinBox*>(w)) {
        int i = 0;
        // The assignment inside the condition is intended: the codec's verdict is kept in ok for
        // the shared warning and the return value below.
        if ((ok = ParameterCodec::toInt(key, value, i, &error)))
            c->setValue(i);
    } else if (auto* c = qobject_cast<QDoubleSpinBox*>(w)) {
        double d = 0.0;
        if ((ok = ParameterCodec::toReal(key, value, d, &error)))
            c->setValue(d);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        int i = 0;
        if ((ok = ParameterCodec::toInt(key, value, i, &error)))
            c->setCurrentIndex(i);
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        bool b = false;
        if ((ok = ParameterCodec::toBool(key, value, b, &error)))
            c->setChecked(b);
    } else if (auto* c = qobject_cast<QLineEdit*>(w)) {
        std::string canonical;
        if ((ok = ParameterCodec::decode(key, value, &canonical, &error)))
            c->setText(QString::fromStdString(canonical));
    } else {
        UWARN("QObject called %s can't be cast to a supported widget", key.c_str());
        return false;
    }
    if (!ok)
        UWARN("%s", error.c_str());
    return ok;
}

// ---------------------------------------------------------------------------
// Values changed outside the dialog

namespace {

// Sets the widget when it does not already show the value; true when it changed.
template <class Widget, class Value>
bool changeValue(Widget* widget, Value value)
{
    // The comparison is exact. A double spin box rounds to its number of decimals, so 0.125 given
    // to a box with two decimals never matches and counts as a change at each call.
    if (widget->value() == value)
        return false;
    widget->setValue(value);
    return true;
}

} // namespace

// The percentage becomes a ratio, so 15 is stored as 0.15. The change is written at once, without
// waiting for the dialog to be accepted, and an equal value returns early to avoid a needless
// write.
void PreferencesDialog::setHardThr(int percent)
{
    const double value = double(percent) / 100.0;
    UDEBUG("PreferencesDialog::setHardThr(%f)", value);
    if (!changeValue(_ui->general_doubleSpinBox_hardThr, value))
        return;
    validateForm() ? writeSettings() : readSettingsBegin();
}

void PreferencesDialog::setRetrievalThr(int percent)
{
    const double value = double(percent) / 100.0;
    UDEBUG("reactivation thr=%f", value);
    if (!changeValue(_ui->general_doubleSpinBox_retrievalThr, value))
        return;
    validateForm() ? writeSettings() : readSettingsBegin();
}

void PreferencesDialog::setImgRate(double rate)
{
    UDEBUG("imgRate=%2.2f", rate);
    if (!changeValue(_ui->general_doubleSpinBox_imgRate, rate))
        return;
    validateForm() ? writeSettings() : readSettingsBegin();
}

// A check box has no value() for changeValue to read, so the same test and early return are
// spelled out here.
void PreferencesDialog::setAutoRestart(bool on)
{
    UDEBUG("autoRestart=%d", on ? 1 : 0);
    if (_ui->general_checkBox_autoRestart->isChecked() == on)
        return;
    _ui->general_checkBox_autoRestart->setChecked(on);
    validateForm() ? writeSettings() : readSettingsBegin();
}

void PreferencesDialog::setTimeLimit(double seconds)
{
    UDEBUG("timeLimit=%fs", seconds);
    if (!changeValue(_ui->general_doubleSpinBox_timeThr, seconds))
        return;
    validateForm() ? writeSettings() : readSettingsBegin();
}

} // namespace zelmar
