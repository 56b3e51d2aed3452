/*
 * Holds statistics as rows of doubles under named columns, filled from Statistics objects or from
 * a log file, and writes them out as CSV. Lookups go by column name through columnIndex; a missing
 * column reads as 0 and ignores writes, so a log with other columns can still be queried. Each row
 * read from a log has exactly as many values as there are columns, which the unchecked indexing
 * into rows relies on.
 */
#include "zelmar/core/StatisticsTable.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>

#include <korvo/UConversion.h>

#include "zelmar/core/StatisticsLog.h"

namespace zelmar {

namespace {

// CSV fields are quoted when they hold a separator or a quote.
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    // Quotes inside the text are doubled: a"b,c becomes "a""b,c".
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

StatisticsTable::StatisticsTable() : _columns(StatisticsLog::columns()) {}

int StatisticsTable::columnIndex(const std::string& name) const
{
    for (std::size_t i = 0; i < _columns.size(); ++i)
        if (_columns[i] == name)
            return static_cast<int>(i);
    return -1;
}

double StatisticsTable::value(std::size_t row, const std::string& column) const
{
    const int index = columnIndex(column);
    return index < 0 ? 0.0 : _rows[row][static_cast<std::size_t>(index)];
}

// Falls back to ImageId when the source column is missing, 0 or negative, so a record without a
// source position still has an id.
int StatisticsTable::sourceImageId(std::size_t row) const
{
    const int source = static_cast<int>(value(row, Statistics::kSource_image_id()));
    return source > 0 ? source : static_cast<int>(value(row, "ImageId"));
}

// Takes the largest id rather than the last row's, so row order does not matter; an empty table
// gives 0.
int StatisticsTable::lastImageId() const
{
    int last = 0;
    for (std::size_t r = 0; r < _rows.size(); ++r)
        last = std::max(last, sourceImageId(r));
    return last;
}

void StatisticsTable::setValue(std::size_t row, const std::string& column, double value)
{
    const int index = columnIndex(column);
    if (index >= 0)
        _rows[row][static_cast<std::size_t>(index)] = value;
}

// The first four values go by position and the rest by name, so the column list must begin with
// image id, loop closure id and the two word counts, in that order.
void StatisticsTable::append(const Statistics& stats)
{
    std::vector<double> row;
    row.reserve(_columns.size());
    row.push_back(stats.refImageId());
    row.push_back(stats.loopClosureId());
    row.push_back(static_cast<double>(stats.refWords().size()));
    row.push_back(static_cast<double>(stats.loopWords().size()));
    for (std::size_t i = row.size(); i < _columns.size(); ++i)
        row.push_back(static_cast<double>(stats.value(_columns[i])));
    _rows.push_back(std::move(row));
}

// Parses into a local table and moves it over at the end, so the caller's table keeps its contents
// on any failure.
bool StatisticsTable::readLog(const std::string& path, StatisticsTable& table, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the statistics log \"" + path + "\"";
        return false;
    }
    std::string line;
    if (!std::getline(in, line) || line.empty() || line[0] != '%') {
        error = "\"" + path + "\" is not a statistics log: its first line must list the columns";
        return false;
    }
    StatisticsTable read;
    read._columns.clear();
    std::istringstream header(line.substr(1));
    std::string name;
    while (header >> name)
        read._columns.push_back(name);
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream fields(line);
        std::vector<double> row;
        std::string field;
        while (fields >> field) {
            double value = 0.0;
            if (!uParseNumber(field, value)) {
                error = "\"" + path + "\" line " + std::to_string(number) + ": \"" + field + "\" is not a number";
                return false;
            }
            row.push_back(value);
        }
        if (row.empty())
            continue;
        if (row.size() != read._columns.size()) {
            error = "\"" + path + "\" line " + std::to_string(number) + " has " + std::to_string(row.size())
                    + " values for " + std::to_string(read._columns.size()) + " columns";
            return false;
        }
        read._rows.push_back(std::move(row));
    }
    table = std::move(read);
    return true;
}

bool StatisticsTable::writeCsv(const std::string& path, std::string& error) const
{
    std::ofstream out(path, std::ios::trunc);
    if (!out) {
        error = "cannot write \"" + path + "\"";
        return false;
    }
    for (std::size_t i = 0; i < _columns.size(); ++i)
        out << (i ? "," : "") << csvField(_columns[i]);
    // Nine significant digits keep large ids whole: the stream's default of six would print
    // 1234567 as 1.23457e+06.
    out << '\n' << std::setprecision(9);
    for (const std::vector<double>& row : _rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            out << (i ? "," : "") << row[i];
        out << '\n';
    }
    out.close();
    if (!out) {
        error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}

} // namespace zelmar
