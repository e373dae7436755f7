#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// The files this process made traces in, by device and inode: a trace of its own is an earlier
// trace to replace, never one of a process alongside.
class MadeHere {
  public:
    void add(const struct stat& info) {
        const std::lock_guard<std::mutex> hold(mutex_);
        files_.emplace_back(info.st_dev, info.st_ino);
    }
    bool has(const struct stat& info) {
        const std::lock_guard<std::mutex> hold(mutex_);
        for (const auto& file : files_)
            if (file.first == info.st_dev && file.second == info.st_ino) return true;
        return false;
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<dev_t, ino_t>> files_;
};
MadeHere made_here;

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// When this process started, on the clock of file times (to the kernel's tick); -1 when unknown.
std::int64_t process_start() {
    std::ifstream in("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return -1;
    // After the name: the state is field 3, the start time (in ticks since boot) field 22.
    std::size_t at = name_end + 1;
    for (int field = 3; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
    if (at == std::string::npos) return -1;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    timespec boot{}, now{};
    if (ticks <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 ||
        ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return -1;
    const auto started = std::strtoull(stat.c_str() + at + 1, nullptr, 10);
    const std::int64_t since_boot = static_cast<std::int64_t>(started / ticks) * 1000000000 +
                                    static_cast<std::int64_t>(started % ticks) * 1000000000 / ticks;
    return nanoseconds(now) - (nanoseconds(boot) - since_boot);
}

// Whether the earlier file at the name, which no process holds, is the trace of a process that ran
// alongside this one (and has ended since): a trace, written since this process started, by
// another process. Such a trace is kept, as is a live one; an older one is replaced.
bool trace_of_a_process_alongside(int fd, const struct stat& info) {
    constexpr char kTraceStart[] = "{\"trace_format\":";
    char head[sizeof kTraceStart - 1] = {};
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
        std::memcmp(head, kTraceStart, sizeof head) != 0 || made_here.has(info))
        return false;
    const std::int64_t started = process_start();
    return started >= 0 && nanoseconds(info.st_mtim) >= started;
}

// A new file of our own under a short name of its own in the folder of `path`, so that any name
// the folder takes is a name the trace can have; -1 with errno otherwise.
int create_temporary(const std::string& path, std::string& temporary) {
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    temporary = folder + "/.sceneapi-trace-XXXXXX";
    return ::mkostemp(temporary.data(), O_CLOEXEC);  // owner-only, as mkstemp makes it
}

// Puts the new file `temporary` (locked) at `wanted`, or beside it when a live process is writing
// the trace there, and gives where in `path`; the reason otherwise. Processes that start together
// decide in turn: the name is taken only when nothing is there (a hard link, which fails on an
// existing name), or by replacing an earlier trace that no process holds, while its lock is ours
// and it is still the file at the name.
std::string claim_name(const std::string& temporary, const std::string& wanted, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::link(temporary.c_str(), wanted.c_str()) == 0) {
            ::unlink(temporary.c_str());
            path = wanted;
            return {};
        }
        const bool links = errno == EEXIST;
        bool exists = links;
        if (!links && errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
            return std::strerror(errno);
        const std::string refusal = refusal_of_existing(wanted, exists);
        if (!refusal.empty()) return refusal;
        if (!exists) {
            if (links) continue;  // removed meanwhile
            // A file system without hard links: the name is free, as far as can be told.
            if (::rename(temporary.c_str(), wanted.c_str()) != 0) return std::strerror(errno);
            path = wanted;
            return {};
        }
        const int old =
            ::open(wanted.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (old < 0) {
            if (errno == ENOENT) continue;
            return std::strerror(errno);
        }
        struct stat held {};
        struct stat named {};
        bool replace = true;
        if (::fstat(old, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(old);
            return "it is not a regular file";
        }
        if (::flock(old, LOCK_EX | LOCK_NB) != 0) {
            // Held by the process that writes it; a file system without locks only loses that.
            replace = errno != EWOULDBLOCK;
        } else if (::lstat(wanted.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
                   named.st_dev != held.st_dev) {
            ::close(old);  // replaced meanwhile by a process that started with us
            continue;
        } else {
            replace = !trace_of_a_process_alongside(old, held);
        }
        path = replace ? wanted
                       : trace_path_of_process(wanted, static_cast<std::uint32_t>(::getpid()));
        const bool renamed = ::rename(temporary.c_str(), path.c_str()) == 0;
        const int failure = errno;
        ::close(old);
        return renamed ? std::string() : std::strerror(failure);
    }
    return "its name keeps changing";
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
    std::string path;
    struct stat info {};
    std::string refusal;
    if (::fstat(fd, &info) != 0)
        refusal = std::strerror(errno);
    else if (info.st_nlink != 1)  // linked elsewhere since it was made
        refusal = "it has more than one name";
    else
        refusal = claim_name(temporary, utf8_path, path);
    if (!refusal.empty()) {
        error = refusal;
        ::unlink(temporary.c_str());
        ::close(fd);
        return nullptr;
    }
    made_here.add(info);
    return std::unique_ptr<TraceFile>(new TraceFile(fd, path));
}

TraceFile::~TraceFile() { ::close(static_cast<int>(handle_)); }

bool TraceFile::write(const char* data, std::size_t size, std::string& error, std::size_t& done) {
    done = 0;
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "nothing was written";
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool TraceFile::truncate(std::uint64_t size) {
    const int fd = static_cast<int>(handle_);
    const auto end = static_cast<off_t>(size);
    return ::ftruncate(fd, end) == 0 && ::lseek(fd, end, SEEK_SET) == end;
}

}  // namespace kiv
