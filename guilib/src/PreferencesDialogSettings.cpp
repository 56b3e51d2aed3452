// The INI settings file: "Gui", "Camera" and "Core" sections, window
// geometry, custom entries and configuration files chosen by the user.
#include "PreferencesDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>

#include <korvo/UConversion.h>
#include <korvo/ULogger.h>
#include <zelmar/core/ParameterCodec.h>
#include <zelmar/core/Zelmar.h>

#include "ui_preferencesDialog.h"

namespace zelmar {

// The table drives both directions: readInterfaceSettings and writeInterfaceSettings walk the same
// rows, so a row added here is loaded and stored without further code. The kind must match the
// real class of the widget, because the code casts by it without a check.
const QVector<InterfaceSetting>& interfaceSettings()
{
    using S = InterfaceSetting;
    const auto gen = PreferencesDialog::kPanelGeneral;
    const auto src = PreferencesDialog::kPanelSource;
    // Built on the first call and shared afterwards, which is why a reference can be returned. The
    // start of the group decides which section call handles a row, and the widget name must match
    // the object name in the form, case included.
    static const QVector<InterfaceSetting> table = {
        {"Gui/General", "imagesKept", "general_checkBox_imagesKept", S::kCheck, 1, gen, true},
        {"Gui/General", "imageCacheMb", "general_spinBox_imageCacheMb", S::kSpin, 128, gen, true},
        {"Gui/General", "theme", "comboBox_theme", S::kCombo, 0, gen, true},
        {"Gui/General", "loggerLevel", "comboBox_loggerLevel", S::kCombo, 2, gen, true},
        {"Gui/General", "loggerEventLevel", "comboBox_loggerEventLevel", S::kCombo, 3, gen, true},
        {"Gui/General", "loggerPauseLevel", "comboBox_loggerPauseLevel", S::kCombo, 4, gen, true},
        {"Gui/General", "loggerType", "comboBox_loggerType", S::kCombo, 2, gen, false},
        {"Gui/General", "loggerPrintTime", "checkBox_logger_printTime", S::kCheck, 1, gen, true},
        {"Gui/General", "verticalLayoutUsed", "checkBox_verticalLayoutUsed", S::kCheck, 0, gen, false},
        {"Gui/General", "imageFlipped", "checkBox_imageFlipped", S::kCheck, 0, gen, false},
        {"Gui/General", "imageRejectedShown", "checkBox_imageRejectedShown", S::kCheck, 1, gen, false},
        {"Gui/General", "imageHighestHypShown", "checkBox_imageHighestHypShown", S::kCheck, 0, gen, false},
        {"Gui/General", "beep", "checkBox_beep", S::kCheck, 0, gen, false},
        {"Gui/General", "keypointsOpacity", "horizontalSlider_keypointsOpacity", S::kSlider, 16, gen, false},
        {"Camera", "imgRate", "general_doubleSpinBox_imgRate", S::kDouble, 1.0, src, true},
        {"Camera", "autoRestart", "general_checkBox_autoRestart", S::kCheck, 0, src, true},
        {"Camera", "type", "source_comboBox_type", S::kCombo, 0, src, false},
        {"Camera", "imgWidth", "source_spinBox_imgWidth", S::kSpin, 0, src, true},
        {"Camera", "imgHeight", "source_spinBox_imgheight", S::kSpin, 0, src, true},
        {"Camera/usbDevice", "id", "source_usbDevice_spinBox_id", S::kSpin, 0, src, false},
        {"Camera/images", "path", "source_images_lineEdit_path", S::kText, 0, src, false},
        {"Camera/images", "startPos", "source_images_spinBox_startPos", S::kSpin, 0, src, false},
        {"Camera/images", "refreshDir", "source_images_refreshDir", S::kCheck, 0, src, false},
        {"Camera/video", "path", "source_video_lineEdit_path", S::kText, 0, src, false},
        {"Camera/database", "path", "source_database_lineEdit_path", S::kText, 0, src, false},
        {"Camera/database", "ignoreChildren", "source_database_checkBox_ignoreChildren", S::kCheck, 0, src, false},
        {"Camera/bag", "path", "source_bag_lineEdit_path", S::kText, 0, src, false},
        {"Camera/bag", "topic", "source_bag_lineEdit_topic", S::kText, 0, src, false},
    };
    return table;
}

namespace {

// Joins group and key with a slash, which QSettings takes as nesting: "Camera/video" and "path"
// give "Camera/video/path", stored in the Camera section of the file.
QString entryName(const InterfaceSetting& s)
{
    return QLatin1String(s.group) + '/' + QLatin1String(s.key);
}

// INI values are texts; a text that is not of the widget's type is reported
// and leaves the widget as it is rather than turning into 0.
bool toBool(const QVariant& v, bool* ok)
{
    // A real bool arrives when the entry is missing and readEntry falls back on the state of the
    // check box. Values from the file arrive as text and are compared below, where " TRUE " is
    // accepted and "yes" clears ok.
    if (v.typeId() == QMetaType::Bool) {
        *ok = true;
        return v.toBool();
    }
    const QString t = v.toString().trimmed().toLower();
    *ok = t == "true" || t == "false" || t == "1" || t == "0";
    return t == "true" || t == "1";
}

// Gives one text for any stored value. A decimal comma such as 0,5 is read as the list "0" and
// "5". Joined again it is "0,5", which the number checks can refuse and report, while a plain
// toString of such a list would be empty and look like a missing entry.
QString toText(const QVariant& v)
{
    // An unquoted text holding commas reads back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(',');
    return v.toString();
}

void warnBadEntry(const QString& name, const QVariant& value)
{
    UWARN("Invalid value \"%s\" of setting %s ignored", toText(value).toLocal8Bit().constData(),
          name.toLocal8Bit().constData());
}

} // namespace

QString PreferencesDialog::getIniFilePath()
{
    return QString::fromLocal8Bit(Zelmar::getIniFilePath().c_str());
}

// An empty path stands for the default INI file. The read and write methods share this rule, so
// the same code handles a configuration file chosen by the user.
QString PreferencesDialog::settingsPath(const QString& filePath) const
{
    return filePath.isEmpty() ? getIniFilePath() : filePath;
}

// QSettings holds writes back, so a failure shows in its status after sync. The flag is just
// cleared here and set again at the start of writeSettings, so one failed section out of three is
// still known at the end.
void PreferencesDialog::finishWrite(QSettings& settings)
{
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        _lastWriteOk = false;
        UERROR("Can't write the settings file \"%s\"", settings.fileName().toLocal8Bit().constData());
    }
}

QString PreferencesDialog::getParamMessage()
{
    return tr("Reading parameters from the configuration file...");
}

// Loads the three sections from one file into the widgets. The prediction sliders and the region
// boxes are not filled here: they are derived from line edits by the setup methods that
// readSettingsEnd calls afterwards.
void PreferencesDialog::readSettings(const QString& filePath)
{
    UDEBUG("%s", settingsPath(filePath).toLocal8Bit().constData());
    readGuiSettings(filePath);
    readCameraSettings(filePath);
    readCoreSettings(filePath);
}

// Calls visit(setting, widget, entry name) for every interface setting of
// the section whose widget the dialog has.
template <typename Widget, typename Visit>
static void forEachInterfaceWidget(Widget* dialog, const char* section, Visit visit)
{
    for (const InterfaceSetting& s : interfaceSettings()) {
        // The section is matched as a prefix, so "Camera" also covers "Camera/usbDevice",
        // "Camera/video" and the other sub-groups.
        if (!QLatin1String(s.group).startsWith(QLatin1String(section)))
            continue;
        // Widget is QWidget when reading and const QWidget when writing, so writing cannot change
        // the form by accident. As the search is by QWidget, a wrong kind in the table is not
        // noticed here.
        Widget* w = dialog->template findChild<Widget*>(QLatin1String(s.widget));
        // A row without a widget is passed over silently: its entry is not read, and one already
        // in the file is not overwritten.
        if (!w)
            continue;
        visit(s, w, entryName(s));
    }
}

// Reads one entry (the widget's value when missing); parse clears ok for a
// value the widget cannot take, which is then reported and left out.
template <typename Parse, typename Apply>
static void readEntry(QSettings& settings, const QString& name, const QVariant& current, Parse parse, Apply apply)
{
    // The fallback is the present value of the widget, not the default in the table. A file that
    // lacks the entry therefore leaves the widget as it is.
    const QVariant v = settings.value(name, current);
    bool ok = true;
    const auto value = parse(v, &ok);
    if (ok)
        apply(value);
    else
        warnBadEntry(name, v);
}

// Goes through toText so that an int taken from the widget and a text from the file are parsed the
// same way. When parsing fails, ok is false and readEntry doesn't use the number.
static int toInt(const QVariant& v, bool* ok)
{
    int i = 0;
    *ok = uParseNumber(toText(v).toStdString(), i);
    return i;
}

// Opens the file and hands each entry of the section to the widget class its kind names. Bad
// entries are handled one by one, so a wrong value doesn't stop the rest from loading.
static void readInterfaceSettings(QWidget* dialog, const QString& path, const char* section)
{
    QSettings settings(path, QSettings::IniFormat);
    forEachInterfaceWidget(dialog, section, [&](const InterfaceSetting& s, QWidget* w, const QString& name) {
        switch (s.kind) {
        case InterfaceSetting::kCheck: {
            auto* c = static_cast<QCheckBox*>(w);
            readEntry(settings, name, c->isChecked(), toBool, [c](bool b) { c->setChecked(b); });
            break;
        }
        case InterfaceSetting::kCombo: {
            auto* c = static_cast<QComboBox*>(w);
            // An index outside the list would clear the selection of the combo box, so it is
            // refused here. With three items 0 to 2 are accepted, while 5 is reported and the
            // present selection stays.
            auto index = [c](const QVariant& v, bool* ok) {
                const int i = toInt(v, ok);
                *ok = *ok && i >= 0 && i < c->count();
                return i;
            };
            readEntry(settings, name, c->currentIndex(), index, [c](int i) { c->setCurrentIndex(i); });
            break;
        }
        case InterfaceSetting::kSlider: {
            auto* c = static_cast<QSlider*>(w);
            // No range check is needed for sliders and spin boxes, as setValue limits a number to
            // the range of the widget: with a maximum of 100, a stored 300 becomes 100.
            readEntry(settings, name, c->value(), toInt, [c](int i) { c->setValue(i); });
            break;
        }
        case InterfaceSetting::kSpin: {
            auto* c = static_cast<QSpinBox*>(w);
            readEntry(settings, name, c->value(), toInt, [c](int i) { c->setValue(i); });
            break;
        }
        case InterfaceSetting::kDouble: {
            auto* c = static_cast<QDoubleSpinBox*>(w);
            auto finite = [](const QVariant& v, bool* ok) {
                double d = 0.0;
                *ok = uParseNumber(toText(v).toStdString(), d);
                return d;
            };
            // The box itself limits the number to its range and rounds it to the decimals it
            // shows.
            readEntry(settings, name, c->value(), finite, [c](double d) { c->setValue(d); });
            break;
        }
        case InterfaceSetting::kText: {
            auto* c = static_cast<QLineEdit*>(w);
            // Any text is valid for a line edit, so there is nothing to parse or refuse. An entry
            // stored as empty clears the field, whereas a missing one keeps the present text.
            c->setText(toText(settings.value(name, c->text())));
            break;
        }
        }
    });
}

// The value the settings file keeps of a widget.
static QVariant widgetValue(InterfaceSetting::Kind kind, const QWidget* w)
{
    switch (kind) {
    case InterfaceSetting::kCheck:
        return static_cast<const QCheckBox*>(w)->isChecked();
    case InterfaceSetting::kCombo:
        // A combo box is stored by index, not by item text. Inserting or reordering items in the
        // form changes what the existing files mean.
        return static_cast<const QComboBox*>(w)->currentIndex();
    case InterfaceSetting::kSlider:
        return static_cast<const QSlider*>(w)->value();
    case InterfaceSetting::kSpin:
        return static_cast<const QSpinBox*>(w)->value();
    case InterfaceSetting::kDouble:
        // As the codec writes numbers: the shortest text, in the C locale.
        return QString::fromStdString(uShortestText(static_cast<const QDoubleSpinBox*>(w)->value()));
    case InterfaceSetting::kText:
        return static_cast<const QLineEdit*>(w)->text();
    }
    return QVariant();
}

// Sets the entries of one section in the caller's QSettings, which finishWrite then syncs and
// checks. Entries the table doesn't name, such as window geometry under "Gui", stay in the file.
static void writeInterfaceSettings(const QWidget* dialog, QSettings& settings, const char* section)
{
    forEachInterfaceWidget(dialog, section, [&](const InterfaceSetting& s, const QWidget* w, const QString& name) {
        settings.setValue(name, widgetValue(s.kind, w));
    });
}

void PreferencesDialog::readGuiSettings(const QString& filePath)
{
    readInterfaceSettings(this, settingsPath(filePath), "Gui");
}

void PreferencesDialog::readCameraSettings(const QString& filePath)
{
    readInterfaceSettings(this, settingsPath(filePath), "Camera");
}

// Goes through the known parameters rather than the entries of the file, so each one gets a value,
// either the stored text or its default. Entries with unknown names are ignored.
void PreferencesDialog::readCoreSettings(const QString& filePath)
{
    UDEBUG("%s", "");
    QSettings settings(settingsPath(filePath), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Core"));
    const ParametersMap defaults = Parameters::getDefaultParameters();
    for (const auto& [key, defaultText] : defaults) {
        const QString name = QString::fromStdString(key);
        // The empty fallback makes a missing entry and an entry stored as empty look the same, and
        // both take the default below.
        const QVariant v = settings.value(name, QString());
        QString text = toText(v);
        // The codec refuses a value the parameter cannot take (not a number,
        // out of its range, a decimal comma): the default stands in.
        std::string error;
        // The decoded value is not wanted here, hence the null argument: the call serves as a
        // check, and it is the text itself that is passed on.
        if (!text.isEmpty() && !ParameterCodec::decode(key, text.toStdString(), nullptr, &error)) {
            UWARN("%s (settings file \"%s\"); the default \"%s\" is used", error.c_str(),
                  settings.fileName().toLocal8Bit().constData(), defaultText.c_str());
            text.clear();
        }
        // Tested again because a refused text was cleared just above and now takes the same path
        // as a missing entry.
        if (!text.isEmpty()) {
            setParameter(key, text.toStdString());
        } else {
            UDEBUG("key.toStdString()=%s", key.c_str());
            setParameter(key, defaultText);
            // The notice appears while the dialog is not yet initialised and the working directory
            // had to come from the default. Later reads use the default without asking for
            // attention.
            if (key == Parameters::kZelmarWorkingDirectory() && !_initialized) {
                QMessageBox::information(
                    this, tr("Working directory"),
                    tr("Zelmar needs a working directory to put the database.\n\nBy default, the directory \"%1\" is "
                       "used.\n\nThe working directory can be changed any time in the preferences menu.")
                        .arg(QString::fromStdString(Parameters::getDefaultWorkingDirectory())),
                    QMessageBox::Ok);
            }
        }
    }
    settings.endGroup();
}

// Stores all three sections and then announces what changed since the last time. The signals go
// out whether or not the file could be written, so a caller that cares about the file must look at
// _lastWriteOk.
void PreferencesDialog::writeSettings(const QString& filePath)
{
    // Must come before the three writes, since finishWrite can clear the flag but doesn't set it.
    _lastWriteOk = true;
    writeGuiSettings(filePath);
    writeCameraSettings(filePath);
    writeCoreSettings(filePath);

    // Receivers get a copy of the map, so a slot that leads to another parameter change does not
    // alter the map it is reading. Nothing is emitted when no parameter changed.
    if (!_modifiedParameters.empty())
        Q_EMIT settingsChanged(ParametersMap(_modifiedParameters));
    if (_obsoletePanels)
        Q_EMIT settingsChanged(_obsoletePanels);
    // The pending changes are cleared after both signals, as the signals carry them. From here on
    // applySourceChange sees no changed panel until the next edit.
    _modifiedParameters.clear();
    _obsoletePanels = PANEL_FLAGS();
}

void PreferencesDialog::writeGuiSettings(const QString& filePath)
{
    QSettings settings(settingsPath(filePath), QSettings::IniFormat);
    writeInterfaceSettings(this, settings, "Gui");
    finishWrite(settings);
}

void PreferencesDialog::writeCameraSettings(const QString& filePath)
{
    QSettings settings(settingsPath(filePath), QSettings::IniFormat);
    writeInterfaceSettings(this, settings, "Camera");
    finishWrite(settings);
}

// Stores the parameters from what the widgets show now, using the same list of known parameters as
// readCoreSettings.
void PreferencesDialog::writeCoreSettings(const QString& filePath)
{
    QSettings settings(settingsPath(filePath), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Core"));
    const ParametersMap defaults = Parameters::getDefaultParameters();
    for (const auto& entry : defaults) {
        const std::string& key = entry.first;
        // A parameter without a widget is skipped, and whatever the file already holds for it
        // stays.
        QObject* w = findParameterWidget(key);
        if (!w) {
            UWARN("Can't find the related QObject for parameter %s", key.c_str());
            continue;
        }
        // Texts of the codec, the same in every locale: a file written in a
        // French session reads the same in an English one.
        const QString name = w->objectName();
        // The entry is named after the widget's object name, while readCoreSettings looks it up by
        // parameter key. The two must be equal for a value to come back.
        std::string text;
        // The cast that succeeds tells how to encode the value. None of these classes derives from
        // another, so the order of the tests doesn't matter. A combo box is stored by index, and a
        // line edit passes its text on unchanged.
        if (auto* c = qobject_cast<QSpinBox*>(w))
            text = ParameterCodec::encodeInt(c->value());
        else if (auto* c = qobject_cast<QDoubleSpinBox*>(w))
            text = ParameterCodec::encode(key, c->value());
        else if (auto* c = qobject_cast<QComboBox*>(w))
            text = ParameterCodec::encodeInt(c->currentIndex());
        else if (auto* c = qobject_cast<QCheckBox*>(w))
            text = ParameterCodec::encodeBool(c->isChecked());
        else if (auto* c = qobject_cast<QLineEdit*>(w))
            text = c->text().toStdString();
        else {
            UWARN("QObject called %s can't be cast to a supported widget", key.c_str());
            continue;
        }
        settings.setValue(name, QString::fromStdString(text));
    }
    settings.endGroup();
    finishWrite(settings);
}

// ---------------------------------------------------------------------------

void PreferencesDialog::saveWindowGeometry(const QString& windowName, const QWidget* window)
{
    // Geometry goes to the default file, not to a configuration chosen by the user. The entry is
    // written when the QSettings object is destroyed, and _lastWriteOk is not touched.
    QSettings settings(getIniFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Gui/") + windowName + QStringLiteral("/geometry"), window->saveGeometry());
}

void PreferencesDialog::loadWindowGeometry(const QString& windowName, QWidget* window)
{
    QSettings settings(getIniFilePath(), QSettings::IniFormat);
    const QByteArray bytes =
        settings.value(QStringLiteral("Gui/") + windowName + QStringLiteral("/geometry"), QByteArray()).toByteArray();
    // On the first start there is no entry yet, and the window keeps the size and position it
    // already has.
    if (!bytes.isEmpty())
        window->restoreGeometry(bytes);
}

void PreferencesDialog::saveMainWindowState(const QMainWindow* mainWindow)
{
    {
        QSettings settings(getIniFilePath(), QSettings::IniFormat);
        // The state covers docks and toolbars, while size and position are stored separately by
        // saveWindowGeometry. The 0 is a version number that must equal the one given to
        // restoreState, which otherwise refuses the bytes.
        settings.setValue(QStringLiteral("Gui/MainWindow/state"), mainWindow->saveState(0));
    }
    saveWindowGeometry(QStringLiteral("MainWindow"), mainWindow);
}

// Qt finds docks and toolbars by object name when it restores the state, so they must exist in the
// window before this is called.
void PreferencesDialog::loadMainWindowState(QMainWindow* mainWindow)
{
    {
        QSettings settings(getIniFilePath(), QSettings::IniFormat);
        const QByteArray bytes = settings.value(QStringLiteral("Gui/MainWindow/state"), QByteArray()).toByteArray();
        if (!bytes.isEmpty())
            mainWindow->restoreState(bytes, 0);
    }
    loadWindowGeometry(QStringLiteral("MainWindow"), mainWindow);
}

// The entry shares the "Gui" section with the table of interface settings. Section "General" with
// key "theme", for instance, would be the same entry as the theme combo box, so callers need names
// of their own.
void PreferencesDialog::saveCustomConfig(const QString& section, const QString& key, const QString& value)
{
    QSettings settings(getIniFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Gui/") + section + '/' + key, value);
}

// Returns an empty text when the entry is missing. Going through toText puts a value holding
// commas back together.
QString PreferencesDialog::loadCustomConfig(const QString& section, const QString& key)
{
    QSettings settings(getIniFilePath(), QSettings::IniFormat);
    return toText(settings.value(QStringLiteral("Gui/") + section + '/' + key, QString()));
}

// Saving to another file goes through writeSettings, so the pending changes are also announced and
// cleared, just as when the default file is written.
void PreferencesDialog::saveConfigTo()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save configurations..."),
                                                      getWorkingDirectory() + "/config.ini", QStringLiteral("*.ini"));
    // The file dialog returns an empty path on cancel. Passed on, it would stand for the default
    // INI file and overwrite that one.
    if (path.isEmpty())
        return;
    writeSettings(path);
    // A configuration the user asked for and did not get must not pass unnoticed.
    if (!_lastWriteOk)
        QMessageBox::warning(this, tr("Zelmar"), tr("The configuration could not be saved to \"%1\".").arg(path));
}

void PreferencesDialog::loadConfigFrom()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Load configurations..."), getWorkingDirectory(),
                                                      QStringLiteral("*.ini"));
    // An empty path must stop here too, since readSettings would take it for the default file.
    if (path.isEmpty())
        return;
    // A file without any configuration would silently reset every
    // parameter to its default.
    QSettings settings(path, QSettings::IniFormat);
    // A file that doesn't exist is no error to QSettings, it simply has no groups, so both tests
    // are needed. One group of any name is enough to pass, and parameters the file lacks then take
    // their defaults.
    if (settings.status() != QSettings::NoError || settings.childGroups().isEmpty()) {
        QMessageBox::warning(this, tr("Zelmar"), tr("No configuration could be read from \"%1\".").arg(path));
        return;
    }
    readSettings(path);
}

// Shows the progress dialog and returns before anything is read. The short timer lets the event
// loop show the dialog first, because the reading then blocks the interface. Code after this call
// still sees the old widget values.
void PreferencesDialog::readSettingsBegin()
{
    _progressDialog->setLabelText(getParamMessage());
    _progressDialog->show();
    QTimer::singleShot(10, this, &PreferencesDialog::readSettingsEnd);
}

void PreferencesDialog::readSettingsEnd()
{
    // Handles waiting events, such as painting the progress dialog, before the long read starts.
    QApplication::processEvents();
    readSettings();
    _progressDialog->setValue(1);
    _progressDialog->setLabelText(tr("Reading GUI settings..."));
    // Both panels are built from the text of their line edits, so they follow readSettings. Run
    // earlier, they would show the values from before the read.
    setupPredictionPanel();
    setupKpRoiPanel();
    _progressDialog->setValue(2);
}

} // namespace zelmar
