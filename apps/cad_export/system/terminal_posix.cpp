/*
 * Works on the descriptor of standard error, not on the stderr stream.
 */
#include "terminal.h"

#include <unistd.h>

namespace cad {

bool error_stream_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::FILE* open_error_terminal() {
    const int fd = dup(STDERR_FILENO);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "w");
    // fdopen takes the descriptor over only when it succeeds.
    if (!stream) close(fd);
    return stream;
}

}  // namespace cad
