// The terminal the standard error stream is, for a progress bar.
#pragma once

#include <cstdio>

namespace cad {

// The standard error stream is a terminal.
bool error_stream_is_terminal();

// A stream of its own onto the terminal the standard error stream is now, so that redirecting
// that stream later (to catch messages) leaves this one where it was; null when that fails. The
// caller closes it with std::fclose.
std::FILE* open_error_terminal();

}  // namespace cad
