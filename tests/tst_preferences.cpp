// ctest-labels: serial
// The preferences dialog: navigation, settings file, change tracking, panels.
#include <memory>
#include <mutex>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>

#include "Plot.h"
#include "PreferencesDialog.h"
#include "TestSupport.h"

using zelmar::Parameters;
using zelmar::ParametersMap;
using zelmar::PreferencesDialog;

namespace {

// Collects the log lines published on the bus.
class LogCatcher : public UEventsHandler {
public:
    // Between construction and destruction this object keeps each ULogEvent that reaches it. A
    // test creates it just before the step whose warning it wants to see, then asks contains() for
    // the text.
    LogCatcher()
    {
        // The event level is a static shared by the whole process, so the old value is kept here
        // and put back by the destructor. Otherwise later tests would go on at the warning level.
        // It is set before addHandler(), so the first event heard already follows the new level.
        _previousLevel = ULogger::eventLevel_;
        ULogger::eventLevel_ = ULogger::kWarning;
        UEventsManager::addHandler(this);
    }
    // Unregistering comes first, while _mutex and _messages still exist, because handleEvent()
    // uses both and must not be called once they are destroyed.
    ~LogCatcher() override
    {
        UEventsManager::removeHandler(this);
        ULogger::eventLevel_ = _previousLevel;
    }
    // True when a published line contains text.
    bool contains(const QString& text)
    {
        // Flushing must happen before the lock is taken. Whatever is delivered during the flush
        // goes through handleEvent(), which locks the same non-recursive mutex, so holding it here
        // could block for good.
        UEventsManager::flush();
        std::lock_guard<std::mutex> lock(_mutex);
        for (const QString& m : _messages)
            if (m.contains(text))
                return true;
        return false;
    }

protected:
    void handleEvent(UEvent* event) override
    {
        // The bus hands over events of other classes too. The class name check is what makes the
        // static_cast below valid, so neither may be changed without the other.
        if (event->getClassName() == "ULogEvent") {
            std::lock_guard<std::mutex> lock(_mutex);
            _messages.append(QString::fromStdString(static_cast<ULogEvent*>(event)->getMsg()));
        }
    }

private:
    // Guards _messages, which handleEvent() fills and contains() reads, possibly on different
    // threads.
    std::mutex _mutex;
    QStringList _messages;
    int _previousLevel;
};

// The two announcements of one write, in the order they came.
struct Announcements {
    // Each list holds the payloads of one settingsChanged overload. Neither can tell whether a
    // parameter map came before or after a panel flag, so order also records the word "parameters"
    // or "panels" for every signal.
    QList<ParametersMap> parameters;
    QList<PreferencesDialog::PANEL_FLAGS> panels;
    QStringList order;
    void clear()
    {
        parameters.clear();
        panels.clear();
        order.clear();
    }
};

// Parameter names are std::string, while Qt lookups need QString. The same name serves as the
// widget's object name and, behind "Core/", as the entry in the settings file, so this conversion
// is used for both.
QString key(const std::string& k)
{
    return QString::fromStdString(k);
}

} // namespace

// A typical test here points ZELMAR_INI at a fresh file, builds a dialog with makeDialog(), drives
// widgets by object name and then compares three views of the result: the widgets, the signals
// kept in _heard and the entries in the file. The tests share _dir, _fileCount and _heard, but
// each starts on its own settings file, so their order does not matter.
class TestPreferences : public QObject {
    Q_OBJECT

private:
    // Home of the settings files and of small dummy files the tests create. It also serves as the
    // known working directory, and is deleted with the test object.
    QTemporaryDir _dir;
    // Raised before use, so the files are settings1.ini, settings2.ini and so on. As it is not
    // reset, every data row gets a name of its own and cannot inherit entries from the row before.
    int _fileCount = 0;
    // Filled by the lambdas that makeDialog() connects. Two dialogs alive in one test write into
    // the same record.
    Announcements _heard;

    // Points the settings file at a new path; content is written there first
    // when given.
    QString useNewSettingsFile(const QByteArray& content = QByteArray(), bool withContent = false)
    {
        const QString path = _dir.filePath(QStringLiteral("settings%1.ini").arg(++_fileCount));
        // The dialog takes its settings path from this variable. It stays set after the call, so a
        // second dialog built in the same test reads what the first one wrote.
        qputenv("ZELMAR_INI", path.toLocal8Bit());
        // The flag is separate from content because an existing empty file and no file at all are
        // different cases; the "empty" and "missing" rows of
        // badSettingsFileLeavesUsableDialog_data() rely on that.
        if (withContent) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(content);
        }
        return path;
    }

    // A dialog built and initialised on the current settings file; the
    // first-run working-directory box is answered when it comes.
    std::unique_ptr<PreferencesDialog> makeDialog(bool expectBox = false, bool forgetInit = true)
    {
        // A test may build a second dialog, and signals of the first must not be counted for it.
        _heard.clear();
        auto dialog = std::make_unique<PreferencesDialog>();
        // Connected before init(), since init() itself announces and those signals would otherwise
        // be lost. qOverload is needed because settingsChanged exists in two forms with one name.
        connect(dialog.get(), qOverload<ParametersMap>(&PreferencesDialog::settingsChanged), this,
                [this](ParametersMap p) {
                    _heard.parameters.append(p);
                    _heard.order.append("parameters");
                });
        connect(dialog.get(), qOverload<PreferencesDialog::PANEL_FLAGS>(&PreferencesDialog::settingsChanged), this,
                [this](PreferencesDialog::PANEL_FLAGS f) {
                    _heard.panels.append(f);
                    _heard.order.append("panels");
                });
        zelmar::test::DialogAnswerer answerer;
        // The box appears inside init(), so the answer has to be armed before that call;
        // afterwards it would be too late.
        if (expectBox)
            answerer.pressButton(QMessageBox::Ok);
        dialog->init();
        // Only a printed warning: QVERIFY returns without a value and therefore cannot be used in
        // a function that returns a dialog.
        if (expectBox) {
            if (!answerer.answered())
                qWarning("the working directory box did not appear");
        }
        // init() sends the parameters and the panels once. Dropping them lets a test count from
        // zero; initAnnouncesParametersBeforePanels() passes false because those first signals are
        // its subject.
        if (forgetInit)
            _heard.clear();
        return dialog;
    }

    // A settings file that already names a working directory.
    void useKnownSettingsFile()
    {
        // QSettings writes a slash inside an INI key as a backslash, so this line is read as
        // Core/Zelmar/WorkingDirectory. With that entry present init() does not ask for a
        // directory, and makeDialog() can be called without expectBox.
        useNewSettingsFile("[Core]\nZelmar\\WorkingDirectory=" + _dir.path().toLocal8Bit() + "\n", true);
    }

    // T is part of the search: a widget with the right name but another class is not found either.
    // The warning names the widget, so a renamed object can be recognised from the test output.
    template <class T>
    static T* widget(PreferencesDialog* d, const QString& name)
    {
        T* w = d->findChild<T*>(name);
        if (!w)
            qWarning("no widget %s", qPrintable(name));
        return w;
    }

    // The form has two button boxes: buttonBox_local carries Apply and RestoreDefaults,
    // buttonBox_global carries Ok and Cancel. Both the box and the button must exist, as neither
    // pointer is checked.
    static void clickButton(PreferencesDialog* d, const char* box, QDialogButtonBox::StandardButton which)
    {
        d->findChild<QDialogButtonBox*>(box)->button(which)->click();
    }

    // Waits for the reading that every show of the dialog starts.
    static bool showAndWaitForReading(PreferencesDialog* d)
    {
        auto* progress = d->findChild<QProgressDialog*>();
        QSignalSpy read(progress, &QProgressDialog::canceled);
        d->show();
        // A reset QProgressDialog has the value -1 and is hidden, which marks the end of the
        // reading. The wait keeps the event loop running for up to five seconds. The sum label
        // must then hold its coloured text, which proves that the prediction panel was filled as
        // well.
        return QTest::qWaitFor([&] { return progress->value() == -1 && !progress->isVisible(); }, 5000) &&
               d->findChild<QLabel*>("label_prediction_sum")->text().contains("font");
    }

private Q_SLOTS:
    // Qt Test runs this slot before the others and skips them all when it fails, so no test has to
    // check the temporary directory again.
    void initTestCase() { QVERIFY(_dir.isValid()); }

    void navigationTreeFollowsPanelDepths();
    // A slot ending in _data fills the table for the slot of the same name. Qt Test calls it first
    // and then runs the test once per row, with QFETCH reading the columns by name and type.
    void navigationTitlesParse_data();
    void navigationTitlesParse();
    void firstRunShowsWorkingDirectoryBoxOnce();
    void initAnnouncesParametersBeforePanels();
    void checkBoxRecordsTwoAndPanelRecordsOne();
    void strategyRecordsItsPanel_data();
    void strategyRecordsItsPanel();
    void okWritesOnlyWhenSomethingIsPending();
    void cancelRestoresStoredValues_data();
    void cancelRestoresStoredValues();
    void nonAsciiPathReachesTheCoreUnchanged();
    void setterSlots_data();
    void setterSlots();
    void getAllParametersLeavesTrackingUntouched();
    void restoreDefaults_data();
    void restoreDefaults();
    void predictionArithmetic_data();
    void predictionArithmetic();
    void predictionPanelLoadsDefault();
    void predictionPanelNeighbourColumns();
    void predictionPanelEdgeValues_data();
    void predictionPanelEdgeValues();
    void kpRoiPanel_data();
    void kpRoiPanel();
    void selectSourceFromOutsideWritesPendingPanels();
    void selectSourceFromDialogNeverWrites();
    void bagSourceSurvivesTheFile();
    void selectImagesDirectory_data();
    void selectImagesDirectory();
    void everyParameterSurvivesTheFile();
    void badSettingsFileLeavesUsableDialog_data();
    void badSettingsFileLeavesUsableDialog();
    void saveConfigToChosenFile();
    void saveConfigToUnwritableFileWarns();
    void loadConfigFromFileIsTrackedNotWritten();
    void windowGeometryAndCustomEntries();
    void pagesScrollAndNoLabelIsCut();
    void opacitySliderShowsItsValue();
    void pathChoosers_data();
    void pathChoosers();
};

// Compares the navigation tree with the expected hierarchy and then clicks every entry, to prove
// that the tree and the stacked pages stay in step.
void TestPreferences::navigationTreeFollowsPanelDepths()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    auto* tree = widget<QTreeView>(d.get(), "treeView");
    auto* model = qobject_cast<QStandardItemModel*>(tree->model());
    QVERIFY(model);

    // Serialise the tree as title(children) to compare its shape at once.
    std::function<QString(const QModelIndex&)> shape = [&](const QModelIndex& parent) {
        QStringList parts;
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            QString s = i.data().toString();
            // Leaves get no brackets, so an entry that gains or loses children changes the text
            // even when all titles stay the same.
            if (model->rowCount(i))
                s += "(" + shape(i) + ")";
            parts.append(s);
        }
        return parts.join(", ");
    };
    QCOMPARE(shape(QModelIndex()),
             QStringLiteral("General settings (GUI), Source, Zelmar settings(Bayes filter, Memory strategy(Database, "
                            "Rehearsal), Signature(SURF detector, Star detector, SIFT detector, SURF descriptor, "
                            "Dictionary), Hypotheses verification strategies(Similarity verification, Epipolar "
                            "constraints))"));

    auto* stack = widget<QStackedWidget>(d.get(), "stackedWidget");
    QCOMPARE(stack->currentIndex(), 0);
    // The depth digit at the front of a group box title is used up by the parsing and must not be
    // left in what the user sees.
    QCOMPARE(widget<QGroupBox>(d.get(), "groupBox_detector_star")->title(), QStringLiteral("Star detector"));

    // Row 2 at the top is "Zelmar settings" and row 1 below it is "Memory strategy", as in the
    // shape checked above. Moving a panel in the form means changing these numbers too.
    const QModelIndex zelmarSettings = model->index(2, 0);
    const QModelIndex memory = model->index(1, 0, zelmarSettings);
    QVERIFY(tree->isExpanded(zelmarSettings));
    QVERIFY(tree->isExpanded(memory));
    // The Database entry has no children, so its expanded flag has no visible effect and either
    // state is accepted.
    QVERIFY(!tree->isExpanded(model->index(0, 0, memory)) || !model->rowCount(model->index(0, 0, memory)));

    // The tree must be on screen before the clicks below, because visualRect() gives usable
    // positions only for a laid-out view.
    QVERIFY(showAndWaitForReading(d.get()));
    // Pages follow the depth-first order of the tree: clicking the n-th entry shows page n.
    QList<QModelIndex> entries;
    std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            entries.append(model->index(r, 0, parent));
            collect(entries.last());
        }
    };
    collect(QModelIndex());
    // 16 tree entries need 16 pages. A panel that is in the stack but not in the tree would shift
    // every page after it.
    QCOMPARE(entries.size(), stack->count());
    // Runs backwards because the stack starts on page 0. The first click therefore has to move it
    // to page 15, and the last click on entry 0 is a real change too; going forwards, that entry
    // would pass without doing anything.
    for (int page = entries.size() - 1; page >= 0; --page) {
        const QModelIndex& entry = entries.at(page);
        // visualRect() is given in viewport coordinates, so the click goes to the viewport and not
        // to the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(entry).center());
        QCOMPARE(stack->currentIndex(), page);
        QCoreApplication::processEvents(); // lay the new page out as a user would see it
        // The number is padded to two digits so the pictures sort in page order, and the first
        // word of the title follows in lower case: page 9, "Star detector", becomes
        // preferences_09_star.
        zelmar::test::saveScreenshot(d.get(), QStringLiteral("preferences_%1_%2")
                                                  .arg(page, 2, 10, QChar('0'))
                                                  .arg(entry.data().toString().section(' ', 0, 0).toLower()));
    }
}

// ---------------------------------------------------------------------------

namespace {

// Writes each item as title@page with its children in brackets, for example "a@0(b@1(c@2), d@3),
// e@4". The page number comes from the item's own data, so one comparison covers both nesting and
// numbering.
QString treeShape(const QStandardItem* parent)
{
    QStringList parts;
    for (int r = 0; r < parent->rowCount(); ++r) {
        const QStandardItem* i = parent->child(r);
        QString s = i->text() + "@" + QString::number(i->data().toInt());
        if (i->rowCount())
            s += "(" + treeShape(i) + ")";
        parts.append(s);
    }
    return parts.join(", ");
}

// The settings file holds every entry the dialog writes, each readable.
QString incompleteFileReason(const QString& path)
{
    // Reads the file through a QSettings of its own, not through the dialog, so an entry the
    // dialog forgets to write cannot be hidden by a default the dialog falls back on.
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return "unreadable";
    for (const zelmar::InterfaceSetting& s : zelmar::interfaceSettings()) {
        const QString name = QLatin1String(s.group) + "/" + QLatin1String(s.key);
        if (!settings.contains(name))
            return "missing " + name;
        // Numbers are converted from their text to see whether they parse. Doubles are handled
        // apart because "1.5" fails as an int. Text and check entries need only be present.
        bool ok = true;
        if (s.kind == zelmar::InterfaceSetting::kDouble)
            settings.value(name).toString().toDouble(&ok);
        else if (s.kind != zelmar::InterfaceSetting::kText && s.kind != zelmar::InterfaceSetting::kCheck)
            settings.value(name).toString().toInt(&ok);
        if (!ok)
            return "bad " + name;
    }
    for (const auto& [k, v] : Parameters::getDefaultParameters()) {
        const QString name = "Core/" + key(k);
        // An empty value is accepted only if the default is empty as well; for a parameter with a
        // real default it would mean that the value was lost.
        if (!settings.contains(name) || (!v.empty() && settings.value(name).toString().isEmpty()))
            return "missing " + name;
    }
    // A null string means complete. Callers compare with QString(), so a failing test prints the
    // reason found here.
    return QString();
}

// Picks the setter by the widget's real class, so data tables can hold plain QVariants. The
// setters emit the normal change signals, and the dialog tracks the edit as if a user had made it.
// Setting the value a widget already has emits nothing. Other classes are ignored.
void setWidgetValue(QWidget* w, const QVariant& v)
{
    if (auto* c = qobject_cast<QCheckBox*>(w))
        c->setChecked(v.toBool());
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentIndex(v.toInt());
    else if (auto* c = qobject_cast<QSlider*>(w))
        c->setValue(v.toInt());
    else if (auto* c = qobject_cast<QSpinBox*>(w))
        c->setValue(v.toInt());
    else if (auto* c = qobject_cast<QDoubleSpinBox*>(w))
        c->setValue(v.toDouble());
    else if (auto* c = qobject_cast<QLineEdit*>(w))
        c->setText(v.toString());
}

// The reading side of setWidgetValue(), with the same conventions: a combo box stands for its
// index, a check box for a bool. An unknown class gives an invalid QVariant, which makes the
// comparisons fail instead of passing by accident.
QVariant widgetValue(const QWidget* w)
{
    if (auto* c = qobject_cast<const QCheckBox*>(w))
        return c->isChecked();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentIndex();
    if (auto* c = qobject_cast<const QSlider*>(w))
        return c->value();
    if (auto* c = qobject_cast<const QSpinBox*>(w))
        return c->value();
    if (auto* c = qobject_cast<const QDoubleSpinBox*>(w))
        return c->value();
    if (auto* c = qobject_cast<const QLineEdit*>(w))
        return c->text();
    return QVariant();
}

// Used to prove that a step left a file alone, by comparing bytes before and after. A file that
// cannot be opened looks the same as an empty one.
QByteArray fileContent(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// titlesAfter shows how far the parsing came: each title that was placed has lost its digit, while
// the one that failed and those behind it keep theirs. An empty error means success.
void TestPreferences::navigationTitlesParse_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("titlesAfter");
    QTest::addColumn<QString>("error");

    QTest::newRow("nested") << QStringList{"0a", "1b", "2c", "1d", "0e"} << "a@0(b@1(c@2), d@3), e@4"
                            << QStringList{"a", "b", "c", "d", "e"} << "";
    // From depth 2 straight to depth 0, so the parsing has to leave two levels at once and hang
    // "d" under the root, not under "a".
    QTest::newRow("back to the top from depth 2")
        << QStringList{"0a", "1b", "2c", "0d"} << "a@0(b@1(c@2)), d@3" << QStringList{"a", "b", "c", "d"} << "";
    // A list has to begin at depth 0. Here nothing is placed and no title is touched.
    QTest::newRow("first panel too deep")
        << QStringList{"1a", "0b"} << "" << QStringList{"1a", "0b"} << "Parent item is null !";
    // The parsing stops at "b": "a" is already in the tree, and "0c" is not reached although it is
    // valid.
    QTest::newRow("title without digit")
        << QStringList{"0a", "b", "0c"} << "a@0" << QStringList{"a", "b", "0c"}
        << "Error while parsing the first number of the QGroupBox title, the first character must be the number in "
           "the hierarchy";
    QTest::newRow("empty title") << QStringList{"0a", ""} << "a@0" << QStringList{"a", ""}
                                 << "Error while parsing the first number of the QGroupBox title, the first "
                                    "character must be the number in the hierarchy";
    // A level may go down by one step only. The message gives the two levels, 1 and 3, and the two
    // list positions, 1 and 2, so the faulty panel can be found in the form.
    QTest::newRow("skipped level") << QStringList{"0a", "1b", "3c"} << "a@0(b@1)" << QStringList{"a", "b", "3c"}
                                   << "Intermediary lvl doesn't exist, lvl 1 to 3, indexes 1 and 2";
}

void TestPreferences::navigationTitlesParse()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, shape);
    QFETCH(QStringList, titlesAfter);
    QFETCH(QString, error);

    QStandardItemModel model;
    int index = 0;
    QString message;
    // The call starts at depth 0 and list position 0, with the root item as parent. The titles are
    // changed in place, which is why the same variable is compared with titlesAfter below.
    const bool ok = zelmar::parseNavigationTitles(titles, model.invisibleRootItem(), 0, index, &message);
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(message, error);
    QCOMPARE(treeShape(model.invisibleRootItem()), shape);
    QCOMPARE(titles, titlesAfter);
}

// Builds the dialog directly and not with makeDialog(), because the title and the text of the box
// are checked and the helper keeps its answerer to itself.
void TestPreferences::firstRunShowsWorkingDirectoryBoxOnce()
{
    const QString path = useNewSettingsFile();
    PreferencesDialog d;
    zelmar::test::DialogAnswerer box;
    box.pressButton(QMessageBox::Ok);
    d.init();
    QVERIFY(box.answered());
    QCOMPARE(box.lastTitle(), QStringLiteral("Working directory"));
    const QString defaultDir = QString::fromStdString(Parameters::getDefaultWorkingDirectory());
    QVERIFY(box.lastText().contains("\"" + defaultDir + "\""));
    QCOMPARE(d.getWorkingDirectory(), defaultDir);
    // init() started without any file and must have written one with all entries, not just the
    // chosen directory.
    QCOMPARE(incompleteFileReason(path), QString());

    // Once answered, the question must not return when the dialog is shown. This second answerer
    // passes by staying unanswered.
    zelmar::test::DialogAnswerer noBox;
    noBox.pressButton(QMessageBox::Ok, 1000);
    QVERIFY(showAndWaitForReading(&d));
    QVERIFY(!noBox.answered());
}

void TestPreferences::initAnnouncesParametersBeforePanels()
{
    useKnownSettingsFile();
    auto d = makeDialog(false, false);
    // Exactly one signal of each kind, parameters first. A listener can therefore have its
    // parameters in place when it handles the panels.
    QCOMPARE(_heard.order, QStringList({"parameters", "panels"}));
    QCOMPARE(_heard.panels.first(), PreferencesDialog::PANEL_FLAGS(PreferencesDialog::kPanelAll));
    // The first map has to be complete, not just the differences from the defaults, so a listener
    // can start from it alone.
    for (const auto& [k, v] : Parameters::getDefaultParameters())
        QVERIFY2(_heard.parameters.first().count(k), k.c_str());
}

// Pins down two forms of the same check box: the one recorded when it is clicked and the one
// returned when all parameters are read.
void TestPreferences::checkBoxRecordsTwoAndPanelRecordsOne()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    auto* box = widget<QCheckBox>(d.get(), "Mem/IncrementalMemory");
    QVERIFY(box->isChecked());
    box->click();
    box->click(); // back to the value it had: still sent
    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
    QCOMPARE(_heard.parameters.size(), 1);
    // A click records the check state as a number, and Qt::Checked is 2. getAllParameters() below
    // gives "1" for the same box, so whoever reads these maps has to take both as true.
    QCOMPARE(_heard.parameters.first().at("Mem/IncrementalMemory"), std::string("2"));

    const ParametersMap all = d->getAllParameters();
    QCOMPARE(all.at("Mem/IncrementalMemory"), std::string("1"));
    QCOMPARE(all.at("Mem/SimilarityOnlyLast"), std::string("0"));
}

// Choosing a strategy also sends the parameters of the panel that belongs to it, even if nobody
// touched them. The table lists what has to be sent and a few parameters of other panels that must
// stay out.
void TestPreferences::strategyRecordsItsPanel_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QStringList>("recorded");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("Star detector") << "Kp/DetectorStrategy" << 0 << 1
                                   << QStringList{"Star/MaxSize", "Star/ResponseThreshold",
                                                  "Star/LineThresholdProjected", "Star/LineThresholdBinarized",
                                                  "Star/SuppressNonmaxSize"}
                                   << QStringList{"SIFT/Threshold", "SURF/Octaves"};
    QTest::newRow("SIFT detector") << "Kp/DetectorStrategy" << 0 << 2
                                   << QStringList{"SIFT/Threshold", "SIFT/EdgeThreshold"}
                                   << QStringList{"Star/MaxSize", "SURF/Octaves"};
    // Starts at 2 so that choosing 0 is a change; picking the index a combo box already has emits
    // no signal and would record nothing.
    QTest::newRow("SURF detector") << "Kp/DetectorStrategy" << 2 << 0
                                   << QStringList{"SURF/HessianThreshold", "SURF/Octaves", "SURF/OctaveLayers",
                                                  "SURF/GpuVersion", "SURF/Upright"}
                                   << QStringList{"Star/MaxSize", "SIFT/Threshold"};
    QTest::newRow("similarity verification")
        << "Zelmar/VhStrategy" << 0 << 1 << QStringList{"Vh/Similarity"} << QStringList{"VhEp/MatchCountMin"};
    QTest::newRow("epipolar constraints")
        << "Zelmar/VhStrategy" << 0 << 2 << QStringList{"VhEp/MatchCountMin", "VhEp/RansacParam1", "VhEp/RansacParam2"}
        << QStringList{"Vh/Similarity"};
    // Index 0 of this combo box has no panel, so the map holds the combo box value alone.
    QTest::newRow("no verification") << "Zelmar/VhStrategy" << 2 << 0 << QStringList{}
                                     << QStringList{"Vh/Similarity", "VhEp/MatchCountMin"};
    // The descriptor's own parameter is sent, but not the SURF detector's, although both share the
    // SURF prefix.
    QTest::newRow("any descriptor") << "Kp/DescriptorStrategy" << 0 << 3 << QStringList{"SURF/Extended"}
                                    << QStringList{"SURF/Octaves"};
}

void TestPreferences::strategyRecordsItsPanel()
{
    QFETCH(QString, combo);
    QFETCH(int, start);
    QFETCH(int, chosen);
    QFETCH(QStringList, recorded);
    QFETCH(QStringList, absent);

    useKnownSettingsFile();
    auto d = makeDialog();
    auto* box = widget<QComboBox>(d.get(), combo);
    box->setCurrentIndex(start);
    // Sends the starting choice, together with its panel, and then forgets it. Without this the
    // first panel's parameters would still be pending and turn up in the map checked below.
    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
    _heard.clear();

    box->setCurrentIndex(chosen);
    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
    QCOMPARE(_heard.parameters.size(), 1);
    const ParametersMap& sent = _heard.parameters.first();
    QCOMPARE(sent.at(combo.toStdString()), QString::number(chosen).toStdString());
    // The extra one is the combo box itself: the Star detector row expects 5 + 1 = 6 entries. The
    // exact count also catches parameters that no column names.
    QCOMPARE(int(sent.size()), recorded.size() + 1);
    for (const QString& k : recorded)
        QVERIFY2(sent.count(k.toStdString()), qPrintable(k));
    for (const QString& k : absent)
        QVERIFY2(!sent.count(k.toStdString()), qPrintable(k));
}

void TestPreferences::okWritesOnlyWhenSomethingIsPending()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    // Every panel is pending right after start-up.
    clickButton(d.get(), "buttonBox_global", QDialogButtonBox::Ok);
    QCOMPARE(d->result(), int(QDialog::Accepted));
    // No "parameters" here: init() has already sent them and nothing was edited since, so Ok has
    // only the panel flags to announce.
    QCOMPARE(_heard.order, QStringList({"panels"}));
    QCOMPARE(_heard.panels.first(), PreferencesDialog::PANEL_FLAGS(PreferencesDialog::kPanelAll));

    _heard.clear();
    // With the file deleted, any write would create it again, so its absence after the second Ok
    // shows that nothing was written. The removal also proves that the first Ok left a file
    // behind.
    const QString path = PreferencesDialog::getIniFilePath();
    QVERIFY(QFile::remove(path));
    // Put back by hand, since the first Ok has already set Accepted and the check below would pass
    // without the second one doing anything.
    d->setResult(QDialog::Rejected);
    clickButton(d.get(), "buttonBox_global", QDialogButtonBox::Ok);
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QVERIFY(_heard.order.isEmpty());
    QVERIFY(!QFile::exists(path));
}

// Covers both ways out, the button and the Escape key, and three kinds of widget: a core
// parameter, an interface setting and a slider that is only a view of the prediction text. The
// stored value 10 is the first default probability, 0.1, in percent.
void TestPreferences::cancelRestoresStoredValues_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("widgetName");
    QTest::addColumn<QVariant>("edited");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("Cancel, a parameter") << false << "Mem/MaxStMemSize" << QVariant(40) << QVariant(25);
    QTest::newRow("Escape, the source type") << true << "source_comboBox_type" << QVariant(2) << QVariant(0);
    QTest::newRow("Escape, a prediction slider")
        << true << "verticalSlider_prediction_vp" << QVariant(60) << QVariant(10);
}

void TestPreferences::cancelRestoresStoredValues()
{
    QFETCH(bool, escape);
    QFETCH(QString, widgetName);
    QFETCH(QVariant, edited);
    QFETCH(QVariant, stored);

    useKnownSettingsFile();
    auto d = makeDialog();
    // Fills the sliders from the prediction text. The Apply that follows leaves nothing pending,
    // so later announcements can come only from the cancelled edit.
    d->setupPredictionPanel();
    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
    _heard.clear();
    const QString path = PreferencesDialog::getIniFilePath();
    const QByteArray written = fileContent(path);
    // Moving a prediction slider rewrites this text, so restoring the slider alone would not be
    // enough.
    auto* prediction = widget<QLineEdit>(d.get(), "Bayes/PredictionLC");
    const QString storedPrediction = prediction->text();

    QWidget* w = widget<QWidget>(d.get(), widgetName);
    setWidgetValue(w, edited);
    // Makes sure the edit took hold; a value cut off by the widget's range could otherwise equal
    // the stored one and make the test pass for nothing.
    QCOMPARE(widgetValue(w), edited);
    if (escape)
        QTest::keyClick(d.get(), Qt::Key_Escape);
    else
        clickButton(d.get(), "buttonBox_global", QDialogButtonBox::Cancel);
    QCOMPARE(d->result(), int(QDialog::Rejected));
    QCOMPARE(widgetValue(w), stored);
    QCOMPARE(prediction->text(), storedPrediction);
    QCOMPARE(fileContent(path), written);

    // Neither a start nor a later write from the main window sees the cancelled edit.
    const ParametersMap all = d->getAllParameters();
    const std::string name = widgetName.toStdString();
    // Not every widget name is in the map; the slider is checked through Bayes/PredictionLC
    // instead.
    if (all.count(name))
        QCOMPARE(all.at(name), stored.toString().toStdString());
    clickButton(d.get(), "buttonBox_global", QDialogButtonBox::Ok);
    QVERIFY(_heard.order.isEmpty());
    // A rate that differs from the stored one makes the dialog write. If the cancelled edit were
    // still in a widget or on the pending list, this write would carry it into the file, which the
    // next lines rule out.
    d->setImgRate(3.0);
    QCOMPARE(_heard.order, QStringList({"panels"}));
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.value("Core/Mem/MaxStMemSize").toInt(), 25);
    QCOMPARE(settings.value("Camera/type").toInt(), 0);
    QCOMPARE(settings.value("Core/Bayes/PredictionLC").toString(), storedPrediction);
}

void TestPreferences::nonAsciiPathReachesTheCoreUnchanged()
{
    useKnownSettingsFile();
    // The escapes keep the source plain ASCII while giving one letter from Latin-1 and one from
    // outside it. An 8-bit conversion in the local encoding would be able to damage the second.
    const QString path = QStringLiteral("/data/donn\u00e9es/\u03a9mega/words.bin");
    {
        auto d = makeDialog();
        widget<QLineEdit>(d.get(), "Kp/DictionaryPath")->setText(path);
        clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
        QCOMPARE(_heard.parameters.size(), 1);
        QCOMPARE(_heard.parameters.first().at("Kp/DictionaryPath"), path.toStdString());
    }
    // The first dialog is gone by now, so this one can know the path only from the settings file.
    // The text has to survive the INI encoding as well as the UTF-8 of toStdString().
    auto d = makeDialog();
    QCOMPARE(widget<QLineEdit>(d.get(), "Kp/DictionaryPath")->text(), path);
    QCOMPARE(d->getAllParameters().at("Kp/DictionaryPath"), path.toStdString());
}

// Names the slot to call. The table stores it as an int, and the switch in setterSlots() turns it
// back into a call.
enum Setter { kHardThr, kRetrievalThr, kTimeLimit, kImgRate, kAutoRestart };

// before is in the widget's unit, argument in the slot's. An empty fileEntry marks the rows in
// which nothing may be written. Core parameters are announced as a map, camera settings as the
// source panel flag, so a row fills either sentKey or panels.
void TestPreferences::setterSlots_data()
{
    QTest::addColumn<int>("setter");
    QTest::addColumn<QString>("widgetName");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("argument");
    QTest::addColumn<QString>("sentKey"); // empty: no parameter sent
    QTest::addColumn<QString>("sentValue");
    QTest::addColumn<int>("panels");
    QTest::addColumn<QString>("fileEntry");

    // The threshold slots take percent while the spin box holds a ratio: 95 becomes 0.95, which is
    // already there, so neither a signal nor a write follows.
    QTest::newRow("hard threshold unchanged") << int(kHardThr) << "Zelmar/LoopThr" << 0.95 << 95.0 << ""
                                              << "" << 0 << "";
    QTest::newRow("hard threshold") << int(kHardThr) << "Zelmar/LoopThr" << 0.1 << 50.0 << "Zelmar/LoopThr"
                                    << "0.5" << 0 << "Core/Zelmar/LoopThr";
    QTest::newRow("retrieval threshold") << int(kRetrievalThr) << "Zelmar/RetrievalThr" << 0.0 << 30.0
                                         << "Zelmar/RetrievalThr"
                                         << "0.3" << 0 << "Core/Zelmar/RetrievalThr";
    // Unlike the thresholds, the time limit is passed on without scaling.
    QTest::newRow("time limit unchanged") << int(kTimeLimit) << "Zelmar/TimeThr" << 0.7 << 0.7 << ""
                                          << "" << 0 << "";
    QTest::newRow("time limit") << int(kTimeLimit) << "Zelmar/TimeThr" << 0.7 << 2.5 << "Zelmar/TimeThr"
                                << "2.5" << 0 << "Core/Zelmar/TimeThr";
    QTest::newRow("image rate") << int(kImgRate) << "general_doubleSpinBox_imgRate" << 1.0 << 4.5 << ""
                                << "" << int(PreferencesDialog::kPanelSource) << "Camera/imgRate";
    QTest::newRow("image rate unchanged") << int(kImgRate) << "general_doubleSpinBox_imgRate" << 1.0 << 1.0 << ""
                                          << "" << 0 << "";
    // The column is a double, so 0.0 and 1.0 stand for off and on here.
    QTest::newRow("auto restart") << int(kAutoRestart) << "general_checkBox_autoRestart" << 0.0 << 1.0 << ""
                                  << "" << int(PreferencesDialog::kPanelSource) << "Camera/autoRestart";
}

void TestPreferences::setterSlots()
{
    QFETCH(int, setter);
    QFETCH(QString, widgetName);
    QFETCH(double, before);
    QFETCH(double, argument);
    QFETCH(QString, sentKey);
    QFETCH(QString, sentValue);
    QFETCH(int, panels);
    QFETCH(QString, fileEntry);

    useKnownSettingsFile();
    auto d = makeDialog();
    QWidget* w = widget<QWidget>(d.get(), widgetName);
    setWidgetValue(w, before);
    // Applies the starting value first, so that the slot's own effect is the only one left to see.
    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
    _heard.clear();
    const QString path = PreferencesDialog::getIniFilePath();
    const QByteArray written = fileContent(path);

    switch (setter) {
    case kHardThr:
        d->setHardThr(int(argument));
        break;
    case kRetrievalThr:
        d->setRetrievalThr(int(argument));
        break;
    case kTimeLimit:
        d->setTimeLimit(argument);
        break;
    case kImgRate:
        d->setImgRate(argument);
        break;
    case kAutoRestart:
        d->setAutoRestart(argument != 0.0);
        break;
    }

    QCOMPARE(_heard.parameters.size(), sentKey.isEmpty() ? 0 : 1);
    if (!sentKey.isEmpty()) {
        // One entry exactly: the slots send their own change and not the whole set.
        QCOMPARE(int(_heard.parameters.first().size()), 1);
        QCOMPARE(_heard.parameters.first().at(sentKey.toStdString()), sentValue.toStdString());
    }
    QCOMPARE(_heard.panels.size(), panels ? 1 : 0);
    if (panels)
        QCOMPARE(int(_heard.panels.first()), panels);
    if (fileEntry.isEmpty()) {
        QCOMPARE(fileContent(path), written);
    } else {
        QSettings settings(path, QSettings::IniFormat);
        // The slots write to the file at once, with no Apply. The stored value is compared with
        // the widget, which shows that all three, slot, widget and file, agree.
        QCOMPARE(settings.value(fileEntry).toDouble(), widgetValue(w).toDouble());
    }
}

// Reading all parameters is a pure query: it shows edits that are not yet applied, and must
// neither clear them nor add to them.
void TestPreferences::getAllParametersLeavesTrackingUntouched()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    widget<QSpinBox>(d.get(), "Mem/MaxStMemSize")->setValue(40);
    widget<QComboBox>(d.get(), "comboBox_loggerLevel")->setCurrentIndex(1);

    const ParametersMap all = d->getAllParameters();
    for (const auto& [k, v] : Parameters::getDefaultParameters())
        QVERIFY2(all.count(k), k.c_str());
    // The map also holds interface settings, under the object name of their widget and not under a
    // Core name.
    QCOMPARE(all.at("comboBox_loggerLevel"), std::string("1"));
    QCOMPARE(all.at("source_comboBox_type"), std::string("0"));
    QCOMPARE(all.at("Mem/MaxStMemSize"), std::string("40"));

    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
    QCOMPARE(_heard.parameters.size(), 1);
    // Just the edited parameter is sent. The logger level was changed too, but it is an interface
    // setting and travels with the panel flags.
    QCOMPARE(_heard.parameters.first(), (ParametersMap{{"Mem/MaxStMemSize", "40"}}));
}

// page is the stack index, the same as the depth-first position in the tree: 0 general, 1 source,
// 2 core, 3 Bayes filter, 7 signature, 9 Star detector. In rows named "kept" the last two values
// are equal, because the button has to leave that widget alone.
void TestPreferences::restoreDefaults_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("widgetName");
    QTest::addColumn<QVariant>("changed");
    QTest::addColumn<QVariant>("afterReset");

    QTest::newRow("general: logger level") << 0 << "comboBox_loggerLevel" << QVariant(0) << QVariant(2);
    QTest::newRow("general: pause level") << 0 << "comboBox_loggerPauseLevel" << QVariant(1) << QVariant(4);
    QTest::newRow("general: images kept") << 0 << "general_checkBox_imagesKept" << QVariant(false) << QVariant(true);
    QTest::newRow("general: logger type kept") << 0 << "comboBox_loggerType" << QVariant(0) << QVariant(0);
    QTest::newRow("general: opacity kept") << 0 << "horizontalSlider_keypointsOpacity" << QVariant(50) << QVariant(50);
    QTest::newRow("general: beep kept") << 0 << "checkBox_beep" << QVariant(true) << QVariant(true);
    QTest::newRow("general: layout kept") << 0 << "checkBox_verticalLayoutUsed" << QVariant(true) << QVariant(true);
    QTest::newRow("source: image rate") << 1 << "general_doubleSpinBox_imgRate" << QVariant(5.0) << QVariant(1.0);
    QTest::newRow("source: width") << 1 << "source_spinBox_imgWidth" << QVariant(320) << QVariant(0);
    QTest::newRow("source: auto restart") << 1 << "general_checkBox_autoRestart" << QVariant(true) << QVariant(false);
    QTest::newRow("source: type kept") << 1 << "source_comboBox_type" << QVariant(2) << QVariant(2);
    QTest::newRow("star detector") << 9 << "Star/MaxSize" << QVariant(100) << QVariant(45);
    QTest::newRow("prediction") << 3 << "Bayes/PredictionLC" << QVariant("0.5 0.5")
                                << QVariant("0.1 0.24 0.18 0.1 0.04 0.01");
    // The spin box is a view of Kp/RoiRatios in percent, so resetting the text must bring the view
    // back to 0 as well.
    QTest::newRow("region of interest") << 7 << "doubleSpinBox_kp_roi0" << QVariant(10.0) << QVariant(0.0);
    // The working directory holds the memory: defaults never move it.
    QTest::newRow("core: working directory kept")
        << 2 << "Zelmar/WorkingDirectory" << QVariant("/tmp/my memory") << QVariant("/tmp/my memory");
}

void TestPreferences::restoreDefaults()
{
    QFETCH(int, page);
    QFETCH(QString, widgetName);
    QFETCH(QVariant, changed);
    QFETCH(QVariant, afterReset);

    useKnownSettingsFile();
    auto d = makeDialog();
    // RestoreDefaults works on the page being shown, so the page has to be chosen before the
    // click.
    widget<QStackedWidget>(d.get(), "stackedWidget")->setCurrentIndex(page);
    QWidget* w = widget<QWidget>(d.get(), widgetName);
    setWidgetValue(w, changed);
    QCOMPARE(widgetValue(w), changed);
    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::RestoreDefaults);
    QCOMPARE(widgetValue(w), afterReset);
    QVERIFY(_heard.order.isEmpty()); // nothing written before Apply or Ok
}

// The first percentage is the virtual place, the second the loop itself, the rest its neighbours.
// x and y describe the plotted curve, which leaves out the first value. An empty color skips the
// colour check.
void TestPreferences::predictionArithmetic_data()
{
    QTest::addColumn<QVector<int>>("percents");
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("sum");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QVector<float>>("x");
    QTest::addColumn<QVector<float>>("y");

    QTest::newRow("two halves") << QVector<int>{50, 50} << "0.5 0.5" << 1.0f << "#FFa500" << QVector<float>{0}
                                << QVector<float>{0.5f};
    // Neighbours lie on both sides, so they are counted twice in the sum: 10 + 40 + 2 x 20 + 2 x 5
    // = 100 percent. The curve mirrors them around 0 in the same way.
    QTest::newRow("neighbours count twice")
        << QVector<int>{10, 40, 20, 5} << "0.1 0.4 0.2 0.05" << 1.0f << "" << QVector<float>{-2, -1, 0, 1, 2}
        << QVector<float>{0.05f, 0.2f, 0.4f, 0.2f, 0.05f};
    QTest::newRow("below one") << QVector<int>{30, 50} << "0.3 0.5" << 0.8f << "#000000" << QVector<float>{0}
                               << QVector<float>{0.5f};
    QTest::newRow("zero sum") << QVector<int>{0, 0, 0} << "0 0 0" << 0.0f << "#FF0000" << QVector<float>{-1, 0, 1}
                              << QVector<float>{0, 0, 0};
    // 10 + 50 + 2 x 30 = 120 percent. Adding each value just once would give 90 and miss that the
    // sum is above one.
    QTest::newRow("over one") << QVector<int>{10, 50, 30} << "0.1 0.5 0.3" << 1.2f << "#FF0000"
                              << QVector<float>{-1, 0, 1} << QVector<float>{0.3f, 0.5f, 0.3f};
}

void TestPreferences::predictionArithmetic()
{
    QFETCH(QVector<int>, percents);
    QFETCH(QString, text);
    QFETCH(float, sum);
    QFETCH(QString, color);
    QFETCH(QVector<float>, x);
    QFETCH(QVector<float>, y);

    const zelmar::PredictionValues p = zelmar::computePrediction(percents);
    QCOMPARE(p.text, text);
    // The sum is built from floats, so a small tolerance is needed; the same holds for y below.
    // The x positions are whole numbers and are compared exactly.
    QVERIFY2(std::abs(p.sum - sum) < 1e-5f, qPrintable(QString::number(p.sum)));
    if (!color.isEmpty())
        QCOMPARE(zelmar::predictionSumColor(p.sumState), color);
    QCOMPARE(p.x, x);
    // The sizes are compared first, because the loop uses one index for both lists.
    QCOMPARE(p.y.size(), y.size());
    for (int i = 0; i < y.size(); ++i)
        QVERIFY(std::abs(p.y[i] - y[i]) < 1e-6f);
}

// Checks the path from text to sliders, labels, sum and curve with the default of six values: one
// for the virtual place, one for the loop and four neighbours.
void TestPreferences::predictionPanelLoadsDefault()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    d->setupPredictionPanel();
    auto* edit = widget<QLineEdit>(d.get(), "Bayes/PredictionLC");
    QCOMPARE(edit->text(), QStringLiteral("0.1 0.24 0.18 0.1 0.04 0.01"));
    QCOMPARE(widget<QSlider>(d.get(), "verticalSlider_prediction_vp")->value(), 10);
    QCOMPARE(widget<QSlider>(d.get(), "verticalSlider_prediction_lp")->value(), 24);
    const int neighbours[] = {18, 10, 4, 1};
    for (int k = 1; k <= 4; ++k) {
        QCOMPARE(widget<QSlider>(d.get(), QStringLiteral("verticalSlider_prediction_l%1").arg(k))->value(),
                 neighbours[k - 1]);
        QCOMPARE(widget<QLabel>(d.get(), QStringLiteral("label_prediction_l%1").arg(k))->text(),
                 QStringLiteral("l%1").arg(k));
    }
    // The columns are made as needed, so four neighbours means that no fifth slider exists, not
    // that it is hidden.
    QVERIFY(!d->findChild<QSlider*>("verticalSlider_prediction_l5"));
    QCOMPARE(widget<QSpinBox>(d.get(), "spinBox_bayes_neighbors")->value(), 4);
    // 10 + 24 + 2 x (18 + 10 + 4 + 1) = 100 percent. The angle brackets belong to the font tags
    // around the number, so a sum such as 1.2 cannot match.
    QVERIFY(widget<QLabel>(d.get(), "label_prediction_sum")->text().contains(">1<"));

    auto* plot = widget<zelmar::Plot>(d.get(), "predictionPlot");
    QCOMPARE(plot->curves().size(), 1);
    QVector<float> x, y;
    plot->curves().first()->getData(x, y);
    // Four neighbours on each side and the loop in the middle give nine points. Index 4 is
    // therefore x = 0, where the loop's own 0.24 has to be.
    QCOMPARE(x, (QVector<float>{-4, -3, -2, -1, 0, 1, 2, 3, 4}));
    QCOMPARE(y.at(4), 0.24f);
}

void TestPreferences::predictionPanelNeighbourColumns()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    d->setupPredictionPanel();
    auto* spin = widget<QSpinBox>(d.get(), "spinBox_bayes_neighbors");
    auto* edit = widget<QLineEdit>(d.get(), "Bayes/PredictionLC");

    // One neighbour more adds a column that starts at 0, and the text grows by one value at its
    // end. The value label beside the untouched slider is still empty.
    spin->setValue(5);
    QCOMPARE(widget<QLabel>(d.get(), "label_prediction_l5")->text(), QStringLiteral("l5"));
    QCOMPARE(widget<QSlider>(d.get(), "verticalSlider_prediction_l5")->value(), 0);
    QCOMPARE(widget<QLabel>(d.get(), "label_prediction_l5_value")->text(), QString());
    QCOMPARE(edit->text(), QStringLiteral("0.1 0.24 0.18 0.1 0.04 0.01 0"));

    // Going from 5 to 3 removes two columns at once and cuts the last two values from the text;
    // the remaining ones must not change.
    spin->setValue(3);
    QVERIFY(!d->findChild<QSlider*>("verticalSlider_prediction_l4"));
    QVERIFY(!d->findChild<QLabel*>("label_prediction_l5"));
    QCOMPARE(edit->text(), QStringLiteral("0.1 0.24 0.18 0.1 0.04"));

    // The third neighbour is the fifth and last value of the text, so only that number goes from
    // 0.04 to 0.07.
    widget<QSlider>(d.get(), "verticalSlider_prediction_l3")->setValue(7);
    QCOMPARE(widget<QLabel>(d.get(), "label_prediction_l3_value")->text(), QStringLiteral("7"));
    QCOMPARE(edit->text(), QStringLiteral("0.1 0.24 0.18 0.1 0.07"));
}

void TestPreferences::predictionPanelEdgeValues_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("neighbours");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("two halves") << "0.5 0.5"
                                << "0.5 0.5" << 0 << "#FFa500"
                                << "";
    // The value 1 comes back as 0.99, and the text is rewritten to match. The sum is then below
    // one, hence the black colour.
    QTest::newRow("a whole probability") << "1 0"
                                         << "0.99 0" << 0 << "#000000"
                                         << "";
    // A part that is no number counts as 0 and keeps its place, so the values behind it do not
    // move up.
    QTest::newRow("not a number") << "0.1 abc 0.2"
                                  << "0.1 0 0.2" << 1 << ""
                                  << "conversion failed to float with string \"abc\"";
    // At least two values are needed. The text is left as it was, and the neighbour count is not
    // taken from it.
    QTest::newRow("single value") << "0.5"
                                  << "0.5" << 2 << ""
                                  << "The prediction string is not valid (prediction=\"0.5\",size=1)";
    // Twelve values are one too many: eleven would be the two leading ones and nine neighbours.
    // The spin box shows 9, and the text is not cut to fit.
    QTest::newRow("more than eleven values") << "0 0 0 0 0 0 0 0 0 0 0 0.1"
                                             << "0 0 0 0 0 0 0 0 0 0 0 0.1" << 9 << ""
                                             << "The sliders list were not updated";
}

void TestPreferences::predictionPanelEdgeValues()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(int, neighbours);
    QFETCH(QString, color);
    QFETCH(QString, logLine);

    useKnownSettingsFile();
    auto d = makeDialog();
    // Created after the dialog, so warnings from its start-up are not caught and a match can come
    // only from the steps below.
    LogCatcher log;
    auto* edit = widget<QLineEdit>(d.get(), "Bayes/PredictionLC");
    edit->setText(input);
    // Setting the text alone is not the step under test; this call parses it, fills the sliders
    // and writes the cleaned text back.
    d->setupPredictionPanel();
    QCOMPARE(edit->text(), output);
    QCOMPARE(widget<QSpinBox>(d.get(), "spinBox_bayes_neighbors")->value(), neighbours);
    if (!color.isEmpty())
        QVERIFY(widget<QLabel>(d.get(), "label_prediction_sum")->text().startsWith("<font color=" + color + ">"));
    if (!logLine.isEmpty())
        QVERIFY(log.contains(logLine));
}

// The spin boxes show percent, the text holds ratios. error tells whether the text must be
// reported in the log.
void TestPreferences::kpRoiPanel_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("moveLeftTo"); // < 0: untouched
    QTest::addColumn<QVector<double>>("percents");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("error");

    // Loading alone must not rewrite a text that is already valid: "0.0" stays as it is. In the
    // next row a spin box is moved, and then all four values are written in the short form.
    QTest::newRow("default") << "0.0 0.0 0.0 0.0" << -1.0 << QVector<double>{0, 0, 0, 0} << "0.0 0.0 0.0 0.0" << false;
    QTest::newRow("default then moved") << "0.0 0.0 0.0 0.0" << 10.0 << QVector<double>{10, 0, 0, 0} << "0.1 0 0 0"
                                        << false;
    QTest::newRow("four ratios") << "0.1 0.2 0.05 0.3" << -1.0 << QVector<double>{10, 20, 5, 30} << "0.1 0.2 0.05 0.3"
                                 << false;
    // The boxes hold whole percents, so 0.126 is 12.6 and becomes 13, and the text follows with
    // 0.13.
    QTest::newRow("whole percents") << "0.126 0 0 0" << -1.0 << QVector<double>{13, 0, 0, 0} << "0.13 0 0 0" << false;
    QTest::newRow("not a number") << "x 0.2 0 0" << -1.0 << QVector<double>{0, 20, 0, 0} << "0 0.2 0 0" << false;
    // With the wrong number of values none is used: all four boxes stay at 0 and the text is kept
    // for the user to correct.
    QTest::newRow("three values") << "0.1 0.2 0.3" << -1.0 << QVector<double>{0, 0, 0, 0} << "0.1 0.2 0.3" << true;
    QTest::newRow("five values") << "0.1 0.2 0.3 0.4 0.5" << -1.0 << QVector<double>{0, 0, 0, 0}
                                 << "0.1 0.2 0.3 0.4 0.5" << true;
}

void TestPreferences::kpRoiPanel()
{
    QFETCH(QString, input);
    QFETCH(double, moveLeftTo);
    QFETCH(QVector<double>, percents);
    QFETCH(QString, output);
    QFETCH(bool, error);

    useKnownSettingsFile();
    auto d = makeDialog();
    LogCatcher log;
    auto* edit = widget<QLineEdit>(d.get(), "Kp/RoiRatios");
    edit->setText(input);
    d->setupKpRoiPanel();
    if (moveLeftTo >= 0)
        widget<QDoubleSpinBox>(d.get(), "doubleSpinBox_kp_roi0")->setValue(moveLeftTo);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(widget<QDoubleSpinBox>(d.get(), QStringLiteral("doubleSpinBox_kp_roi%1").arg(i))->value(),
                 percents.at(i));
    QCOMPARE(edit->text(), output);
    // Compared with the flag and not just verified, so rows without an error also prove that
    // nothing was logged.
    QCOMPARE(log.contains("ROI must have 4 values (" + input + ")"), error);
}

void TestPreferences::selectSourceFromOutsideWritesPendingPanels()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    zelmar::test::DialogAnswerer chooser;

    // Right after start-up every panel is pending: even a cancelled choice writes.
    chooser.reject();
    d->selectSource(PreferencesDialog::kSrcVideo);
    QVERIFY(chooser.answered());
    // The type is still unchanged at this point; the write comes from the panels left pending by
    // init(), which is why all of them are announced.
    QCOMPARE(_heard.panels, QList<PreferencesDialog::PANEL_FLAGS>{PreferencesDialog::kPanelAll});

    _heard.clear();
    // The same cancelled choice again, now with nothing pending. Together with the first one it
    // shows that the pending state, not the call, decides whether a write happens.
    chooser.reject();
    d->selectSource(PreferencesDialog::kSrcVideo);
    QVERIFY(chooser.answered());
    QVERIFY(_heard.order.isEmpty());

    const QString video = _dir.filePath("run.avi");
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the line. The file chooser then has something real to select.
    QFile(video).open(QIODevice::WriteOnly);
    chooser.pickFile(video);
    d->selectSource(PreferencesDialog::kSrcVideo);
    QVERIFY(chooser.answered());
    QCOMPARE(d->getSourceType(), 2);
    QCOMPARE(d->getSourceVideoPath(), video);
    QCOMPARE(_heard.panels, QList<PreferencesDialog::PANEL_FLAGS>{PreferencesDialog::kPanelSource});
    // The path is in the file right after the call, with no Apply: a choice made from outside the
    // dialog has no button to confirm it.
    QCOMPARE(QSettings(PreferencesDialog::getIniFilePath(), QSettings::IniFormat).value("Camera/video/path").toString(),
             video);

    // The same video again changes no widget and has nothing to write.
    _heard.clear();
    chooser.pickFile(video);
    d->selectSource(PreferencesDialog::kSrcVideo);
    QVERIFY(chooser.answered());
    QVERIFY(_heard.order.isEmpty());
}

void TestPreferences::selectSourceFromDialogNeverWrites()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    // The type is set to the database source and applied beforehand, so picking the file changes
    // the path and nothing else.
    widget<QComboBox>(d.get(), "source_comboBox_type")->setCurrentIndex(3);
    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
    _heard.clear();

    const QString db = _dir.filePath("places.db");
    QFile(db).open(QIODevice::WriteOnly);
    zelmar::test::DialogAnswerer chooser;
    chooser.pickFile(db);
    // Inside the dialog the tool button only edits. The path is shown at once, but it waits for
    // Apply, so the user can still cancel it.
    widget<QToolButton>(d.get(), "source_database_toolButton_selectSource")->click();
    QVERIFY(chooser.answered());
    QCOMPARE(d->getSourceDatabasePath(), db);
    QVERIFY(_heard.order.isEmpty());

    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
    QCOMPARE(_heard.panels, QList<PreferencesDialog::PANEL_FLAGS>{PreferencesDialog::kPanelSource});
}

// The bag choice is offered only by a host that plays bags; a stored bag
// source stays stored when a host without them reads the file.
void TestPreferences::bagSourceSurvivesTheFile()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    // The choice is hidden in the popup's list view and not removed from the combo box. Index 4
    // therefore stays valid for a stored bag source even when users cannot pick it.
    auto* view = qobject_cast<QListView*>(widget<QComboBox>(d.get(), "source_comboBox_type")->view());
    QVERIFY(view);
    QVERIFY(view->isRowHidden(4));
    d->setBagSourceAvailable(true);
    QVERIFY(!view->isRowHidden(4));

    const QString bag = _dir.filePath("run.bag");
    QFile(bag).open(QIODevice::WriteOnly);
    zelmar::test::DialogAnswerer chooser;
    chooser.pickFile(bag);
    d->selectSource(PreferencesDialog::kSrcRosBag);
    QVERIFY(chooser.answered());
    QCOMPARE(d->getSourceType(), 4);
    QCOMPARE(d->getSourceBagPath(), bag);
    widget<QLineEdit>(d.get(), "source_bag_lineEdit_topic")->setText("/camera/image_raw");
    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);

    QSettings settings(PreferencesDialog::getIniFilePath(), QSettings::IniFormat);
    QCOMPARE(settings.value("Camera/type").toInt(), 4);
    QCOMPARE(settings.value("Camera/bag/path").toString(), bag);
    QCOMPARE(settings.value("Camera/bag/topic").toString(), QStringLiteral("/camera/image_raw"));

    // This dialog was never told that bags are available. It still has to keep type 4, the path
    // and the topic; falling back to another source would lose them at its next write.
    auto reread = makeDialog();
    QVERIFY(!reread->isBagSourceAvailable());
    QCOMPARE(reread->getSourceType(), 4);
    QCOMPARE(reread->getSourceBagPath(), bag);
    QCOMPARE(reread->getSourceBagTopic(), QStringLiteral("/camera/image_raw"));
}

void TestPreferences::selectImagesDirectory_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("says");

    const QString formats = "Images must be one of these formats: *.jpg *.ppm *.bmp *.png *.pnm";
    QTest::newRow("only tiff") << QStringList{"1.tif", "2.tiff"} << false << formats;
    QTest::newRow("one png") << QStringList{"1.png", "2.tif"} << true << QString();
    // The match ignores case, as the files of many cameras end in ".JPG".
    QTest::newRow("upper-case extension") << QStringList{"IMG_0001.JPG", "IMG_0002.JPG"} << true << QString();
    // The extension is compared as a whole, so ".JPGX" does not pass for beginning with ".JPG".
    QTest::newRow("longer extension is not an image") << QStringList{"1.JPGX"} << false << formats;
    // Nothing in the folder is another mistake than files of the wrong kind.
    QTest::newRow("empty folder") << QStringList{} << false << "is empty: choose a folder that holds the images.";
}

void TestPreferences::selectImagesDirectory()
{
    QFETCH(QStringList, files);
    QFETCH(bool, accepted);
    QFETCH(QString, says);

    useKnownSettingsFile();
    auto d = makeDialog();
    // Both values differ from what an accepted folder sets, 1 and false. That makes the reset
    // visible there, and shows that a refused folder leaves them alone.
    widget<QSpinBox>(d.get(), "source_images_spinBox_startPos")->setValue(7);
    widget<QCheckBox>(d.get(), "source_images_refreshDir")->setChecked(true);

    QTemporaryDir images;
    for (const QString& f : files)
        QFile(images.filePath(f)).open(QIODevice::WriteOnly);
    zelmar::test::DialogAnswerer chooser;
    zelmar::test::DialogAnswerer box;
    chooser.answer([&](QWidget* dialog) {
        // The message box comes after the file dialog, so its answerer is armed only once the file
        // dialog is up, and only in rows that expect a refusal.
        if (!accepted)
            box.pressButton(QMessageBox::Ok);
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        // A failing QVERIFY leaves just this lambda, not the test; the checks after selectSource()
        // then report the failure.
        QVERIFY(fileDialog);
        fileDialog->setDirectory(images.path());
        fileDialog->selectFile(images.path());
        // Typed in, the choice does not depend on the dialog's folder model being loaded.
        if (auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(images.path());
        // accept() is protected in QFileDialog but public in QDialog, so the call goes through the
        // base class. It is virtual, and the file dialog's own version still runs.
        static_cast<QDialog*>(fileDialog)->accept();
    });
    d->selectSource(PreferencesDialog::kSrcImages);
    QVERIFY(chooser.answered());
    QCOMPARE(box.answered(), !accepted);
    if (accepted) {
        QCOMPARE(d->getSourceType(), 1);
        // Compared as directories, not as strings, so a different spelling of the same path, such
        // as a trailing slash, is no failure.
        QCOMPARE(QDir(d->getSourceImagesPath()), QDir(images.path()));
        QCOMPARE(d->getSourceImagesStartPos(), 1);
        QVERIFY(!d->getSourceImagesRefreshDir());
    } else {
        QCOMPARE(box.lastTitle(), QStringLiteral("Zelmar"));
        QVERIFY2(box.lastText().endsWith(says), qPrintable(box.lastText()));
        // A refused folder must not leave half a change: the type, the path and the start position
        // are all as before.
        QCOMPARE(d->getSourceType(), 0);
        QCOMPARE(d->getSourceImagesPath(), QString());
        QCOMPARE(d->getSourceImagesStartPos(), 7);
    }
}

// Gives every parameter a value other than its default, applies, and reads everything back with a
// second dialog. A parameter that has no widget, or is not written or not read, fails by name.
void TestPreferences::everyParameterSurvivesTheFile()
{
    useKnownSettingsFile();
    const ParametersMap defaults = Parameters::getDefaultParameters();
    ParametersMap written;
    {
        auto d = makeDialog();
        for (const auto& [k, v] : defaults) {
            QWidget* w = widget<QWidget>(d.get(), key(k));
            QVERIFY2(w, k.c_str());
            // Each widget goes to the far end of its range, or to the near end if it is already
            // there, so the value always changes. Two line edits need number lists that their
            // panels can parse. The others get a path made from their name, such as
            // Kp_DictionaryPath, so mixed-up entries would be noticed.
            if (auto* c = qobject_cast<QSpinBox*>(w))
                c->setValue(c->value() == c->maximum() ? c->minimum() : c->maximum());
            else if (auto* c = qobject_cast<QDoubleSpinBox*>(w))
                c->setValue(c->value() == c->maximum() ? c->minimum() : c->maximum());
            else if (auto* c = qobject_cast<QComboBox*>(w))
                c->setCurrentIndex(c->currentIndex() == c->count() - 1 ? 0 : c->count() - 1);
            else if (auto* c = qobject_cast<QCheckBox*>(w))
                c->setChecked(!c->isChecked());
            else if (auto* c = qobject_cast<QLineEdit*>(w))
                c->setText(k == Parameters::kKpRoiRatios()         ? "0.1 0.2 0.3 0.4"
                           : k == Parameters::kBayesPredictionLC() ? "0.2 0.3 0.25"
                                                                   : _dir.filePath(key(k).replace('/', '_')));
        }
        clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
        const ParametersMap all = d->getAllParameters();
        for (const auto& [k, v] : defaults) {
            // Without this check a value that stayed at its default would survive the round trip
            // even if it had never been written.
            QVERIFY2(all.at(k) != v, k.c_str());
            written[k] = all.at(k);
        }
    }
    QSettings settings(PreferencesDialog::getIniFilePath(), QSettings::IniFormat);
    // In the file a check box is stored as a word, unlike the "2" that is sent and the "1" that
    // getAllParameters() returns.
    QCOMPARE(settings.value("Core/Mem/IncrementalMemory").toString(), QStringLiteral("false"));

    auto d = makeDialog();
    const ParametersMap all = d->getAllParameters();
    for (const auto& [k, v] : written)
        QVERIFY2(all.at(k) == v, qPrintable(key(k) + ": " + key(all.at(k)) + " instead of " + key(v)));
}

// Each row is a damaged or incomplete file. The box column follows from the content: without a
// readable working directory entry init() has to ask. keptKey names one value that must be right
// afterwards, either rescued from the file or taken from the defaults.
void TestPreferences::badSettingsFileLeavesUsableDialog_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("workingDirectoryBox");
    QTest::addColumn<QString>("keptKey");
    QTest::addColumn<QString>("keptValue");

    const QByteArray wd = "Zelmar\\WorkingDirectory=/tmp/wd\n";
    QTest::newRow("missing") << false << QByteArray() << true << "Mem/MaxStMemSize"
                             << "25";
    QTest::newRow("empty") << true << QByteArray() << true << "Mem/MaxStMemSize"
                           << "25";
    // The length is given because the first byte is zero, and a constructor without a length would
    // stop there and yield an empty file.
    QTest::newRow("binary garbage") << true << QByteArray("\x00\xff[[[==\n\x01\x02]]\n=\n", 16) << true
                                    << "Mem/MaxStMemSize"
                                    << "25";
    // Cut off in the middle of a key. The lines before it are whole, so 40 and the working
    // directory must both be kept, and no box appears.
    QTest::newRow("truncated") << true << "[Core]\nMem\\MaxStMemSize=40\n" + wd + "Kp\\MinDi" << false
                               << "Mem/MaxStMemSize"
                               << "40";
    // The cut comes before any Core entry, so the box is expected, yet the camera rate that was
    // read before it stays.
    QTest::newRow("truncated in a section name")
        << true << QByteArray("[Camera]\nimgRate=3\n[Co") << true << "general_doubleSpinBox_imgRate"
        << "3";
    // One unreadable value must not spoil its neighbour; the next row checks that the bad one
    // itself falls back to its default.
    QTest::newRow("wrong types: number") << true << "[Core]\nMem\\MaxStMemSize=many\nKp\\MinDist=0.5\n" + wd << false
                                         << "Kp/MinDist"
                                         << "0.5";
    QTest::newRow("wrong types: default kept")
        << true << "[Core]\nMem\\MaxStMemSize=many\n" + wd << false << "Mem/MaxStMemSize"
        << "25";
    // A proper number, but no such entry in the combo box, so it counts as unusable just like text
    // would.
    QTest::newRow("wrong types: combo index")
        << true << "[Core]\nDbSqlite3\\JournalMode=99\n" + wd << false << "DbSqlite3/JournalMode"
        << "0";
    QTest::newRow("wrong types: gui combo")
        << true << "[Gui]\nGeneral\\loggerLevel=loud\n[Core]\n" + wd << false << "comboBox_loggerLevel"
        << "2";
    QTest::newRow("wrong types: gui bool")
        << true << "[Gui]\nGeneral\\imagesKept=maybe\n[Core]\n" + wd << false << "general_checkBox_imagesKept"
        << "1";
    QTest::newRow("wrong types: camera rate")
        << true << "[Camera]\nimgRate=fast\n[Core]\n" + wd << false << "general_doubleSpinBox_imgRate"
        << "1";
    // QSettings reads an unquoted comma as a list separator, and a list of two has no plain string
    // form. The parts have to be joined again for the path to survive.
    QTest::newRow("list where a path was")
        << true << "[Core]\nKp\\DictionaryPath=/a,b\n" + wd << false << "Kp/DictionaryPath"
        << "/a,b";
}

void TestPreferences::badSettingsFileLeavesUsableDialog()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, content);
    QFETCH(bool, workingDirectoryBox);
    QFETCH(QString, keptKey);
    QFETCH(QString, keptValue);

    const QString path = useNewSettingsFile(content, fileExists);
    PreferencesDialog d;
    zelmar::test::DialogAnswerer box;
    box.pressButton(QMessageBox::Ok, workingDirectoryBox ? 5000 : 200);
    d.init();
    QCOMPARE(box.answered(), workingDirectoryBox);

    const ParametersMap all = d.getAllParameters();
    QCOMPARE(QString::fromStdString(all.at(keptKey.toStdString())), keptValue);
    QVERIFY(d.getGeneralLoggerLevel() >= 0 && d.getGeneralLoggerLevel() <= 3);
    QVERIFY(d.getSourceType() >= 0);
    // init() also repairs: whatever the file held before, every entry is present and readable
    // afterwards.
    QCOMPARE(incompleteFileReason(path), QString());
}

void TestPreferences::saveConfigToChosenFile()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    const QString defaultFile = PreferencesDialog::getIniFilePath();
    const QByteArray before = fileContent(defaultFile);
    widget<QSpinBox>(d.get(), "Mem/MaxStMemSize")->setValue(40);

    const QString chosen = _dir.filePath("chosen.ini");
    zelmar::test::DialogAnswerer chooser;
    chooser.pickFile(chosen);
    widget<QPushButton>(d.get(), "pushButton_saveConfig")->click();
    QVERIFY(chooser.answered());
    QCOMPARE(chooser.lastTitle(), QStringLiteral("Save configurations..."));
    QCOMPARE(incompleteFileReason(chosen), QString());
    QCOMPARE(QSettings(chosen, QSettings::IniFormat).value("Core/Mem/MaxStMemSize").toInt(), 40);
    // Saving elsewhere is an export. The chosen file gets the edited value, while the default file
    // keeps its old bytes.
    QCOMPARE(fileContent(defaultFile), before);
    // The export still announces the pending edit, once, as the value has now been written.
    QCOMPARE(_heard.parameters.size(), 1);
    QCOMPARE(_heard.parameters.first().at("Mem/MaxStMemSize"), std::string("40"));
}

void TestPreferences::saveConfigToUnwritableFileWarns()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    // An ordinary file stands where the path needs a directory, so the write fails for every user.
    // Removing write permission would not do, since an administrator account ignores it.
    const QString plainFile = _dir.filePath("not-a-directory");
    QFile(plainFile).open(QIODevice::WriteOnly);

    zelmar::test::DialogAnswerer chooser;
    zelmar::test::DialogAnswerer warning;
    chooser.answer([&](QWidget* dialog) {
        // Armed from within the chooser's answer, because the warning follows only after the file
        // dialog has been accepted.
        warning.pressButton(QMessageBox::Ok);
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(fileDialog);
        fileDialog->selectFile(plainFile + "/config.ini");
        // Typed in, the choice does not depend on the dialog's folder model being loaded.
        if (auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(plainFile + "/config.ini");
        static_cast<QDialog*>(fileDialog)->accept();
    });
    widget<QPushButton>(d.get(), "pushButton_saveConfig")->click();
    QVERIFY(chooser.answered());
    QVERIFY(warning.answered());
    QCOMPARE(warning.lastTitle(), QStringLiteral("Zelmar"));
    QVERIFY(warning.lastText().contains(plainFile + "/config.ini"));
}

void TestPreferences::loadConfigFromFileIsTrackedNotWritten()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    const QString defaultFile = PreferencesDialog::getIniFilePath();
    const QByteArray before = fileContent(defaultFile);
    auto* spin = widget<QSpinBox>(d.get(), "Mem/MaxStMemSize");

    // A file without any configuration is refused rather than resetting everything.
    const QString empty = _dir.filePath("empty.ini");
    QFile(empty).open(QIODevice::WriteOnly);
    // An unsaved edit that the refused file must not disturb; it is checked again after the
    // warning.
    spin->setValue(40);
    zelmar::test::DialogAnswerer chooser;
    zelmar::test::DialogAnswerer warning;
    chooser.answer([&](QWidget* dialog) {
        warning.pressButton(QMessageBox::Ok);
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(fileDialog);
        fileDialog->selectFile(empty);
        // Typed in, the choice does not depend on the dialog's folder model being loaded.
        if (auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(empty);
        static_cast<QDialog*>(fileDialog)->accept();
    });
    widget<QPushButton>(d.get(), "pushButton_loadConfig")->click();
    QVERIFY(warning.answered());
    QCOMPARE(spin->value(), 40);

    const QString config = _dir.filePath("robot.ini");
    {
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Holds only two entries on purpose, one core parameter and one camera setting, so both
        // ways of loading are used.
        f.write("[Core]\nMem\\MaxStMemSize=77\n[Camera]\nimgRate=3.5\n");
    }
    chooser.pickFile(config);
    widget<QPushButton>(d.get(), "pushButton_loadConfig")->click();
    QVERIFY(chooser.answered());
    QCOMPARE(spin->value(), 77);
    QCOMPARE(d->getGeneralImageRate(), 3.5);
    // Loading changes the widgets and nothing else: no write and no signal until the user applies.
    // The Apply below then sends 77, which shows that the loaded value was tracked like an edit.
    QCOMPARE(fileContent(defaultFile), before);
    QVERIFY(_heard.order.isEmpty());

    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
    QCOMPARE(_heard.parameters.first().at("Mem/MaxStMemSize"), std::string("77"));
}

void TestPreferences::windowGeometryAndCustomEntries()
{
    useKnownSettingsFile();
    {
        auto d = makeDialog();
        // The form's size, made smaller when the screen is.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The limits are nine tenths of the width and 85 percent of the height. With 1024 x 768
        // available, 921 and 652 result, so the dialog would be 892 x 652: the form's width but a
        // smaller height.
        QCOMPARE(d->size(), QSize(std::min(892, screen.width() * 9 / 10), std::min(796, screen.height() * 85 / 100)));
        // An entry that was never stored reads as an empty string.
        QCOMPARE(d->loadCustomConfig("Figures", "counts"), QString());
        d->saveCustomConfig("Figures", "counts", "3 4");
        QCOMPARE(d->loadCustomConfig("Figures", "counts"), QStringLiteral("3 4"));

        QMainWindow window;
        window.resize(400, 300);
        d->loadMainWindowState(&window); // nothing stored: unchanged
        QCOMPARE(window.size(), QSize(400, 300));
        d->saveMainWindowState(&window);
        // No button is clicked after this. The new size has to be in the file by the time the
        // dialog is destroyed at the end of the block.
        d->resize(700, 600);
    }
    QSettings settings(PreferencesDialog::getIniFilePath(), QSettings::IniFormat);
    QVERIFY(!settings.value("Gui/MainWindow/state").toByteArray().isEmpty());
    QVERIFY(!settings.value("Gui/MainWindow/geometry").toByteArray().isEmpty());
    QVERIFY(!settings.value("Gui/PreferencesDialog/geometry").toByteArray().isEmpty());

    auto d = makeDialog();
    QCOMPARE(d->size(), QSize(700, 600));
    QCOMPARE(d->loadCustomConfig("Figures", "counts"), QStringLiteral("3 4"));
    // A new window, so the size of 400 x 300 can come only from the stored geometry.
    QMainWindow window;
    d->loadMainWindowState(&window);
    QCOMPARE(window.size(), QSize(400, 300));
}

void TestPreferences::pathChoosers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("pick");

    QTest::newRow("working directory cancelled") << "toolButton_workingDirectory"
                                                 << "Zelmar/WorkingDirectory" << false;
    QTest::newRow("working directory chosen") << "toolButton_workingDirectory"
                                              << "Zelmar/WorkingDirectory" << true;
    QTest::newRow("dictionary cancelled") << "toolButton_dictionaryPath"
                                          << "Kp/DictionaryPath" << false;
    QTest::newRow("dictionary chosen") << "toolButton_dictionaryPath"
                                       << "Kp/DictionaryPath" << true;
}

void TestPreferences::pathChoosers()
{
    QFETCH(QString, button);
    // This local name hides the helper key() inside the function. It is the parameter name and at
    // the same time the name of its line edit.
    QFETCH(QString, key);
    QFETCH(bool, pick);

    useKnownSettingsFile();
    auto d = makeDialog();
    auto* edit = widget<QLineEdit>(d.get(), key);
    const QString before = edit->text();
    QTemporaryDir chosenDir;
    // The dictionary is a file and the working directory a folder, so the target differs, and the
    // file has to be created before it can be chosen.
    const QString chosen = key == "Kp/DictionaryPath" ? chosenDir.filePath("words.bin") : chosenDir.path();
    if (key == "Kp/DictionaryPath")
        QFile(chosen).open(QIODevice::WriteOnly);

    zelmar::test::DialogAnswerer chooser;
    chooser.answer([&](QWidget* dialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(fileDialog);
        if (!pick) {
            fileDialog->reject();
            return;
        }
        fileDialog->setDirectory(chosenDir.path());
        fileDialog->selectFile(chosen);
        // Typed in, the choice does not depend on the dialog's folder model being loaded.
        if (auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(chosen);
        static_cast<QDialog*>(fileDialog)->accept();
    });
    widget<QToolButton>(d.get(), button)->click();
    QVERIFY(chooser.answered());
    // Apply is clicked in both cases. After a cancelled choice it must find nothing to send, which
    // shows that the text was not merely rewritten with the same value and recorded.
    clickButton(d.get(), "buttonBox_local", QDialogButtonBox::Apply);
    if (pick) {
        // QFileInfo compares the files the paths refer to, so a different spelling by the chooser
        // is accepted.
        QCOMPARE(QFileInfo(edit->text()), QFileInfo(chosen));
        QCOMPARE(_heard.parameters.size(), 1);
        QCOMPARE(_heard.parameters.first().at(key.toStdString()), edit->text().toStdString());
    } else {
        QCOMPARE(edit->text(), before);
        QVERIFY(_heard.parameters.isEmpty());
    }
}

// The moc output is included right below because a class with Q_OBJECT is declared in this .cpp.
// The two tests defined after it are ordinary members and need nothing more.
ZELMAR_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"

void TestPreferences::pagesScrollAndNoLabelIsCut()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    // A 1024x768 screen less its panels.
    d->resize(900, 620);
    // Some labels get their text only from the reading, so measuring earlier would miss them.
    QVERIFY(showAndWaitForReading(d.get()));
    auto* stack = widget<QStackedWidget>(d.get(), "stackedWidget");
    for (int i = 0; i < stack->count(); ++i) {
        stack->setCurrentIndex(i);
        auto* area = qobject_cast<QScrollArea*>(stack->currentWidget());
        QVERIFY2(area, qPrintable(QStringLiteral("page %1 does not scroll").arg(i)));
        // Lets the new page be laid out first; before that the sizes are those of an earlier
        // layout.
        QCoreApplication::processEvents();
        QWidget* page = area->widget();
        // Scrolling down is fine, scrolling sideways is not. A page whose minimum width exceeds
        // the viewport would need it; one pixel is allowed for rounding.
        QVERIFY2(page->minimumSizeHint().width() <= area->viewport()->width() + 1,
                 qPrintable(QStringLiteral("page %1 is wider than the dialog").arg(i)));
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            // Visibility is asked relative to the page, so only labels hidden within it are left
            // out. Empty labels and those showing a picture have no text that could be cut.
            if (!label->isVisibleTo(page) || label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const QString where = QStringLiteral("page %1, %2").arg(i).arg(label->objectName());
            // A wrapping label can always be narrow, so its height at the present width decides.
            // Without wrapping the text is one line, and the width decides.
            if (label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(where));
            else
                QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(where));
        }
    }
}

void TestPreferences::opacitySliderShowsItsValue()
{
    useKnownSettingsFile();
    auto d = makeDialog();
    auto* slider = widget<QSlider>(d.get(), "horizontalSlider_keypointsOpacity");
    // Setting the value emits the same signal as dragging, so the label has to follow at once,
    // without Apply and without the dialog being shown.
    slider->setValue(42);
    QVERIFY(widget<QLabel>(d.get(), "label_12")->text().contains("42"));
}
