/*
 * Writes each default of the ZELMAR_PARAMETERS list as text to form the default map, and chooses
 * the default working directory.
 */
#include "zelmar/core/Parameters.h"

#include <cstdlib>

#include <korvo/UConversion.h>
#include <korvo/UFile.h>

namespace zelmar {

namespace {

std::string toText(bool value) { return uBool2str(value); }
std::string toText(int value) { return uNumber2Str(value); }
// Float and double have separate overloads so that a float default is not widened before it is
// written.
std::string toText(float value) { return uShortestText(value); }
std::string toText(double value) { return uShortestText(value); }
std::string toText(const std::string& value) { return value; }

} // namespace

ParametersMap Parameters::getDefaultParameters()
{
    ParametersMap parameters;
#define ZELMAR_PARAMETER_DEFAULT(GROUP, NAME, TYPE, DEFAULT, MINIMUM, MAXIMUM) \
    parameters.emplace(k##GROUP##NAME(), toText(default##GROUP##NAME()));
    ZELMAR_PARAMETERS(ZELMAR_PARAMETER_DEFAULT)
#undef ZELMAR_PARAMETER_DEFAULT
    return parameters;
}

std::string Parameters::getDefaultWorkingDirectory()
{
    const char* dir = std::getenv("ZELMAR_WORKING_DIR");
    // A variable set to an empty text counts as unset.
    if (dir && *dir)
        return dir;
    return UDirectory::homeDir() + "/Zelmar";
}

} // namespace zelmar
