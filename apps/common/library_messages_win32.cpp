/*
 * Catches standard error in a temporary file through the C runtime's descriptors: the constructor
 * redirects, take() restores and reads back, and the destructor prints what was not taken.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

#include "library_messages.h"

namespace tool {

LibraryMessages::LibraryMessages() {
    std::fflush(stderr);
    // The C runtime's own temporary file, removed when closed.
    file_ = std::tmpfile();
    if (!file_) return;
    caught_ = _fileno(file_);
    saved_ = _dup(_fileno(stderr));
    // This _dup2 returns 0 on success, not the new descriptor as the POSIX one does.
    if (saved_ < 0 || _dup2(caught_, _fileno(stderr)) != 0) {
        if (saved_ >= 0) _close(saved_);
        std::fclose(file_);
        file_ = nullptr;
        saved_ = caught_ = -1;
    }
}

LibraryMessages::~LibraryMessages() {
    const std::string rest = take();
    if (!rest.empty()) std::fputs(rest.c_str(), stderr);
}

std::string LibraryMessages::take() {
    std::string text;
    if (caught_ < 0) return text;
    std::fflush(stderr);
    _dup2(saved_, _fileno(stderr));
    _close(saved_);
    char block[4096];
    _lseeki64(caught_, 0, SEEK_SET);
    for (int got; (got = _read(caught_, block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    // Closes caught_ as well, since that is the descriptor inside file_; a separate _close would
    // close it twice.
    std::fclose(file_);
    file_ = nullptr;
    saved_ = caught_ = -1;
    return text;
}

}  // namespace tool
