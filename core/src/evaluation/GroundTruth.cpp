/*
 * Reads which images of a sequence show a place already seen, and answers questions about it. read
 * picks one of three parsers from the file's extension and content: an image matrix, a text matrix
 * or a list of ids. All of them reduce to one map from an image to the earlier images of the same
 * place, with ids counting from 1. Each parser fills a local object and moves it into the caller's
 * only on success, so a failure leaves the caller's object as it was and explains itself in the
 * error text. The form is remembered because a list may be shorter than the sequence, whereas a
 * matrix fixes its size.
 */
#include "zelmar/core/GroundTruth.h"

#include "zelmar/core/GuardedImageDecoder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <opencv2/imgcodecs.hpp>

#include <korvo/UConversion.h>

namespace zelmar {

namespace {

const std::set<int>& noIds()
{
    // Static, so that sameAs can return a reference even for an image without revisits.
    static const std::set<int> empty;
    return empty;
}

std::string lowerExtension(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: "runs.v2/truth" has no extension, while
    // "runs/truth.PNG" gives "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

bool isComment(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(" \t\r");
    // A blank line counts as a comment too. That test comes first, since first is no valid index
    // when nothing was found.
    return first == std::string::npos || line[first] == '#' || line[first] == '%';
}

// The data lines of a text file with their line numbers.
bool readDataLines(const std::string& path, std::vector<std::pair<int, std::string>>& lines, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + quoted(path);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counts skipped lines as well, so that messages give the line an editor would show.
        ++number;
        // A zero byte does not occur in ordinary text, so it serves as the sign of a binary file.
        if (line.find('\0') != std::string::npos) {
            error = quoted(path) + " is not a text file";
            return false;
        }
        // The file is opened in binary mode, so the carriage return of CR LF line ends is still
        // there and is removed here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!isComment(line))
            lines.emplace_back(number, line);
    }
    return true;
}

std::vector<std::string> splitFields(const std::string& line)
{
    std::string spaced = line;
    // With separators turned into spaces, runs of them collapse: "1,,0" yields two fields, not
    // three. An empty cell therefore shows up as a short row.
    std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == ',' || c == ';' || c == '\t'; }, ' ');
    std::istringstream in(spaced);
    std::vector<std::string> fields;
    std::string field;
    while (in >> field)
        fields.push_back(field);
    return fields;
}

// A matrix cell: 0 or 1, written as an integer or a real number.
bool cellValue(const std::string& text, bool& set)
{
    double value = 0.0;
    // Only exact values pass, so 0.5 is refused. The output is left alone on failure.
    if (!uParseNumber(text, value) || (value != 0.0 && value != 1.0))
        return false;
    set = value == 1.0;
    return true;
}

bool looksLikeMatrix(const std::vector<std::pair<int, std::string>>& lines)
{
    // Without data lines the answer is "list", so it is readList that reports the empty file.
    if (lines.empty())
        return false;
    for (const auto& line : lines)
        if (line.second.find_first_of(",;") != std::string::npos)
            return true;
    // The list form starts with image 1 and names other ids: a first line of
    // several fields, all 0 or 1, is a matrix row.
    const std::vector<std::string> first = splitFields(lines.front().second);
    // A single "1" is taken as the first line of a list. "1 0 0" is a matrix row, whereas "2 1" is
    // a list line, because 2 cannot be a cell.
    if (first.size() < 2)
        return false;
    for (const std::string& field : first) {
        bool set = false;
        if (!cellValue(field, set))
            return false;
    }
    return true;
}

// Adds (i, j) and (j, i) of a square matrix of 0/1 cells.
void addCell(std::map<int, std::set<int>>& sameAs, int row, int column)
{
    if (row == column)
        return;
    // Both halves of the matrix end in the same entry: cells (5, 2) and (2, 5) each record that
    // image 5 revisits image 2. One filled half is therefore enough, and the set absorbs the
    // duplicate. The diagonal is dropped above, as an image is no revisit of itself.
    sameAs[std::max(row, column)].insert(std::min(row, column));
}

} // namespace

GroundTruth::GroundTruth(const std::map<int, std::set<int>>& sameAs, int imagesCount, Form form)
    : _imagesCount(imagesCount), _form(form)
{
    // Drops images with an empty set, so that an entry in the map means at least one revisit. The
    // images count is taken as given and not derived from the ids.
    for (const auto& entry : sameAs)
        if (!entry.second.empty())
            _sameAs[entry.first] = entry.second;
}

bool GroundTruth::read(const std::string& path, GroundTruth& truth, std::string& error)
{
    const std::string extension = lowerExtension(path);
    // Any other extension, or none, is treated as text, and the content decides between matrix and
    // list.
    if (extension == "png" || extension == "bmp")
        return readImageMatrix(path, truth, error);
    std::vector<std::pair<int, std::string>> lines;
    if (!readDataLines(path, lines, error))
        return false;
    // The lines read here serve only to choose the form; the chosen reader reads the file again.
    return looksLikeMatrix(lines) ? readTextMatrix(path, truth, error) : readList(path, truth, error);
}

bool GroundTruth::readList(const std::string& path, GroundTruth& truth, std::string& error)
{
    std::vector<std::pair<int, std::string>> lines;
    if (!readDataLines(path, lines, error))
        return false;
    if (lines.empty()) {
        error = quoted(path) + " holds no image";
        return false;
    }
    GroundTruth read;
    std::set<int> listed;
    for (const auto& [number, line] : lines) {
        const std::string where = quoted(path) + " line " + std::to_string(number) + ": ";
        const std::vector<std::string> fields = splitFields(line);
        std::vector<int> ids;
        for (const std::string& field : fields) {
            char* end = nullptr;
            const long id = std::strtol(field.c_str(), &end, 10);
            // The end pointer refuses trailing characters as in "12a". The upper bound keeps the
            // cast to int in range and also catches overflow, for which strtol returns the largest
            // long.
            if (end == field.c_str() || *end != '\0' || id < 1 || id > 100000000) {
                error = where + "\"" + field + "\" is not an image id (ids count from 1)";
                return false;
            }
            ids.push_back(static_cast<int>(id));
        }
        const int id = ids.front();
        // A second line for the same image is refused rather than merged with the first.
        if (!listed.insert(id).second) {
            error = where + "image " + std::to_string(id) + " is listed twice";
            return false;
        }
        // The first id is the image and the others are the places it revisits: "7 3 2" stores {2,
        // 3} under 7. Requiring smaller ids keeps the same later-to-earlier direction that addCell
        // produces.
        for (std::size_t k = 1; k < ids.size(); ++k) {
            if (ids[k] >= id) {
                error = where + "image " + std::to_string(id) + " can only revisit earlier images, not "
                        + std::to_string(ids[k]);
                return false;
            }
            read._sameAs[id].insert(ids[k]);
        }
        // The count is the highest id listed, not the number of lines: a list of "1" and "5 1"
        // counts 5 images.
        read._imagesCount = std::max(read._imagesCount, id);
    }
    read._form = Form::kList;
    truth = std::move(read);
    return true;
}

bool GroundTruth::readTextMatrix(const std::string& path, GroundTruth& truth, std::string& error)
{
    std::vector<std::pair<int, std::string>> lines;
    if (!readDataLines(path, lines, error))
        return false;
    if (lines.empty()) {
        error = quoted(path) + " holds no matrix";
        return false;
    }
    // The number of data lines sets the size, and every row must then have that many cells; blank
    // and comment lines do not count.
    const int size = static_cast<int>(lines.size());
    GroundTruth read;
    for (int row = 1; row <= size; ++row) {
        const auto& [number, line] = lines[static_cast<std::size_t>(row - 1)];
        const std::string where = quoted(path) + " line " + std::to_string(number) + ": ";
        const std::vector<std::string> fields = splitFields(line);
        if (static_cast<int>(fields.size()) != size) {
            error = where + "row " + std::to_string(row) + " has " + std::to_string(fields.size())
                    + " values; a ground truth matrix of " + std::to_string(size) + " rows is " + std::to_string(size)
                    + " x " + std::to_string(size);
            return false;
        }
        for (int column = 1; column <= size; ++column) {
            bool set = false;
            const std::string& field = fields[static_cast<std::size_t>(column - 1)];
            if (!cellValue(field, set)) {
                error = where + "\"" + field + "\" in column " + std::to_string(column) + " is neither 0 nor 1";
                return false;
            }
            if (set)
                addCell(read._sameAs, row, column);
        }
    }
    read._imagesCount = size;
    read._form = Form::kTextMatrix;
    truth = std::move(read);
    return true;
}

bool GroundTruth::readImageMatrix(const std::string& path, GroundTruth& truth, std::string& error)
{
    std::string reason;
    // Grey at the depth of the file: a 16-bit matrix of 0 and 1 stays one.
    cv::Mat image = GuardedImageDecoder(cv::IMREAD_GRAYSCALE | cv::IMREAD_ANYDEPTH).readFile(path, reason);
    if (image.empty()) {
        error = "cannot read " + quoted(path) + " as an image (" + reason + ")";
        return false;
    }
    if (image.rows != image.cols) {
        error = quoted(path) + " is " + std::to_string(image.cols) + " x " + std::to_string(image.rows)
                + " pixels; a ground truth matrix is square";
        return false;
    }
    // The maximum decides what white is: 1 when nothing is brighter, otherwise the full value of
    // the depth. An all-black image has no white pixel and gives a truth without revisits.
    double low = 0, high = 0;
    cv::minMaxLoc(image, &low, &high);
    // Some writers store the matrix as 0 and 1 rather than black and white.
    const int white = high == 1.0 ? 1 : image.depth() == CV_16U ? 65535 : 255;
    cv::Mat values;
    // Widening to int lets one loop serve both 8-bit and 16-bit images.
    image.convertTo(values, CV_32S);
    GroundTruth read;
    for (int row = 0; row < values.rows; ++row) {
        const int* pixels = values.ptr<int>(row);
        for (int column = 0; column < values.cols; ++column) {
            // Tested for every pixel, the diagonal included, before addCell ignores any of them.
            if (pixels[column] != 0 && pixels[column] != white) {
                error = quoted(path) + " is not a binary image: pixel (" + std::to_string(column) + ", "
                        + std::to_string(row) + ") is grey (" + std::to_string(pixels[column]) + ")";
                return false;
            }
            // Pixels count from 0 and images from 1: a white pixel at row 4, column 1 means that
            // image 5 revisits image 2.
            if (pixels[column] == white)
                addCell(read._sameAs, row + 1, column + 1);
        }
    }
    read._imagesCount = image.rows;
    read._form = Form::kImageMatrix;
    truth = std::move(read);
    return true;
}

const std::set<int>& GroundTruth::sameAs(int id) const
{
    // Uses find rather than operator[], which would insert an entry and is not available on a
    // const map. The returned reference may point into this object, so it must not outlive it.
    const auto it = _sameAs.find(id);
    return it == _sameAs.end() ? noIds() : it->second;
}

bool GroundTruth::isSamePlace(int id, int earlierId) const
{
    // The order of the arguments matters: if image 5 revisits image 2, (5, 2) is true and (2, 5)
    // is false.
    return sameAs(id).count(earlierId) != 0;
}

GroundTruth GroundTruth::withoutRevisits(const std::set<int>& images) const
{
    GroundTruth out = *this;
    // Removes the given images only as revisiting ones. They can still be the earlier place of
    // other images, and the images count stays the same.
    for (int id : images)
        out._sameAs.erase(id);
    return out;
}

int GroundTruth::revisitsUpTo(int lastId) const
{
    int count = 0;
    // Counts images, not pairs: with 5 revisiting {2, 3} and 7 revisiting {3}, the result up to
    // image 6 is 1.
    for (const auto& entry : _sameAs)
        count += entry.first <= lastId && !entry.second.empty() ? 1 : 0;
    return count;
}

std::map<int, std::set<int>> GroundTruth::toSameAsMap() const
{
    return _sameAs;
}

std::map<int, std::vector<int>> GroundTruth::toRevisitLists() const
{
    std::map<int, std::vector<int>> lists;
    // Gives each image from 1 to the count an entry, empty when it revisits nothing, unlike
    // toSameAsMap, which holds only revisiting images. The ids come out in ascending order, as the
    // set keeps them.
    for (int id = 1; id <= _imagesCount; ++id) {
        const std::set<int>& ids = sameAs(id);
        lists[id] = std::vector<int>(ids.begin(), ids.end());
    }
    return lists;
}

// A list of 90 images fits a source of 100, but a matrix of 90 does not. Either form fails when
// the source has fewer images than the truth. The error text is written only on failure.
bool GroundTruth::matchesImagesCount(int imagesCount, std::string& error) const
{
    // A list may leave out the last images when they revisit nothing.
    if (imagesCount == _imagesCount || (_form == Form::kList && _imagesCount < imagesCount))
        return true;
    if (_form == Form::kList)
        error = "the ground truth lists image " + std::to_string(_imagesCount) + " but the source has only "
                + std::to_string(imagesCount) + " images";
    else
        error = "the ground truth is a matrix of " + std::to_string(_imagesCount) + " images but the source has "
                + std::to_string(imagesCount);
    return false;
}

bool GroundTruth::coversImage(int lastId, std::string& error) const
{
    // A run may stop before the end of a matrix but not go beyond it. With a list, images past its
    // end simply count as revisiting nothing.
    if (_form == Form::kList || lastId <= _imagesCount)
        return true;
    error = "the ground truth is a matrix of " + std::to_string(_imagesCount) + " images but the run reached image "
            + std::to_string(lastId);
    return false;
}

} // namespace zelmar
