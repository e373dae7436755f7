/*
 * Points the standard error descriptor at an unlinked temporary file, then puts it back and splits
 * what was written into lines. Both descriptors are -1 when nothing is being caught.
 */
#include "library_messages.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace cad {

LibraryMessages::LibraryMessages() {
    std::fflush(stderr);
    char name[] = "/tmp/cad_export_messages_XXXXXX";
    caught_ = ::mkstemp(name);
    if (caught_ < 0) return;  // then the library's lines reach the user as they are
    ::unlink(name);
    saved_ = ::dup(STDERR_FILENO);
    // If either step fails, both members return to -1 and take() finds nothing to restore.
    if (saved_ < 0 || ::dup2(caught_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) ::close(saved_);
        ::close(caught_);
        saved_ = caught_ = -1;
    }
}

LibraryMessages::~LibraryMessages() { take(); }

std::vector<std::string> LibraryMessages::take() {
    std::vector<std::string> lines;
    if (caught_ < 0) return lines;
    // Text still buffered must reach the file before the descriptor is switched back.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::string text;
    char block[4096];
    ::lseek(caught_, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(caught_, block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    ::close(caught_);
    // Makes a second take(), such as the destructor's, return no lines.
    saved_ = caught_ = -1;
    std::size_t start = 0;
    // "a\n\nb\n" gives "a", "" and "b"; the final break adds no empty line.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace cad
