// The file of a trace of the host's calls (part of the platform seam). It holds the user's model,
// so it is readable by its owner only, and a symbolic link at its path is never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kiv {

// The value of an environment variable as a UTF-8 path; empty when it is not set.
std::string environment_path(const char* variable);

class TraceFile {
  public:
    // A new file with owner-only access, or an existing regular file of the user's emptied and
    // made owner-only. Null, with the reason in `error`, when the path names a symbolic link,
    // something other than a regular file, another user's file, or cannot be opened.
    static std::unique_ptr<TraceFile> open(const std::string& utf8_path, std::string& error);

    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Writes all of it; false with the reason in `error` otherwise.
    bool write(const char* data, std::size_t size, std::string& error);

  private:
    explicit TraceFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

}  // namespace kiv
