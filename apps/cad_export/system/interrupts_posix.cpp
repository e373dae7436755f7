#include "interrupts.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output_file.h"

namespace cad {

namespace {

struct Interrupt {
    int signal;
    const char* message;
};
constexpr Interrupt kInterrupts[] = {
    {SIGINT, "cad_export: interrupted (SIGINT); the scene was not finished\n"},
    {SIGTERM, "cad_export: interrupted (SIGTERM); the scene was not finished\n"},
    {SIGHUP, "cad_export: interrupted (SIGHUP); the scene was not finished\n"},
    {SIGQUIT, "cad_export: interrupted (SIGQUIT); the scene was not finished\n"},
};

// Read by the handlers: only plain memory and async-signal-safe calls there. The temporary file an
// interrupt removes is the output file's (tool::remove_unfinished_output).
volatile sig_atomic_t g_noted = 0;  // the interrupt InterruptsNoted took
bool g_worker = false;              // a batch's worker: its parent reports the interrupt
int g_announce_fd = -1;

extern "C" void on_interrupt(int signal) {
    tool::remove_unfinished_output();
    for (const Interrupt& interrupt : kInterrupts)
        if (!g_worker && interrupt.signal == signal) {
            const ssize_t ignored =
                ::write(STDERR_FILENO, interrupt.message, std::strlen(interrupt.message));
            (void)ignored;
        }
    ::_exit(128 + signal);
}

// An abort (a failure inside a library thread ends in std::terminate) still removes the file, and
// then ends the process as aborts do.
extern "C" void on_abort(int signal) {
    tool::remove_unfinished_output();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

extern "C" void on_noted_interrupt(int signal) {
    if (!g_noted) g_noted = signal;
}

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const Interrupt& interrupt : kInterrupts) sigaddset(&set, interrupt.signal);
    return set;
}

// The frame of an announcement: the path and a NUL, in one write (the path is below PIPE_BUF).
void announce(const std::string& path) {
    if (g_announce_fd < 0) return;
    std::string frame = "T" + path;
    frame += '\0';
    for (std::size_t done = 0; done < frame.size();) {
        const ssize_t wrote = ::write(g_announce_fd, frame.data() + done, frame.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

void install(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = interrupt_set();
    for (const Interrupt& interrupt : kInterrupts) sigaction(interrupt.signal, &action, nullptr);
}

}  // namespace

void end_run_on_interrupt() {
    install(on_interrupt);
    struct sigaction abort_action {};
    abort_action.sa_handler = on_abort;
    sigaction(SIGABRT, &abort_action, nullptr);
}

void end_run_now(int status) {
    tool::remove_unfinished_output();
    ::_exit(status);
}

InterruptsNoted::InterruptsNoted() {
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_noted = 0;
    install(on_noted_interrupt);
}

InterruptsNoted::~InterruptsNoted() {
    install(on_interrupt);
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int InterruptsNoted::signal() const { return g_noted; }

int InterruptsNoted::poll(pollfd* fds, std::size_t count, int timeout_ms) const {
    sigset_t open;
    pthread_sigmask(SIG_BLOCK, nullptr, &open);
    for (const Interrupt& interrupt : kInterrupts) sigdelset(&open, interrupt.signal);
    timespec timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    return ::ppoll(fds, count, timeout_ms < 0 ? nullptr : &timeout, &open);
}

void interrupts_in_worker(int announce_fd) {
    g_worker = true;
    g_announce_fd = announce_fd;
    tool::on_temporary_file(announce);
    install(on_interrupt);
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace cad
