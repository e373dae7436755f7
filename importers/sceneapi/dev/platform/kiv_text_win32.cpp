/*
 * Both conversions ask the Win32 call for the size of the result first, make a string of that size
 * and call again to fill it; a failed first call gives an empty text.
 */
#include <windows.h>

#include "kiv_text.h"

namespace kiv {

// Windows replaces an unpaired surrogate by U+FFFD and a malformed UTF-8 sequence likewise.
std::string utf16_to_utf8(std::u16string_view text) {
    // The call fails on a length of zero, so the empty text is answered here.
    if (text.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    // With an explicit length the input needs no terminator and the size counts none.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, reinterpret_cast<wchar_t*>(out.data()),
                        size);
    return out;
}

}  // namespace kiv
