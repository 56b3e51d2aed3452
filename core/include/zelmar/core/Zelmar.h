#pragma once

#include <string>

namespace zelmar {

// The detection core. Its static functions are what the interface calls
// directly; everything else reaches the core through the event bus.
class Zelmar {
public:
    // Version text of the core, e.g. "0.1.0".
    static std::string getVersion();
    // Full path of the settings file: $ZELMAR_INI when set, otherwise
    // "zelmar/zelmar.ini" under $XDG_CONFIG_HOME (or ~/.config).
    static std::string getIniFilePath();
};

} // namespace zelmar
