/*
 * Gathers an ostream's output in memory and hands it to a file descriptor with ::write. Small
 * pieces wait in the buffer until it is full or flushed, while large ones go past it; both routes
 * end in write_all, which keeps the first error. finish() flushes and turns that error into text,
 * so it has to be called before destruction, whose own flush reports nothing.
 */
#include "descriptor_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tool {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd), buffer_(kBufferSize) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::~DescriptorBuffer() { sync(); }

bool DescriptorBuffer::write_all(const char* data, std::size_t size) {
    // After one failure nothing more is sent, so the output never continues past a gap and the
    // first error number is kept.
    if (failure_ != 0) return false;
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that returns 0 sets no errno; EIO keeps failure_ from staying 0.
            failure_ = written < 0 ? errno : EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int DescriptorBuffer::sync() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    // Only the pointers are reset: the pending bytes still lie in buffer_ for write_all, and are
    // dropped if it fails.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return pending == 0 || write_all(buffer_.data(), pending) ? 0 : -1;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    if (sync() != 0) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize DescriptorBuffer::xsputn(const char* data, std::streamsize size) {
    const std::size_t count = static_cast<std::size_t>(size);
    if (count < static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), data, count);
        pbump(static_cast<int>(size));
        return size;
    }
    // A large block goes straight through once what waits is written.
    if (sync() != 0 || !write_all(data, count)) return 0;
    return size;
}

bool DescriptorStream::finish(std::string& reason) {
    flush();
    if (buffer_.failure() != 0) return reason = std::strerror(buffer_.failure()), false;
    if (!*this) return reason = "the write failed", false;
    return true;
}

}  // namespace tool
