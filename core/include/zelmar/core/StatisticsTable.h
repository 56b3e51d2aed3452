#pragma once

#include <string>
#include <vector>

#include "zelmar/core/Statistics.h"

namespace zelmar {

// The per-image statistics of a run as numbers: one row per processed image
// in the columns of the statistics log (StatisticsLog::columns()). Filled
// from the records the core publishes or read from a log file, and written
// as CSV for spreadsheets and plotting tools.
class StatisticsTable {
public:
    StatisticsTable();

    const std::vector<std::string>& columns() const { return _columns; }
    // -1 when the table has no such column.
    int columnIndex(const std::string& name) const;
    std::size_t rowsCount() const { return _rows.size(); }
    const std::vector<double>& row(std::size_t index) const { return _rows[index]; }
    // The value of the named column in a row; 0 without that column.
    double value(std::size_t row, const std::string& column) const;

    // The highest position in the source of the rows' images (the
    // Source_image_id column, the place id "ImageId" for a row without it);
    // 0 without rows.
    int lastImageId() const;
    // The row's image position in its source, as lastImageId() reads it.
    int sourceImageId(std::size_t row) const;
    // Sets the named column of a row; nothing without that column.
    void setValue(std::size_t row, const std::string& column, double value);

    // Appends the record's row, as the core writes it to its log.
    void append(const Statistics& stats);
    void clear() { _rows.clear(); }

    // Reads a statistics log: a first line "%" and the column names, then
    // one line of numbers per image. False with a reason naming the line.
    static bool readLog(const std::string& path, StatisticsTable& table, std::string& error);
    // A header of the column names, then one row per image.
    bool writeCsv(const std::string& path, std::string& error) const;

private:
    std::vector<std::string> _columns;
    std::vector<std::vector<double>> _rows;
};

} // namespace zelmar
