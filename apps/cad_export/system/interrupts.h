// Interrupts (SIGINT, SIGTERM, SIGHUP, SIGQUIT) end the run at once: the temporary scene file is
// removed (see output_file.h) and the process exits with 128 + the signal's number. OpenCASCADE's
// own handlers would only note an interrupt and carry on. An abort removes the temporary file too.
#pragma once

#include <cstddef>

struct pollfd;

namespace cad {

// Installs the handlers; call after OpenCASCADE has installed its own.
void end_run_on_interrupt();

// Ends the process at once with the status, removing the file an interrupt would.
[[noreturn]] void end_run_now(int status);

// While it lives, an interrupt is noted instead of ending the process, so that the parent of a
// batch's workers can stop them and report first. Interrupts reach this process only while it
// waits in poll().
class InterruptsNoted {
  public:
    InterruptsNoted();
    ~InterruptsNoted();  // interrupts end the run again
    InterruptsNoted(const InterruptsNoted&) = delete;
    InterruptsNoted& operator=(const InterruptsNoted&) = delete;

    // The interrupt noted, or 0.
    int signal() const;
    // poll(2) with the interrupts let in while it waits: -1 with errno EINTR when one came.
    int poll(pollfd* fds, std::size_t count, int timeout_ms) const;
};

// In a worker process just forked while interrupts were noted: interrupts end it again, without a
// message (its parent reports), and each temporary output file it makes is also announced on
// announce_fd (see worker_pool_posix.cpp), so that the parent can remove it if the worker is
// killed.
void interrupts_in_worker(int announce_fd);

}  // namespace cad
