/*
 * Opens the scene's stream through the Microsoft C runtime, with the path converted to UTF-16 for
 * _wfopen.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "kiv_text.h"
#include "kivscene_file_open.h"

namespace kiv {

std::FILE* open_scene_file(const std::string& utf8_path) {
    const std::u16string path = utf8_to_utf16(utf8_path);
    return _wfopen(reinterpret_cast<const wchar_t*>(path.c_str()), L"wb+");
}

std::FILE* open_scene_stdout() {
    std::fflush(stdout);
    const int fd = _dup(_fileno(stdout));
    if (fd < 0) return nullptr;
    std::FILE* stream = _fdopen(fd, "wb");
    if (!stream) {
        // No stream has taken over the descriptor yet, so it is closed here.
        _close(fd);
        return nullptr;
    }
    // Unlike POSIX dup2, _dup2 returns 0 on success, not the new descriptor.
    if (_dup2(_fileno(stderr), _fileno(stdout)) != 0) std::perror("duplicating stderr to stdout");
    if (_setmode(_fileno(stream), _O_BINARY) == -1) std::perror("setting binary mode on file");
    return stream;
}

}  // namespace kiv
