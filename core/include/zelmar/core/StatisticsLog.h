#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "zelmar/core/Statistics.h"

namespace zelmar {

// The per-image statistics log the core keeps in its working directory, read
// by the analysis scripts of share/zelmar (importfile.m and friends).
//
// Format: plain text. The first line is "%" followed by the column names,
// separated by single spaces; every other line holds one processed image,
// one number per column in the same order. Columns: "ImageId",
// "LoopClosureId", "RefWords", "LoopWords", then every published statistic
// key in key order (see Statistics::defaultData()); a key the record lacks
// is written as 0.
class StatisticsLog {
public:
    static const char* fileName() { return "LogStatistics.txt"; }
    static std::vector<std::string> columns();

    StatisticsLog() = default;
    StatisticsLog(const StatisticsLog&) = delete;
    StatisticsLog& operator=(const StatisticsLog&) = delete;
    ~StatisticsLog();

    // Opens the log of the directory. With append, an existing log with the
    // same columns is continued; a log with other columns is kept aside as
    // "LogStatistics.txt.old" rather than mixed up. False when it cannot be
    // written (a log line says why).
    bool open(const std::string& directory, bool append = true);
    void close();
    bool isOpen() const { return _file != nullptr; }
    const std::string& path() const { return _path; }
    // Appends the record's line; false when the log is closed or the write failed.
    bool write(const Statistics& stats);

private:
    FILE* _file = nullptr;
    std::string _path;
};

} // namespace zelmar
