// Conversion between the host's UTF-16 texts and the UTF-8 texts used inside the library
// (part of the platform seam: Win32 conversion calls on Windows, a small converter elsewhere).
#pragma once

#include <string>
#include <string_view>

namespace kiv {

// Converts the whole text; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// Converts the whole text; a malformed sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace kiv
