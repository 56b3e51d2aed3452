/*
 * Wraps std::filesystem for files and directories, reporting failure through return values: the
 * error_code overloads keep filesystem errors from being thrown. Names are cut from paths as plain
 * text, without touching the disk.
 */
#include "korvo/UFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "korvo/UConversion.h"

namespace fs = std::filesystem;

long UFile::length(const std::string& path)
{
    std::error_code ec;
    // Directories and missing paths give -1, which keeps them distinct from an empty file's 0.
    if (!fs::is_regular_file(path, ec))
        return -1;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<long>(size);
}

std::string UFile::getName(const std::string& path)
{
    // Both separators count on every platform; a path ending in one gives an empty name.
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string UFile::getExtension(const std::string& path)
{
    // Cutting the directories first keeps their dots out: "v1.2/readme" has no extension, while
    // "a.tar.gz" gives "gz".
    const std::string name = getName(path);
    const auto pos = name.find_last_of('.');
    return pos == std::string::npos ? std::string() : name.substr(pos + 1);
}

bool UFile::exists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

int UFile::erase(const std::string& path)
{
    std::error_code ec;
    // remove returns false without an error for a missing file, which also counts as failure.
    return fs::remove(path, ec) && !ec ? 0 : -1;
}

int UFile::rename(const std::string& oldPath, const std::string& newPath)
{
    std::error_code ec;
    fs::rename(oldPath, newPath, ec);
    return ec ? -1 : 0;
}

bool UFile::copyNoOverwrite(const std::string& from, const std::string& to)
{
    std::error_code ec;
    if (fs::exists(to, ec))
        return false;
    // With no copy options, a target that appeared since the check makes the copy fail.
    return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
}

bool UDirectory::exists(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool UDirectory::makeDir(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    // Tests the outcome because create_directories returns false for a directory that already
    // exists.
    return fs::is_directory(path, ec);
}

std::string UDirectory::homeDir()
{
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/tmp");
}

std::vector<std::string> UDirectory::getFileNames(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, so one unreadable entry is skipped without ending the loop.
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified; natural order puts "2.png" before "10.png".
    std::sort(names.begin(), names.end(), uNaturalLess);
    return names;
}
