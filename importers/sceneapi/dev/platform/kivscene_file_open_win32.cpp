/*
 * Opens the scene stream on a file or on a private duplicate of standard output through the C
 * runtime's descriptors, asking for binary mode in both cases.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cstdio>

#include "kiv_text.h"
#include "kivscene_file_open.h"

namespace kiv {

std::FILE* open_scene_file(const std::string& utf8_path) {
    const std::u16string path = utf8_to_utf16(utf8_path);
    const int fd = _wopen(reinterpret_cast<const wchar_t*>(path.c_str()),
                          _O_RDWR | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    // "r+" because _fdopen never truncates: the descriptor was opened without it.
    std::FILE* stream = _fdopen(fd, "rb+");
    if (!stream) _close(fd);
    return stream;
}

bool restart_scene_file(std::FILE* file) {
    struct _stat64 st {};
    const int fd = _fileno(file);
    if (_fstat64(fd, &st) != 0) return false;
    if ((st.st_mode & _S_IFREG) == 0) return true;
    // Flushing before the cut keeps buffered bytes from landing behind it. _chsize_s returns 0 on
    // success.
    return std::fflush(file) == 0 && _chsize_s(fd, 0) == 0 && std::fseek(file, 0, SEEK_SET) == 0;
}

std::FILE* open_scene_stdout() {
    // Has to precede _dup2, which would send the buffered text to the standard error.
    std::fflush(stdout);
    const int fd = _dup(_fileno(stdout));
    if (fd < 0) return nullptr;
    std::FILE* stream = _fdopen(fd, "wb");
    if (!stream) {
        _close(fd);
        return nullptr;
    }
    // Unlike the POSIX call, _dup2 returns 0 on success, not the descriptor.
    if (_dup2(_fileno(stderr), _fileno(stdout)) != 0) std::perror("duplicating stderr to stdout");
    // A duplicated descriptor keeps the translation mode of its source, and in text mode each \n
    // would be written as \r\n.
    if (_setmode(_fileno(stream), _O_BINARY) == -1) std::perror("setting binary mode on file");
    return stream;
}

}  // namespace kiv
