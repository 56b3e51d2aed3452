#pragma once

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include <zelmar/core/Parameters.h>

class QAbstractButton;
class QGroupBox;
class QMainWindow;
class QModelIndex;
class QObject;
class QProgressDialog;
class QSettings;
class QShowEvent;
class QSlider;
class QStandardItem;
class QStandardItemModel;
class Ui_preferencesDialog;

namespace zelmar {

// ---------------------------------------------------------------------------
// Logic of the dialog that needs no widget.

// Builds the navigation items of the panels from their group box titles.
// Each title starts with one digit, the panel's depth; a consumed title loses
// that digit in place. Items are appended under parentItem with the panel's
// index as data (Qt::UserRole + 1). Returns false and sets error on the first
// malformed title; index is then the first panel without an item.
bool parseNavigationTitles(QStringList& titles, QStandardItem* parentItem, int level, int& index,
                           QString* error = nullptr);

// The prediction panel's arithmetic: slider values are whole percents in
// the order VP, LC, neighbour 1 .. n.
struct PredictionValues {
    enum SumState { kSumInvalid, kSumExact, kSumValid };
    QString text;     // the values as ratios, space separated
    float sum = 0.0f; // VP + LC + 2 x each neighbour
    QVector<float> x; // -n .. n, the preview abscissas
    QVector<float> y; // LC at 0, each neighbour at -k and +k
    SumState sumState = kSumInvalid;
};
PredictionValues computePrediction(const QVector<int>& sliderPercents);
// The colour of the sum label for that state, "#RRGGBB".
QString predictionSumColor(PredictionValues::SumState state);
// Splits a prediction text at every space (empty parts kept) and gives each
// part in whole percent; parts that are not numbers count as 0 and are
// listed in badParts.
QVector<int> parsePrediction(const QString& text, QStringList* badParts = nullptr);

// Region of interest: four ratios "left right top bottom" and their whole
// percents. parseKpRoi returns false unless the text has exactly 4 parts.
bool parseKpRoi(const QString& text, QVector<double>& percents);
QString kpRoiText(const QVector<double>& percents);

// ---------------------------------------------------------------------------

class PreferencesDialog : public QDialog {
    Q_OBJECT

public:
    // Bits 0x01, 0x04 and 0x08 have no panel of their own.
    enum PanelFlag {
        kPanelGeneral = 0x02,
        kPanelSource = 0x10,
        kPanelAll = 0x1f,
    };
    Q_DECLARE_FLAGS(PANEL_FLAGS, PanelFlag)

    enum Src {
        kSrcUndef = 0,
        kSrcUsbDevice = 1,
        kSrcImages = 2,
        kSrcVideo = 3,
        kSrcDatabase = 4,
        // Offered only once the host can play bags (setBagSourceAvailable).
        kSrcRosBag = 5,
    };

    explicit PreferencesDialog(QWidget* parent = nullptr);
    ~PreferencesDialog() override;

    void init();
    static QString getIniFilePath();

    virtual QString getParamMessage();

    void saveWindowGeometry(const QString& windowName, const QWidget* window);
    void loadWindowGeometry(const QString& windowName, QWidget* window);
    void saveMainWindowState(const QMainWindow* mainWindow);
    void loadMainWindowState(QMainWindow* mainWindow);
    void saveCustomConfig(const QString& section, const QString& key, const QString& value);
    QString loadCustomConfig(const QString& section, const QString& key);

    ParametersMap getAllParameters();
    // Shows the value of the parameter's text (as the codec reads it) in its
    // widget; false, with a warning naming key, value and range, for a text
    // the codec refuses, the widget then unchanged.
    bool setParameter(const std::string& key, const std::string& value);
    virtual bool validateForm();

    // General panel
    int getGeneralLoggerLevel() const;
    int getGeneralLoggerEventLevel() const;
    int getGeneralLoggerPauseLevel() const;
    int getGeneralLoggerType() const;
    bool getGeneralLoggerPrintTime() const;
    bool isVerticalLayoutUsed() const;
    bool isImageFlipped() const;
    bool imageRejectedShown() const;
    bool imageHighestHypShown() const;
    bool beepOnPause() const;
    int getKeypointsOpacity() const;
    bool isImagesKept() const;
    // The memory for the images the window keeps, in megabytes.
    int getImageCacheMegabytes() const;
    // 0 the system's theme, 1 light, 2 dark.
    int getTheme() const;

    // Source panel
    double getGeneralImageRate() const;
    bool getGeneralAutoRestart() const;
    int getSourceType() const;
    QString getSourceTypeStr() const;
    int getSourceWidth() const;
    int getSourceHeight() const;
    int getSourceUsbDeviceId() const;
    QString getSourceImagesPath() const;
    int getSourceImagesStartPos() const;
    bool getSourceImagesRefreshDir() const;
    QString getSourceVideoPath() const;
    QString getSourceDatabasePath() const;
    bool getSourceDatabaseIgnoreChildren() const;
    QString getSourceBagPath() const;
    QString getSourceBagTopic() const;
    // Shows or hides the bag choice; a stored bag source stays in the
    // settings while it is hidden.
    void setBagSourceAvailable(bool available);
    bool isBagSourceAvailable() const;

    // Core parameters shown by the main window
    QString getWorkingDirectory() const;
    double getLoopThr() const;
    double getRetrievalThr() const;
    double getVpThr() const;
    double getTimeLimit() const;

    void setupPredictionPanel();
    void setupKpRoiPanel();

public Q_SLOTS:
    // Cancel, Escape and closing the window: the widgets return to the stored
    // settings and the tracking is cleared.
    void reject() override;

    void setHardThr(int percent);
    void setRetrievalThr(int percent);
    void setImgRate(double rate);
    void setAutoRestart(bool on);
    void setTimeLimit(double seconds);
    void selectSource(zelmar::PreferencesDialog::Src src);
    // Takes that source without asking: a directory of images, a video or a
    // database path, or a USB device id as text.
    void useSource(zelmar::PreferencesDialog::Src src, const QString& location);
    // The source chosen in the source type combo box (kSrcUndef).
    void selectSource();

Q_SIGNALS:
    void settingsChanged(zelmar::PreferencesDialog::PANEL_FLAGS flags);
    void settingsChanged(zelmar::ParametersMap parameters);

protected:
    void showEvent(QShowEvent* event) override;

    virtual void readSettings(const QString& filePath = QString());
    virtual void readGuiSettings(const QString& filePath = QString());
    virtual void readCameraSettings(const QString& filePath = QString());
    virtual void readCoreSettings(const QString& filePath = QString());
    virtual void writeSettings(const QString& filePath = QString());
    virtual void writeGuiSettings(const QString& filePath = QString());
    virtual void writeCameraSettings(const QString& filePath = QString());
    virtual void writeCoreSettings(const QString& filePath = QString());

    void readSettingsBegin();
    // Writes a source chosen from the menu, or reverts it when the form is not valid.
    void applySourceChange();

    void setupSignals();
    void putPagesInScrollAreas();
    void fitToScreen();
    void setupTreeView();
    void parseModel(QList<QGroupBox*>& boxes, QStandardItem* parentItem, int level, int& index);
    QList<QGroupBox*> getGroupBoxes();

    void addParameter(const QObject* widget, int value);
    void addParameter(const QObject* widget, double value);
    void addParameter(const QObject* widget, const QString& value);
    void addParameters(const QGroupBox* box);

private Q_SLOTS:
    void clicked(const QModelIndex& index);
    void changeWorkingDirectory();
    void changeDictionaryPath();
    void addParameter(int value);
    void addParameter(double value);
    void addParameter(const QString& value);
    void makeObsoleteGeneralPanel();
    void makeObsoleteSourcePanel();
    void closeDialog(QAbstractButton* button);
    void resetApply(QAbstractButton* button);
    void resetSettings(int panel);
    void loadConfigFrom();
    void saveConfigTo();
    void readSettingsEnd();
    void updatePredictionLCSliders();
    void updatePredictionLC();
    void updateKpROI();

private:
    QObject* findParameterWidget(const std::string& key) const;
    QString settingsPath(const QString& filePath) const;
    // Ends a write: flushes the file and remembers a failure.
    void finishWrite(QSettings& settings);
    void recordStrategyPanel(const QObject* widget, int value);
    QGroupBox* panelBox(const char* objectName) const;

    ParametersMap _modifiedParameters;
    PANEL_FLAGS _obsoletePanels;
    bool _bagSourceAvailable = false;
    Ui_preferencesDialog* _ui;
    QStandardItemModel* _indexModel;
    bool _initialized;
    QList<QSlider*> _predictionSliders;
    bool _predictionPanelReady;
    QProgressDialog* _progressDialog;
    // False when a file of the last writeSettings could not be written.
    bool _lastWriteOk = true;
};

// The interface and source settings of the "Gui" and "Camera" sections: one
// entry per widget, in file order. A missing entry leaves the widget as it
// is, so the defaults are also the form's initial values.
struct InterfaceSetting {
    enum Kind { kCheck, kCombo, kSlider, kSpin, kDouble, kText };
    const char* group; // settings group, e.g. "Gui/General" or "Camera/images"
    const char* key;
    const char* widget; // form name
    Kind kind;
    double defaultValue; // texts default to empty
    PreferencesDialog::PanelFlag panel;
    bool restoredByDefaults; // set back by Restore Defaults on its panel
};
const QVector<InterfaceSetting>& interfaceSettings();

} // namespace zelmar

Q_DECLARE_OPERATORS_FOR_FLAGS(zelmar::PreferencesDialog::PANEL_FLAGS)
Q_DECLARE_METATYPE(zelmar::ParametersMap)
Q_DECLARE_METATYPE(zelmar::PreferencesDialog::PANEL_FLAGS)
