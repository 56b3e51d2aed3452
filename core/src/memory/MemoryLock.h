#pragma once

#include <string>

namespace zelmar {

// One process per memory: an exclusive lock (flock) on a file beside the
// database, held for the life of the memory, with the holder's process id in
// it for the refusal of the next one; removed when let go. The kernel lets
// the lock go with the process, however that ends (the file then stays).
class MemoryLock {
public:
    MemoryLock() = default;
    MemoryLock(const MemoryLock&) = delete;
    MemoryLock& operator=(const MemoryLock&) = delete;
    ~MemoryLock();

    // False with a reason naming the directory and, where known, the other process.
    bool acquire(const std::string& databasePath, std::string& error);
    void release();
    bool held() const { return _fd >= 0; }

    static std::string lockPath(const std::string& databasePath) { return databasePath + ".lock"; }
    // True, with the refusal acquire() would give, when another process holds
    // the memory now; creates and removes nothing.
    static bool heldElsewhere(const std::string& databasePath, std::string& reason);

private:
    int _fd = -1;
    std::string _path;
};

} // namespace zelmar
