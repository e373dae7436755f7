#include "kivnumber_format.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "kivnumber_arith.h"
#include "kivnumber_tables.h"

// The digit words below are assembled with shifts and stored with one memcpy each. Windows runs
// on little-endian processors only.
#if defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the digit words assume little endian");
#elif !defined(_WIN32)
#error "the digit words assume a little-endian target"
#endif

namespace kiv::numfmt {
namespace {

using detail::kDigits;

void store8(char* out, std::uint64_t word) { std::memcpy(out, &word, sizeof word); }
void store4(char* out, std::uint32_t word) { std::memcpy(out, &word, sizeof word); }

// printf spells the non-finite values "inf", "-inf", "nan" and "-nan".
char* format_non_finite(char* out, double value) {
    const char* text =
        std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : (value < 0 ? "-inf" : "inf");
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

// "%g" through the standard library, for the rare values the fast path cannot decide.
KIV_NOINLINE char* format_g_exact(char* out, double value) {
    if (!std::isfinite(value)) return format_non_finite(out, value);
    return std::to_chars(out, out + kMaxG, value, std::chars_format::general, 6).ptr;
}

// The six digits of 0 to 999999, leading zeros included, in one word (its top byte may carry
// a length, see below).
std::uint64_t six_digit_word(std::uint32_t value) {
    const std::uint32_t high = value / 1000;
    return kDigits.groups[high] | kDigits.low_groups[value - high * 1000];
}

// "%g" of six significant digits d (100000 to 999999) with decimal exponent x, trailing zeros
// dropped. The digit word may carry a length byte in its top byte: every store puts that byte
// past the end of the text.
char* write_six_digits(char* out, std::uint32_t d, int x) {
    const std::uint64_t digits = six_digit_word(d);
    unsigned length = static_cast<unsigned>(digits >> 56);
    if (KIV_UNLIKELY(length == 0)) length = kDigits.significant[d / 1000];
    if (x >= 0 && x < 6) {
        const unsigned whole = static_cast<unsigned>(x) + 1;
        store8(out, digits);
        if (length <= whole) return out + whole;
        // The fraction digits again, one place on, behind the point.
        store8(out + whole + 1, digits >> (8 * whole));
        out[whole] = '.';
        return out + length + 1;
    }
    if (x < 0 && x >= -4) {
        std::memcpy(out, "0.000000", 8);
        out += 1 - x;
        store8(out, digits);
        return out + length;
    }
    store8(out, digits);
    if (length > 1) {
        store8(out + 2, digits >> 8);
        out[1] = '.';
        out += length + 1;
    } else {
        out += 1;
    }
    // A float's decimal exponent has at most two digits, which is also printf's minimum.
    const std::uint32_t magnitude = static_cast<std::uint32_t>(x < 0 ? -x : x);
    const std::uint32_t sign = x < 0 ? '-' : '+';
    store4(out, 'e' | sign << 8 | ((kDigits.groups[magnitude] << 8) & 0xFFFF0000));
    return out + 4;
}

// The digits of a group below 1000 without leading zeros.
char* write_leading_group(char* out, std::uint32_t g) {
    const unsigned length = 1 + (g >= 10) + (g >= 100);
    store4(out, kDigits.groups[g] >> (8 * (3 - length)));
    return out + length;
}

// Six digits, leading zeros included; the length byte of the digit word lands past the end.
char* write_six(char* out, std::uint32_t value) {
    store8(out, six_digit_word(value));
    return out + 6;
}

char* write_group(char* out, std::uint32_t g) {
    store4(out, kDigits.groups[g]);
    return out + 3;
}

}  // namespace

// The float is m * 2^e; its binade's table entry gives the decimal exponent k and a constant
// whose product with m is |x| * 10^(5-k): the six digits in the high word, the rest in the low.
char* format_g(char* out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char* const start = out;
    *out = '-';
    out += bits >> 31;
    bits &= 0x7FFFFFFF;
    // A 64-bit exponent lets the table's offset fold into the address.
    std::ptrdiff_t exponent = bits >> 23;
    std::uint32_t mantissa = (bits & 0x7FFFFF) | 0x800000;
    if (KIV_UNLIKELY(static_cast<std::size_t>(exponent) - 1 >= 254)) {
        if (bits == 0) {
            *out = '0';
            return out + 1;
        }
        if (exponent == 255) return format_non_finite(start, value);
        mantissa = bits;
        const int shift = 23 - static_cast<int>(detail::highest_bit(mantissa));
        mantissa <<= shift;
        exponent = 1 - shift;
    }
    const detail::Binade& binade = detail::kBinades[exponent - detail::kLowestExponent];
    const unsigned upper = mantissa >= binade.threshold;
    int k = binade.k0 + static_cast<int>(upper);
    const auto [whole, fraction] = detail::multiply(mantissa, binade.scale[upper]);
    std::uint32_t digits = static_cast<std::uint32_t>(whole + (fraction >> 63));
    // A rounded scale is off by less than 2^23 in the fraction, so only near a half is there
    // anything to decide: an exact tie goes to even, a rounded scale to the exact path.
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    constexpr std::uint64_t kMargin = std::uint64_t{1} << 24;
    if (KIV_UNLIKELY(fraction - kHalf + kMargin <= 2 * kMargin)) {
        if ((binade.inexact >> upper) & 1u)
            return format_g_exact(start, static_cast<double>(value));
        if (fraction == kHalf) digits = static_cast<std::uint32_t>(whole + (whole & 1));
    }
    if (KIV_UNLIKELY(digits == 1000000)) {
        digits = 100000;
        ++k;
    }
    return write_six_digits(out, digits, k);
}

char* format_g(char* out, double value) {
    // Values that are floats, the common case, take the float path.
    if (std::fabs(value) <= FLT_MAX) {
        const float narrow = static_cast<float>(value);
        if (static_cast<double>(narrow) == value) return format_g(out, narrow);
    }
    return format_g_exact(out, value);
}

char* format_fixed16(char* out, double value) {
    if (!std::isfinite(value)) {
        // The field width of 16 only shows here: finite texts are always longer.
        char text[8];
        const std::size_t n = static_cast<std::size_t>(format_non_finite(text, value) - text);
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

// Below 10^8 the digits, leading zeros included, make one word; shifting the leading zeros out and
// storing the whole word writes the text, whatever its length.
char* format_uint(char* out, std::uint32_t value) {
    // Six digits, the usual index of a large mesh, need neither a length nor a shift.
    if (KIV_LIKELY(value - 100000 < 900000)) return write_six(out, value);
    const std::uint64_t length =
        (value + detail::kDigitCount.entry[detail::highest_bit(value | 1)]) >> 32;
    if (KIV_LIKELY(value < 1000000)) {
        store8(out, six_digit_word(value) >> (8 * (6 - length)));
        return out + length;
    }
    if (KIV_UNLIKELY(value >= 100000000)) {
        // Nine or ten digits, group by group; the length byte's store would leave the room.
        std::uint32_t rest = value;
        if (value >= 1000000000) {
            *out++ = static_cast<char>('0' + value / 1000000000);
            rest = value % 1000000000;
            out = write_group(out, rest / 1000000);
        } else {
            out = write_leading_group(out, value / 1000000);
        }
        rest %= 1000000;
        out = write_group(out, rest / 1000);
        return write_group(out, rest % 1000);
    }
    // Seven or eight digits: the one or two above 10^6, then six.
    const std::uint32_t top = value / 1000000;
    const std::uint32_t rest = value - top * 1000000;
    store4(out, kDigits.groups[top] >> (8 * (9 - length)));
    return write_six(out + (length - 6), rest);
}

char* format_int(char* out, std::int32_t value) {
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (KIV_LIKELY(bits - 100000 < 900000)) return write_six(out, bits);
    *out = '-';
    out += bits >> 31;
    return format_uint(out, value < 0 ? 0u - bits : bits);
}

}  // namespace kiv::numfmt
