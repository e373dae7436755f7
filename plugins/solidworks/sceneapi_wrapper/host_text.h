// Host texts and failure texts at the exported boundary.
#pragma once

#include <string>
#include <string_view>

#include "sceneapi_wrapper.h"

namespace sceneapi {

// The host's UTF-16 text as UTF-8, converted whole; null gives an empty text.
std::string host_text(const kiv_wchar* text);

// Copies exactly `size` bytes into the host's buffer: a shorter text is padded with NUL bytes, a
// text of the size or longer fills the buffer without a terminating NUL.
void copy_failure_text(std::string_view text, char* buffer, int size) noexcept;

}  // namespace sceneapi
