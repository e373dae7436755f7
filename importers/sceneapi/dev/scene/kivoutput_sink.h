// A large output buffer in front of a stdio stream: the writer's many small writes cost a copy
// each, not a call into the C library, and every write error is remembered for the close.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace kiv {

class OutputSink {
  public:
    static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 16;

    explicit OutputSink(std::FILE* stream, std::size_t capacity = kDefaultCapacity);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void write(const char* data, std::size_t size);
    // Large texts of their own buffer: straight to the stream after what is buffered, no copy.
    void write_direct(const char* data, std::size_t size);
    void write_blanks(std::size_t count);

    // Room for at most `size` bytes (size must not exceed the capacity); hand the end of what
    // was written to commit.
    char* reserve(std::size_t size) {
        if (capacity_ - used_ < size) flush_buffer();
        return buffer_.get() + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Writes out the buffer and flushes the stream; false when any write so far has failed.
    bool finish();
    bool failed() const { return failed_; }
    std::size_t capacity() const { return capacity_; }

  private:
    // One write to the stream; a failure is remembered.
    void put(const char* data, std::size_t size);
    void flush_buffer();

    std::FILE* stream_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace kiv
