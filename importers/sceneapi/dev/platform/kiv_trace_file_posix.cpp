#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kiv_trace_file.h"

namespace kiv {

std::string environment_path(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

std::unique_ptr<TraceFile> TraceFile::open(const std::string& utf8_path, std::string& error) {
    // Not truncated on opening: a file that turns out not to be ours stays as it was.
    const int fd = ::open(utf8_path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    const char* refusal = nullptr;
    if (::fstat(fd, &info) != 0) {
        refusal = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        refusal = "it is not a regular file";
    } else if (info.st_uid != ::geteuid()) {
        refusal = "it belongs to another user";
    } else if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::ftruncate(fd, 0) != 0) {
        refusal = std::strerror(errno);
    }
    if (refusal) {
        error = refusal;
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TraceFile>(new TraceFile(fd));
}

TraceFile::~TraceFile() { ::close(static_cast<int>(handle_)); }

bool TraceFile::write(const char* data, std::size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "nothing was written";
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace kiv
