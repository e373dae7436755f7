// Where messages for the add-in's developer go: the log, the debugger's output on Windows, the
// standard error stream, and, for problems the check mode finds, a line of the trace.
#pragma once

#include <string>

namespace sceneapi {

// `check`: a problem the check mode found (also written into the trace being recorded);
// otherwise a failure of a call.
void report_to_developer(const std::string& text, bool check) noexcept;

// Reads the installation's registry value "Check" once, at the first scene opening: a number
// other than 0 switches the checks on.
void check_from_registry() noexcept;

}  // namespace sceneapi
