/*
 * Hands bytes from memory, a stream or a file to the caller, each read going on where the last one
 * stopped.
 */
#include "scene_input.h"

#include <cerrno>
#include <cstring>

namespace scene_reader {

std::size_t MemoryInput::read(char* buffer, std::size_t size) {
    std::size_t n = std::min(size, size_ - offset_);
    if (n > 0) std::memcpy(buffer, data_ + offset_, n);
    offset_ += n;
    return n;
}

FileInput::FileInput(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) error_ = std::strerror(errno);
}

std::size_t FileInput::read(char* buffer, std::size_t size) {
    if (!file_) return 0;
    // Cleared so that an older error is not reported for this read.
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, size, file_.get());
    if (got == 0 && std::ferror(file_.get()) && read_error_.empty())
        read_error_ = errno != 0 ? std::strerror(errno) : "the read failed";
    return got;
}

std::size_t StreamInput::read(char* buffer, std::size_t size) {
    in_.read(buffer, static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in_.gcount());
}

std::string StreamInput::read_error() const {
    // Reaching the end sets failbit as well, so only badbit marks a failure.
    return in_.bad() ? "the read failed" : std::string();
}

}  // namespace scene_reader
