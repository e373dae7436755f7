// The trace reader of sceneapi_replay: any bytes, split into lines as the replay splits a trace,
// are read and checked; a line that is accepted must hold what its function's fields promise.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "trace_reader.h"

namespace {

using sceneapi::trace::Kind;

// A counted array holds exactly what its count says, the promise the replay relies on to pass
// the count to the library with the array.
void check(const sceneapi::trace::TraceCall& call) {
    const sceneapi::trace::Function& f = sceneapi::trace::kFunctions[call.function];
    for (std::size_t i = 0; i + 1 < f.field_count; ++i) {
        const Kind kind = f.fields[i].kind;
        if (kind != Kind::f32s && kind != Kind::u32s && kind != Kind::i32s) continue;
        const auto& values = call.fields[i];
        const std::int32_t count = call.fields[i + 1].i32;
        const std::size_t n = values.floats.size() + values.uints.size() + values.ints.size();
        if (!values.null && n != static_cast<std::size_t>(count > 0 ? count : 0)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    sceneapi::trace::TraceCall call;
    std::string error;
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        if (sceneapi::trace::read_trace_line(input.substr(start, end - start), call, error)) {
            check(call);
        } else if (error.empty()) {
            std::abort();  // a refused line always says why
        }
        error.clear();
        start = end + 1;
    }
    return 0;
}
