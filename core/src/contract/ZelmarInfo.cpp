/*
 * Reports the version and finds the settings file: a non-empty ZELMAR_INI wins, then
 * XDG_CONFIG_HOME, then .config in the home directory.
 */
#include <cstdlib>

#include <korvo/UFile.h>

#include "zelmar/core/Zelmar.h"

namespace zelmar {

std::string Zelmar::getVersion() { return ZELMAR_VERSION; }

std::string Zelmar::getIniFilePath()
{
    const char* ini = std::getenv("ZELMAR_INI");
    if (ini && *ini)
        return ini;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base = config && *config ? std::string(config) : UDirectory::homeDir() + "/.config";
    return base + "/zelmar/zelmar.ini";
}

} // namespace zelmar
