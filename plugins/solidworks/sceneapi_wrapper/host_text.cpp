/*
 * Turns the host's NUL-terminated UTF-16 into UTF-8 and fills its fixed-size buffers with failure
 * text, keeping no pointer to either.
 */
#include "host_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "kiv_text.h"

namespace sceneapi {

std::string host_text(const kiv_wchar* text) {
    if (!text) return {};
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    static_assert(sizeof(kiv_wchar) == sizeof(char16_t), "host texts are UTF-16");
    std::u16string units(length, u'\0');
    // Copied as bytes because kiv_wchar is wchar_t on Windows, a type distinct from char16_t.
    std::memcpy(units.data(), text, length * sizeof(char16_t));
    return kiv::utf16_to_utf8(units);
}

void copy_failure_text(std::string_view text, char* buffer, int size) noexcept {
    if (!buffer || size <= 0) return;
    const std::size_t capacity = static_cast<std::size_t>(size);
    const std::size_t n = std::min(capacity, text.size());
    std::memcpy(buffer, text.data(), n);
    // With size 8, a 5-byte text gets 3 NULs and an 8-byte one none.
    std::memset(buffer + n, 0, capacity - n);
}

}  // namespace sceneapi
