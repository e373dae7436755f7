/*
 * Makes the recorded calls on the library's functions one at a time and compares what each hands
 * back with the trace. replay picks the step compiled for the call's function; the step builds the
 * arguments in a Frame, makes the call and leaves the outcome in got_. When the recorded call
 * already carries its return, the step runs check itself; otherwise the caller passes the return
 * to check later, before another call replaces got_. Texts the library hands out stay in texts_
 * under their trace line until freeMemory or finish gives them back. scene_path chooses where a
 * scene goes, and scene_lost reads from the caught messages whether it was stored.
 */
#include "replayer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "host_api.h"
#include "library_messages.h"
#include "scene_paths.h"
#include "terminal_text.h"
#include "trace_values.h"

namespace sceneapi::replay {

namespace {

using trace::index_of;
using trace::Kind;
using trace::kMaxFields;
using trace::TraceCall;
using trace::TraceValue;

// The pointer leads into the trace value's own text, so the value must outlive the call made with
// it.
const kiv_wchar* wide(const TraceValue& v) {
    static_assert(sizeof(kiv_wchar) == sizeof(char16_t), "host texts are UTF-16");
    return v.null ? nullptr : reinterpret_cast<const kiv_wchar*>(v.wide.c_str());
}

const char* narrow(const TraceValue& v) { return v.null ? nullptr : v.bytes.c_str(); }

// A host array: null stays null; an empty one is still a valid pointer, as the host's was.
template <typename T>
const T* values(const TraceValue& v, const std::vector<T>& data) {
    // Static, so the address given for an empty array is still valid after this function returns.
    static const T none{};
    if (v.null) return nullptr;
    return data.empty() ? &none : data.data();
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// getVersion's buffer: four bytes for the text and more after them, which must stay untouched.
constexpr std::size_t kVersionRoom = 4;
// With room for 4, the other 60 bytes are there to show a write that went too far.
constexpr std::size_t kVersionBuffer = 64;
// Not zero, so that even a terminator written just behind the room is noticed.
constexpr char kUntouched = '\x5a';

// The host's memory behind the pointers of one call.
struct Frame {
    // One slot for each field, at the field's own index, so two output parameters of one call
    // never share memory.
    unsigned ids[kMaxFields] = {};
    bool flags[kMaxFields] = {};
    std::vector<char> buffers[kMaxFields];
    // Set by the step of freeMemory before the call; it stays null when the recorded text was
    // null.
    char* freed = nullptr;
};

template <typename Fn>
struct Signature;
// The general template has no body, so a HostApi member that is not a plain function pointer does
// not compile.
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    template <std::size_t I>
    using Arg = std::tuple_element_t<I, std::tuple<A...>>;
    // Gives the length of the index sequence with which invoke reads one argument for each
    // parameter.
    static constexpr std::size_t arity = sizeof...(A);
    template <std::size_t F>
    static constexpr bool matches = trace::matches<F, kiv_wchar, A...>();
};

// Parameter I of function F, of type T, from its field: the field's kind, known at compile time
// from the table, says how; a parameter whose type does not fit its field does not compile.
template <std::size_t F, std::size_t I, typename T>
T argument(const TraceCall& call, Frame& frame) {
    constexpr Kind kind = trace::kFunctions[F].fields[I].kind;
    static_assert(trace::accepts<T, kiv_wchar>(kind), "the parameter does not fit its trace field");
    const TraceValue& v = call.fields[I];
    if constexpr (kind == Kind::wide) {
        return wide(v);
    } else if constexpr (kind == Kind::narrow) {
        return narrow(v);
    } else if constexpr (kind == Kind::u32) {
        return v.u32;
    } else if constexpr (kind == Kind::i32 || kind == Kind::count) {
        return v.i32;
    } else if constexpr (kind == Kind::f32) {
        return v.f32;
    } else if constexpr (kind == Kind::f64) {
        return v.f64;
    } else if constexpr (kind == Kind::boolean) {
        return v.boolean;
    } else if constexpr (kind == Kind::f32x3 || kind == Kind::f32s) {
        return values(v, v.floats);
    } else if constexpr (kind == Kind::f64x16) {
        return values(v, v.doubles);
    } else if constexpr (kind == Kind::u32s) {
        return values(v, v.uints);
    } else if constexpr (kind == Kind::i32s) {
        return values(v, v.ints);
    } else if constexpr (kind == Kind::id_out) {
        // The host's variable is read as well as written: it starts with the recorded input value,
        // and the call may replace it.
        frame.ids[I] = v.u32_in;
        return v.null ? nullptr : &frame.ids[I];
    } else if constexpr (kind == Kind::bool_out) {
        return v.null ? nullptr : &frame.flags[I];
    } else if constexpr (kind == Kind::version_out) {
        frame.buffers[I].assign(kVersionBuffer, kUntouched);
        return v.null ? nullptr : frame.buffers[I].data();
    } else if constexpr (kind == Kind::error_out) {
        // The buffer's size is the field after it. A size of 256 gives 256 zero bytes; zero or a
        // negative size still gives one byte, so the pointer handed over is valid.
        const int size = call.fields[I + 1].i32;
        frame.buffers[I].assign(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
        return v.null ? nullptr : frame.buffers[I].data();
    } else if constexpr (kind == Kind::freed_text) {
        // The trace names a text by the line that handed it out, not by an address of use here;
        // the step has already looked up this process's pointer.
        return frame.freed;
    } else {
        static_assert(kind == Kind::ignored);
        return nullptr;
    }
}

// Out of the step templates, where g++ 12 fails on the assignment.
void clear(TraceCall& call, std::size_t function) {
    // Nothing of the previous call may remain, or check would compare an old result or text with
    // the new record.
    call = TraceCall{};
    call.function = function;
}

std::string text_or_null(const TraceValue& v) { return v.null ? "null" : quoted(v.bytes); }

// Used for output fields only: what is neither an id nor a flag is a version or failure text, kept
// in bytes.
std::string value_text(Kind kind, const TraceValue& v) {
    if (v.null) return "null";
    switch (kind) {
        case Kind::id_out:
            return std::to_string(v.u32);
        case Kind::bool_out:
            return v.boolean ? "true" : "false";
        default:
            return quoted(v.bytes);
    }
}

}  // namespace

// The step of each exported function: its parameters read from the call's fields by the types
// of its declaration, the call made, and what it handed back kept for the check.
struct Steps {
    // F is the function's index in the trace table and Member its pointer in HostApi. The order
    // matters: path or text first, then the call, then its outputs are gathered, and only then are
    // they compared.
    template <std::size_t F, auto Member>
    static Replayer::Outcome step(Replayer& r, const TraceCall& recorded, std::uint64_t line,
                                  std::string& what) {
        using Fn = std::remove_reference_t<decltype(std::declval<HostApi&>().*Member)>;
        using Sig = Signature<Fn>;
        // Checks the whole parameter list against the table at compile time, so a changed
        // declaration stops the build instead of passing wrong arguments.
        static_assert(Sig::template matches<F>, "the declaration does not match the trace fields");
        const trace::Function& f = trace::kFunctions[F];
        Frame frame;
        const TraceCall* call = &recorded;
        TraceCall with_path;
        if constexpr (F == index_of("openFile")) {
            // The recorded call is const and is still needed for the check, so the new path goes
            // into a copy.
            with_path = recorded;
            // A refusal returns before the library is called, so no file has been opened or
            // emptied yet.
            if (!r.scene_path(recorded.fields[0], with_path.fields[0], what))
                return Replayer::Outcome::refused;
            call = &with_path;
        }
        if constexpr (F == index_of("freeMemory")) {
            const TraceValue& text = recorded.fields[0];
            // A null text skips the lookup and is still passed on: the host made that call too.
            if (!text.null) {
                if (text.line == 0) return Replayer::Outcome::same;  // not the library's to free
                const auto it = r.texts_.find(text.line);
                if (it == r.texts_.end()) {
                    what = "\"text\": line " + std::to_string(text.line) +
                           " handed out no text that is still held";
                    return Replayer::Outcome::malformed;
                }
                frame.freed = it->second;
                r.texts_.erase(it);
            }
        }
        TraceCall& got = r.got_;
        clear(got, F);
        const Fn fn = r.api_.get()->*Member;
        // Each of these closes the open scene; only its messages tell whether it was stored.
        constexpr bool closes =
            F == index_of("openFile") || F == index_of("closeFile") || F == index_of("disconnect");
        // The constructor starts catching the error stream, so the object is optional and is made
        // only around the calls that close a scene.
        std::optional<tool::LibraryMessages> messages;
        if constexpr (closes) messages.emplace();
        invoke<F, Sig>(fn, *call, frame, got, std::make_index_sequence<Sig::arity>());
        if constexpr (closes) {
            // take gives the stream back before scene_lost prints to it. scene_ must still name
            // the scene just closed here: when openFile moves from a first scene to a second, the
            // message is about the first.
            const bool lost = r.scene_lost(messages->take(), what);
            if constexpr (F == index_of("openFile")) {
                if (got.result.i32 == 0) r.scene_ = r.opening_;
            } else {
                r.scene_.clear();
            }
            // A scene that was not stored ends the replay even if the call's result would have
            // matched.
            if (lost) return Replayer::Outcome::refused;
        }
        for (std::size_t i = 0; i < f.field_count; ++i) {
            TraceValue& out = got.fields[i];
            // Whether an output pointer was null is taken from the call as made, so check can tell
            // a null pointer from an empty text.
            out.null = call->fields[i].null;
            const std::vector<char>& buffer = frame.buffers[i];
            switch (f.fields[i].kind) {
                case Kind::id_out:
                    out.u32 = frame.ids[i];
                    break;
                case Kind::bool_out:
                    out.boolean = frame.flags[i];
                    break;
                case Kind::version_out:
                    if (out.null) break;
                    // strnlen stops at the room, so a text that fills all four bytes without a
                    // terminator is not read further.
                    out.bytes.assign(buffer.data(), strnlen(buffer.data(), kVersionRoom));
                    // Looks at bytes 4 to 63; a single changed one counts as a difference, even if
                    // the text itself is right.
                    for (std::size_t b = kVersionRoom; b < buffer.size(); ++b) {
                        if (buffer[b] != kUntouched) {
                            what = std::string(f.fields[i].key) + ": the call wrote past its " +
                                   std::to_string(kVersionRoom) + " bytes";
                            return Replayer::Outcome::different;
                        }
                    }
                    break;
                case Kind::error_out: {
                    // The failure text is compared only when the call failed.
                    const int size = call->fields[i + 1].i32;
                    // In every other case bytes stays empty, whatever the call may have left in
                    // the buffer.
                    if (!out.null && got.result.i32 == -1 && size > 0)
                        out.bytes.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
                    break;
                }
                default:
                    break;
            }
        }
        if constexpr (std::is_same_v<typename Sig::Result, char*>) {
            // The library's own pointer, for freeMemory to hand back.
            if (!got.result.null) r.texts_[line] = reinterpret_cast<char*>(got.result.line);
        }
        // Without a recorded return there is nothing to compare yet; got_ keeps the outcome for a
        // later check.
        return recorded.returned ? r.check(recorded, what) : Replayer::Outcome::same;
    }

    // Expands to one argument<F, I, ...> for each parameter. C++ leaves the order in which they
    // are evaluated open, which does no harm as each writes only to its own slot of the frame.
    template <std::size_t F, typename Sig, typename Fn, std::size_t... I>
    static void invoke(Fn fn, const TraceCall& call, Frame& frame, TraceCall& got,
                       std::index_sequence<I...>) {
        using Result = typename Sig::Result;
        if constexpr (std::is_void_v<Result>) {
            fn(argument<F, I, typename Sig::template Arg<I>>(call, frame)...);
        } else if constexpr (std::is_same_v<Result, int>) {
            got.result.i32 = fn(argument<F, I, typename Sig::template Arg<I>>(call, frame)...);
        } else {
            static_assert(std::is_same_v<Result, char*>, "a result the trace does not know");
            char* text = fn(argument<F, I, typename Sig::template Arg<I>>(call, frame)...);
            got.result.null = text == nullptr;
            // Copied now, because the text may be freed by a later call while the copy is still
            // needed for the check.
            if (text) got.result.bytes = text;
            // The line field only carries the pointer back to the step as a number; the step
            // stores it in texts_ under the real trace line.
            got.result.line = reinterpret_cast<std::uintptr_t>(text);
        }
    }
};

namespace {

using StepFn = Replayer::Outcome (*)(Replayer&, const TraceCall&, std::uint64_t, std::string&);

// Every exported function has its step, in the order of the table (a name the table lacks does
// not compile either).
#define SCENEAPI_REPLAY_STEP(name) &Steps::step<index_of(#name), &HostApi::name>,
// Indexed directly by the function number of a trace call, so an entry's place decides which
// function is called.
constexpr StepFn kSteps[] = {SCENEAPI_REPLAY_FUNCTIONS(SCENEAPI_REPLAY_STEP)};
#undef SCENEAPI_REPLAY_STEP
static_assert(sizeof kSteps / sizeof kSteps[0] == trace::kFunctionCount,
              "one step for every function of the trace format");

#define SCENEAPI_REPLAY_INDEX(name) index_of(#name),
// The count alone would not notice two names that changed places; this list of their table indices
// lets in_table_order compare each with its position.
constexpr std::size_t kStepFunctions[] = {SCENEAPI_REPLAY_FUNCTIONS(SCENEAPI_REPLAY_INDEX)};
#undef SCENEAPI_REPLAY_INDEX
constexpr bool in_table_order() {
    for (std::size_t i = 0; i < trace::kFunctionCount; ++i) {
        if (kStepFunctions[i] != i) return false;
    }
    return true;
}
static_assert(in_table_order(), "the steps follow the order of the trace format's table");

}  // namespace

// "out/scene.usd" with 3 gives "out/scene-3.usd". A dot in a folder's name is no extension, so
// "out.d/scene" with 2 gives "out.d/scene-2"; nor is a dot that begins the file name, so
// "out/.scene" gives "out/.scene-2".
std::string numbered_path(const std::string& path, unsigned n) {
    if (n <= 1) return path;
    const auto folder_end = path.find_last_of("/\\");
    const auto dot = path.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0 &&
                               (folder_end == std::string::npos || dot > folder_end + 1);
    const std::string suffix = "-" + std::to_string(n);
    return has_extension ? path.substr(0, dot) + suffix + path.substr(dot) : path + suffix;
}

std::unique_ptr<Replayer> Replayer::create(const std::string& library, std::string out,
                                           bool overwrite, std::string& error) {
    auto lib = HostLibrary::open(library, error);
    if (!lib) {
        // open has left its reason in error, which becomes the end of the sentence.
        error = "the library \"" + library + "\" " + error;
        return nullptr;
    }
    auto api = std::make_unique<HostApi>();
#define SCENEAPI_REPLAY_LOAD(name)                                         \
    api->name = reinterpret_cast<decltype(api->name)>(lib->symbol(#name)); \
    if (!api->name) {                                                      \
        error = "the library \"" + library + "\" does not export " #name;  \
        return nullptr;                                                    \
    }
    // Every function is looked up before the first call, so a library that lacks one is refused
    // here and not halfway through a trace.
    SCENEAPI_REPLAY_FUNCTIONS(SCENEAPI_REPLAY_LOAD)
#undef SCENEAPI_REPLAY_LOAD
    std::unique_ptr<Replayer> replayer(
        new Replayer(std::move(lib), std::move(api), std::move(out), overwrite));
    // Registered as an input, so that scene_path refuses to write a scene over the loaded library.
    replayer->keep_from_scenes(library, "the library replayed into");
    return replayer;
}

// The functions are copied and there is no library to unload, so finish only gives back the texts
// still held.
std::unique_ptr<Replayer> Replayer::create(const HostApi& functions, std::string out) {
    return std::unique_ptr<Replayer>(
        new Replayer(nullptr, std::make_unique<HostApi>(functions), std::move(out), false));
}

Replayer::Replayer(std::unique_ptr<HostLibrary> library, std::unique_ptr<HostApi> api,
                   std::string out, bool overwrite)
    : library_(std::move(library)),
      api_(std::move(api)),
      out_(std::move(out)),
      overwrite_(overwrite) {}

// Covers a replay left early. After an earlier finish this does nothing more, as the texts are
// cleared and the library is gone; a reason found here has nobody to go to.
Replayer::~Replayer() {
    std::string ignored;
    finish(ignored);
}

void Replayer::keep_from_scenes(std::string path, std::string role) {
    inputs_.emplace_back(std::move(path), std::move(role));
}

// Texts still held go back first, since freeMemory itself lives in the library unloaded below.
// With a loaded library no call may be replayed afterwards: api_ still holds its pointers, but
// they may lead nowhere.
bool Replayer::finish(std::string& what) {
    for (auto& [line, text] : texts_) api_->freeMemory(text);
    texts_.clear();
    if (!library_) return true;
    // The scene is finished as a host's would be when it unloads the library.
    tool::LibraryMessages messages;
    // The messages object above is made first, so that what the library writes while it is
    // unloaded is caught as well.
    library_.reset();
    return !scene_lost(messages.take(), what);
}

// Prints each caught line again, made printable, so the user loses none of them, and looks for the
// one that tells of a lost scene. what is set only when such a line was found.
bool Replayer::scene_lost(const std::string& messages, std::string& what) const {
    bool lost = false;
    std::size_t start = 0;
    while (start < messages.size()) {
        std::size_t end = messages.find('\n', start);
        if (end == std::string::npos) end = messages.size();
        const std::string_view line(messages.data() + start, end - start);
        std::fprintf(stderr, "%s\n", terminal_text::printable(line).c_str());
        // The library's line for a scene that was not stored whole, from the call that closed it.
        constexpr std::string_view lost_tail = ": could not close file";
        // Start and end must both match, with anything between: "sceneapi_wrapper: a.usd: could
        // not close file" counts. The size is compared first, because the subtraction would wrap
        // round for a line shorter than the tail.
        lost =
            lost || (line.rfind("sceneapi_wrapper: ", 0) == 0 && line.size() > lost_tail.size() &&
                     line.substr(line.size() - lost_tail.size()) == lost_tail);
        start = end + 1;
    }
    if (lost) what = "the scene \"" + scene_ + "\" is not written";
    return lost;
}

// Counts every openFile, even one with a null path or one refused, so the numbers follow the
// recorded calls: with "s.usd" as out_, the second goes to "s-2.usd". A given out_ also takes the
// place of a recorded null path.
bool Replayer::scene_path(const TraceValue& recorded, TraceValue& path, std::string& what) {
    ++opened_;
    path = TraceValue();
    if (!out_.empty()) {
        opening_ = numbered_path(out_, opened_);
        trace::read_wide_text(opening_, path.wide);
    } else if (recorded.null) {  // the library's own answer to a null path is part of the replay
        // No file is named, so there is nothing to compare with the inputs below.
        path = recorded;
        opening_.clear();
        return true;
    } else {
        ScenePath chosen = scene_path_in_current_folder(recorded.wide, overwrite_);
        if (!chosen.refusal.empty()) {
            what = std::move(chosen.refusal);
            return false;
        }
        path.wide = std::move(chosen.path);
        // Kept until the caller fetches it with take_note after the call.
        note_ = std::move(chosen.note);
        opening_ = utf8_of(path.wide);
    }
    // The library opens the scene's file for writing and empties it: never one the replay reads
    // (the library itself is mapped into the process; emptied, the process dies).
    const std::filesystem::path target = std::filesystem::u8path(opening_);
    for (const auto& [input, role] : inputs_) {
        std::error_code error;
        // Asks whether both names lead to the same file, so another spelling or a link is found
        // too. A target that does not exist yet gives an error and false, which lets the scene be
        // written.
        if (std::filesystem::equivalent(target, std::filesystem::u8path(input), error)) {
            what = "the scene \"" + opening_ + "\" is " + role + "; it is not written over";
            // The note spoke of a path that is now not used.
            note_.clear();
            return false;
        }
    }
    return true;
}

Replayer::Outcome Replayer::replay(const TraceCall& call, std::uint64_t line, std::string& what) {
    // kSteps is indexed with this number next, so one outside the table must stop here.
    if (call.function >= trace::kFunctionCount) {
        what = "no replay for this function";
        return Outcome::malformed;
    }
    return kSteps[call.function](*this, call, line, what);
}

// Compares got_, the outcome of the latest call, with the recorded return and stops at the first
// difference, which it words as "result 1, recorded 0".
Replayer::Outcome Replayer::check(const TraceCall& returned, std::string& what) const {
    const auto differs = [&](const std::string& field, const std::string& got,
                             const std::string& recorded) {
        what = field + " " + got + ", recorded " + recorded;
        return Outcome::different;
    };
    const trace::Function& f = trace::kFunctions[got_.function];
    // An open that fails now but succeeded in the recording is reported as a scene not written. It
    // must come before the comparison of results, which would call it a mere difference.
    if (got_.function == index_of("openFile") && got_.result.i32 == -1 &&
        returned.result.i32 == 0) {
        what = "the scene \"" + opening_ + "\" is not written: the library could not open it";
        return Outcome::refused;
    }
    if (f.result == trace::Result::i32 && got_.result.i32 != returned.result.i32)
        return differs("result", std::to_string(got_.result.i32),
                       std::to_string(returned.result.i32));
    if (f.result == trace::Result::text) {
        // Two null texts are the same; null and an empty text are not.
        const bool same = got_.result.null == returned.result.null &&
                          (got_.result.null || got_.result.bytes == returned.result.bytes);
        if (!same)
            return differs("result", text_or_null(got_.result), text_or_null(returned.result));
    }
    for (std::size_t i = 0; i < f.field_count; ++i) {
        const Kind kind = f.fields[i].kind;
        // Inputs are left out: they came from the trace, except for the path of openFile, which
        // may differ on purpose.
        if (!trace::is_output(kind)) continue;
        const TraceValue& g = got_.fields[i];
        const TraceValue& r = returned.fields[i];
        // Values are compared only when both pointers were given; if just one is null, that is
        // already the difference.
        bool same = g.null == r.null;
        if (same && !g.null) {
            if (kind == Kind::id_out) same = g.u32 == r.u32;
            if (kind == Kind::bool_out) same = g.boolean == r.boolean;
            if (kind == Kind::version_out || kind == Kind::error_out) same = g.bytes == r.bytes;
        }
        if (!same)
            return differs(std::string(f.fields[i].key), value_text(kind, g), value_text(kind, r));
    }
    return Outcome::same;
}

}  // namespace sceneapi::replay
