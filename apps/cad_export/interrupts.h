// Interrupts (SIGINT, SIGTERM, SIGHUP, SIGQUIT) end the run at once: the temporary scene file is
// removed (see output_file.h) and the process exits with 128 + the signal's number. OpenCASCADE's
// own handlers would only note an interrupt and carry on. An abort removes the temporary file too.
#pragma once

namespace cad {

// Installs the handlers; call after OpenCASCADE has installed its own.
void end_run_on_interrupt();

}  // namespace cad
