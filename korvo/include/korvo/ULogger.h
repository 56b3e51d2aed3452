#pragma once

#include <atomic>
#include <string>

#include "UEvent.h"

// Log event posted for messages at or above ULogger::eventLevel_ and for
// every fatal message. Code: the level; payload: the message text.
class ULogEvent : public UEvent {
public:
    ULogEvent(const std::string& msg, int level) : UEvent(level), _msg(msg) {}
    std::string getClassName() const override { return "ULogEvent"; }
    const std::string& getMsg() const { return _msg; }

private:
    std::string _msg;
};

#if defined(__GNUC__)
#define KORVO_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define KORVO_PRINTF(fmtIndex, firstArg)
#endif

// Thread-safe logger. Levels: 0 debug, 1 info, 2 warning, 3 error, 4 fatal.
class ULogger {
public:
    enum Level { kDebug = 0, kInfo, kWarning, kError, kFatal };
    enum Type { kTypeNoLog = 0, kTypeConsole, kTypeFile };

    // Lowest level written.
    static std::atomic<int> level_;
    // Lowest level also posted as a ULogEvent (fatal messages always are).
    static std::atomic<int> eventLevel_;
    // Prefix each line with the date and time.
    static std::atomic<bool> printTime_;

    // type 0 no log, 1 console, 2 file; append keeps an existing file.
    // A file that cannot be opened falls back to the console.
    static void setType(int type, const std::string& fileName = "", bool append = true);
    static int type();
    static std::string fileName();

    static void write(int level, const char* file, int line, const char* function,
                      const char* format, ...) KORVO_PRINTF(5, 6);
    // A plain message, written whatever the level.
    static void write(const char* format, ...) KORVO_PRINTF(1, 2);

    static void flush();

private:
    ULogger() = delete;
};

#define ULOGGER_LOG(level, ...) ULogger::write(level, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define UDEBUG(...) ULOGGER_LOG(ULogger::kDebug, __VA_ARGS__)
#define UINFO(...) ULOGGER_LOG(ULogger::kInfo, __VA_ARGS__)
#define UWARN(...) ULOGGER_LOG(ULogger::kWarning, __VA_ARGS__)
#define UERROR(...) ULOGGER_LOG(ULogger::kError, __VA_ARGS__)
#define UFATAL(...) ULOGGER_LOG(ULogger::kFatal, __VA_ARGS__)
