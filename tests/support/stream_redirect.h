// Points a standard stream's descriptor at a file for the life of the object.
#pragma once

#include <filesystem>

namespace testing_support {

class StreamRedirect {
  public:
    // fd is 1 (standard output) or 2 (standard error).
    StreamRedirect(int fd, const std::filesystem::path& file);
    ~StreamRedirect();
    StreamRedirect(const StreamRedirect&) = delete;
    StreamRedirect& operator=(const StreamRedirect&) = delete;

  private:
    int fd_;
    int saved_;
};

}  // namespace testing_support
