// The recording of the host's calls and the door of the checks (host_check.cpp): if SCENEAPI_TRACE
// names a file at the moment the library is loaded, every exported call becomes a JSON line in it
// (the fields of trace_format.h, the values in the forms of trace_values.h); a call that hands
// something back is followed by a second line of what it handed back. Otherwise, and when the calls
// are not checked either, each exported function pays one well-predicted test of a flag that never
// changes. Calls from several threads take turns at the recorder while it records (the library
// itself expects one thread at a time; a host's thread that polls getVersion is the usual
// exception):
//
//     SCENEAPI_TRACE(addVertex, (x, y, z));                           // written before the call
//     auto trace = SCENEAPI_TRACE_STEP(endTriangleObject, (id, place)); // likewise, and when it
//     return trace.result(guarded(...));                             // ends what it returned
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <type_traits>

#include "sceneapi_wrapper.h"
#include "trace_format.h"

namespace sceneapi::trace {

// True from the library's loading while the trace file named by SCENEAPI_TRACE is usable;
// false for good after the first failure to open or write it.
// Hidden, so that the one branch on it in every exported call reads the flag directly rather
// than through the symbol table.
// True from the library's loading while the host's calls are checked (host_check.cpp).
// `watching` is true while either is: the one flag an exported call tests.
#if defined(_WIN32)
extern std::atomic<bool> recording;
extern std::atomic<bool> checking;
extern std::atomic<bool> watching;
#else
extern std::atomic<bool> recording __attribute__((visibility("hidden")));
extern std::atomic<bool> checking __attribute__((visibility("hidden")));
extern std::atomic<bool> watching __attribute__((visibility("hidden")));
#endif

// Switches the checks on or off (at the first scene opening, from the registry; and for tests).
void set_checking(bool on) noexcept;
// Writes a line {"check":"<text>"} into the trace when one is being recorded.
void record_check(const std::string& text) noexcept;

// A thread's turn at the recorder for one call: the calls of other threads wait until it ends.
// The library's own calls of its exported functions within it are part of that call.
void enter_call() noexcept;
void leave_call() noexcept;
bool in_recorded_call() noexcept;

struct RecordedCall {
    RecordedCall() noexcept { enter_call(); }
    ~RecordedCall() { leave_call(); }
    RecordedCall(const RecordedCall&) = delete;
    RecordedCall& operator=(const RecordedCall&) = delete;
};

// Starts a new trace into that file now, ending any current one (for tests; the library starts
// its trace from SCENEAPI_TRACE). False, reported as a failure, when it cannot be opened.
bool start(const std::string& utf8_path);
// Writes out and closes the current trace; nothing is recorded afterwards.
void stop();
// The memory the recorder keeps for lines not yet written out (for tests).
std::size_t buffer_capacity();

// The call the checks saw last, while it runs: its thread, ordinal and function (host_check.cpp).
struct RunningCall {
    std::thread::id thread;
    std::uint64_t ordinal = 0;
    std::size_t function = kFunctionCount;
};
RunningCall running_call() noexcept;
// A call of this thread found that call running when it came: reported by the checks of this
// call, which has its turn now.
void note_call_at_once(const RunningCall& running) noexcept;

struct Arg;
// The checks of a call before it runs and of what it handed back (host_check.cpp).
void check_call(std::size_t function, const Arg* args, std::size_t count) noexcept;
void check_returned(std::size_t function, const Arg* args, std::size_t count, int result) noexcept;

// One argument of a call, kept as it came until the line is written.
struct Arg {
    enum class Type {
        wide,
        narrow,
        u32,
        i32,
        f32,
        f64,
        boolean,
        floats,
        doubles,
        uints,
        ints,
        uint_out,
        bool_out,
        chars,
        pointer
    };
    Type type;
    union {
        const kiv_wchar* wide;
        const char* narrow;
        char* chars;
        unsigned u32;
        int i32;
        float f32;
        double f64;
        bool boolean;
        const float* floats;
        const double* doubles;
        const unsigned* uints;
        const int* ints;
        unsigned* uint_out;
        bool* bool_out;
        const void* pointer;
    };
    Arg() = default;
    Arg(const kiv_wchar* v) : type(Type::wide), wide(v) {}
    Arg(const char* v) : type(Type::narrow), narrow(v) {}
    Arg(char* v) : type(Type::chars), chars(v) {}
    Arg(unsigned v) : type(Type::u32), u32(v) {}
    Arg(int v) : type(Type::i32), i32(v) {}
    Arg(float v) : type(Type::f32), f32(v) {}
    Arg(double v) : type(Type::f64), f64(v) {}
    Arg(bool v) : type(Type::boolean), boolean(v) {}
    Arg(const float* v) : type(Type::floats), floats(v) {}
    Arg(const double* v) : type(Type::doubles), doubles(v) {}
    Arg(const unsigned* v) : type(Type::uints), uints(v) {}
    Arg(const int* v) : type(Type::ints), ints(v) {}
    Arg(unsigned* v) : type(Type::uint_out), uint_out(v) {}
    Arg(bool* v) : type(Type::bool_out), bool_out(v) {}
    Arg(void* v) : type(Type::pointer), pointer(v) {}
};

// Whether arguments of these types are the fields of function F (checked at compile time).
template <std::size_t F, typename... A>
constexpr bool matches_host() {
    return ::sceneapi::trace::matches<F, kiv_wchar, A...>();
}

// The argument of function F at position I of its fields, as the member of Arg that the field's
// kind gives.
template <std::size_t F, std::size_t I>
auto field_value(const Arg* args) {
    static_assert(I < kFunctions[F].field_count, "the function has no field of that key");
    constexpr Kind kind = kFunctions[F].fields[I].kind;
    const Arg& a = args[I];
    if constexpr (kind == Kind::wide) {
        return a.wide;
    } else if constexpr (kind == Kind::narrow) {
        return a.narrow;
    } else if constexpr (kind == Kind::u32) {
        return a.u32;
    } else if constexpr (kind == Kind::i32 || kind == Kind::count) {
        return a.i32;
    } else if constexpr (kind == Kind::f32) {
        return a.f32;
    } else if constexpr (kind == Kind::f64) {
        return a.f64;
    } else if constexpr (kind == Kind::boolean) {
        return a.boolean;
    } else if constexpr (kind == Kind::f32x3 || kind == Kind::f32s) {
        return a.floats;
    } else if constexpr (kind == Kind::f64x16) {
        return a.doubles;
    } else if constexpr (kind == Kind::u32s) {
        return a.uints;
    } else if constexpr (kind == Kind::i32s) {
        return a.ints;
    } else if constexpr (kind == Kind::id_out) {
        return a.uint_out;
    } else if constexpr (kind == Kind::bool_out) {
        return a.bool_out;
    } else if constexpr (kind == Kind::ignored) {
        return a.pointer;
    } else {
        return a.chars;
    }
}

// Writes the line of a call that hands nothing back.
void record(std::size_t function, const Arg* args, std::size_t count) noexcept;

template <std::size_t F, typename... A>
void record_call(A... args) noexcept {
    static_assert(matches_host<F, A...>(), "arguments do not match the trace fields");
    if constexpr (sizeof...(A) == 0) {
        record(F, nullptr, 0);
    } else {
        const Arg list[] = {Arg(args)...};
        record(F, list, sizeof...(A));
    }
}

// While recording, an exported function hands its call over to this, which writes the line and
// makes the call again as part of the recorded call. Out of line, cold and reached by a tail
// call: the exported function's own path keeps nothing for it but the test of the flag.
template <std::size_t F, auto Function, typename... A>
[[gnu::noinline, gnu::cold]] void record_and_call(A... args) noexcept {
    const RecordedCall turn;
    if (checking.load(std::memory_order_relaxed)) {
        if constexpr (sizeof...(A) == 0) {
            check_call(F, nullptr, 0);
        } else {
            const Arg list[] = {Arg(args)...};
            check_call(F, list, sizeof...(A));
        }
    }
    if (recording.load(std::memory_order_relaxed)) record_call<F>(args...);
    Function(args...);
}

// A call that hands something back: the line of its inputs is written out before the call, the
// line of what it handed back when it ends.
class Step {
  public:
    template <typename... A>
    Step(std::size_t function, A... args) noexcept : function_(kFunctionCount) {
        if (__builtin_expect(watching.load(std::memory_order_relaxed), 0)) {
            const Arg list[] = {Arg(args)...};
            begin(function, list, sizeof...(A));
        }
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() {
        if (function_ != kFunctionCount) finish();
    }

    int result(int value) noexcept {
        result_int_ = value;
        return value;
    }
    char* result(char* value) noexcept {
        result_text_ = value;
        return value;
    }

  private:
    // Takes this thread's turn at the recorder until finish(), unless inside a recorded call.
    void begin(std::size_t function, const Arg* args, std::size_t count) noexcept;
    void finish() noexcept;
    void write_line();

    std::size_t function_;
    // Filled only while recording: the call costs nothing more when the trace is off.
    Arg args_[kMaxFields];
    std::size_t count_;
    std::uint64_t line_ = 0;  // the line of the call's inputs
    int result_int_ = 0;
    char* result_text_ = nullptr;
};

template <std::size_t F, typename... A>
Step make_step(A... args) noexcept {
    static_assert(matches_host<F, A...>(), "arguments do not match the trace fields");
    return Step(F, args...);
}

}  // namespace sceneapi::trace

#define SCENEAPI_TRACE(function, args)                                                       \
    if (__builtin_expect(!::sceneapi::trace::watching.load(std::memory_order_relaxed), 1) || \
        ::sceneapi::trace::in_recorded_call()) {                                             \
    } else                                                                                   \
        return ::sceneapi::trace::record_and_call<::sceneapi::trace::index_of(#function),    \
                                                  &function>                                 \
            args

#define SCENEAPI_TRACE_STEP(function, args) \
    ::sceneapi::trace::make_step<::sceneapi::trace::index_of(#function)> args
