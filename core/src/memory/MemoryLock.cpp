/*
 * Makes a memory exclusive to one holder through a non-blocking flock on a lock file. acquire()
 * opens or creates the file, locks it, checks that the path still names it and writes the process
 * id, which holderOf() reads back for the refusal text. release() undoes this, and heldElsewhere()
 * only probes.
 */
#include "memory/MemoryLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmar {

namespace {

// "m.db" gives ".", "/m.db" gives "/" and "/a/m.db" gives "/a".
std::string directoryOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The process id the holder wrote, 0 when none can be read.
long holderOf(int fd)
{
    // The last byte stays zero, so strtol() always finds an end. "412\n" gives 412; a file still
    // empty gives 0.
    char text[32] = {};
    const ssize_t read = pread(fd, text, sizeof text - 1, 0);
    if (read <= 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return pid > 0 && end != text ? pid : 0;
}

std::string inUseText(const std::string& databasePath, long pid)
{
    return "the memory of \"" + directoryOf(databasePath) + "\" is in use by another process" +
           (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
           "; one process at a time may use a memory";
}

} // namespace

bool MemoryLock::heldElsewhere(const std::string& databasePath, std::string& reason)
{
    // Without O_CREAT a missing file stays missing; one that cannot be opened counts as not held.
    const int fd = ::open(lockPath(databasePath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = false;
    // Getting the lock proves that nobody holds it, even if a dead process left the file behind.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        held = true;
        reason = inUseText(databasePath, holderOf(fd));
    }
    ::close(fd);
    return held;
}

MemoryLock::~MemoryLock()
{
    release();
}

bool MemoryLock::acquire(const std::string& databasePath, std::string& error)
{
    // A lock this object still has would be lost track of, and would refuse the new one on the
    // same path.
    release();
    const std::string path = lockPath(databasePath);
    // The holder removes the file as it lets go: a lock taken on a file
    // removed meanwhile is no lock, and is taken again on the new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // No O_TRUNC: the holder's process id must survive for those refused. O_CLOEXEC keeps
        // programs started by exec from inheriting the descriptor, and the lock with it.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "the lock file \"" + path + "\" cannot be opened: " + std::strerror(errno);
            return false;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved first, as the read and the close may change errno.
            const int why = errno;
            const long pid = holderOf(fd);
            ::close(fd);
            if (why != EWOULDBLOCK) {
                error = "the lock file \"" + path + "\" cannot be locked: " + std::strerror(why);
                return false;
            }
            error = inUseText(databasePath, pid);
            return false;
        }
        struct stat held;
        struct stat named;
        if (fstat(fd, &held) != 0 || stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        const std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
        if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
            // The lock holds all the same; only the name of the holder is missing.
        }
        _fd = fd;
        _path = path;
        return true;
    }
    error = "the lock file \"" + path + "\" keeps changing";
    return false;
}

// The file is unlinked while the lock is still held; after the close, the name could already
// belong to the next holder's file. Calling it with nothing held does nothing.
void MemoryLock::release()
{
    if (_fd < 0)
        return;
    ::unlink(_path.c_str());
    ::close(_fd);
    _fd = -1;
}

} // namespace zelmar
