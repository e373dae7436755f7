// The few operations of the number formatter that compilers spell differently: branch hints, the
// highest set bit, and the product of a float's mantissa with a 64-bit scale. GCC and clang get
// them from __int128 and their builtins; other compilers (Microsoft's), or any build configured
// with SCENEAPI_PORTABLE_NUMBERS, get plain C++ that gives the same results. Internal to the
// formatter.
#pragma once

#include <cstdint>

#if !defined(KIV_NUMFMT_PORTABLE)
#if (defined(__GNUC__) || defined(__clang__)) && defined(__SIZEOF_INT128__)
#define KIV_NUMFMT_PORTABLE 0
#else
#define KIV_NUMFMT_PORTABLE 1
#endif
#endif

#if KIV_NUMFMT_PORTABLE
#define KIV_LIKELY(condition) (condition)
#define KIV_UNLIKELY(condition) (condition)
#else
#define KIV_LIKELY(condition) __builtin_expect(static_cast<bool>(condition), 1)
#define KIV_UNLIKELY(condition) __builtin_expect(static_cast<bool>(condition), 0)
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define KIV_NOINLINE __declspec(noinline)
#elif defined(__GNUC__) || defined(__clang__)
#define KIV_NOINLINE __attribute__((noinline))
#else
#define KIV_NOINLINE
#endif

namespace kiv::numfmt::detail {

// The index of the highest set bit of x, which is not 0.
inline unsigned highest_bit(std::uint32_t x) {
#if KIV_NUMFMT_PORTABLE
    unsigned n = 0;
    for (unsigned step = 16; step > 1; step /= 2) {
        if (x >> step) {
            n += step;
            x >>= step;
        }
    }
    return n + (x >> 1);
#else
    return 31 ^ static_cast<unsigned>(__builtin_clz(x));
#endif
}

// m * scale as a fixed-point number with its binary point at bit 64.
struct Product {
    std::uint64_t whole;
    std::uint64_t fraction;
};

// m is a float's mantissa (below 2^24) and scale lies below 2^61.
inline Product multiply(std::uint32_t m, std::uint64_t scale) {
#if KIV_NUMFMT_PORTABLE
    // Two partial products from the 32-bit halves of the scale: below 2^56 and 2^53, so their
    // sum carries nothing out of 64 bits.
    const std::uint64_t low = m * (scale & 0xFFFFFFFF);
    const std::uint64_t high = m * (scale >> 32);
    return {(high + (low >> 32)) >> 32, (high << 32) + low};
#else
    __extension__ typedef unsigned __int128 u128;
    const u128 product = u128{m} * scale;
    return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#endif
}

}  // namespace kiv::numfmt::detail
