#include "interrupts.h"

#include <signal.h>
#include <unistd.h>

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

// Only async-signal-safe calls in the handlers.
extern "C" void on_interrupt(int signal) {
    tool::remove_unfinished_output();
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
    tool::remove_unfinished_output();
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
    action.sa_mask = interrupt_set();
    for (const Interrupt& interrupt : kInterrupts) sigaction(interrupt.signal, &action, nullptr);
    struct sigaction abort_action {};
    abort_action.sa_handler = on_abort;
    sigaction(SIGABRT, &abort_action, nullptr);
}

}  // namespace cad
