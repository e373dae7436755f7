// System utilities over files, numbers and sleeping, so that the registry reader, the loader, the
// connection and the log never call the platform directly (part of the platform seam). Paths are
// UTF-16 texts. Nothing here throws on a platform failure: results say what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kiv {

// The separator wherever the library joins paths: a backslash on Windows, '/' elsewhere.
#if defined(_WIN32)
constexpr char16_t kPathSeparator = u'\\';
#else
constexpr char16_t kPathSeparator = u'/';
#endif

// True when the path exists and is a folder.
bool is_directory(const std::u16string& path);
// True when the path can be opened for reading as a file (a folder cannot).
bool is_readable_file(const std::u16string& path);
// The file's size in bytes; 0 when it cannot be opened.
std::uint64_t file_size(const std::u16string& path);
// Opens a log for appending text, creating it when it is missing; a file of `restart_bytes` or
// more is emptied first. Only a regular file of its own is opened: elsewhere than on Windows a
// symbolic link is not followed and a named pipe is refused without blocking. Null on failure,
// with errno set.
std::FILE* open_log_file(const std::u16string& path, std::uint64_t restart_bytes);
// The path in the narrow code page of the platform's file functions (UTF-8 here).
std::string file_name_text(const std::u16string& path);

// The C library's text for an errno value, as strerror gives it but safe on any thread.
std::string error_number_text(int error_number);

// One line for a developer watching the process: on Windows the debugger's output
// (OutputDebugStringW, seen in a debugger or DebugView) and the standard error stream; elsewhere
// the standard error stream. The line end is added. Never fails.
void developer_message(const std::string& utf8_line) noexcept;

// Folder, one separator, name; nothing is removed or added otherwise.
std::u16string join_path(const std::u16string& folder, const std::u16string& name);
// The C library's text-to-long reading: leading white space, an optional sign, then digits of the
// base (0 picks 8, 10 or 16 from the prefix) up to the first other character; no digits give 0 and
// values beyond 32 bits are clamped. `end`, when given, receives the index after the number (0
// when there was none).
std::int32_t to_int(const std::u16string& text, std::size_t* end = nullptr, int base = 10);
// The decimal form of the number.
std::u16string int_to_text(std::int32_t value);

// Suspends the calling thread.
void sleep_ms(std::uint32_t milliseconds);

}  // namespace kiv
