#pragma once

#include <QString>

class QLocale;

namespace zelmar {

// Data installed with the package (analysis scripts, the user guide) is found
// beside the library or the program that uses it: <prefix>/lib/../share or
// <prefix>/bin/../share. A build tree is laid out the same way, so nothing
// depends on where the sources or the build were.
QString installedDataFile(const QString& relativePath);
// The directory of the library file itself, empty when unknown.
QString guiLibraryDirectory();

// Loads Qt's own translation and the interface's for that locale (the
// system's by default) into the application. False when the interface has
// none for it.
bool installGuiTranslation(const QLocale& locale);
bool installGuiTranslation();

} // namespace zelmar
