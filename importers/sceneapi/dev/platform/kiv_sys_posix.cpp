#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kiv_sys.h"
#include "kiv_text.h"

namespace kiv {
namespace {

// A descriptor opened for reading without blocking (a named pipe must not hang the host).
class ReadOnlyFd {
  public:
    explicit ReadOnlyFd(const std::u16string& path)
        : fd_(::open(utf16_to_utf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~ReadOnlyFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFd(const ReadOnlyFd&) = delete;
    ReadOnlyFd& operator=(const ReadOnlyFd&) = delete;

    // The status of the open file; false when it is not open.
    bool status(struct stat& st) const { return fd_ >= 0 && ::fstat(fd_, &st) == 0; }

  private:
    int fd_;
};

}  // namespace

bool is_directory(const std::u16string& path) {
    struct stat st {};
    if (::stat(utf16_to_utf8(path).c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode);
}

// Opening a folder for reading succeeds here, unlike on Windows, so folders are refused by kind.
bool is_readable_file(const std::u16string& path) {
    struct stat st {};
    return ReadOnlyFd(path).status(st) && !S_ISDIR(st.st_mode);
}

std::uint64_t file_size(const std::u16string& path) {
    struct stat st {};
    if (!ReadOnlyFd(path).status(st) || !S_ISREG(st.st_mode) || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::FILE* open_log_file(const std::u16string& path, std::uint64_t restart_bytes) {
    const int fd =
        ::open(utf16_to_utf8(path).c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // Checked on the descriptor, so that what is tested is what is written.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    if (ok && static_cast<std::uint64_t>(st.st_size) >= restart_bytes) ok = ::ftruncate(fd, 0) == 0;
    std::FILE* stream = ok ? ::fdopen(fd, "a") : nullptr;
    if (!stream) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

std::string file_name_text(const std::u16string& path) { return utf16_to_utf8(path); }

void sleep_ms(std::uint32_t milliseconds) {
    struct timespec remaining {};
    remaining.tv_sec = static_cast<std::time_t>(milliseconds / 1000);
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

namespace {
// strerror_r is the GNU one (the text's address) or the POSIX one (0 on success).
[[maybe_unused]] const char* error_text_of(const char* text, const char*) { return text; }
[[maybe_unused]] const char* error_text_of(int result, const char* buffer) {
    return result == 0 ? buffer : "unknown error";
}
}  // namespace

std::string error_number_text(int error_number) {
    char buffer[256] = {};
    return error_text_of(::strerror_r(error_number, buffer, sizeof buffer), buffer);
}

void developer_message(const std::string& utf8_line) noexcept {
    std::fprintf(stderr, "%s\n", utf8_line.c_str());
}

}  // namespace kiv
