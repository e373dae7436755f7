// Makes the recorded calls through the exported functions of a loaded library and checks what
// each gives back against the trace.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "host_library.h"
#include "trace_reader.h"

namespace sceneapi::replay {

struct HostApi;

class Replayer {
  public:
    // Null with the reason in `error` when the library cannot be loaded or lacks a function.
    // A non-empty `out` takes the scene file of every openFile: the first gets that name, the
    // n-th that name with "-n" before its extension.
    static std::unique_ptr<Replayer> create(const std::string& library, std::string out,
                                            std::string& error);
    // Replays into the functions given, every one of which must be set.
    static std::unique_ptr<Replayer> create(const HostApi& functions, std::string out);
    ~Replayer();
    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;

    enum class Outcome { same, different, malformed };
    // Makes the call of that call line; what differs or is wrong goes to `what`. A line that
    // holds what the call handed back (format 1) is checked at once; otherwise what the call
    // handed back is kept for `check`.
    Outcome replay(const trace::TraceCall& call, std::uint64_t line, std::string& what);
    // Checks what the last call handed back against the line of what it handed back.
    Outcome check(const trace::TraceCall& returned, std::string& what) const;

  private:
    friend struct Steps;
    Replayer(std::unique_ptr<HostLibrary> library, std::unique_ptr<HostApi> api, std::string out);
    // The path the n-th openFile writes to: the recorded one, or the n-th name of --out.
    trace::TraceValue scene_path(const trace::TraceValue& recorded);

    std::unique_ptr<HostLibrary> library_;
    std::unique_ptr<HostApi> api_;
    std::string out_;
    unsigned opened_ = 0;
    // Texts of findResourcePath still held, by the trace line of the call that returned them.
    std::map<std::uint64_t, char*> texts_;
    // What the last call handed back.
    trace::TraceCall got_;
};

// The n-th name of --out: the name itself first, then with "-n" before the extension.
std::string numbered_path(const std::string& path, unsigned n);

}  // namespace sceneapi::replay
