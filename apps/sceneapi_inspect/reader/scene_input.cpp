/*
 * Copies bytes from memory or from a C file into the caller's buffer; a file that failed to open
 * reads as empty.
 */
#include "scene_input.h"

#include <cerrno>
#include <cstring>

namespace scene_reader {

std::size_t MemoryInput::read(char* buffer, std::size_t size) {
    std::size_t n = std::min(size, size_ - offset_);
    // Skipped at the end of the text, since memcpy needs valid pointers even for zero bytes.
    if (n > 0) std::memcpy(buffer, data_ + offset_, n);
    offset_ += n;
    return n;
}

FileInput::FileInput(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) error_ = std::strerror(errno);
}

std::size_t FileInput::read(char* buffer, std::size_t size) {
    return file_ ? std::fread(buffer, 1, size, file_.get()) : 0;
}

}  // namespace scene_reader
