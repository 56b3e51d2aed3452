// Every parameter out of its range, through every way a value comes in:
// each refuses it, names key and value, and keeps the value it had. The
// rows come from ParameterCases.h, which the suites of the other ways in
// (the parameters topic, the node's command line) share.
#include <QtTest>

#include <QSettings>

#include <korvo/ULogger.h>
#include <zelmar/core/ParameterCodec.h>
#include <zelmar/core/Zelmar.h>

#include "BusRecorder.h"
#include "HostOptions.h"
#include "HostSession.h"
#include "ParameterCases.h"
#include "PreferencesDialog.h"
#include "SourceSettings.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

// The dialog's reading of a settings file, as Load configurations does it.
class Dialog : public PreferencesDialog {
public:
    using PreferencesDialog::readSettings;
};

// Builds the start that the refusal messages share, such as: Parameter "Zelmar/LoopThr" = "abc" is
// refused. Both texts go into one arg() call, so a percent sign followed by a digit in the key is
// not taken for a place marker.
QString refusal(const QString& key, const QString& value)
{
    return QString("Parameter \"%1\" = \"%2\" is refused").arg(key, value);
}

} // namespace

// Each way in has a test and a _data twin that fills its rows from the shared table under the name
// of that way. The tests follow one pattern: note the value held, start recording, send the bad
// value in, then look for the refusal and compare the value. The environment is declared before
// the dialog, so the dialog is also destroyed first if cleanup does not run.
class TestParameterWays : public QObject {
    Q_OBJECT

    std::unique_ptr<test::IsolatedEnvironment> _env;
    // One dialog serves all rows, so its tests compare with the value read just before and not
    // with the default.
    std::unique_ptr<Dialog> _dialog;

    // Writes a settings file holding this one parameter, under the "Core/" prefix the readers
    // expect, and returns its path.
    QString writeSettings(const QString& key, const QString& value) const
    {
        const QString path = QDir(_env->root()).filePath("config.ini");
        // The path is the same for each row; without the removal, the keys of earlier rows would
        // still be in the file and be refused again.
        QFile::remove(path);
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("Core/" + key, value);
        // Puts the value on disk before a reader opens the path.
        settings.sync();
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A French desktop: the C library would read "0.7" as 0.
        QVERIFY2(std::setlocale(LC_ALL, "fr_FR.UTF-8"), "the fr_FR.UTF-8 locale is not installed (locales-all)");
        _env = std::make_unique<test::IsolatedEnvironment>();
        ULogger::eventLevel_ = ULogger::kWarning;
        // The temporary QSettings is destroyed at the end of this statement, which writes the file
        // before the dialog is initialised.
        QSettings(_env->iniFile(), QSettings::IniFormat)
            .setValue("Core/Zelmar/WorkingDirectory", _env->workingDirectory());
        _dialog = std::make_unique<Dialog>();
        _dialog->init();
    }

    void cleanupTestCase()
    {
        // The dialog goes first, while the environment it was set up in still exists.
        _dialog.reset();
        _env.reset();
        std::setlocale(LC_ALL, "C");
    }

    void settingsFileOfTheWindow_data() { test::addOutOfRangeRows("window's settings file"); }
    void settingsFileOfTheWindow()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const std::string before = _dialog->getAllParameters().at(key.toStdString());
        // The recorder has to exist before the file is read, or the refusal could be logged before
        // anything listens.
        test::BusRecorder log;
        _dialog->readSettings(writeSettings(key, value));
        QVERIFY2(log.waitLog(refusal(key, value).toStdString()), qPrintable(key));
        QCOMPARE(_dialog->getAllParameters().at(key.toStdString()), before);
    }

    void settingsFileWithoutAWindow_data() { test::addOutOfRangeRows("settings file without a window"); }
    void settingsFileWithoutAWindow()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        test::BusRecorder log;
        const ParametersMap read = host::coreParametersFromSettings(writeSettings(key, value));
        QVERIFY2(log.waitLog(refusal(key, value).toStdString()), qPrintable(key));
        // Without a window there is no earlier value to keep, so the key falls back to its
        // default.
        QCOMPARE(read.at(key.toStdString()), Parameters::getDefaultParameters().at(key.toStdString()));
    }

    void window_data() { test::addOutOfRangeRows("window"); }
    void window()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const std::string before = _dialog->getAllParameters().at(key.toStdString());
        test::BusRecorder log;
        QVERIFY(!_dialog->setParameter(key.toStdString(), value.toStdString()));
        QVERIFY2(log.waitLog(refusal(key, value).toStdString()), qPrintable(key));
        QCOMPARE(_dialog->getAllParameters().at(key.toStdString()), before);
    }

    void coreParameterEvent_data() { test::addOutOfRangeRows("core's parameters"); }
    void coreParameterEvent()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        test::BusRecorder log;
        // Constructing the core is the whole action under test: the bad value goes in with the
        // constructor's parameters.
        const Zelmar core(ParametersMap{{key.toStdString(), value.toStdString()}});
        const std::string kept = Parameters::getDefaultParameters().at(key.toStdString());
        // The longer start also requires the message to go on to say what the key takes.
        QVERIFY2(log.waitLog((refusal(key, value) + ": it takes ").toStdString()), qPrintable(key));
        QVERIFY2(log.waitLog("keeping \"" + kept + "\""), qPrintable(key));
    }

    void hostCommandLine_data() { test::addOutOfRangeRows("zelmar --param"); }
    void hostCommandLine()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        host::HostOptions options;
        QString message;
        // Starts at a value other than the expected 1, so the check below proves that the parser
        // set it.
        int exitCode = -1;
        QVERIFY(!host::parseHostOptions({"zelmar", "--param", key + "=" + value}, options, message, exitCode));
        QCOMPARE(exitCode, 1);
        QVERIFY2(message.contains(refusal(key, value)), qPrintable(message));
        // A refused value must not be left in the options, even though parsing has failed.
        QVERIFY(options.parameters.empty());
    }

    // The command line takes what the codec takes, in its texts.
    void hostCommandLineTakesCodecTexts()
    {
        host::HostOptions options;
        QString message;
        int exitCode = -1;
        QVERIFY2(host::parseHostOptions({"zelmar", "--param", "Zelmar/TimeThr=0.70", "--param", "Kp/NndrUsed=2"},
                                        options, message, exitCode),
                 qPrintable(message));
        // The whole map is compared, so the texts must be canonical and no other parameter may be
        // set.
        QCOMPARE(options.parameters, (ParametersMap{{"Kp/NndrUsed", "true"}, {"Zelmar/TimeThr", "0.7"}}));
        // Without an equal sign there is no value to judge, so the message shows the expected form
        // instead.
        QVERIFY(!host::parseHostOptions({"zelmar", "--param", "Zelmar/LoopThr"}, options, message, exitCode));
        QVERIFY2(message.contains("Group/Name=value"), qPrintable(message));
        // The working directory has an option of its own, and the refusal must point to it.
        QVERIFY(
            !host::parseHostOptions({"zelmar", "--param", "Zelmar/WorkingDirectory=/tmp"}, options, message, exitCode));
        QVERIFY2(message.contains("--working-dir"), qPrintable(message));
    }

    // The session writes them where the window and the run without a window
    // read them, beside what the file already held.
    void hostCommandLineParametersReachTheSettingsFile()
    {
        // A file of its own keeps these values out of the settings file the other tests share.
        const QString ini = QDir(_env->root()).filePath("session.ini");
        QSettings(ini, QSettings::IniFormat).setValue("Core/Kp/WordsPerImage", "300");
        host::HostOptions options;
        QString message;
        int exitCode = -1;
        QVERIFY(host::parseHostOptions({"zelmar", "--ini", ini, "--param", "Zelmar/LoopThr=0.15"}, options, message,
                                       exitCode));
        host::HostSession session(options);
        QVERIFY2(session.prepare(message), qPrintable(message));
        // Read back with the function the run without a window uses: 0.15 comes from the command
        // line, and 300 was in the file before the session.
        const ParametersMap read = host::coreParametersFromSettings(ini);
        QCOMPARE(read.at("Zelmar/LoopThr"), std::string("0.15"));
        QCOMPARE(read.at("Kp/WordsPerImage"), std::string("300"));
        // Leaves ZELMAR_INI naming the file of the shared environment, whatever the session set it
        // to.
        qputenv("ZELMAR_INI", _env->iniFile().toLocal8Bit());
    }
};

ZELMAR_TEST_MAIN(TestParameterWays)
#include "tst_parameterways.moc"
