// The diagnostic log: lines appended to sceneapi.log in RayDeck's resource folder, one flushed
// write per line. A statement is
//
//     KIV_LOG(DEBUG4) << "loaded " << path;
//
// which writes "<source file>:<line> - <time stamp> DEBUG4:  loaded ..." and a line end. A level
// above KIV_LOG_MAX_LEVEL is dropped when the code is compiled; otherwise, when the level is above
// the reporting level or there is no log file, the message is not even evaluated. The level must be
// a constant. (Do not include <windows.h> before this header: it defines ERROR.)
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

namespace kiv {

enum class LogLevel : int { ERROR, WARNING, INFO, DEBUG, DEBUG1, DEBUG2, DEBUG3, DEBUG4, NONE };

// The most detailed level compiled in.
constexpr LogLevel kLogMaxLevel = LogLevel::DEBUG4;

// The output policy: one process-wide stream, opened on first use.
class Output2FILE {
  public:
    Output2FILE() = delete;
    // The log file's stream, opened first when there is none yet; may still be null.
    static std::FILE*& stream();
    // Writes the text as it is and flushes it, when there is a stream.
    static void output(const std::string& text);
    // Closes the log file; the next statement opens it afresh, unless looking has stopped.
    static void reset();
    // From now on the log file is never looked for: statements write to the stream already open,
    // if any. For the library's unloading, when the registry that names the folder may be gone.
    static void stop_looking();
};

// One line, built in a string stream and handed to the output policy when the object goes.
template <typename Output>
class Log {
  public:
    Log() = default;
    virtual ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Writes the line's prefix and returns the stream for the message.
    std::ostringstream& get(LogLevel level, const char* file, int line);

    static LogLevel& reporting_level();
    static const char* level_name(LogLevel level);

  protected:
    std::ostringstream os_;
};

class FILELog : public Log<Output2FILE> {};

// One operation of the host, such as an exported call. While one runs, a log file that could not
// be opened is not looked for again: every statement would repeat the registry lookup and the
// report. Operations may nest; the next operation looks afresh.
// Inline: an operation costs two counter updates and no call.
namespace log_operation_state {
inline int operations = 0;
inline bool no_log_in_operation = false;
}  // namespace log_operation_state

class LogOperation {
  public:
    LogOperation() noexcept { ++log_operation_state::operations; }
    ~LogOperation() {
        if (--log_operation_state::operations == 0)
            log_operation_state::no_log_in_operation = false;
    }
    LogOperation(const LogOperation&) = delete;
    LogOperation& operator=(const LogOperation&) = delete;
};

// The time stamp of a line: local "HH:MM:SS", a point and three digits that count milliseconds
// modulo 1000 from the first time stamp of the process; "Error in NowTime()" without a clock.
std::string NowTime();

// The text after the last '\' or '/' of a source path.
const char* source_base_name(const char* file);

template <typename Output>
Log<Output>::~Log() {
    os_ << '\n';
    Output::output(os_.str());
}

template <typename Output>
std::ostringstream& Log<Output>::get(LogLevel level, const char* file, int line) {
    os_ << source_base_name(file) << ':' << line << ' ' << "- " << NowTime() << ' '
        << level_name(level) << ": " << ' ';
    return os_;
}

template <typename Output>
LogLevel& Log<Output>::reporting_level() {
    static LogLevel level = LogLevel::DEBUG4;
    return level;
}

template <typename Output>
const char* Log<Output>::level_name(LogLevel level) {
    static const char* const names[] = {"ERROR",  "WARNING", "INFO",   "DEBUG", "DEBUG1",
                                        "DEBUG2", "DEBUG3",  "DEBUG4", "NONE"};
    const auto index = static_cast<unsigned>(level);
    return index < sizeof names / sizeof names[0] ? names[index] : "NONE";
}

}  // namespace kiv

// `if constexpr` keeps a dropped level out of the object code at every optimisation level.
#define KIV_LOG(level)                                                    \
    if constexpr (static_cast<int>(::kiv::LogLevel::level) >              \
                  static_cast<int>(::kiv::kLogMaxLevel)) {                \
    } else if (static_cast<int>(::kiv::LogLevel::level) >                 \
                   static_cast<int>(::kiv::FILELog::reporting_level()) || \
               !::kiv::Output2FILE::stream()) {                           \
    } else                                                                \
        ::kiv::FILELog().get(::kiv::LogLevel::level, __FILE__, __LINE__)
