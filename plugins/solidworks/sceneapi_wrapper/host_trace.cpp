#include "host_trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host_guard.h"
#include "kiv_trace_file.h"
#include "kivlog.h"

namespace sceneapi::trace {

namespace {

constexpr std::size_t kBufferLimit = 1 << 16;

// Where a buffer's lines go when it is full.
class Sink {
  public:
    virtual void write_out(const char* data, std::size_t size) = 0;

  protected:
    ~Sink() = default;
};

// The lines not yet written out. Appends are inline and checked for room once each: a trace of
// a large mesh is millions of short lines. The room is fixed: a line longer than it (a large
// array) is handed to the sink in pieces as it is made, so that the recorder never holds more
// than this whatever the size of its lines. It is taken at the first line, so that a library
// loaded without a trace allocates none.
class Out {
  public:
    explicit Out(Sink& sink) : sink_(sink) {}

    Out& operator+=(char c) {
        room(1);
        data_[size_++] = c;
        return *this;
    }
    Out& operator+=(std::string_view text) {
        append(text.data(), text.size());
        return *this;
    }
    Out& operator+=(const char* text) { return *this += std::string_view(text); }
    void append(const char* text, std::size_t n) {
        if (n > kRoom) {  // never for the short texts appended whole, but never past the end
            room(kRoom);
            sink_.write_out(text, n);
            return;
        }
        room(n);
        std::memcpy(&data_[size_], text, n);
        size_ += n;
    }
    void append(const char* begin, const char* end) {
        append(begin, static_cast<std::size_t>(end - begin));
    }

    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return data_ ? kRoom : 0; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    // Keeps only the first `n` characters.
    void cut(std::size_t n) { size_ = std::min(size_, n); }
    // Gives the room back; the next append takes it again.
    void release() {
        data_.reset();
        size_ = 0;
    }

  private:
    // A buffer's worth of lines and the line that crosses the limit, or the longest single
    // append (a number's text).
    static constexpr std::size_t kRoom = kBufferLimit + 4096;

    void room(std::size_t n) {
        if (kRoom - size_ >= n && data_) return;
        if (!data_) data_.reset(new char[kRoom]);
        if (kRoom - size_ < n) {
            sink_.write_out(data_.get(), size_);
            size_ = 0;
        }
    }

    Sink& sink_;
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// ---- the JSON forms of values ----

void put_hex_digits(Out& out, std::uint64_t bits, int digits) {
    static const char hex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(bits >> shift) & 0xf];
}

void put_hex(Out& out, std::uint64_t bits, int digits) {
    out += "0x";
    put_hex_digits(out, bits, digits);
}

// NaN and the infinities are strings: "nan" (the quiet NaN the C library makes), "nan:0x..."
// (any other NaN, by its bits), "inf" and "-inf". A negative zero stays -0.0.
template <typename Float, typename Bits>
bool put_special(Out& out, Float value, Bits quiet_nan) {
    if (std::isnan(value)) {
        Bits bits;
        std::memcpy(&bits, &value, sizeof bits);
        out += "\"nan";
        if (bits != quiet_nan) {
            out += ':';
            put_hex(out, bits, sizeof bits * 2);
        }
        out += '"';
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "\"-inf\"" : "\"inf\"";
        return true;
    }
    return false;
}

void put_chars(Out& out, const char* begin, const char* end) {
    out.append(begin, end);
    // "-0" would read back as the integer 0.
    if (end - begin == 2 && begin[0] == '-' && begin[1] == '0') out += ".0";
}

void put(Out& out, double value) {
    if (put_special(out, value, kQuietNanF64)) return;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    put_chars(out, text, end);
}

// The shortest text that gives back the float; readers take numbers as doubles and round them
// to float, so the rare text for which that double rounding would miss is replaced by the
// double's own, which is exact.
void put(Out& out, float value) {
    if (put_special(out, value, kQuietNanF32)) return;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    double back = 0;
    std::from_chars(text, end, back);
    if (static_cast<float>(back) != value) return put(out, static_cast<double>(value));
    put_chars(out, text, end);
}

void put(Out& out, std::uint32_t value) {
    char text[16];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void put(Out& out, std::int32_t value) {
    char text[16];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void put_escaped_unit(Out& out, unsigned unit) {
    out += "\\u";
    put_hex_digits(out, unit, 4);
}

void put_ascii(Out& out, char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                put_escaped_unit(out, static_cast<unsigned char>(c));
            else
                out += c;
    }
}

void put_utf8(Out& out, std::uint32_t code) {
    if (code < 0x80) {
        put_ascii(out, static_cast<char>(code));
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// Every UTF-16 unit survives: pairs as their character, an unpaired surrogate as its escape.
void put(Out& out, const kiv_wchar* text) {
    if (!text) {
        out += "null";
        return;
    }
    out += '"';
    for (std::size_t i = 0; text[i] != 0; ++i) {
        const unsigned unit = static_cast<char16_t>(text[i]);
        const unsigned next = static_cast<char16_t>(text[i + 1]);
        if (unit >= 0xd800 && unit < 0xdc00 && next >= 0xdc00 && next < 0xe000) {
            put_utf8(out, 0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00));
            ++i;
        } else if (unit >= 0xd800 && unit < 0xe000) {
            put_escaped_unit(out, unit);
        } else {
            put_utf8(out, unit);
        }
    }
    out += '"';
}

// The length of the well-formed UTF-8 sequence at s, or 0.
std::size_t utf8_sequence(const unsigned char* s) {
    if (s[0] < 0x80) return 1;
    const auto tail = [&](int i) { return (s[i] & 0xc0) == 0x80; };
    if (s[0] >= 0xc2 && s[0] <= 0xdf) return tail(1) ? 2 : 0;
    if (s[0] >= 0xe0 && s[0] <= 0xef) {
        if (!tail(1) || !tail(2)) return 0;
        if (s[0] == 0xe0 && s[1] < 0xa0) return 0;   // overlong
        if (s[0] == 0xed && s[1] >= 0xa0) return 0;  // surrogate
        return 3;
    }
    if (s[0] >= 0xf0 && s[0] <= 0xf4) {
        if (!tail(1) || !tail(2) || !tail(3)) return 0;
        if (s[0] == 0xf0 && s[1] < 0x90) return 0;
        if (s[0] == 0xf4 && s[1] >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// Narrow texts are bytes: a string when they are UTF-8, otherwise an array of the byte values.
void put_bytes(Out& out, const char* text, std::size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    bool utf8 = true;
    for (std::size_t i = 0; i < length && utf8;) {
        const std::size_t n = utf8_sequence(bytes + i);
        utf8 = n != 0 && i + n <= length;
        i += n;
    }
    if (utf8) {
        out += '"';
        for (std::size_t i = 0; i < length; ++i) {
            if (bytes[i] < 0x80)
                put_ascii(out, text[i]);
            else
                out += text[i];
        }
        out += '"';
        return;
    }
    out += '[';
    for (std::size_t i = 0; i < length; ++i) {
        if (i) out += ',';
        put(out, std::uint32_t{bytes[i]});
    }
    out += ']';
}

void put(Out& out, const char* text) {
    if (text)
        put_bytes(out, text, std::strlen(text));
    else
        out += "null";
}

template <typename T>
void put_array(Out& out, const T* values, std::size_t n) {
    if (!values) {
        out += "null";
        return;
    }
    out += '[';
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        put(out, values[i]);
    }
    out += ']';
}

// What the library reads of a counted host array: nothing for a null pointer or a count below 1.
std::size_t read_count(const void* values, int count) {
    return values && count > 0 ? static_cast<std::size_t>(count) : 0;
}

void put_key(Out& out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":";
}

// ---- the trace file ----

// The recorder's state, which calls from any thread share: they take turns (lock()), and one
// thread's call never writes inside another's line.
class Recorder final : public Sink {
  public:
    Recorder() : path_(kiv::environment_path("SCENEAPI_TRACE")) {}

    bool requested() const { return !path_.empty(); }

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

    bool start(const std::string& path) {
        const std::lock_guard<std::mutex> hold(mutex_);
        end();
        path_ = path;
        failed_ = false;
        const bool opened = open();
        recording.store(opened, std::memory_order_relaxed);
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

    // The buffer of a new line; null when the trace cannot be written.
    Out* line() {
        if (!file_ && !open()) return nullptr;
        line_start_ = written_ + buffer_.size();
        return &buffer_;
    }

    void end_line(bool flushes) {
        buffer_ += '\n';
        ++lines_;
        if (flushes || unloading_ || buffer_.size() >= kBufferLimit) flush();
    }

    // The line being made cannot be finished (out of memory): it is taken back, also what of it
    // was written out already, so that the trace ends with whole lines; recording stops.
    void drop_line() noexcept {
        if (!file_) return;
        if (line_start_ >= written_) {
            buffer_.cut(static_cast<std::size_t>(line_start_ - written_));
        } else {
            buffer_.clear();
            if (file_->truncate(line_start_)) written_ = line_start_;
        }
        flush();
        fail_without_memory("a call could not be recorded for want of memory");
    }

    std::uint64_t lines() const { return lines_; }
    std::size_t buffer_capacity() const { return buffer_.capacity(); }

    void handed_out(const void* text) {
        if (text) handed_out_[text] = lines_ + 1;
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
        recording.store(false, std::memory_order_relaxed);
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

    void flush() {
        if (file_ && !buffer_.empty()) write_out(buffer_.data(), buffer_.size());
        // At unloading the library's memory is given back after each line: it may be unloaded
        // for good, and the trace file alone then stays open until the process ends.
        if (unloading_)
            buffer_.release();
        else
            buffer_.clear();
    }

    // A full buffer's part of a long line, or the buffer at a flush.
    void write_out(const char* data, std::size_t size) override {
        if (!file_) return;
        std::string error;
        if (file_->write(data, size, error))
            written_ += size;
        else
            fail("could not be written: " + error);
    }

    // Reported once; the export goes on without a trace.
    void fail(const std::string& what) {
        const std::string text =
            "trace file \"" + path_ + "\" " + what + "; the calls are not recorded";
        report_failure("SCENEAPI_TRACE", text.c_str());
        // The log is one of the statics that are gone at unloading.
        if (!unloading_) {
            KIV_LOG(ERROR) << text;
        }
        stop_recording();
    }

    void fail_without_memory(const char* what) noexcept {
        report_failure("SCENEAPI_TRACE", what);
        stop_recording();
    }

    void stop_recording() noexcept {
        failed_ = true;
        recording.store(false, std::memory_order_relaxed);
        file_.reset();
        buffer_.clear();
    }

    std::mutex mutex_;
    std::string path_;
    std::unique_ptr<kiv::TraceFile> file_;
    Out buffer_{*this};
    std::uint64_t lines_ = 0;
    std::uint64_t written_ = 0;     // bytes handed to the file
    std::uint64_t line_start_ = 0;  // where the line being made starts in the file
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

// Set while this thread is inside a recorded call: the calls the library makes of its own
// exported functions are part of that call, not lines of their own.
thread_local bool inside_recorded_call = false;

void put_input(Out& out, const Field& field, const Arg* args, std::size_t i,
               const std::uint32_t* id_in) {
    const Arg& a = args[i];
    switch (field.kind) {
        case Kind::ignored:
            return;
        case Kind::id_out:
            // Before the call and after it: a replay starts from the same memory.
            if (a.uint_out) {
                put_key(out, std::string(field.key) + std::string(kBeforeCallSuffix));
                put(out, id_in ? id_in[i] : 0u);
            }
            put_key(out, field.key);
            if (a.uint_out)
                put(out, *a.uint_out);
            else
                out += "null";
            return;
        default:
            break;
    }
    put_key(out, field.key);
    switch (field.kind) {
        case Kind::wide:
            put(out, a.wide);
            break;
        case Kind::narrow:
            put(out, a.narrow);
            break;
        case Kind::u32:
            put(out, a.u32);
            break;
        case Kind::i32:
        case Kind::count:
            put(out, a.i32);
            break;
        case Kind::f32:
            put(out, a.f32);
            break;
        case Kind::f64:
            put(out, a.f64);
            break;
        case Kind::boolean:
            out += a.boolean ? "true" : "false";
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
        case Kind::bool_out: {
            if (!a.bool_out) {
                out += "null";
                break;
            }
            unsigned char value;
            std::memcpy(&value, a.bool_out, 1);
            out += value ? "true" : "false";
            break;
        }
        case Kind::version_out:
            if (a.chars)
                put_bytes(out, a.chars, strnlen(a.chars, 4));
            else
                out += "null";
            break;
        case Kind::freed_text:
            if (!a.chars) {
                out += "null";
            } else if (const std::uint64_t line = recorder.take_back(a.chars)) {
                out += std::to_string(line);
            } else {
                out += '"';
                out += kForeignText;
                out += '"';
            }
            break;
        case Kind::error_out:  // written by Step::finish, which knows the result
        case Kind::id_out:
        case Kind::ignored:
            break;
    }
}

Out* begin_line(std::size_t function) {
    Out* out = recorder.line();
    if (!out) return nullptr;
    *out += "{\"call\":\"";
    *out += kFunctions[function].name;
    *out += '"';
    return out;
}

}  // namespace

std::atomic<bool> recording{recorder.requested()};

void enter_call() noexcept {
    recorder.lock();
    inside_recorded_call = true;
}

void leave_call() noexcept {
    inside_recorded_call = false;
    recorder.unlock();
}

bool in_recorded_call() noexcept { return inside_recorded_call; }

void record(std::size_t function, const Arg* args, std::size_t count) noexcept {
    try {
        Out* out = begin_line(function);
        if (!out) return;
        const Function& f = kFunctions[function];
        for (std::size_t i = 0; i < count; ++i) put_input(*out, f.fields[i], args, i, nullptr);
        *out += '}';
        recorder.end_line(f.flushes);
    } catch (...) {
        // Out of memory while building a line: the export matters more than its trace.
        recorder.drop_line();
    }
}

void Step::begin(std::size_t function, const Arg* args, std::size_t count) noexcept {
    if (inside_recorded_call) return;  // part of a recorded call
    enter_call();
    function_ = function;
    count_ = count;
    for (std::size_t i = 0; i < count; ++i) {
        args_[i] = args[i];
        id_in_[i] = 0;
        if (args[i].type == Arg::Type::uint_out && args[i].uint_out)
            std::memcpy(&id_in_[i], args[i].uint_out, sizeof id_in_[i]);
    }
}

void Step::finish() noexcept {
    try {
        write_line();
    } catch (...) {
        recorder.drop_line();
    }
    leave_call();
}

void Step::write_line() {
    if (!recording.load(std::memory_order_relaxed)) return;
    Out* out = begin_line(function_);
    if (!out) return;
    const Function& f = kFunctions[function_];
    for (std::size_t i = 0; i < count_; ++i) {
        if (f.fields[i].kind != Kind::error_out) {
            put_input(*out, f.fields[i], args_, i, id_in_);
            continue;
        }
        // The failure text is in the host's buffer only when the call failed.
        put_key(*out, f.fields[i].key);
        char* buffer = args_[i].chars;
        const int size = args_[i + 1].i32;
        if (!buffer)
            *out += "null";
        else if (result_int_ != -1 || size <= 0)
            *out += "\"\"";
        else
            put_bytes(*out, buffer, strnlen(buffer, static_cast<std::size_t>(size)));
    }
    if (f.result == Result::i32) {
        put_key(*out, "result");
        put(*out, result_int_);
    } else if (f.result == Result::text) {
        put_key(*out, "result");
        put(*out, static_cast<const char*>(result_text_));
        recorder.handed_out(result_text_);
    }
    *out += '}';
    recorder.end_line(f.flushes);
}

bool start(const std::string& path) { return recorder.start(path); }

void stop() { recorder.stop(); }

std::size_t buffer_capacity() { return recorder.buffer_capacity(); }

}  // namespace sceneapi::trace
