// sceneapi_replay TRACE [--library PATH] [--out FILE]: makes the calls of a trace recorded with
// SCENEAPI_TRACE through the exported functions of the library, in order, and checks what each
// gives back against the trace. Exit status 0 when all is the same, 1 at the first difference,
// 2 for a malformed line (nothing after it is replayed) or a usage error.
#include <cstdio>
#include <fstream>
#include <string>

#include "replayer.h"
#include "trace_reader.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: sceneapi_replay TRACE [--library PATH] [--out FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using sceneapi::replay::Replayer;
    std::string trace_path, library = sceneapi::replay::default_library_path(), out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--library" || arg == "--out") && i + 1 < argc) {
            (arg == "--library" ? library : out) = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && trace_path.empty()) {
            trace_path = arg;
        } else {
            return usage();
        }
    }
    if (trace_path.empty()) return usage();

    std::ifstream trace(trace_path, std::ios::binary);
    if (!trace) {
        std::fprintf(stderr, "sceneapi_replay: cannot read %s\n", trace_path.c_str());
        return 2;
    }
    std::string error;
    auto replayer = Replayer::create(library, out, error);
    if (!replayer) {
        std::fprintf(stderr, "sceneapi_replay: %s\n", error.c_str());
        return 2;
    }

    std::string text;
    sceneapi::trace::TraceReader reader;
    sceneapi::trace::TraceCall call;
    sceneapi::trace::LineKind kind;
    std::uint64_t line = 0;
    const char* where = trace_path.c_str();
    while (std::getline(trace, text)) {
        ++line;
        const auto n = static_cast<unsigned long long>(line);
        if (!reader.read(text, call, kind, error)) {
            std::fprintf(stderr, "%s:%llu: malformed line: %s\n", where, n, error.c_str());
            return 2;
        }
        if (kind == sceneapi::trace::LineKind::format) continue;
        const std::string name(sceneapi::trace::kFunctions[call.function].name);
        const auto outcome = kind == sceneapi::trace::LineKind::call
                                 ? replayer->replay(call, line, error)
                                 : replayer->check(call, error);
        switch (outcome) {
            case Replayer::Outcome::same:
                break;
            case Replayer::Outcome::different:
                std::fprintf(stderr, "%s:%llu: %s: %s\n", where, n, name.c_str(), error.c_str());
                return 1;
            case Replayer::Outcome::malformed:
                std::fprintf(stderr, "%s:%llu: malformed line: %s: %s\n", where, n, name.c_str(),
                             error.c_str());
                return 2;
        }
    }
    // The recorded host stopped inside its last call: the replay has made that call too.
    if (reader.awaiting() != sceneapi::trace::kFunctionCount) {
        const std::string name(sceneapi::trace::kFunctions[reader.awaiting()].name);
        std::fprintf(stderr, "%s:%llu: note: the trace ends inside %s, the call it made last\n",
                     where, static_cast<unsigned long long>(line), name.c_str());
    }
    return 0;
}
