/*
 * Prepares the settings a main window starts from, opens one on the event bus and passes events to
 * it. nameWorkingDirectory() has to come before open() to have an effect on the new window.
 */
#include "MainWindowDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <korvo/UEventsManager.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/Zelmar.h>

namespace zelmar::test {

bool MainWindowDriver::nameWorkingDirectory()
{
    const QString workingDirectory = QString::fromStdString(Parameters::getDefaultWorkingDirectory());
    if (!QDir().mkpath(workingDirectory))
        return false;
    // The destructor writes the file on return, so no sync() is needed.
    QSettings settings(QString::fromStdString(Zelmar::getIniFilePath()), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Core/Zelmar/WorkingDirectory"), workingDirectory);
    return true;
}

std::unique_ptr<MainWindow> MainWindowDriver::open()
{
    auto window = std::make_unique<MainWindow>();
    UEventsManager::addHandler(window.get());
    return window;
}

void MainWindowDriver::deliver(UEvent* event)
{
    UEventsManager::post(event);
    // The bus is flushed first, since its handlers may queue signals that sendPostedEvents() then
    // delivers.
    UEventsManager::flush();
    QCoreApplication::sendPostedEvents();
}

} // namespace zelmar::test
