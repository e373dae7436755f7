// sceneapi_replay TRACE [--library PATH] [--out FILE] [--overwrite]: makes the calls of a trace
// recorded with SCENEAPI_TRACE through the exported functions of the library, in order, and checks
// what each gives back against the trace. Exit status 0 when all is the same, 1 at the first
// difference, 2 for a malformed line (nothing after it is replayed) or a usage error, 3 for a
// trace or library that cannot be loaded, or a scene that is not written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "host_library.h"
#include "replay_options.h"
#include "replayer.h"
#include "terminal_text.h"
#include "trace_reader.h"

namespace {

enum Status { kSame = 0, kDifferent = 1, kMalformed = 2, kCannotRun = 3 };

// Every message of the replay goes through here: the texts it quotes come from the trace.
void report(const std::string& message) {
    std::fprintf(stderr, "%s\n", terminal_text::printable(message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    using sceneapi::replay::Replayer;
    sceneapi::replay::Request request;
    request.library = sceneapi::replay::default_library_path();
    const int status = sceneapi::replay::read_command_line(
        std::vector<std::string>(argv + 1, argv + argc), request, std::cout, std::cerr);
    if (status >= 0) return status;
    const std::string& trace_path = request.trace;

    std::ifstream trace(trace_path, std::ios::binary);
    if (!trace) {
        report("sceneapi_replay: cannot read " + trace_path);
        return kCannotRun;
    }
    if (sceneapi::replay::clear_trace_request())
        report("note: SCENEAPI_TRACE is ignored: a replay records nothing");
    std::string error;
    auto replayer = Replayer::create(request.library, request.out, request.overwrite, error);
    if (!replayer) {
        report("sceneapi_replay: " + error);
        return kCannotRun;
    }
    replayer->keep_from_scenes(trace_path, "the trace being replayed");

    std::string text;
    sceneapi::trace::TraceReader reader;
    sceneapi::trace::TraceCall call;
    sceneapi::trace::LineKind kind;
    std::uint64_t line = 0;
    bool skipped = false;
    while (std::getline(trace, text)) {
        ++line;
        const std::string where = trace_path + ":" + std::to_string(line) + ": ";
        if (!reader.read(text, call, kind, error)) {
            // A recording cut short (a full disk, a killed host) ends without its line end.
            if (trace.eof()) {
                report(where + "note: the trace ends in the middle of a line (" + error +
                       "): the recording was cut there; the calls before it are replayed");
                --line;
                break;
            }
            report(where + "malformed line: " + error);
            return kMalformed;
        }
        if (kind == sceneapi::trace::LineKind::unknown && !skipped) {
            report(where +
                   "note: a line of a kind unknown to this replay, which a newer version "
                   "of the format added, is skipped (and any more of them)");
            skipped = true;
        }
        if (kind == sceneapi::trace::LineKind::format || kind == sceneapi::trace::LineKind::check ||
            kind == sceneapi::trace::LineKind::unknown)
            continue;
        const std::string name(sceneapi::trace::kFunctions[call.function].name);
        const auto outcome = kind == sceneapi::trace::LineKind::call
                                 ? replayer->replay(call, line, error)
                                 : replayer->check(call, error);
        const std::string note = replayer->take_note();
        if (!note.empty()) report("note: " + where + name + ": " + note);
        switch (outcome) {
            case Replayer::Outcome::same:
                break;
            case Replayer::Outcome::different:
                report(where + name + ": " + error);
                return kDifferent;
            case Replayer::Outcome::malformed:
                report(where + "malformed line: " + name + ": " + error);
                return kMalformed;
            case Replayer::Outcome::refused:
                report(where + name + ": " + error);
                return kCannotRun;
        }
    }
    // The recorded host stopped inside its last call: the replay has made that call too.
    if (reader.awaiting() != sceneapi::trace::kFunctionCount) {
        const std::string name(sceneapi::trace::kFunctions[reader.awaiting()].name);
        report(trace_path + ":" + std::to_string(line) + ": note: the trace ends inside " + name +
               ", the call it made last");
    }
    if (!replayer->finish(error)) {
        report(trace_path + ": " + error);
        return kCannotRun;
    }
    return kSame;
}
