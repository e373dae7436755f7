#include "host_trace.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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

class Recorder {
  public:
    Recorder() : path_(kiv::environment_path("SCENEAPI_TRACE")) {}
    ~Recorder() { flush(); }

    bool requested() const { return !path_.empty(); }

    bool start(const std::string& path) {
        stop();
        path_ = path;
        failed_ = false;
        recording = open();
        return recording;
    }

    void stop() {
        flush();
        file_.reset();
        handed_out_.clear();
        lines_ = 0;
        recording = false;
    }

    // The buffer of the line being built; null when the trace cannot be written. The first
    // line of a trace names its format, the library and its platform.
    Text* line() {
        if (!file_ && !open()) return nullptr;
        if (lines_ == 0) {
            put_format_line(buffer_, kLibraryVersion, kPlatform);
            buffer_ += '\n';
            ++lines_;
        }
        return &buffer_;
    }

    // Ends the line; `write_out` hands what is buffered to the operating system now.
    void end_line(bool write_out) {
        buffer_ += '\n';
        ++lines_;
        if (write_out || buffer_.size() >= kBufferLimit) flush();
    }

    std::uint64_t lines() const { return lines_; }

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
    bool open() {
        if (failed_) return false;
        std::string error;
        file_ = kiv::TraceFile::open(path_, error);
        if (!file_) fail("could not be opened: " + error);
        return file_ != nullptr;
    }

    void flush() {
        if (!file_ || buffer_.empty()) return;
        std::string error;
        if (!file_->write(buffer_.data(), buffer_.size(), error))
            fail("could not be written: " + error);
        buffer_.clear();
    }

    // Reported once; the export goes on without a trace.
    void fail(const std::string& what) {
        const std::string text =
            "trace file \"" + path_ + "\" " + what + "; the calls are not recorded";
        report_failure("SCENEAPI_TRACE", text.c_str());
        KIV_LOG(ERROR) << text;
        failed_ = true;
        recording = false;
        file_.reset();
        buffer_.clear();
    }

    std::string path_;
    std::unique_ptr<kiv::TraceFile> file_;
    Text buffer_{kInitialRoom};
    std::uint64_t lines_ = 0;
    bool failed_ = false;
    std::unordered_map<const void*, std::uint64_t> handed_out_;
};

Recorder recorder;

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

bool recording = recorder.requested();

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
    }
}

void Step::begin(std::size_t function, const Arg* args, std::size_t count) noexcept {
    function_ = function;
    count_ = count;
    for (std::size_t i = 0; i < count; ++i) args_[i] = args[i];
    try {
        Text* out = begin_line(kCallOpening, function);
        if (!out) return;
        put_inputs(*out, kFunctions[function], args, count);
        *out += '}';
        recorder.end_line(true);
        line_ = recorder.lines();
    } catch (...) {
    }
}

// The line of what the call handed back: the values behind its pointers and its result.
void Step::finish() noexcept {
    try {
        if (!recording) return;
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
        // At once: a trace ending with the call line of such a call is then always one of a
        // host that stopped inside the call, never one that lost the line of its return.
        recorder.end_line(true);
    } catch (...) {
    }
}

bool start(const std::string& path) { return recorder.start(path); }

void stop() { recorder.stop(); }

}  // namespace sceneapi::trace
