/*
 * Writes the statistics log as text, one line per record. open compares the first line of an
 * existing file with the header built from columns() to decide whether to continue it, and write
 * follows that same column order, so the two must change together.
 */
#include "zelmar/core/StatisticsLog.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <korvo/UConversion.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>

namespace zelmar {

namespace {

std::string headerLine()
{
    std::string line = "%";
    for (const std::string& column : StatisticsLog::columns())
        line += " " + column;
    return line;
}

// A file that cannot be read gives an empty line, which never equals the header.
std::string firstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

std::vector<std::string> StatisticsLog::columns()
{
    std::vector<std::string> names = {"ImageId", "LoopClosureId", "RefWords", "LoopWords"};
    for (const auto& entry : Statistics::defaultData())
        names.push_back(entry.first);
    return names;
}

StatisticsLog::~StatisticsLog() { close(); }

bool StatisticsLog::open(const std::string& directory, bool append)
{
    // A log still open is closed first, so the object can be reopened elsewhere and a failure
    // below leaves it closed.
    close();
    if (!UDirectory::makeDir(directory)) {
        UERROR("Cannot create the directory \"%s\" for the statistics log", directory.c_str());
        return false;
    }
    const std::string path = directory + "/" + fileName();
    const std::string header = headerLine();
    bool continuing = false;
    if (append && UFile::exists(path) && UFile::length(path) > 0) {
        if (firstLine(path) == header) {
            continuing = true;
        } else {
            const std::string aside = path + ".old";
            // Clears the way for the rename; only the latest log set aside is kept.
            UFile::erase(aside);
            if (UFile::rename(path, aside) != 0) {
                UERROR("The statistics log \"%s\" has other columns and cannot be moved aside", path.c_str());
                return false;
            }
            UWARN("The statistics log \"%s\" had other columns: kept as \"%s\"", path.c_str(), aside.c_str());
        }
    }
    // "w" empties the file, so with append false an earlier log is overwritten, not set aside.
    _file = std::fopen(path.c_str(), continuing ? "a" : "w");
    if (!_file) {
        UERROR("Cannot open the statistics log \"%s\": %s", path.c_str(), std::strerror(errno));
        return false;
    }
    _path = path;
    if (!continuing)
        std::fprintf(_file, "%s\n", header.c_str());
    std::fflush(_file);
    return true;
}

void StatisticsLog::close()
{
    if (_file)
        std::fclose(_file);
    // Makes a second close, such as the destructor's, do nothing.
    _file = nullptr;
}

bool StatisticsLog::write(const Statistics& stats)
{
    if (!_file)
        return false;
    std::string line = std::to_string(stats.refImageId()) + " " + std::to_string(stats.loopClosureId()) + " "
                       + std::to_string(stats.refWords().size()) + " " + std::to_string(stats.loopWords().size());
    // "%g" in the C locale whatever the process's: the log is read back in any.
    for (const auto& entry : Statistics::defaultData())
        line += " " + uNumber2Str(static_cast<double>(stats.value(entry.first)));
    line += "\n";
    // fputs may only fill the buffer; flushing each line makes a full disk show up on the record
    // it affects.
    const bool ok = std::fputs(line.c_str(), _file) >= 0 && std::fflush(_file) == 0;
    if (!ok)
        UERROR("Cannot write to the statistics log \"%s\"", _path.c_str());
    return ok;
}

} // namespace zelmar
