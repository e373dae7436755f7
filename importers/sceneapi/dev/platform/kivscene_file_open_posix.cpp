/*
 * Opens the scene stream on a file or on a private duplicate of standard output, getting a
 * descriptor first and wrapping it in a stdio stream that then owns it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "kivscene_file_open.h"

namespace kiv {

std::FILE* open_scene_file(const std::string& utf8_path) {
    const int fd = ::open(utf8_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // "r+" because fdopen never truncates: the descriptor was opened without it.
    std::FILE* stream = ::fdopen(fd, "rb+");
    if (!stream) ::close(fd);
    return stream;
}

bool restart_scene_file(std::FILE* file) {
    struct stat st {};
    const int fd = ::fileno(file);
    if (::fstat(fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return true;
    // The flush comes first so that buffered bytes do not land after the cut, and the seek last,
    // or the next write could leave a gap of zeros before it.
    return std::fflush(file) == 0 && ::ftruncate(fd, 0) == 0 && std::fseek(file, 0, SEEK_SET) == 0;
}

std::FILE* open_scene_stdout() {
    // Text still buffered in stdout must go out now; after dup2 it would end up on the standard
    // error.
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
