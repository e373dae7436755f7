/*
 * Swaps the file behind a descriptor and later puts the saved duplicate back. The C stream is
 * flushed before each swap, so that buffered text reaches the destination it was written for.
 */
#include "stream_redirect.h"

#include <fcntl.h>
#include <cstdio>
#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define open _open
#else
#include <unistd.h>
#endif
#include <stdexcept>

namespace testing_support {

StreamRedirect::StreamRedirect(int fd, const std::filesystem::path& file) : fd_(fd) {
    std::fflush(fd == 1 ? stdout : stderr);
    saved_ = dup(fd);
    const int target = open(file.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (saved_ < 0 || target < 0 || dup2(target, fd) < 0)
        throw std::runtime_error("redirect failed");
    // The descriptor fd now keeps the file open.
    close(target);
}

StreamRedirect::~StreamRedirect() {
    std::fflush(fd_ == 1 ? stdout : stderr);
    dup2(saved_, fd_);
    close(saved_);
}

}  // namespace testing_support
