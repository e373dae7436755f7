// Makes the recorded calls through the exported functions of a loaded library and checks what
// each gives back against the trace.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host_library.h"
#include "trace_reader.h"

namespace sceneapi::replay {

struct HostApi;

class Replayer {
  public:
    // Null with the reason in `error` when the library cannot be loaded or lacks a function.
    // A non-empty `out` takes the scene file of every openFile: the first gets that name, the
    // n-th that name with "-n" before its extension. Without it each scene goes into the current
    // folder under its recorded file name, over an existing file only when `overwrite` is set.
    static std::unique_ptr<Replayer> create(const std::string& library, std::string out,
                                            bool overwrite, std::string& error);
    // Replays into the functions given, every one of which must be set.
    static std::unique_ptr<Replayer> create(const HostApi& functions, std::string out);
    ~Replayer();
    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;

    // refused: the call is not made (a scene that would replace a file); the reason in `what`.
    enum class Outcome { same, different, malformed, refused };
    // Makes the call of that call line; what differs or is wrong goes to `what`. A line that
    // holds what the call handed back (format 1) is checked at once; otherwise what the call
    // handed back is kept for `check`.
    Outcome replay(const trace::TraceCall& call, std::uint64_t line, std::string& what);
    // Checks what the last call handed back against the line of what it handed back.
    Outcome check(const trace::TraceCall& returned, std::string& what) const;
    // What the last call changed from the trace for the user to know (a scene's path), once.
    std::string take_note() { return std::move(note_); }

    // A file the replay reads, which no scene may be written over; `role` names it for the user
    // ("the trace"). The library loaded is one already.
    void keep_from_scenes(std::string path, std::string role);
    // Frees what the library handed out and unloads it, which closes a scene the trace left open:
    // false with the reason in `what` when that scene could not be stored whole.
    bool finish(std::string& what);

  private:
    friend struct Steps;
    Replayer(std::unique_ptr<HostLibrary> library, std::unique_ptr<HostApi> api, std::string out,
             bool overwrite);
    // The path the n-th openFile writes to: the n-th name of --out, or the recorded file name in
    // the current folder; false with the reason in `what` when the scene is not to be written.
    bool scene_path(const trace::TraceValue& recorded, trace::TraceValue& path, std::string& what);
    // Whether the library's messages, caught while a scene was closed, say it was not stored
    // whole; the messages go on to the standard error stream.
    bool scene_lost(const std::string& messages, std::string& what) const;

    std::unique_ptr<HostLibrary> library_;
    std::unique_ptr<HostApi> api_;
    std::string out_;
    bool overwrite_ = false;
    std::string note_;
    unsigned opened_ = 0;
    // Files the replay reads, with their roles.
    std::vector<std::pair<std::string, std::string>> inputs_;
    // The path (UTF-8) of the scene the library has open, and of the one the last openFile asked
    // for; empty when none.
    std::string scene_, opening_;
    // Texts of findResourcePath still held, by the trace line of the call that returned them.
    std::map<std::uint64_t, char*> texts_;
    // What the last call handed back.
    trace::TraceCall got_;
};

// The n-th name of --out: the name itself first, then with "-n" before the extension.
std::string numbered_path(const std::string& path, unsigned n);

}  // namespace sceneapi::replay
