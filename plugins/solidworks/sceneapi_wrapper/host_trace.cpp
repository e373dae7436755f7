#include "host_trace.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "host_guard.h"
#include "kiv_trace_file.h"
#include "kivlog.h"
#include "trace_values.h"

namespace sceneapi::trace {

namespace {

constexpr std::size_t kBufferLimit = 1 << 16;
// A buffer's worth of lines and the line that crosses the limit.
constexpr std::size_t kInitialRoom = kBufferLimit + 4096;

// What the library reads of a counted host array: nothing for a null pointer or a count below 1.
std::size_t read_count(const void* values, int count) {
    return values && count > 0 ? static_cast<std::size_t>(count) : 0;
}

// The platform of the library's build, named on the first line of its traces.
constexpr const char* kPlatform =
#if defined(_WIN32)
    "windows"
#elif defined(__linux__)
    "linux"
#elif defined(__APPLE__)
    "macos"
#else
    "posix"
#endif
#if defined(__x86_64__) || defined(_M_X64)
    "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    "-aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    "-x86";
#else
    "";
#endif

#define SCENEAPI_TRACE_STR2(x) #x
#define SCENEAPI_TRACE_STR(x) SCENEAPI_TRACE_STR2(x)
constexpr const char* kLibraryVersion =
    SCENEAPI_TRACE_STR(SCENEAPI_VERSION_MAJOR) "." SCENEAPI_TRACE_STR(
        SCENEAPI_VERSION_MINOR) "." SCENEAPI_TRACE_STR(SCENEAPI_VERSION_PATCH);
#undef SCENEAPI_TRACE_STR
#undef SCENEAPI_TRACE_STR2

// ---- the trace file ----

void set_recording(bool on) noexcept;

// SCENEAPI_CHECK set to anything but empty or "0" at loading switches the checks on.
bool check_requested() {
    const std::string value = kiv::environment_path("SCENEAPI_CHECK");
    return !value.empty() && value != "0";
}

// The recorder's state, which calls from any thread share: they take turns (lock()), and one
// thread's call never writes inside another's line.
class Recorder final : public TextSink {
  public:
    Recorder() : path_(kiv::environment_path("SCENEAPI_TRACE")) {}

    bool requested() const { return !path_.empty(); }

    void lock() { mutex_.lock(); }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

    bool start(const std::string& path) {
        const std::lock_guard<std::mutex> hold(mutex_);
        end();
        path_ = path;
        failed_ = false;
        const bool opened = open();
        set_recording(opened);
        return opened;
    }

    void stop() {
        const std::lock_guard<std::mutex> hold(mutex_);
        end();
    }

    // The library is being unloaded or the process ends: its other statics are gone or going,
    // but a host may still call it from destructors of its own. What was recorded is written out
    // now, and every later line as soon as it is made.
    void unloading() {
        const std::lock_guard<std::mutex> hold(mutex_);
        unloading_ = true;
        flush();
    }

    // The buffer of a new line; null when the trace cannot be written. The first line of a
    // trace names its format, the library and its platform.
    Text* line() {
        if (!file_ && !open()) return nullptr;
        line_start_ = written_ + buffer_.size();
        if (lines_ == 0) {
            put_format_line(buffer_, kLibraryVersion, kPlatform);
            buffer_ += '\n';
            ++lines_;
        }
        line_start_ = written_ + buffer_.size();
        return &buffer_;
    }

    // Ends the line; `write_out` hands what is buffered to the operating system now.
    void end_line(bool write_out) {
        buffer_ += '\n';
        ++lines_;
        if (write_out || unloading_ || buffer_.size() >= kBufferLimit) flush();
    }

    // The line being made cannot be finished (out of memory): it is taken back, also what of it
    // was written out already, so that the trace ends with whole lines; recording stops.
    void drop_line() noexcept {
        if (!file_) return;
        if (line_start_ >= written_) {
            buffer_.cut(static_cast<std::size_t>(line_start_ - written_));
        } else {
            buffer_.clear();
            if (file_->truncate(line_start_)) written_ = whole_ = line_start_;
        }
        flush();
        report_failure("SCENEAPI_TRACE",
                       "a call could not be recorded for want of memory; the calls are not "
                       "recorded");
        stop_recording();
    }

    std::uint64_t lines() const { return lines_; }
    std::size_t buffer_capacity() const { return buffer_.capacity(); }

    void handed_out(const void* text, std::uint64_t line) {
        if (text) handed_out_[text] = line;
    }
    // The line that handed the text out, or 0 for a text the library did not hand out.
    std::uint64_t take_back(const void* text) {
        const auto it = handed_out_.find(text);
        if (it == handed_out_.end()) return 0;
        const std::uint64_t line = it->second;
        handed_out_.erase(it);
        return line;
    }

  private:
    void end() {
        flush();
        buffer_.release();
        file_.reset();
        handed_out_.clear();
        lines_ = 0;
        written_ = 0;
        whole_ = 0;
        set_recording(false);
    }

    bool open() {
        if (failed_) return false;
        std::string error;
        file_ = kiv::TraceFile::create(path_, error);
        if (!file_) {
            fail("could not be opened: " + error);
            return false;
        }
        if (file_->path() != path_) {
            const std::string text = "trace file \"" + path_ +
                                     "\" is being written by another process; this one records "
                                     "into \"" +
                                     file_->path() + "\"";
            report_failure("SCENEAPI_TRACE", text.c_str());
            if (!unloading_) {
                KIV_LOG(WARNING) << text;
            }
        }
        return true;
    }

    void flush() noexcept {
        if (file_ && !buffer_.empty()) write_out(buffer_.data(), buffer_.size());
        // At unloading the library's memory is given back after each line: it may be unloaded
        // for good, and the trace file alone then stays open until the process ends.
        if (unloading_)
            buffer_.release();
        else
            buffer_.clear();
    }

    // A full buffer's part of a long line, or the buffer at a flush.
    void write_out(const char* data, std::size_t size) noexcept override {
        if (!file_) return;
        std::string error;
        std::size_t done = 0;
        const bool wrote = file_->write(data, size, error, done);
        // The end of the last whole line in the file, where a failed write is cut back to.
        for (std::size_t i = done; i > 0; --i) {
            if (data[i - 1] == '\n') {
                whole_ = written_ + i;
                break;
            }
        }
        written_ += done;
        if (wrote) return;
        // A full disk cut a line: it is taken back, so that the trace ends with whole lines.
        if (written_ > whole_ && file_->truncate(whole_)) written_ = whole_;
        fail("could not be written: " + error);
    }

    // Reported once; the export goes on without a trace.
    void fail(const std::string& what) noexcept {
        try {
            const std::string text =
                "trace file \"" + path_ + "\" " + what + "; the calls are not recorded";
            report_failure("SCENEAPI_TRACE", text.c_str());
            // The log is one of the statics that are gone at unloading.
            if (!unloading_) {
                KIV_LOG(ERROR) << text;
            }
        } catch (...) {
            report_failure("SCENEAPI_TRACE", "the trace file failed; the calls are not recorded");
        }
        stop_recording();
    }

    void stop_recording() noexcept {
        failed_ = true;
        set_recording(false);
        file_.reset();
        buffer_.clear();
    }

    std::mutex mutex_;
    std::string path_;
    std::unique_ptr<kiv::TraceFile> file_;
    Text buffer_{kInitialRoom, this};
    std::uint64_t lines_ = 0;
    std::uint64_t written_ = 0;     // bytes handed to the file
    std::uint64_t line_start_ = 0;  // where the line being made starts in the file
    std::uint64_t whole_ = 0;       // where the last whole line written ends in the file
    bool failed_ = false;
    bool unloading_ = false;
    std::unordered_map<const void*, std::uint64_t> handed_out_;
};

// Never destroyed: a host may call the library from a destructor of its own after the library's
// statics are gone (at exit), and its calls are recorded still. In static storage, not on the heap,
// so that a library unloaded for good leaves nothing behind when it did not record.
alignas(Recorder) unsigned char recorder_storage[sizeof(Recorder)];
Recorder& recorder = *new (recorder_storage) Recorder;

struct WriteOutAtUnload {
    ~WriteOutAtUnload() { recorder.unloading(); }
} write_out_at_unload;

// The thread inside a recorded call, which holds the recorder: the calls the library makes of
// its own exported functions are part of that call, not lines of their own. A thread sees its own
// identifier here only when it put it there; cheaper than a thread-local flag in a shared library.
std::atomic<std::thread::id> recorded_call_thread{};

// The fields of a call's line of inputs, written before the call. A pointer through which the
// call hands something back is null or, for the replay to start from the same memory, the
// identifier's value before the call; the other such pointers get the empty value of their kind.
void put_inputs(Text& out, const Function& f, const Arg* args, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const Field& field = f.fields[i];
        const Arg& a = args[i];
        if (field.kind == Kind::ignored) continue;
        put_key(out, field.key);
        switch (field.kind) {
            case Kind::wide:
                put_wide(out, a.wide);
                break;
            case Kind::narrow:
                put_narrow(out, a.narrow);
                break;
            case Kind::u32:
                put(out, a.u32);
                break;
            case Kind::i32:
            case Kind::count:
                put(out, std::int32_t{a.i32});
                break;
            case Kind::f32:
                put(out, a.f32);
                break;
            case Kind::f64:
                put(out, a.f64);
                break;
            case Kind::boolean:
                put(out, a.boolean);
                break;
            case Kind::f32x3:
                put_array(out, a.floats, 3);
                break;
            case Kind::f64x16:
                put_array(out, a.doubles, 16);
                break;
            case Kind::f32s:
                put_array(out, a.floats, read_count(a.floats, args[i + 1].i32));
                break;
            case Kind::u32s:
                put_array(out, a.uints, read_count(a.uints, args[i + 1].i32));
                break;
            case Kind::i32s:
                put_array(out, a.ints, read_count(a.ints, args[i + 1].i32));
                break;
            case Kind::id_out:
                if (a.uint_out) {
                    std::uint32_t before;
                    std::memcpy(&before, a.uint_out, sizeof before);
                    put(out, before);
                } else {
                    out += "null";
                }
                break;
            case Kind::bool_out:
                out += a.bool_out ? "false" : "null";
                break;
            case Kind::version_out:
            case Kind::error_out:
                out += a.chars ? "\"\"" : "null";
                break;
            case Kind::freed_text:
                if (!a.chars) {
                    out += "null";
                } else if (const std::uint64_t line = recorder.take_back(a.chars)) {
                    put_line_number(out, line);
                } else {
                    out += '"';
                    out += kForeignText;
                    out += '"';
                }
                break;
            case Kind::ignored:
                break;
        }
    }
}

// The opening of a call line and of the line of what a call handed back, each in one piece: a
// trace of a large mesh is millions of lines.
constexpr std::string_view kCallOpening = "{\"call\":\"";
constexpr std::string_view kReturnedOpening = "{\"returned\":\"";
constexpr std::string_view kCheckOpening = "{\"check\":";
static_assert(kCheckOpening.substr(2, kCheckKey.size()) == kCheckKey);
static_assert(kCallOpening.substr(2, kCallKey.size()) == kCallKey);
static_assert(kReturnedOpening.substr(2, kReturnedKey.size()) == kReturnedKey);

Text* begin_line(std::string_view opening, std::size_t function) {
    Text* out = recorder.line();
    if (!out) return nullptr;
    *out += opening;
    *out += kFunctions[function].name;
    *out += '"';
    return out;
}

}  // namespace

std::atomic<bool> recording{recorder.requested()};
std::atomic<bool> checking{check_requested()};
std::atomic<bool> watching{recording.load() || checking.load()};

namespace {
void set_recording(bool on) noexcept {
    recording.store(on, std::memory_order_relaxed);
    watching.store(on || checking.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
}  // namespace

void set_checking(bool on) noexcept {
    checking.store(on, std::memory_order_relaxed);
    watching.store(on || recording.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void record_check(const std::string& text) noexcept {
    if (!recording.load(std::memory_order_relaxed)) return;
    try {
        Text* out = recorder.line();
        if (!out) return;
        *out += kCheckOpening;
        put_narrow(*out, text.c_str(), text.size());
        *out += '}';
        recorder.end_line(false);
    } catch (...) {
        recorder.drop_line();
    }
}

void enter_call() noexcept {
    // With the checks on, a call that finds another thread's call running is reported (when its
    // turn comes); with them off, the turn is taken without a look.
    if (!checking.load(std::memory_order_relaxed)) {
        recorder.lock();
    } else if (!recorder.try_lock()) {
        const RunningCall running = running_call();
        recorder.lock();
        note_call_at_once(running);
    }
    recorded_call_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void leave_call() noexcept {
    recorded_call_thread.store(std::thread::id(), std::memory_order_relaxed);
    recorder.unlock();
}

bool in_recorded_call() noexcept {
    return recorded_call_thread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void record(std::size_t function, const Arg* args, std::size_t count) noexcept {
    try {
        Text* out = begin_line(kCallOpening, function);
        if (!out) return;
        const Function& f = kFunctions[function];
        put_inputs(*out, f, args, count);
        *out += '}';
        recorder.end_line(!f.buffered);
    } catch (...) {
        // Out of memory while building a line: the export matters more than its trace.
        recorder.drop_line();
    }
}

void Step::begin(std::size_t function, const Arg* args, std::size_t count) noexcept {
    if (in_recorded_call()) return;  // part of a recorded call
    enter_call();
    function_ = function;
    count_ = count;
    for (std::size_t i = 0; i < count; ++i) args_[i] = args[i];
    if (checking.load(std::memory_order_relaxed)) check_call(function, args, count);
    if (!recording.load(std::memory_order_relaxed)) return;
    try {
        Text* out = begin_line(kCallOpening, function);
        if (!out) return;
        put_inputs(*out, kFunctions[function], args, count);
        *out += '}';
        recorder.end_line(true);
        line_ = recorder.lines();
    } catch (...) {
        recorder.drop_line();
    }
}

// The line of what the call handed back: the values behind its pointers and its result.
void Step::finish() noexcept {
    try {
        write_line();
    } catch (...) {
        recorder.drop_line();
    }
    if (checking.load(std::memory_order_relaxed))
        check_returned(function_, args_, count_, result_int_);
    leave_call();
}

void Step::write_line() {
    if (!recording.load(std::memory_order_relaxed)) return;
    Text* out = begin_line(kReturnedOpening, function_);
    if (!out) return;
    const Function& f = kFunctions[function_];
    for (std::size_t i = 0; i < count_; ++i) {
        const Arg& a = args_[i];
        switch (f.fields[i].kind) {
            case Kind::id_out:
                put_key(*out, f.fields[i].key);
                if (a.uint_out)
                    put(*out, *a.uint_out);
                else
                    *out += "null";
                break;
            case Kind::bool_out: {
                put_key(*out, f.fields[i].key);
                if (!a.bool_out) {
                    *out += "null";
                    break;
                }
                unsigned char value;
                std::memcpy(&value, a.bool_out, 1);
                put(*out, value != 0);
                break;
            }
            case Kind::version_out:
                put_key(*out, f.fields[i].key);
                if (a.chars)
                    put_narrow(*out, a.chars, strnlen(a.chars, 4));
                else
                    *out += "null";
                break;
            case Kind::error_out: {
                // The failure text is in the host's buffer only when the call failed.
                put_key(*out, f.fields[i].key);
                const int size = args_[i + 1].i32;
                if (!a.chars)
                    *out += "null";
                else if (result_int_ != -1 || size <= 0)
                    *out += "\"\"";
                else
                    put_narrow(*out, a.chars, strnlen(a.chars, static_cast<std::size_t>(size)));
                break;
            }
            default:
                break;
        }
    }
    if (f.result == Result::i32) {
        put_key(*out, kResultKey);
        put(*out, std::int32_t{result_int_});
    } else if (f.result == Result::text) {
        put_key(*out, kResultKey);
        put_narrow(*out, static_cast<const char*>(result_text_));
        recorder.handed_out(result_text_, line_);
    }
    *out += '}';
    // At once: a trace ending with the call line of such a call is then always one of a host
    // that stopped inside the call, never one that lost the line of its return.
    recorder.end_line(true);
}

bool start(const std::string& path) { return recorder.start(path); }

void stop() { recorder.stop(); }

std::size_t buffer_capacity() { return recorder.buffer_capacity(); }

}  // namespace sceneapi::trace
