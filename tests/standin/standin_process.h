// Processes for the stand-in peers and their tests: identity, starting a renderer with extra
// environment variables, and ending and reaping it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace standin {

std::int64_t current_process_id();
// The parent's id while the parent runs; another value once it has ended (the adopting process
// on POSIX systems, 0 on Windows, which keeps the ended parent's id).
std::int64_t parent_process_id();

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts the program with no arguments and the caller's environment plus (or overridden by)
// `extra`; the process id, or -1.
std::int64_t spawn(const std::string& program, const Environment& extra);

// Ends a child of the calling process and reaps it: a polite signal, then a forceful one when it
// has not gone within `grace_ms`. Harmless for a child that has already ended.
void end_child(std::int64_t pid, int grace_ms);

// Reaps every child of the calling process that has ended; the number reaped.
int reap_ended_children();

// The calling process's environment (for the test harness and what it launches).
void set_environment(const std::string& name, const std::string& value);
void unset_environment(const std::string& name);

// Whether the calling process has that file loaded as a library.
bool library_loaded(const std::filesystem::path& file);

// True while the process exists (a zombie counts).
bool process_exists(std::int64_t pid);

// Makes the calling process adopt its descendants whose parent ends, as the library's launch
// leaves the renderer (POSIX); so they can be ended and reaped like children. Nothing on Windows,
// where a launched program stays the launcher's child.
void adopt_orphaned_descendants();

// The variable that names the process whose end ends every renderer started on its behalf.
constexpr const char* kOwnerVariable = "STANDIN_OWNER";

}  // namespace standin
