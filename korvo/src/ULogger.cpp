/*
 * Formats log messages, writes them to the console or a file, and publishes the severe ones as
 * events. The levelled write filters by two independent thresholds, builds one line, and emits it
 * under the sink's mutex. The sink holds the destination that setType chooses, and its mutex keeps
 * lines from different threads from mixing. The thresholds are atomics, read without that mutex.
 */
#include "korvo/ULogger.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/time.h>
#include <vector>

#include "korvo/UEventsManager.h"
#include "korvo/UFile.h"

std::atomic<int> ULogger::level_{ULogger::kInfo};
std::atomic<int> ULogger::eventLevel_{ULogger::kFatal};
std::atomic<bool> ULogger::printTime_{true};

namespace {

// Indexed by level, so the order must follow the level constants.
const char* const kLevelNames[] = {"D", "I", "W", "E", "F"};

struct Sink {
    std::mutex mutex;
    int type = ULogger::kTypeConsole;
    std::string fileName;
    FILE* file = nullptr;

    ~Sink()
    {
        if (file)
            std::fclose(file);
    }
};

// Built at first use, so logging works even from the constructors of other static objects.
Sink& sink()
{
    static Sink s;
    return s;
}

std::string vformat(const char* format, va_list args)
{
    if (!format)
        return std::string();
    va_list copy;
    // The measuring pass consumes its argument list, so it gets a copy and args stays usable for
    // the real pass.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0)
        return std::string();
    // The measured size leaves out the terminating zero, which vsnprintf also writes.
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(size));
}

std::string timeStamp()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    tm local;
    localtime_r(&tv.tv_sec, &local);
    char text[64];
    const size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    // Appends milliseconds after the n characters already written: 45678 microseconds become
    // ".045".
    std::snprintf(text + n, sizeof(text) - n, ".%03d", static_cast<int>(tv.tv_usec / 1000));
    return text;
}

// Caller holds the sink's mutex.
void emitLine(Sink& s, const std::string& line, bool error = false)
{
    if (s.type == ULogger::kTypeFile && s.file) {
        std::fputs(line.c_str(), s.file);
        // Flushed line by line, so that a crash loses little of the log.
        std::fflush(s.file);
    } else if (s.type != ULogger::kTypeNoLog) {
        FILE* out = error ? stderr : stdout;
        std::fputs(line.c_str(), out);
        std::fflush(out);
    }
}

} // namespace

void ULogger::setType(int type, const std::string& fileName, bool append)
{
    Sink& s = sink();
    std::string fallbackMessage;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The old file is closed before the new one opens, which also allows reopening the same
        // path.
        if (s.file) {
            std::fclose(s.file);
            s.file = nullptr;
        }
        s.fileName = fileName;
        if (type == kTypeFile) {
            s.file = fileName.empty() ? nullptr : std::fopen(fileName.c_str(), append ? "a" : "w");
            if (!s.file) {
                // An unopenable or empty file name falls back to the console, so messages still go
                // somewhere.
                s.type = kTypeConsole;
                fallbackMessage = "ULogger: cannot open log file \"" + fileName + "\", logging to the console instead.\n";
            } else {
                s.type = kTypeFile;
            }
        } else {
            s.type = (type == kTypeNoLog) ? kTypeNoLog : kTypeConsole;
        }
        // Uses emitLine directly because the mutex is already held; write would lock it again and
        // deadlock.
        if (!fallbackMessage.empty())
            emitLine(s, fallbackMessage, true);
    }
}

int ULogger::type()
{
    Sink& s = sink();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.type;
}

std::string ULogger::fileName()
{
    Sink& s = sink();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.fileName;
}

void ULogger::write(int level, const char* file, int line, const char* function, const char* format, ...)
{
    // Clamped because level later indexes kLevelNames.
    if (level < kDebug)
        level = kDebug;
    if (level > kFatal)
        level = kFatal;
    const bool written = level >= level_;
    // Fatal messages are published whatever the event threshold.
    const bool published = level >= eventLevel_ || level == kFatal;
    // Returns before formatting, so a filtered message costs little. With both thresholds at their
    // defaults, a debug message stops here.
    if (!written && !published)
        return;

    va_list args;
    va_start(args, format);
    const std::string message = vformat(format, args);
    va_end(args);

    // Builds a line such as "[W] (time) a.cpp:12::run() text", where a null file or function shows
    // as "?".
    if (written) {
        std::string text;
        text.reserve(message.size() + 96);
        text += "[";
        text += kLevelNames[level];
        text += "] ";
        if (printTime_) {
            text += "(";
            text += timeStamp();
            text += ") ";
        }
        text += file ? UFile::getName(file) : std::string("?");
        text += ":";
        text += std::to_string(line);
        text += "::";
        text += function ? function : "?";
        text += "() ";
        text += message;
        text += "\n";
        Sink& s = sink();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Errors and fatal messages go to stderr when the console is the destination.
        emitLine(s, text, level >= kError);
    }
    // Posted outside the sink's lock: a handler that logs must not deadlock.
    if (published)
        UEventsManager::post(new ULogEvent(message, level), true);
}

// Writes the text as it is: no level, prefix or added newline, and no threshold; kTypeNoLog still
// silences it.
void ULogger::write(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = vformat(format, args);
    va_end(args);
    Sink& s = sink();
    std::lock_guard<std::mutex> lock(s.mutex);
    emitLine(s, message);
}

void ULogger::flush()
{
    Sink& s = sink();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file)
        std::fflush(s.file);
    std::fflush(stdout);
    std::fflush(stderr);
}
