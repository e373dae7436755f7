#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "kiv_process.h"
#include "kiv_text.h"

extern char** environ;

namespace kiv {
namespace {

// The descriptors of a pipe, closed when the object goes.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
};

// Closes every descriptor from 3 below `limit` except `keep`, one by one where the system cannot
// close a range. Runs in a forked child: system calls only.
void close_inherited_descriptors(int keep, long limit) {
    const bool below = keep <= 3 || ::close_range(3, static_cast<unsigned>(keep - 1), 0) == 0;
    const bool above = ::close_range(static_cast<unsigned>(keep + 1), ~0u, 0) == 0;
    if (below && above) return;
    for (long fd = 3; fd < limit; ++fd) {
        if (fd != keep) ::close(static_cast<int>(fd));
    }
}

// The launched program's side of the fork: the signal state of a fresh process, the standard
// streams only, then the program itself. On failure the reason goes up the pipe. Only
// async-signal-safe calls, since the host may have other threads.
[[noreturn]] void become_program(const char* program, char* const argv[], int report,
                                 long fd_limit) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    close_inherited_descriptors(report, fd_limit);
    ::execve(program, argv, environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

// The program is started through a short-lived intermediate process that exits at once, so that
// it is not the host's child: the host never has a zombie to reap, and nothing waits for the
// program itself.
bool start_program(const std::u16string& path) {
    if (path.empty()) return false;
    std::string program = utf16_to_utf8(path);
    // No command line: the program's name alone, as every POSIX program expects argv[0].
    char* argv[] = {program.data(), nullptr};

    const long fd_limit = ::sysconf(_SC_OPEN_MAX);
    Pipe report;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    report.read = ends[0];
    report.write = ends[1];

    // No signal handler of the host may run in the children before they reset them.
    sigset_t all, saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t intermediate = ::fork();
    if (intermediate == 0) {
        const pid_t launched = ::fork();
        if (launched == 0) become_program(program.c_str(), argv, report.write, fd_limit);
        if (launched < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report.write, &error, sizeof error);
        }
        ::_exit(0);
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (intermediate < 0) return false;
    ::close(report.write);
    report.write = -1;

    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without a word when the program has replaced the launched process.
    int error = 0;
    ssize_t n;
    while ((n = ::read(report.read, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return n == 0;
}

}  // namespace kiv
