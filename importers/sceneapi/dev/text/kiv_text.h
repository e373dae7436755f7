// The one converter between UTF-16 (the host's texts, Windows file names) and UTF-8 (every text
// inside the library and the tools). Plain C++ with no operating system below it, so that the
// library on every platform, the trace codec, sceneapi_replay and cad_export convert alike.
//
// Malformed input is replaced, never dropped and never fatal: in UTF-8, each maximal subpart of
// an ill-formed sequence becomes one U+FFFD (the Unicode Standard's recommended practice, and what
// Windows' MultiByteToWideChar does); in UTF-16, each unpaired surrogate becomes one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One code point read from the start of UTF-8 bytes.
struct Utf8Decoded {
    char32_t code;       // the code point, or U+FFFD
    std::size_t length;  // bytes taken: the sequence, or the maximal subpart (at least 1)
    bool valid;          // false when `code` replaces a malformed subpart
};

// Reads one code point from `bytes`, which must not be empty.
Utf8Decoded decode_utf8(std::string_view bytes) noexcept;

bool is_utf8(std::string_view bytes) noexcept;
// True when no surrogate is left unpaired.
bool is_utf16(std::u16string_view units) noexcept;

void append_utf8(std::string& out, char32_t code);
void append_utf16(std::u16string& out, char32_t code);

// Converts the whole text; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// Converts the whole text; each maximal subpart of a malformed sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace kiv
