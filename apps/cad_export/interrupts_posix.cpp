/*
 * Keeps one path in static memory and unlinks it on each way out: an interrupt, an abort or
 * end_run_now. remove_on_interrupt fills the buffer from ordinary code and the handlers only read
 * it, so a flag tells them when it is complete. Interrupts leave through _exit, while an abort is
 * raised again under the default action. InterruptsHeld closes the gap between creating a file and
 * registering it.
 */
#include "interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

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

// Read by the handler: only plain memory and async-signal-safe calls there.
char g_remove_path[PATH_MAX + 1];
// Nonzero only while g_remove_path holds a whole, terminated path.
volatile sig_atomic_t g_have_path = 0;

// _exit runs no atexit handlers and flushes no streams, which a handler must not do. SIGTERM (15)
// gives status 143.
extern "C" void on_interrupt(int signal) {
    if (g_have_path) ::unlink(g_remove_path);
    for (const Interrupt& interrupt : kInterrupts)
        if (interrupt.signal == signal) {
            const ssize_t ignored =
                ::write(STDERR_FILENO, interrupt.message, std::strlen(interrupt.message));
            (void)ignored;
        }
    ::_exit(128 + signal);
}

// An abort (a failure inside a library thread ends in std::terminate) still removes the file, and
// then ends the process as aborts do.
extern "C" void on_abort(int signal) {
    if (g_have_path) ::unlink(g_remove_path);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const Interrupt& interrupt : kInterrupts) sigaddset(&set, interrupt.signal);
    return set;
}

}  // namespace

void end_run_on_interrupt() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    // Blocks the other interrupts while one is handled, so that a second cannot cut into the
    // handler on the same thread.
    action.sa_mask = interrupt_set();
    for (const Interrupt& interrupt : kInterrupts) sigaction(interrupt.signal, &action, nullptr);
    struct sigaction abort_action {};
    abort_action.sa_handler = on_abort;
    sigaction(SIGABRT, &abort_action, nullptr);
}

void end_run_now(int status) {
    if (g_have_path) ::unlink(g_remove_path);
    ::_exit(status);
}

void remove_on_interrupt(const std::string& path) {
    // Cleared before the copy, so that a handler does not unlink a half-written path; an empty or
    // overlong path leaves it cleared.
    g_have_path = 0;
    if (path.empty() || path.size() > PATH_MAX) return;
    std::memcpy(g_remove_path, path.c_str(), path.size() + 1);
    g_have_path = 1;
}

InterruptsHeld::InterruptsHeld() {
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

InterruptsHeld::~InterruptsHeld() {
    const sigset_t set = interrupt_set();
    // An interrupt that came while blocked is delivered now. The signals are unblocked whatever
    // the mask was before, so guards must not be nested.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace cad
