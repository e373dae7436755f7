// The text of the last failure on each thread, which getErrorText hands to the host: set by a
// failed open, a failed close and a failed connection, emptied when a scene opens.
#pragma once

#include <cstddef>
#include <exception>
#include <string_view>

namespace sceneapi {

// The most the text keeps, in bytes; a longer one is cut at a whole UTF-8 character.
constexpr std::size_t kFailureTextLimit = 4095;

// Keeps the text as the calling thread's last failure; line ends at its end are dropped.
void keep_failure(std::string_view text) noexcept;
// What a host is told of an exception: a file's failure with its path and reason, else what().
void keep_failure(const std::exception& failure) noexcept;
void clear_failure() noexcept;
// The calling thread's last failure, or an empty text.
std::string_view kept_failure() noexcept;

// Copies the kept text and a NUL into `buffer`, cut at a whole UTF-8 character to fit `size`
// bytes; nothing when the buffer is null or the size not positive. Returns the whole text's length.
int copy_kept_failure(char* buffer, int size) noexcept;

}  // namespace sceneapi
