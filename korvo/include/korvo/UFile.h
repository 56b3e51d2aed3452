#pragma once

#include <string>
#include <vector>

// Small file utilities; all of them answer for a missing file without throwing.
class UFile {
public:
    // Size in bytes; -1 when the file does not exist or is not readable.
    static long length(const std::string& path);
    // The file-name part of a path ("a/b/c.txt" gives "c.txt").
    static std::string getName(const std::string& path);
    // The extension without the dot, "" when none ("c.tar.gz" gives "gz").
    static std::string getExtension(const std::string& path);
    static bool exists(const std::string& path);
    // 0 on success.
    static int erase(const std::string& path);
    static int rename(const std::string& oldPath, const std::string& newPath);
    // Copies without overwriting; false when the destination exists or on error.
    static bool copyNoOverwrite(const std::string& from, const std::string& to);

private:
    UFile() = delete;
};

class UDirectory {
public:
    static bool exists(const std::string& path);
    // Creates the directory and its parents; true when it exists afterwards.
    static bool makeDir(const std::string& path);
    static std::string homeDir();
    // Names (not paths) of the regular files, in natural order: "2" before "10".
    static std::vector<std::string> getFileNames(const std::string& path);

private:
    UDirectory() = delete;
};
