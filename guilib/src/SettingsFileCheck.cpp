/*
 * Tests a path step by step and returns the translated reason of the first test that fails. The
 * file type is settled before QSettings opens anything, so the parse at the end meets only a
 * readable regular file.
 */
#include "SettingsFileCheck.h"

#include <filesystem>
#include <system_error>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace zelmar {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("SettingsFileCheck", text); }

} // namespace

QString settingsFileProblem(const QString& path)
{
    namespace fs = std::filesystem;
    if (path.isEmpty())
        return tr("no file name was given");
    const fs::path file(QFile::encodeName(path).toStdString());
    std::error_code ec;
    // Looks at the link itself, not at its target. That separates a missing file, which is
    // acceptable, from a link whose target is missing, which is reported.
    const fs::file_status link = fs::symlink_status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return tr("it cannot be examined (%1)").arg(QString::fromLocal8Bit(ec.message().c_str()));
    if (!fs::exists(link))
        return QString();
    const fs::file_status status = fs::status(file, ec); // the link's target
    if (fs::is_symlink(link) && !fs::exists(status))
        return tr("it is a link to a file that does not exist");
    if (fs::is_directory(status))
        return tr("it is a folder");
    if (!fs::is_regular_file(status))
        return tr("it is not a regular file (a pipe, a device or a socket)");
    if (!QFileInfo(path).isReadable())
        return tr("it cannot be read");
    QSettings settings(path, QSettings::IniFormat);
    settings.childGroups(); // the file is parsed on first use
    switch (settings.status()) {
    case QSettings::NoError:
        return QString();
    case QSettings::AccessError:
        return tr("it cannot be read");
    case QSettings::FormatError:
        // Leaves the switch for the format message below.
        break;
    }
    return tr("it is not a settings file (its content is not of the INI format)");
}

} // namespace zelmar
