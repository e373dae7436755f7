/*
 * Opens the scene's stream through POSIX calls, on a path or on a duplicate of standard output.
 */
#include <unistd.h>

#include <cstdio>

#include "kivscene_file_open.h"

namespace kiv {

std::FILE* open_scene_file(const std::string& utf8_path) {
    return std::fopen(utf8_path.c_str(), "wb+");
}

std::FILE* open_scene_stdout() {
    // Text still buffered in stdout would otherwise go to standard error after the dup2.
    std::fflush(stdout);
    const int fd = ::dup(STDOUT_FILENO);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        ::close(fd);
        return nullptr;
    }
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) std::perror("duplicating stderr to stdout");
    // Binary and text mode are the same here.
    return stream;
}

}  // namespace kiv
