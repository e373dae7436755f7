/*
 * Looks at and opens input files through POSIX calls, handing zlib a descriptor to read from.
 * Failures come back as false or null with the reason in words, except in input_size, which
 * answers 0.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cad {

bool input_openable(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || ::access(path.c_str(), R_OK) != 0)
        return error = path + ": cannot be opened: " + std::strerror(errno), false;
    if (S_ISDIR(st.st_mode)) return error = path + ": is a directory", false;
    return true;
}

gzFile open_input(const std::string& path, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return reason = std::string("cannot be opened: ") + std::strerror(errno), nullptr;
    struct stat st {};
    // Opening a folder read-only succeeds, so it is told apart here, on the descriptor already
    // held.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return reason = "is a directory", nullptr;
    }
    // On success the gzFile owns fd and closes it; on failure fd is still ours to close.
    const gzFile file = gzdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        reason = "cannot be read: out of memory";
    }
    return file;
}

std::uint64_t input_size(const std::string& path) {
    struct stat st {};
    // Only a regular file has a size to report; folders and devices give 0 as well.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

gzFile open_standard_input(std::string& reason) {
    const int fd = ::dup(STDIN_FILENO);
    if (fd < 0) return reason = std::string("cannot be opened: ") + std::strerror(errno), nullptr;
    const gzFile file = gzdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        reason = "cannot be read: out of memory";
    }
    return file;
}

}  // namespace cad
