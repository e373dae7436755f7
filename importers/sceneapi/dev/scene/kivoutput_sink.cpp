/*
 * Collects written bytes in a fixed buffer and passes them to the stream when new ones no longer
 * fit, and again at finish or destruction. Buffered bytes go out before a large block written
 * directly, so the order is kept. A short write sets a flag that stays set until finish reports
 * it; with a null stream the bytes are dropped.
 */
#include "kivoutput_sink.h"

#include <algorithm>
#include <cstring>

namespace kiv {

OutputSink::OutputSink(std::FILE* stream, std::size_t capacity)
    : stream_(stream), capacity_(capacity), buffer_(new char[capacity]) {}

OutputSink::~OutputSink() { flush_buffer(); }

void OutputSink::put(const char* data, std::size_t size) {
    if (stream_ && size > 0 && std::fwrite(data, 1, size, stream_) != size) failed_ = true;
}

void OutputSink::flush_buffer() {
    put(buffer_.get(), used_);
    used_ = 0;
}

void OutputSink::write(const char* data, std::size_t size) {
    // Compares with the room left, since used_ + size could wrap for a huge size.
    if (size <= capacity_ - used_) {
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
        return;
    }
    if (size >= capacity_) return write_direct(data, size);
    flush_buffer();
    std::memcpy(buffer_.get(), data, size);
    used_ = size;
}

void OutputSink::write_direct(const char* data, std::size_t size) {
    flush_buffer();
    put(data, size);
}

void OutputSink::write_blanks(std::size_t count) {
    while (count > 0) {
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
