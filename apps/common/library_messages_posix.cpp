/*
 * Points the standard error descriptor at a temporary file that has already lost its name, then
 * reads the file back. The constructor saves the old descriptor, take() restores it and collects
 * the text, and the destructor prints what nobody took.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "library_messages.h"

namespace tool {

LibraryMessages::LibraryMessages() {
    std::fflush(stderr);
    const char* folder = std::getenv("TMPDIR");
    std::string name =
        std::string(folder && *folder ? folder : "/tmp") + "/sceneapi_messages_XXXXXX";
    caught_ = ::mkstemp(name.data());
    if (caught_ < 0) return;
    ::unlink(name.c_str());
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ < 0 || ::dup2(caught_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) ::close(saved_);
        ::close(caught_);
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
    // Flushed while the descriptor still leads to the file, so that text waiting in stderr is
    // caught too.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    char block[4096];
    ::lseek(caught_, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(caught_, block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    ::close(caught_);
    // Marks the catch as over: a second take(), or the destructor's, returns empty.
    saved_ = caught_ = -1;
    return text;
}

}  // namespace tool
