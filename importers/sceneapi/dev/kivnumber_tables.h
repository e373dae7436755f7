// Compile-time tables of the number formatter: three-digit groups, and for every binary exponent
// of a 32-bit float the decimal exponent and the scale factors that turn its mantissa into the
// six significant digits of "%g". Internal to kivnumber_format.cpp and its tests.
#pragma once

#include <array>
#include <cstdint>

namespace kiv::numfmt::detail {

__extension__ typedef unsigned __int128 u128;

// "000" to "999" in the low three bytes of a word (first digit lowest, so a little-endian store
// writes them in order); the top byte is the count of digits left once trailing zeros are dropped
// (0 for "000").
constexpr std::array<std::uint32_t, 1000> make_digit_groups() {
    std::array<std::uint32_t, 1000> groups{};
    for (std::uint32_t i = 0; i < 1000; ++i) {
        const std::uint32_t d[3] = {i / 100, i / 10 % 10, i % 10};
        std::uint32_t significant = 3;
        while (significant > 0 && d[significant - 1] == 0) --significant;
        groups[i] = (d[0] + '0') | (d[1] + '0') << 8 | (d[2] + '0') << 16 | significant << 24;
    }
    return groups;
}

inline constexpr std::array<std::uint32_t, 1000> kDigitGroups = make_digit_groups();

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

struct Quotient {
    u128 floor;
    bool exact;
    bool round_up;  // the remainder is at least a half
};

constexpr u128 pow5(int n) {
    u128 p = 1;
    for (int i = 0; i < n; ++i) p *= 5;
    return p;
}

// 5^five * 2^two as floor, exactness and rounding direction. Only the two sides of a fraction
// are stored, so the sizes stay within 128 bits for every exponent a float needs.
constexpr Quotient divide(int five, int two) {
    const u128 num = pow5(five > 0 ? five : 0);
    const u128 den = pow5(five < 0 ? -five : 0) << (two < 0 ? -two : 0);
    u128 q = num / den;
    u128 r = num % den;
    for (int i = 0; i < two; ++i) {
        q <<= 1;
        r <<= 1;
        if (r >= den) {
            r -= den;
            q |= 1;
        }
    }
    return {q, r == 0, 2 * r >= den};
}

// Smallest mantissa m with m * 2^e >= 10^k.
constexpr u128 first_mantissa_reaching(int k, int e) {
    const Quotient q = divide(k, k - e);
    return q.floor + (q.exact ? 0 : 1);
}

constexpr Binade make_binade(int e) {
    constexpr u128 kLowest = u128{1} << 23;
    // floor(log10(2^(e+23))): start from an estimate and settle it exactly.
    int k0 = (e + 23) * 30103 / 100000;
    while (first_mantissa_reaching(k0 + 1, e) <= kLowest) ++k0;
    while (first_mantissa_reaching(k0, e) > kLowest) --k0;
    Binade b{};
    b.k0 = static_cast<std::int16_t>(k0);
    b.threshold = static_cast<std::uint32_t>(first_mantissa_reaching(k0 + 1, e));
    for (int i = 0; i < 2; ++i) {
        const int k = k0 + i;
        const Quotient q = divide(5 - k, 69 - k + e);
        b.scale[i] = static_cast<std::uint64_t>(q.floor + (q.round_up ? 1 : 0));
        if (!q.exact) b.inexact = static_cast<std::uint8_t>(b.inexact | 1 << i);
    }
    return b;
}

// Indexed by the biased exponent minus kLowestExponent.
constexpr std::array<Binade, kBinadeCount> make_binades() {
    std::array<Binade, kBinadeCount> table{};
    for (int i = 0; i < kBinadeCount; ++i) table[i] = make_binade(i + kLowestExponent - 150);
    return table;
}

inline constexpr std::array<Binade, kBinadeCount> kBinades = make_binades();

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
