#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kiv_trace_file.h"

namespace kiv {

namespace {

// What is at the path now: nothing (""), or why it may not be replaced.
std::string refusal_of_existing(const std::string& path, bool& exists) {
    struct stat info {};
    exists = false;
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? std::string() : std::string(std::strerror(errno));
    exists = true;
    if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    if (info.st_uid != ::geteuid()) return "it belongs to another user";
    return {};
}

// Whether the regular file at the path is a trace that a live process is writing: that process
// holds a lock on it. Opened without blocking, in case something else was put there meanwhile.
bool being_written(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    const bool busy = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

// A new file of our own under a name of its own beside `path`; -1 with errno otherwise.
int create_temporary(const std::string& path, std::string& temporary) {
    const std::string stem = path + "." + std::to_string(::getpid()) + ".tmp";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = attempt == 0 ? stem : stem + std::to_string(attempt);
        const int fd = ::open(temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                              S_IRUSR | S_IWUSR);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::string environment_path(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

std::unique_ptr<TraceFile> TraceFile::create(const std::string& utf8_path, std::string& error) {
    bool exists = false;
    error = refusal_of_existing(utf8_path, exists);
    if (!error.empty()) return nullptr;
    std::string temporary;
    const int fd = create_temporary(utf8_path, temporary);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Held while the trace is written, so that another process given the same path notices. A
    // file system without locks only loses that notice.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const std::string path = exists && being_written(utf8_path)
                                 ? trace_path_of_process(utf8_path, ::getpid())
                                 : utf8_path;
    struct stat info {};
    const char* refusal = nullptr;
    if (::fstat(fd, &info) != 0)
        refusal = std::strerror(errno);
    else if (info.st_nlink != 1)  // linked elsewhere since it was made
        refusal = "it has more than one name";
    else if (::rename(temporary.c_str(), path.c_str()) != 0)
        refusal = std::strerror(errno);
    if (refusal) {
        error = refusal;
        ::unlink(temporary.c_str());
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TraceFile>(new TraceFile(fd, path));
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

bool TraceFile::truncate(std::uint64_t size) {
    const int fd = static_cast<int>(handle_);
    const auto end = static_cast<off_t>(size);
    return ::ftruncate(fd, end) == 0 && ::lseek(fd, end, SEEK_SET) == end;
}

}  // namespace kiv
