// Reading one line of a trace of the host's calls (the format of trace_format.h), checked field by
// field against the function it names.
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

struct TraceCall {
    std::size_t function = kFunctionCount;
    TraceValue fields[kMaxFields];
    TraceValue result;
};

// Reads one line into `call`; false with what is wrong in `error`.
bool read_trace_line(std::string_view line, TraceCall& call, std::string& error);

}  // namespace sceneapi::trace
