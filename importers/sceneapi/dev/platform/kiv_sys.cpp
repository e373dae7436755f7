// The system utilities that need no operating-system call.
#include "kiv_sys.h"

#include <cstdio>
#include <limits>

namespace kiv {
namespace {

bool is_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The value of c as a digit in any base up to 36, or 36 when it is none.
int digit_value(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 36;
}

}  // namespace

std::u16string join_path(const std::u16string& folder, const std::u16string& name) {
    std::u16string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    path += kPathSeparator;
    path += name;
    return path;
}

std::int32_t to_int(const std::u16string& text, std::size_t* end, int base) {
    if (end) *end = 0;
    if (base < 0 || base == 1 || base > 36) return 0;
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // A "0x" prefix counts only when a hex digit follows; otherwise the 0 alone is the number.
    const bool hex_prefix = i + 2 < text.size() && text[i] == u'0' &&
                            (text[i + 1] == u'x' || text[i + 1] == u'X') &&
                            digit_value(text[i + 2]) < 16;
    if (base == 0) base = hex_prefix ? 16 : (i < text.size() && text[i] == u'0') ? 8 : 10;
    if (base == 16 && hex_prefix) i += 2;

    // Accumulated as a magnitude in 64 bits, saturating just past the 32-bit range.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    const std::size_t first_digit = i;
    while (i < text.size() && digit_value(text[i]) < base) {
        magnitude = magnitude * base + digit_value(text[i]);
        if (magnitude > kLimit) magnitude = kLimit;
        ++i;
    }
    if (i == first_digit) return 0;
    if (end) *end = i;
    if (negative) return static_cast<std::int32_t>(-magnitude);
    return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::max()
                               : static_cast<std::int32_t>(magnitude);
}

std::u16string int_to_text(std::int32_t value) {
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    return std::u16string(buffer, buffer + (n > 0 ? n : 0));
}

}  // namespace kiv
