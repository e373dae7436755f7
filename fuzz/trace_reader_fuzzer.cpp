// The trace reader of sceneapi_replay: any bytes, split into lines as the replay splits a trace,
// are read in order as one trace; a line that is accepted must hold what its function's fields
// promise, and a refused one must say why.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "trace_reader.h"

namespace {

using sceneapi::trace::Kind;

// A counted array holds exactly what its count says, the promise the replay relies on to pass
// the count to the library with the array; fixed arrays hold all their values.
void check(const sceneapi::trace::TraceCall& call) {
    if (call.function >= sceneapi::trace::kFunctionCount) std::abort();
    const sceneapi::trace::Function& f = sceneapi::trace::kFunctions[call.function];
    for (std::size_t i = 0; i < f.field_count; ++i) {
        const Kind kind = f.fields[i].kind;
        const auto& values = call.fields[i];
        if (values.null) continue;
        if (kind == Kind::f32x3 && values.floats.size() != 3) std::abort();
        if (kind == Kind::f64x16 && values.doubles.size() != 16) std::abort();
        if (kind != Kind::f32s && kind != Kind::u32s && kind != Kind::i32s) continue;
        const std::int32_t count = call.fields[i + 1].i32;
        const std::size_t n = values.floats.size() + values.uints.size() + values.ints.size();
        if (n != static_cast<std::size_t>(count > 0 ? count : 0)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    sceneapi::trace::TraceReader reader;
    sceneapi::trace::TraceCall call;
    sceneapi::trace::LineKind kind;
    std::string error;
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        if (reader.read(input.substr(start, end - start), call, kind, error)) {
            if (kind == sceneapi::trace::LineKind::call) check(call);
        } else if (error.empty()) {
            std::abort();  // a refused line always says why
        }
        error.clear();
        start = end + 1;
    }
    return 0;
}
