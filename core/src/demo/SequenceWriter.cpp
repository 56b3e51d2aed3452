/*
 * Saves a sequence as numbered JPEG files plus a text file of revisits. The directory is checked
 * or created before the first write, and the first failure ends the work with a reason in error.
 */
#include "demo/SequenceWriter.h"

#include <algorithm>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include <korvo/UFile.h>

#include "zelmar/core/DemoSequence.h"

namespace zelmar {

namespace {

// A directory with files in it is accepted only if the ground truth file is among them.
bool prepareDirectory(const std::string& directory, std::string& error)
{
    if (UDirectory::exists(directory)) {
        const std::vector<std::string> files = UDirectory::getFileNames(directory);
        const bool former = std::find(files.begin(), files.end(), DemoSequence::groundTruthFileName()) != files.end();
        if (!files.empty() && !former) {
            error = "\"" + directory + "\" already holds files that are not an image sequence";
            return false;
        }
        return true;
    }
    if (!UDirectory::makeDir(directory)) {
        error = "cannot create the directory \"" + directory + "\"";
        return false;
    }
    return true;
}

} // namespace

bool writeImageSequence(const std::string& directory, int count, const std::function<cv::Mat(int)>& image,
                        const std::function<std::vector<int>(int)>& revisitedIds, std::string& error)
{
    if (!prepareDirectory(directory, error))
        return false;
    for (int id = 1; id <= count; ++id) {
        const std::string path = directory + "/" + std::to_string(id) + ".jpg";
        bool written = false;
        try {
            // Failure shows in two ways, an exception or false. image(id) runs inside the try as
            // well, so an OpenCV error while rendering is reported too.
            written = cv::imwrite(path, image(id), {cv::IMWRITE_JPEG_QUALITY, 95});
        } catch (const cv::Exception& e) {
            error = "cannot write \"" + path + "\" (" + e.err + ")";
            return false;
        }
        if (!written) {
            error = "cannot write \"" + path + "\"";
            return false;
        }
    }
    const std::string path = directory + "/" + DemoSequence::groundTruthFileName();
    std::ofstream out(path, std::ios::trunc);
    out << "# image id, then the ids of the earlier images of the same place\n";
    for (int id = 1; id <= count; ++id) {
        out << id;
        // An empty list leaves the id alone on its line, which readGroundTruth() accepts.
        for (int j : revisitedIds(id))
            out << ' ' << j;
        out << '\n';
    }
    // Closing flushes the buffer, so the check after it also catches a failed last write.
    out.close();
    if (!out) {
        error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}

} // namespace zelmar
