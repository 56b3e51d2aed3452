/*
 * Gives tests a private home and settings, answers modal dialogs for them and saves screenshots. A
 * modal dialog blocks the code that opens it, so an answer has to be armed beforehand:
 * DialogAnswerer stores an action, and a timer running in the dialog's own event loop applies it
 * once the dialog is visible. The methods that press, pick, type or reject differ only in the
 * action they store.
 */
#include "TestSupport.h"

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <opencv2/core/utility.hpp>

namespace zelmar::test {

namespace {

void setEnv(const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); }

} // namespace

void prepareTestProcess()
{
#if defined(__SANITIZE_THREAD__)
    // OpenCV's thread pool is not instrumented: under the thread sanitizer its
    // work would look racy, so it runs on the calling thread.
    cv::setNumThreads(0);
#endif
}

// Has to be made before anything reads these variables, since paths worked out earlier would still
// point to the user's own directories.
IsolatedEnvironment::IsolatedEnvironment()
{
    const QString r = _dir.path();
    QDir().mkpath(r + "/home");
    QDir().mkpath(r + "/config");
    QDir().mkpath(r + "/data");
    QDir().mkpath(r + "/cache");
    QDir().mkpath(r + "/runtime");
    setEnv("HOME", r + "/home");
    setEnv("XDG_CONFIG_HOME", r + "/config");
    setEnv("XDG_DATA_HOME", r + "/data");
    setEnv("XDG_CACHE_HOME", r + "/cache");
    setEnv("XDG_RUNTIME_DIR", r + "/runtime");
    // The runtime directory must be open to its owner only; Qt complains about wider permissions.
    QFile::setPermissions(r + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setEnv("ZELMAR_INI", iniFile());
    setEnv("ZELMAR_WORKING_DIR", workingDirectory());
}

IsolatedEnvironment::~IsolatedEnvironment() = default;

QString IsolatedEnvironment::iniFile() const { return _dir.path() + "/config/zelmar/zelmar.ini"; }

QString IsolatedEnvironment::workingDirectory() const { return _dir.path() + "/home/Zelmar"; }

DialogAnswerer::DialogAnswerer(QObject* parent) : QObject(parent)
{
    _timer = new QTimer(this);
    _timer->setInterval(10);
    connect(_timer, &QTimer::timeout, this, &DialogAnswerer::poll);
}

DialogAnswerer::~DialogAnswerer() = default;

void DialogAnswerer::answer(std::function<void(QWidget*)> action, int timeoutMs)
{
    answerMatching(
        [action = std::move(action)](QWidget* dialog) {
            // Reports success whatever the action did, so the first visible modal dialog uses the
            // answer up.
            action(dialog);
            return true;
        },
        timeoutMs);
}

void DialogAnswerer::answerMatching(std::function<bool(QWidget*)> action, int timeoutMs)
{
    // One action is held at a time: a new call replaces a pending one and starts its time afresh.
    _action = std::move(action);
    _answered = false;
    _remainingMs = timeoutMs;
    _timer->start();
}

void DialogAnswerer::pressButton(QMessageBox::StandardButton button, int timeoutMs)
{
    // The dialog that opened this one may still be closing: wait for one with that button.
    answerMatching(
        [button](QWidget* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                if (QAbstractButton* b = box->button(button)) {
                    b->click();
                    return true;
                }
            }
            if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
                // The cast works because Qt gives both enums the same values for the same buttons.
                if (QPushButton* b = buttons->button(static_cast<QDialogButtonBox::StandardButton>(int(button)))) {
                    b->click();
                    return true;
                }
            }
            // Tells poll() to keep the action and try again on a later tick.
            return false;
        },
        timeoutMs);
}

void DialogAnswerer::pressButton(QDialogButtonBox::StandardButton button, int timeoutMs)
{
    pressButton(static_cast<QMessageBox::StandardButton>(int(button)), timeoutMs);
}

void DialogAnswerer::pickFile(const QString& path, int timeoutMs)
{
    answer(
        [path](QWidget* dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
            // On failure this returns from the lambda alone: the test is marked as failed, but the
            // dialog stays open.
            QVERIFY2(fileDialog, "the modal dialog is not a file dialog");
            fileDialog->selectFile(path);
            // selectFile() may not fill in a name the dialog doesn't list, so the path is also
            // typed in.
            if (auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(path);
            // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
            // still reaches the file dialog's own version.
            static_cast<QDialog*>(fileDialog)->accept();
        },
        timeoutMs);
}

void DialogAnswerer::typeText(const QString& text, int timeoutMs)
{
    answer(
        [text](QWidget* dialog) {
            if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
                input->setTextValue(text);
                input->accept();
                return;
            }
            auto* edit = dialog->findChild<QLineEdit*>();
            QVERIFY2(edit, "the modal dialog has no text field");
            edit->setText(text);
            if (auto* d = qobject_cast<QDialog*>(dialog))
                d->accept();
        },
        timeoutMs);
}

void DialogAnswerer::reject(int timeoutMs)
{
    answer(
        [](QWidget* dialog) {
            if (auto* d = qobject_cast<QDialog*>(dialog))
                d->reject();
            else
                dialog->close();
        },
        timeoutMs);
}

void DialogAnswerer::poll()
{
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog && dialog->isVisible() && _action) {
        // Title and text are read before the action runs, as it may close or even destroy the
        // dialog.
        const QString title = dialog->windowTitle();
        auto* box = qobject_cast<QMessageBox*>(dialog);
        const QString text = box ? box->text() : QString();
        // Stopped before acting: the action may open and answer further dialogs.
        _timer->stop();
        // Moved out first, so the action can arm an answer for a further dialog without replacing
        // itself while it runs.
        auto action = std::move(_action);
        _action = nullptr;
        if (action(dialog)) {
            _answered = true;
            _lastTitle = title;
            _lastText = text;
            return;
        }
        // The dialog was not the one waited for, so the action is put back for the next tick.
        _action = std::move(action);
        _timer->start();
    }
    // Time is counted in ticks of 10 ms: a timeout of 1000 allows about 100 tries. When it runs
    // out the action is dropped and _answered stays false.
    _remainingMs -= _timer->interval();
    if (_remainingMs <= 0) {
        _timer->stop();
        _action = nullptr;
    }
}

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZELMAR_SCREENSHOT_DIR");
    // Screenshots are taken only when the variable is set; otherwise the empty result tells that
    // nothing was saved.
    if (dir.isEmpty() || !widget)
        return QString();
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    widget->grab().save(path);
    return path;
}

} // namespace zelmar::test
