// Compile-time tables of the number formatter: three-digit groups, and for every binary exponent
// of a 32-bit float the decimal exponent and the scale factors that turn its mantissa into the
// six significant digits of "%g". Internal to kivnumber_format.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace kiv::numfmt::detail {

constexpr std::uint32_t significant_digits(std::uint32_t group) {
    if (group == 0) return 0;
    std::uint32_t n = 3;
    for (; group % 10 == 0; group /= 10) --n;
    return n;
}

constexpr std::uint32_t group_chars(std::uint32_t g) {
    return (g / 100 + '0') | (g / 10 % 10 + '0') << 8 | (g % 10 + '0') << 16;
}

// Three-digit groups "000" to "999". groups[g] holds the characters in bytes 0 to 2 (first digit
// lowest, so a little-endian store writes them in order); low_groups[g] holds them in bytes 3 to
// 5, so that groups[high] | low_groups[low] is a word of six digits, and in byte 7 the length of
// those six digits once trailing zeros are dropped (0 when low is "000"; significant[high] then
// gives it).
struct DigitTables {
    std::uint32_t groups[1000];
    std::uint64_t low_groups[1000];
    std::uint8_t significant[1000];
};

constexpr DigitTables make_digit_tables() {
    DigitTables t{};
    for (std::uint32_t g = 0; g < 1000; ++g) {
        const std::uint64_t length = g == 0 ? 0 : 3 + significant_digits(g);
        t.groups[g] = group_chars(g);
        t.low_groups[g] = std::uint64_t{group_chars(g)} << 24 | length << 56;
        t.significant[g] = static_cast<std::uint8_t>(significant_digits(g));
    }
    return t;
}

inline constexpr DigitTables kDigits = make_digit_tables();

// Decimal digit counts by binary length: for x with highest set bit b, (x + entry[b]) >> 32
// is the number of digits of x. An entry holds the count d of 2^b in its high word and 2^32 - 10^d
// in its low word, so the addition carries exactly when x reaches 10^d.
struct DigitCountTable {
    std::uint64_t entry[32];
};

constexpr DigitCountTable make_digit_count_table() {
    DigitCountTable t{};
    for (int b = 0; b < 32; ++b) {
        const std::uint64_t low = std::uint64_t{1} << b;
        std::uint64_t d = 1;
        std::uint64_t power = 10;
        for (; power <= low; power *= 10) ++d;
        constexpr std::uint64_t kWord = std::uint64_t{1} << 32;
        const std::uint64_t carry = power < kWord ? kWord - power : 0;
        t.entry[b] = d << 32 | carry;
    }
    return t;
}

inline constexpr DigitCountTable kDigitCount = make_digit_count_table();

// A float is m * 2^e with the mantissa m in [2^23, 2^24) (subnormals normalised, so e runs from
// -172 to 104). Its binade [2^(e+23), 2^(e+24)) spans less than one decade: the decimal exponent
// k of a value is k0 below the mantissa `threshold` and k0 + 1 from it up. scale[i] is
// 10^(5-k) * 2^(64+e) for k = k0 + i, so that m * scale[i] is |x| * 10^(5-k) with the binary point
// at bit 64. It is exact where that product is an integer (5 - k >= 0 and enough powers of two);
// elsewhere it is rounded to nearest and bit i of `inexact` is set.
struct Binade {
    std::uint64_t scale[2];
    std::uint32_t threshold;
    std::int16_t k0;
    std::uint8_t inexact;
};

// Biased exponents run from 1 to 254, and down to -22 for subnormals once normalised.
constexpr int kLowestExponent = -22;
constexpr int kBinadeCount = 254 - kLowestExponent + 1;

// An unsigned 128-bit integer for the generator's exact arithmetic, in plain C++ so that every
// compiler builds the same tables.
struct Wide {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

constexpr Wide wide(std::uint64_t value) { return {0, value}; }
constexpr bool operator<(Wide a, Wide b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}
constexpr bool operator==(Wide a, Wide b) { return a.high == b.high && a.low == b.low; }
constexpr Wide operator+(Wide a, Wide b) {
    const std::uint64_t low = a.low + b.low;
    return {a.high + b.high + (low < a.low ? 1 : 0), low};
}
constexpr Wide operator-(Wide a, Wide b) {
    return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}
constexpr Wide twice(Wide a) { return {a.high << 1 | a.low >> 63, a.low << 1}; }
constexpr bool bit(Wide a, int i) { return ((i < 64 ? a.low >> i : a.high >> (i - 64)) & 1) != 0; }
constexpr int bit_length(std::uint64_t word) {
    int n = 0;
    for (; word != 0; word >>= 1) ++n;
    return n;
}
constexpr int bit_length(Wide a) {
    return a.high != 0 ? 64 + bit_length(a.high) : bit_length(a.low);
}

constexpr Wide pow5(int n) {
    Wide p = wide(1);
    for (int i = 0; i < n; ++i) p = twice(twice(p)) + p;
    return p;
}

struct Quotient {
    Wide floor;
    bool exact;
    bool round_up;  // the remainder is at least a half
};

// 5^five * 2^two as floor, exactness and rounding direction, by long division: the numerator's
// bits from the top, then a positive power of two as that many zero bits. Numerator, denominator
// and quotient stay within 128 bits for every exponent a float needs.
constexpr Quotient divide(int five, int two) {
    const Wide num = pow5(five > 0 ? five : 0);
    Wide den = pow5(five < 0 ? -five : 0);
    for (int i = 0; i < -two; ++i) den = twice(den);
    Wide q;
    Wide r;
    for (int i = bit_length(num) - 1; i >= -(two > 0 ? two : 0); --i) {
        r = twice(r) + wide(i >= 0 && bit(num, i) ? 1 : 0);
        q = twice(q);
        if (!(r < den)) {
            r = r - den;
            q.low |= 1;
        }
    }
    return {q, r == Wide{}, !(twice(r) < den)};
}

// Smallest mantissa m with m * 2^e >= 10^k.
constexpr Wide first_mantissa_reaching(int k, int e) {
    const Quotient q = divide(k, k - e);
    return q.floor + wide(q.exact ? 0 : 1);
}

constexpr Binade make_binade(int e) {
    constexpr Wide kLowest = wide(1u << 23);
    // floor(log10(2^(e+23))): start from an estimate and settle it exactly.
    int k0 = (e + 23) * 30103 / 100000;
    while (!(kLowest < first_mantissa_reaching(k0 + 1, e))) ++k0;
    while (kLowest < first_mantissa_reaching(k0, e)) --k0;
    Binade b{};
    b.k0 = static_cast<std::int16_t>(k0);
    b.threshold = static_cast<std::uint32_t>(first_mantissa_reaching(k0 + 1, e).low);
    for (int i = 0; i < 2; ++i) {
        const int k = k0 + i;
        const Quotient q = divide(5 - k, 69 - k + e);
        b.scale[i] = (q.floor + wide(q.round_up ? 1 : 0)).low;
        if (!q.exact) b.inexact = static_cast<std::uint8_t>(b.inexact | 1 << i);
    }
    return b;
}

// Indexed by the biased exponent minus kLowestExponent. Each binade is a constant of its own, so
// that no compiler's limit on the steps of one constant evaluation applies to the whole table.
template <int I>
inline constexpr Binade kBinade = make_binade(I + kLowestExponent - 150);

template <int... I>
constexpr std::array<Binade, sizeof...(I)> gather_binades(std::integer_sequence<int, I...>) {
    return {{kBinade<I>...}};
}

inline constexpr std::array<Binade, kBinadeCount> kBinades =
    gather_binades(std::make_integer_sequence<int, kBinadeCount>{});

// Guards against a silent overflow in the generator: every scale keeps m * scale below 2^85 and
// every threshold lies in or just above its binade.
constexpr bool binades_are_sound() {
    for (const Binade& b : kBinades) {
        if (b.threshold <= (1u << 23) || b.threshold > (1u << 27)) return false;
        for (std::uint64_t s : b.scale)
            if (s < (std::uint64_t{1} << 50) || s >= (std::uint64_t{1} << 61)) return false;
    }
    return true;
}
static_assert(binades_are_sound(), "float binade table out of range");

}  // namespace kiv::numfmt::detail
