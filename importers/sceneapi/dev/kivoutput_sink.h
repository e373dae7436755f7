// A large output buffer in front of a stdio stream: the writer's many small writes cost a copy
// each, not a call into the C library, and every write error is remembered for the close.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace kiv {

class OutputSink {
public:
    static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 18;

    explicit OutputSink(std::FILE* stream, std::size_t capacity = kDefaultCapacity);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void write(const char* data, std::size_t size);
    void write_blanks(std::size_t count);

    // Room for at most `size` bytes (size must not exceed the capacity); hand the end of what
    // was written to commit.
    char* reserve(std::size_t size) {
        if (capacity_ - used_ < size) flush_buffer();
        return buffer_.get() + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // From begin_background to end_background, full buffers go to the stream from a second
    // thread while the caller fills the next one, so formatting and the system's write overlap.
    // The bytes and their order are the same; only one thread at a time uses the stream, and
    // end_background returns when all that was handed over is written. Without a thread (the
    // system refuses one) the writes simply stay on the caller's thread.
    void begin_background();
    void end_background();

    // Writes out the buffer and flushes the stream; false when any write so far has failed.
    bool finish();
    bool failed() const { return failed_; }
    std::size_t capacity() const { return capacity_; }

private:
    class Background;

    void flush_buffer();
    void write_out(const char* data, std::size_t size);

    std::FILE* stream_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    std::unique_ptr<char[]> spare_;  // the second buffer of background writing
    std::unique_ptr<Background> background_;
};

// Background writing for the lifetime of the object: scoped to one long run of output, so that
// no thread outlives the call that started it.
class BackgroundWrites {
public:
    explicit BackgroundWrites(OutputSink& sink) : sink_(sink) { sink_.begin_background(); }
    ~BackgroundWrites() { sink_.end_background(); }
    BackgroundWrites(const BackgroundWrites&) = delete;
    BackgroundWrites& operator=(const BackgroundWrites&) = delete;

private:
    OutputSink& sink_;
};

}  // namespace kiv
