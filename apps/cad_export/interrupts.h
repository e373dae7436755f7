// Interrupts (SIGINT, SIGTERM, SIGHUP, SIGQUIT) end the run at once: the temporary scene file is
// removed and the process exits with 128 + the signal's number. OpenCASCADE's own handlers would
// only note an interrupt and carry on. An abort removes the temporary file too.
#pragma once

#include <string>

namespace cad {

// Installs the handlers; call after OpenCASCADE has installed its own.
void end_run_on_interrupt();

// Ends the process at once with the status, removing the file an interrupt would.
[[noreturn]] void end_run_now(int status);

// The file an interrupt removes; an empty path: none. Call from one thread.
void remove_on_interrupt(const std::string& path);

// Holds interrupts back while it lives, so that a file and its registration come together.
class InterruptsHeld {
  public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace cad
