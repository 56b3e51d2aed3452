/*
 * Turns a Statistics record, with an optional image header, into JSON text held in memory, and
 * back. Containers are split into flat arrays matched by position; an empty one is left out of the
 * text and an absent one reads back as empty, so the two halves must agree on entry names and on
 * that convention. Encoding reports a failed write by an empty string. Decoding fills a local
 * record and header and hands them over after the last check, so a refused text leaves the
 * caller's record and header as they were.
 */
#include "zelmar/ros/StatisticsCodec.h"

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include "zelmar/core/GuardedImageDecoder.h"

namespace zelmar::ros {

namespace {

// Base64 writing refuses empty sequences: an absent entry reads back empty.
template <typename T>
void writeVector(cv::FileStorage& fs, const char* name, const std::vector<T>& values)
{
    if (!values.empty())
        fs << name << values;
}

// Keys and values become two arrays in key order: {3: 0.5, 7: 0.25} gives ids [3, 7] and values
// [0.5, 0.25]. Having the same length, they are both present or both absent, which readMap()
// relies on.
template <typename K, typename V>
void writeMap(cv::FileStorage& fs, const char* idsName, const char* valuesName, const std::map<K, V>& map)
{
    std::vector<int> ids;
    std::vector<V> values;
    ids.reserve(map.size());
    values.reserve(map.size());
    for (const auto& [id, value] : map) {
        ids.push_back(id);
        values.push_back(value);
    }
    writeVector(fs, idsName, ids);
    writeVector(fs, valuesName, values);
}

// Two absent entries give an empty map and true; one absent entry beside a filled one gives false.
// On a mismatch the map keeps its former content.
template <typename V>
bool readMap(const cv::FileStorage& fs, const char* idsName, const char* valuesName, std::map<int, V>& map)
{
    std::vector<int> ids;
    std::vector<V> values;
    fs[idsName] >> ids;
    fs[valuesName] >> values;
    if (ids.size() != values.size())
        return false;
    map.clear();
    // An id that occurs twice keeps its last value.
    for (std::size_t i = 0; i < ids.size(); ++i)
        map[ids[i]] = values[i];
    return true;
}

// Seven numbers a keypoint: x, y, size, angle, response, octave, class id;
// flat so that they travel in base64.
constexpr std::size_t kKeypointFields = 7;

// A word id stands once for each of its keypoints, so ids may repeat. Two words give 2 ids and 14
// floats.
void writeWords(cv::FileStorage& fs, const char* idsName, const char* wordsName,
                const std::multimap<int, cv::KeyPoint>& words)
{
    std::vector<int> ids;
    std::vector<float> keypoints;
    ids.reserve(words.size());
    keypoints.reserve(words.size() * kKeypointFields);
    for (const auto& [id, k] : words) {
        ids.push_back(id);
        // Octave and class id share the float array; a float holds whole numbers exactly up to
        // 16777216 in magnitude.
        keypoints.insert(keypoints.end(), {k.pt.x, k.pt.y, k.size, k.angle, k.response,
                                           static_cast<float>(k.octave), static_cast<float>(k.class_id)});
    }
    writeVector(fs, idsName, ids);
    writeVector(fs, wordsName, keypoints);
}

bool readWords(const cv::FileStorage& fs, const char* idsName, const char* wordsName,
               std::multimap<int, cv::KeyPoint>& words)
{
    std::vector<int> ids;
    std::vector<float> keypoints;
    fs[idsName] >> ids;
    fs[wordsName] >> keypoints;
    // Three ids need exactly 21 floats. The check also keeps the pointer below inside the array
    // for every id.
    if (ids.size() * kKeypointFields != keypoints.size())
        return false;
    words.clear();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const float* k = &keypoints[i * kKeypointFields];
        // A multimap puts equal ids in insertion order, so the keypoints of one word come back in
        // the order they were written.
        words.emplace(ids[i], cv::KeyPoint(k[0], k[1], k[2], k[3], k[4], static_cast<int>(k[5]),
                                           static_cast<int>(k[6])));
    }
    return true;
}

// A null image, or one the encoder turns down, leaves no entry, which readImage() takes as no
// image. JPEG is lossy, so pixels read back may differ a little from the source.
void writeImage(cv::FileStorage& fs, const char* name, const IplImage* image, int quality)
{
    if (!image)
        return;
    std::vector<uchar> jpeg;
    if (cv::imencode(".jpg", cv::cvarrToMat(image), jpeg, {cv::IMWRITE_JPEG_QUALITY, quality}))
        writeVector(fs, name, jpeg);
}

// An absent entry is no image; bytes that are no image are an error.
bool readImage(const cv::FileStorage& fs, const char* name, cv::Mat& image)
{
    const cv::FileNode node = fs[name];
    if (node.empty())
        return true;
    std::vector<uchar> jpeg;
    node >> jpeg;
    // An absent entry has already returned true; an entry that is there but yields no bytes is
    // refused.
    if (jpeg.empty())
        return false;
    std::string reason;
    // The decoder's reason is dropped: the caller reports one message for either image.
    // IMREAD_UNCHANGED asks for the channels as stored, so that a grey image is not widened to
    // three.
    image = GuardedImageDecoder(cv::IMREAD_UNCHANGED).decode(jpeg, reason);
    return !image.empty();
}

// Declared ahead so that encodeStatistics() can wrap it in its try block. The unnamed namespace
// further down is the same one, so this is the function defined there.
std::string encodeRecord(const Statistics& stats, int jpegQuality, const ImageHeader* header);

} // namespace

// The header may be null; the text then has no seq, stamp or frameId, and decoding yields a
// default header.
std::string encodeStatistics(const Statistics& stats, int jpegQuality, const ImageHeader* header)
{
    // A record always has its image id, so the document is never empty.
    try {
        return encodeRecord(stats, jpegQuality, header);
    } catch (const cv::Exception&) {
        return std::string();
    }
}

namespace {

std::string encodeRecord(const Statistics& stats, int jpegQuality, const ImageHeader* header)
{
    // With MEMORY the name only gives the format and no file is written. WRITE_BASE64 packs the
    // numeric arrays, which is why the helpers flatten everything into vectors of plain numbers.
    cv::FileStorage fs(".json", cv::FileStorage::WRITE | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_JSON |
                                    cv::FileStorage::WRITE_BASE64);
    fs << "refImageId" << stats.refImageId() << "loopClosureId" << stats.loopClosureId() << "extended"
       << static_cast<int>(stats.extended());
    // FileStorage has no unsigned type: the stamp's halves go as doubles,
    // which hold them exactly.
    if (header)
        fs << "seq" << static_cast<double>(header->seq) << "stamp"
           << std::vector<double>{static_cast<double>(header->sec), static_cast<double>(header->nsec)} << "frameId"
           << header->frameId;
    std::vector<std::string> keys;
    std::vector<float> values;
    for (const auto& [key, value] : stats.data()) {
        keys.push_back(key);
        values.push_back(value);
    }
    writeVector(fs, "keys", keys);
    writeVector(fs, "values", values);
    writeImage(fs, "refImage", stats.refImage(), jpegQuality);
    writeImage(fs, "loopImage", stats.loopClosureImage(), jpegQuality);
    writeMap(fs, "posteriorIds", "posterior", stats.posterior());
    writeMap(fs, "likelihoodIds", "likelihood", stats.likelihood());
    writeMap(fs, "weightIds", "weights", stats.weights());
    writeWords(fs, "refWordIds", "refWords", stats.refWords());
    writeWords(fs, "loopWordIds", "loopWords", stats.loopWords());
    // Actions differ in length, so their sizes are kept beside one joined array: {1, 2}, {}, {3}
    // gives sizes [2, 0, 1] and values [1, 2, 3]. The size 0 keeps the empty action in its place.
    std::vector<int> actionSizes;
    std::vector<float> actionValues;
    for (const auto& action : stats.getActions()) {
        actionSizes.push_back(static_cast<int>(action.size()));
        actionValues.insert(actionValues.end(), action.begin(), action.end());
    }
    writeVector(fs, "actionSizes", actionSizes);
    writeVector(fs, "actionValues", actionValues);
    // This closes the storage and hands out the finished text, so every write has to come before
    // it.
    return fs.releaseAndGetString();
}

} // namespace

namespace {

// An absent header is the default one; numbers out of range are an error.
bool readHeader(const cv::FileStorage& fs, ImageHeader& header)
{
    // Filled aside, so that a bad field leaves the caller's header unchanged. A field whose entry
    // is absent keeps its default.
    ImageHeader read;
    // Accepts whole numbers from 0 to 4294967295; -1, 1.5 and 4294967296 are refused. The range is
    // tested before the cast because converting a double outside it is undefined, and the negated
    // form also refuses NaN.
    const auto field = [](double value, std::uint32_t& out) {
        if (!(value >= 0 && value <= 4294967295.0) || value != static_cast<double>(static_cast<std::uint32_t>(value)))
            return false;
        out = static_cast<std::uint32_t>(value);
        return true;
    };
    if (!fs["seq"].empty() && !field(static_cast<double>(fs["seq"]), read.seq))
        return false;
    if (!fs["stamp"].empty()) {
        std::vector<double> stamp;
        fs["stamp"] >> stamp;
        // The stamp is exactly two numbers, seconds first. The size is tested first so that
        // neither index can run past the end.
        if (stamp.size() != 2 || !field(stamp[0], read.sec) || !field(stamp[1], read.nsec))
            return false;
    }
    if (!fs["frameId"].empty())
        read.frameId = static_cast<std::string>(fs["frameId"]);
    header = read;
    return true;
}

} // namespace

bool decodeStatistics(const std::string& text, Statistics& stats, std::string& error, ImageHeader* header)
{
    try {
        // With MEMORY the first argument is the text itself, not a file name. Text that cannot be
        // parsed may throw, which the catch below turns into an error.
        cv::FileStorage fs(text, cv::FileStorage::READ | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_JSON);
        // The encoder writes refImageId into every record, so a document without it is something
        // else.
        if (!fs.isOpened() || fs["refImageId"].empty()) {
            error = "not a statistics record";
            return false;
        }
        Statistics record;
        record.setRefImageId(static_cast<int>(fs["refImageId"]));
        record.setLoopClosureId(static_cast<int>(fs["loopClosureId"]));
        record.setExtended(static_cast<int>(fs["extended"]) != 0);
        std::vector<std::string> keys;
        std::vector<float> values;
        fs["keys"] >> keys;
        fs["values"] >> values;
        if (keys.size() != values.size()) {
            error = "statistics keys and values differ in number";
            return false;
        }
        for (std::size_t i = 0; i < keys.size(); ++i)
            record.addStatistic(keys[i], values[i]);

        std::map<int, float> posterior, likelihood;
        std::map<int, int> weights;
        std::multimap<int, cv::KeyPoint> refWords, loopWords;
        if (!readMap(fs, "posteriorIds", "posterior", posterior) ||
            !readMap(fs, "likelihoodIds", "likelihood", likelihood) ||
            !readMap(fs, "weightIds", "weights", weights) || !readWords(fs, "refWordIds", "refWords", refWords) ||
            !readWords(fs, "loopWordIds", "loopWords", loopWords)) {
            error = "ids and values differ in number";
            return false;
        }
        record.setPosterior(posterior);
        record.setLikelihood(likelihood);
        record.setWeights(weights);
        record.setRefWords(refWords);
        record.setLoopWords(loopWords);

        std::vector<int> actionSizes;
        std::vector<float> actionValues;
        fs["actionSizes"] >> actionSizes;
        fs["actionValues"] >> actionValues;
        std::list<std::vector<float>> actions;
        std::size_t next = 0;
        for (const int size : actionSizes) {
            // The size's sign is tested before the cast, which would make a negative one huge.
            // next never exceeds the number of values, so the subtraction cannot wrap. With sizes
            // [2, 3] and 4 values, the second action finds 4 - 2 = 2 left and is refused.
            if (size < 0 || actionValues.size() - next < static_cast<std::size_t>(size)) {
                error = "actions hold fewer values than their sizes say";
                return false;
            }
            actions.emplace_back(actionValues.begin() + next, actionValues.begin() + next + size);
            next += size;
        }
        record.setActions(actions);

        cv::Mat refImage, loopImage;
        if (!readImage(fs, "refImage", refImage) || !readImage(fs, "loopImage", loopImage)) {
            error = "an image of the record cannot be decoded";
            return false;
        }
        if (!refImage.empty()) {
            // The IplImage is only a header over the cv::Mat's pixels. It owns nothing, so it is
            // not released here.
            IplImage ipl = cvIplImage(refImage);
            record.setRefImage(&ipl);
        }
        if (!loopImage.empty()) {
            IplImage ipl = cvIplImage(loopImage);
            record.setLoopClosureImage(&ipl);
        }
        ImageHeader recordHeader;
        // Read even when the caller passes no header, so whether a record is accepted does not
        // depend on that argument.
        if (!readHeader(fs, recordHeader)) {
            error = "the image header of the record is not one";
            return false;
        }
        stats = record;
        if (header)
            *header = recordHeader;
        return true;
    } catch (const cv::Exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace zelmar::ros
