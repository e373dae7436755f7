// Where messages for the add-in's developer go: the log, the debugger's output on Windows, the
// standard error stream, and, for problems the check mode finds, a line of the trace.
#pragma once

#include <string>

namespace sceneapi {

// `check`: a problem the check mode found (also written into the trace being recorded);
// otherwise a failure of a call. `log`: also into the log (never while the library is being
// unloaded, when the log may be gone).
void report_to_developer(const std::string& text, bool check, bool log = true) noexcept;

// Reads the installation's registry value "Check" once, at the first scene opening: a number
// other than 0 switches the checks on.
void check_from_registry() noexcept;
// The next scene opening reads the value again (for tests).
void forget_check_registry() noexcept;

}  // namespace sceneapi
