#pragma once

#include <atomic>
#include <memory>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <korvo/UEventsHandler.h>

#include "HostOptions.h"

class QTimer;

namespace zelmar {
class Zelmar;
}

namespace zelmar::host {

// Prepares the settings file the preferences dialog will read: the settings
// file of --ini, the working directory, the images source, and for --demo the
// generated sequence with a settings file of its own (so that the demo never
// changes the user's configuration).
class HostSession {
public:
    explicit HostSession(const HostOptions& options) : _options(options) {}
    // False with a message when the run cannot be set up.
    bool prepare(QString& error);
    // After prepare() failed on a settings file that is not one: prepares
    // the run from the default settings, in a file of its own.
    bool prepareFromDefaults(QString& error);
    bool badSettingsFile() const { return _badSettingsFile; }
    const QString& workingDirectory() const { return _workingDirectory; }
    // The ground truth of --ground-truth, else the demo's; empty without either.
    const QString& groundTruthPath() const { return _groundTruthPath; }
    // Where the demo keeps its images.
    static QString demoDirectory(const QString& workingDirectory);
    // After a demo run in a settings file of its own: a theme chosen during
    // the run goes back to the user's settings file (prepare() brought the
    // user's theme in). Nothing otherwise.
    void keepInterfaceLook() const;

private:
    bool usableSettingsFile(const QString& iniFile, QString& error);

    HostOptions _options;
    std::unique_ptr<QTemporaryDir> _scratch;
    bool _badSettingsFile = false;
    QString _workingDirectory;
    QString _groundTruthPath;
    // The user's settings file while the demo uses its own, and the theme
    // the demo's file had once prepared.
    QString _userIniFile;
    QVariant _demoThemeAtStart;
};

// Tells when a run is over: the source has no more images and the core has
// processed what it had queued.
class EndOfRunWatcher : public QObject, public UEventsHandler {
    Q_OBJECT
public:
    EndOfRunWatcher(const Zelmar* core, bool enabled, QObject* parent = nullptr);
    ~EndOfRunWatcher() override;

Q_SIGNALS:
    void runFinished();

protected:
    void handleEvent(UEvent* event) override;

private:
    void startWaiting();
    void poll();

    const Zelmar* _core;
    bool _enabled;
    QTimer* _timer;
    QElapsedTimer _waiting;
    QElapsedTimer _clock;
    std::atomic<qint64> _lastRecordMs{0};
    // Images the cameras posted and records the core published.
    std::atomic<int> _images{0};
    std::atomic<int> _records{0};
};

} // namespace zelmar::host
