/*
 * Collects bytes in one fixed buffer and passes them to the stream in order: what fits is copied,
 * what does not fit first forces the pending bytes out, and a block as large as the buffer or
 * larger bypasses it.
 */
#include "kivoutput_sink.h"

#include <algorithm>
#include <cstring>

namespace kiv {

OutputSink::OutputSink(std::FILE* stream, std::size_t capacity)
    : stream_(stream), capacity_(capacity), buffer_(new char[capacity]) {}

OutputSink::~OutputSink() { flush_buffer(); }

void OutputSink::flush_buffer() {
    if (used_ == 0) return;
    if (stream_ && std::fwrite(buffer_.get(), 1, used_, stream_) != used_) failed_ = true;
    // Emptied even after a failed write: those bytes are dropped, and failed_ keeps the error for
    // finish to report.
    used_ = 0;
}

void OutputSink::write(const char* data, std::size_t size) {
    if (size <= capacity_ - used_) {
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
        return;
    }
    flush_buffer();
    if (size < capacity_) {
        std::memcpy(buffer_.get(), data, size);
        used_ = size;
    } else if (stream_ && std::fwrite(data, 1, size, stream_) != size) {
        failed_ = true;
    }
}

void OutputSink::write_direct(const char* data, std::size_t size) {
    flush_buffer();
    if (stream_ && size > 0 && std::fwrite(data, 1, size, stream_) != size) failed_ = true;
}

void OutputSink::write_blanks(std::size_t count) {
    while (count > 0) {
        // With a capacity of 10, 25 blanks go out as 10, 10 and 5, because reserve grants at most
        // one buffer.
        const std::size_t n = std::min(count, capacity_);
        char* out = reserve(n);
        std::memset(out, ' ', n);
        commit(out + n);
        count -= n;
    }
}

bool OutputSink::finish() {
    flush_buffer();
    if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_))) failed_ = true;
    return !failed_;
}

}  // namespace kiv
