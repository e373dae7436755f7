// Reading a trace of the host's calls (the format of trace_format.h) line by line, each line
// parsed straight into the fields of the function it names and checked against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trace_format.h"

namespace sceneapi::trace {

// A field's value; which members are used follows the field's kind.
struct TraceValue {
    bool null = false;
    std::u16string wide;       // wide
    std::string bytes;         // narrow, version_out, error_out, a text result
    std::uint32_t u32 = 0;     // u32; id_out after the call
    std::uint32_t u32_in = 0;  // id_out before the call
    std::int32_t i32 = 0;      // i32, count, an int result
    float f32 = 0;
    double f64 = 0;
    bool boolean = false;  // boolean, bool_out
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<std::uint32_t> uints;
    std::vector<std::int32_t> ints;
    std::uint64_t line = 0;  // freed_text: the line that handed the text out; 0 for "foreign"
};

// A call line: the call's inputs and, when `returned`, what it handed back (a line of format 1
// holds both). A line of what a call handed back: its output fields and its result.
struct TraceCall {
    std::size_t function = kFunctionCount;
    TraceValue fields[kMaxFields];
    TraceValue result;
    bool returned = false;
    std::string check;  // the message of a check line
};

// A check line ({"check":"..."}) is a message of the check mode about the calls around it. An
// unknown line is of a kind that a newer minor version of the format added: to be skipped.
enum class LineKind { format, call, returned, check, unknown };

class TraceReader {
  public:
    // Reads the next line of the trace into `call`; false with what is wrong in `error`. In a
    // trace of a newer minor version, a line of a kind this reader does not know is read as
    // LineKind::unknown, for the caller to skip.
    bool read(std::string_view line, TraceCall& call, LineKind& kind, std::string& error);

    // The function whose call line was the last, when the line of what it handed back has not
    // come yet; kFunctionCount otherwise.
    std::size_t awaiting() const { return awaiting_; }
    int format() const { return format_; }

  private:
    std::uint64_t lines_ = 0;
    int format_ = 1;
    bool newer_minor_ = false;  // lines of kinds unknown here are skipped
    std::size_t awaiting_ = kFunctionCount;
};

// Reads one line of a trace of that format, whatever its place in the trace.
bool read_trace_line(std::string_view line, TraceCall& call, LineKind& kind, std::string& error,
                     int format = kFormatMajor);
// The same for a line that must be a call line.
bool read_trace_line(std::string_view line, TraceCall& call, std::string& error,
                     int format = kFormatMajor);

}  // namespace sceneapi::trace
