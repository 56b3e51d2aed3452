/*
 * Delivers the image files of a directory, in the order they were listed. init() fills _fileNames
 * through refreshList() and turns the start position into the index _next; captureImage() reads
 * from there on and, when asked to refresh, lists the directory again at the end. _filesMutex
 * guards the list, which imagesCount() also reads.
 */
#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include <korvo/UConversion.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>

#include "zelmar/core/Camera.h"

#include "zelmar/core/GuardedImageDecoder.h"

namespace zelmar {

namespace {

std::string joinPath(const std::string& dir, const std::string& name)
{
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

} // namespace

CameraImages::CameraImages(const std::string& path, int startAt, bool refreshDir, float imageRate, bool autoRestart,
                           unsigned int imageWidth, unsigned int imageHeight)
    : Camera(imageRate, autoRestart, imageWidth, imageHeight), _path(path), _startAt(startAt), _refreshDir(refreshDir)
{
}

CameraImages::~CameraImages()
{
    shutdown();
}

// Judges by the extension alone, in lower case, so "A.JPG" passes and the content is not looked
// at.
bool CameraImages::isImageFileName(const std::string& fileName)
{
    static const std::array<const char*, 15> kExtensions = {"bmp", "dib", "jpg", "jpeg", "jpe",  "png",  "pbm", "pgm",
                                                            "ppm", "pnm", "pxm", "tif",  "tiff", "webp", "ras"};
    const std::string ext = uToLower(UFile::getExtension(fileName));
    return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

// Appends the names not seen before and returns how many. Existing entries keep their places, so
// _next and the ids given out stay valid when files appear; a name whose file has vanished stays
// listed.
std::size_t CameraImages::refreshList()
{
    std::size_t added = 0;
    std::lock_guard<std::mutex> lock(_filesMutex);
    for (const std::string& name : UDirectory::getFileNames(_path)) {
        if (isImageFileName(name) && _knownNames.insert(name).second) {
            _fileNames.push_back(name);
            ++added;
        }
    }
    return added;
}

bool CameraImages::init()
{
    if (!beginInit())
        return false;
    if (!UDirectory::exists(_path))
        return failInit("Images directory \"" + _path + "\" does not exist");
    {
        std::lock_guard<std::mutex> lock(_filesMutex);
        // Both are cleared together: a name left in _knownNames would not be listed again.
        _fileNames.clear();
        _knownNames.clear();
    }
    // The block above has released _filesMutex, which refreshList() locks itself; a std::mutex
    // cannot be locked twice by one thread.
    const std::size_t count = refreshList();
    if (count == 0)
        return failInit("Images directory \"" + _path + "\" contains no image file");
    int startAt = _startAt;
    if (startAt < 0) {
        UWARN("Start position %d is not valid: starting at the first image", startAt);
        startAt = 1;
    }
    if (startAt > static_cast<int>(count)) {
        _next = count; // nothing to deliver
        return failInit("Start position " + std::to_string(startAt) + " is after the last of the " +
                        std::to_string(count) + " images of \"" + _path + "\"");
    }
    // Positions count from 1, and 0 also means the first image: a start at 3 gives index 2, and
    // the first id delivered is 3.
    _next = startAt > 0 ? static_cast<std::size_t>(startAt - 1) : 0;
    UINFO("Images directory \"%s\": %d images, starting at %d", _path.c_str(), static_cast<int>(count),
          static_cast<int>(_next + 1));
    return true;
}

std::size_t CameraImages::imagesCount() const
{
    std::lock_guard<std::mutex> lock(_filesMutex);
    return _fileNames.size();
}

cv::Mat CameraImages::captureImage(int& id)
{
    for (;;) {
        std::string name;
        {
            std::lock_guard<std::mutex> lock(_filesMutex);
            if (_next < _fileNames.size())
                name = _fileNames[_next];
        }
        // An empty name means the end of the list. The source ends here unless a refresh adds
        // files, in which case the loop goes round and picks up the first of them.
        if (name.empty() && (!_refreshDir || refreshList() == 0))
            return cv::Mat();
        if (name.empty())
            continue;
        // The id is the position in the list, counted from 1. A skipped file uses up its number:
        // if the fourth cannot be read, the ids go 3, 5.
        const std::size_t position = ++_next;
        const std::string filePath = joinPath(_path, name);
        std::string reason;
        // 8-bit grey or BGR, alpha dropped.
        const cv::Mat image = GuardedImageDecoder(cv::IMREAD_ANYCOLOR).readFile(filePath, reason);
        if (image.empty()) {
            UWARN("The image \"%s\" is skipped: %s", filePath.c_str(), reason.c_str());
            continue;
        }
        id = static_cast<int>(position);
        return image;
    }
}

} // namespace zelmar
