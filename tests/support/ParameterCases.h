#pragma once

#include <string>
#include <vector>

namespace zelmar::test {

// A catalogue parameter and a text the codec must refuse for it.
struct RefusedParameter {
    std::string key;
    std::string value;
};

// Every parameter of the catalogue that has a range or a form (texts take
// anything) with a value outside it: above the maximum for numbers, a list
// with a number above its range, a word that is no boolean.
std::vector<RefusedParameter> parametersOutOfRange();

// Adds the columns "key" and "value" (QString) and one row "<way>: <key>"
// per parameter of parametersOutOfRange(), for the suites of every way a
// value comes in (settings file, window, command lines, parameter topic).
void addOutOfRangeRows(const char* way);

} // namespace zelmar::test
