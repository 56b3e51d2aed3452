#pragma once

#include <functional>
#include <memory>

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

class QWidget;

namespace zelmar::test {

// Points HOME, the XDG directories, the settings file and the working
// directory at a fresh temporary directory for the life of the object.
class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    QString root() const { return _dir.path(); }
    QString iniFile() const;
    QString workingDirectory() const;

private:
    QTemporaryDir _dir;
};

// Answers the next modal dialog that appears within the timeout. The test
// fails (in verify()) when no dialog appeared.
class DialogAnswerer : public QObject {
    Q_OBJECT
public:
    // Generous: a loaded machine may take seconds to show a dialog.
    static constexpr int kDefaultTimeoutMs = 30000;

    explicit DialogAnswerer(QObject* parent = nullptr);
    ~DialogAnswerer() override;

    // Runs action on the next modal dialog for which it returns true.
    void answerMatching(std::function<bool(QWidget* dialog)> action, int timeoutMs = kDefaultTimeoutMs);
    // Runs action on the next modal dialog.
    void answer(std::function<void(QWidget* dialog)> action, int timeoutMs = kDefaultTimeoutMs);
    // Presses that button of the next message box or button box dialog.
    void pressButton(QMessageBox::StandardButton button, int timeoutMs = kDefaultTimeoutMs);
    void pressButton(QDialogButtonBox::StandardButton button, int timeoutMs = kDefaultTimeoutMs);
    // Picks a path in the next file dialog and accepts it.
    void pickFile(const QString& path, int timeoutMs = kDefaultTimeoutMs);
    // Types a text into the next input dialog and accepts it.
    void typeText(const QString& text, int timeoutMs = kDefaultTimeoutMs);
    // Rejects (closes) the next modal dialog.
    void reject(int timeoutMs = kDefaultTimeoutMs);

    bool answered() const { return _answered; }
    // Title and text of the dialog answered last.
    QString lastTitle() const { return _lastTitle; }
    QString lastText() const { return _lastText; }

private:
    void poll();

    std::function<bool(QWidget*)> _action;
    QTimer* _timer = nullptr;
    int _remainingMs = 0;
    bool _answered = false;
    QString _lastTitle;
    QString _lastText;
};

// Grabs a widget into a PNG under $ZELMAR_SCREENSHOT_DIR (when set) so that a
// developer can look at it; returns the path written, or "" when not asked.
QString saveScreenshot(QWidget* widget, const QString& name);

} // namespace zelmar::test

namespace zelmar::test {
// Process-wide settings of every test executable.
void prepareTestProcess();
} // namespace zelmar::test

// A test main() that isolates the environment before the application exists.
#define ZELMAR_TEST_MAIN(TestClass)                              \
    int main(int argc, char** argv)                              \
    {                                                            \
        zelmar::test::prepareTestProcess();                      \
        zelmar::test::IsolatedEnvironment environment;           \
        QApplication app(argc, argv);                            \
        app.setAttribute(Qt::AA_Use96Dpi, true);                 \
        TestClass tc;                                            \
        QTEST_SET_MAIN_SOURCE_PATH                               \
        return QTest::qExec(&tc, argc, argv);                    \
    }
