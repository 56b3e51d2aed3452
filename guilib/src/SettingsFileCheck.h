#pragma once

#include <QString>

namespace zelmar {

// Why the settings file at path cannot be read and rewritten safely, or an
// empty text when it can (a missing file can: it is created). Settings are
// rewritten whole, so a file the parser rejects would be replaced by the
// defaults; a pipe or a device would block the reader. Never opens anything
// but a regular file, and never changes it.
QString settingsFileProblem(const QString& path);

} // namespace zelmar
