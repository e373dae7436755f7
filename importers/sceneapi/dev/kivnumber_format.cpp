/*
 * Writes numbers as text into a caller's buffer, in printf's style but through std::to_chars,
 * which ignores the locale. Each function returns the position just past its last character and
 * adds no terminating null, so calls can be chained. The floating-point functions send infinities
 * and NaNs to one shared helper first.
 */
#include "kivnumber_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kiv::numfmt {
namespace {

// printf spells the non-finite values "inf", "-inf", "nan" and "-nan".
char* format_non_finite(char* out, double value) {
    const char* text = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan")
                                         : (value < 0 ? "-inf" : "inf");
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

}  // namespace

char* format_g(char* out, double value) {
    if (!std::isfinite(value)) return format_non_finite(out, value);
    // Six significant digits with trailing zeros dropped: 0.5 gives "0.5", 1234567 gives
    // "1.23457e+06".
    return std::to_chars(out, out + kMaxG, value, std::chars_format::general, 6).ptr;
}

char* format_g(char* out, float value) { return format_g(out, static_cast<double>(value)); }

char* format_fixed16(char* out, double value) {
    if (!std::isfinite(value)) {
        // The field width of 16 only shows here: finite texts are always longer.
        char text[8];
        const std::size_t n = static_cast<std::size_t>(format_non_finite(text, value) - text);
        // Right-aligns the text: "inf" has n = 3, so 13 spaces come before it.
        std::memset(out, ' ', 16 - n);
        std::memcpy(out + 16 - n, text, n);
        return out + 16;
    }
    return std::to_chars(out, out + kMaxFixed16, value, std::chars_format::fixed, 16).ptr;
}

char* format_fixed3(char* out, double value) {
    if (!std::isfinite(value)) return format_non_finite(out, value);
    return std::to_chars(out, out + kMaxFixed16, value, std::chars_format::fixed, 3).ptr;
}

// The longest result is "-2147483648", 11 characters.
char* format_int(char* out, std::int32_t value) {
    return std::to_chars(out, out + kMaxInt, value).ptr;
}

char* format_uint(char* out, std::uint32_t value) {
    return std::to_chars(out, out + kMaxInt, value).ptr;
}

}  // namespace kiv::numfmt
