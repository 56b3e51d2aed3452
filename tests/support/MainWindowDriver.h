#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "MainWindow.h"
#include "PreferencesDialog.h"

class UEvent;

namespace zelmar::test {

// Drives a main window as the host, the core and the camera do: the
// settings it starts from, the bus it listens to, the events posted on it.
class MainWindowDriver {
public:
    // Makes the default working directory and names it in the settings file,
    // so that no first-run notice appears; false when it cannot be made.
    static bool nameWorkingDirectory();
    // A new window listening on the bus.
    static std::unique_ptr<MainWindow> open();
    // Posts as the core would and lets the GUI thread take the queued signals.
    static void deliver(UEvent* event);
    // A widget of the window's preferences dialog.
    template <typename T>
    static T* pref(MainWindow& window, const char* name)
    {
        return window.findChild<PreferencesDialog*>()->findChild<T*>(QString::fromLatin1(name));
    }
};

// The base of a suite that drives one main window at a time, with a
// recorder of what it posts on the bus made before it.
template <typename Recorder>
class MainWindowSuite : public QObject {
protected:
    std::unique_ptr<MainWindow> _window;
    std::unique_ptr<Recorder> _recorder;

    void openWindow()
    {
        _recorder = std::make_unique<Recorder>();
        _window = MainWindowDriver::open();
    }
    void closeWindow()
    {
        _window.reset();
        _recorder.reset();
    }
    template <typename T>
    T* pref(const char* name)
    {
        return MainWindowDriver::pref<T>(*_window, name);
    }
};

} // namespace zelmar::test
