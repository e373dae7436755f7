// The file of a trace of the host's calls (part of the platform seam). It holds the user's model,
// so it is readable by its owner only, and what is at its path is never opened for writing: a new
// file is made under a temporary name beside it and renamed over the name, so that a symbolic link
// is never followed, a FIFO or device never blocks, and a reader of an earlier trace keeps reading
// that one.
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
    // A new, empty file with owner-only access at `utf8_path`, in place of an earlier regular
    // file of the user's there. When that earlier file is a trace that another process is still
    // writing, the new one is made beside it, with "-" and this process's identifier before the
    // extension (path() tells). Null, with the reason in `error`, when the path names a symbolic
    // link, something other than a regular file, another user's file, or the file cannot be made.
    static std::unique_ptr<TraceFile> create(const std::string& utf8_path, std::string& error);

    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Writes all of it; false with the reason in `error` otherwise, and in `done` how much of it
    // went into the file before the failure.
    bool write(const char* data, std::size_t size, std::string& error, std::size_t& done);

    // Cuts the file back to its first `size` bytes and writes on from there; false when it
    // cannot.
    bool truncate(std::uint64_t size);

    // Where the file is: the path it was asked for, or the one beside it.
    const std::string& path() const { return path_; }

  private:
    TraceFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_;
    std::string path_;
};

// The name beside `path` for the trace of the process `id`: "t.jsonl" gives "t-1234.jsonl".
inline std::string trace_path_of_process(const std::string& path, std::uint32_t id) {
    const auto folder_end = path.find_last_of("/\\");
    const auto name_start = folder_end == std::string::npos ? 0 : folder_end + 1;
    auto dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name_start) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(id) + path.substr(dot);
}

}  // namespace kiv
