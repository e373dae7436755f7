// Number texts of the scene format, byte-identical to printf in the "C" locale and independent of
// the process locale. Each function writes at out and returns the end of what it wrote (no NUL).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv::numfmt {

// Room that one call may need: "%g" texts are short; "%16.16f" of a large double is not. A call
// may write anywhere in its room (whole words at a time), not only the text it returns.
constexpr std::size_t kMaxG = 32;
constexpr std::size_t kMaxFixed16 = 352;
constexpr std::size_t kMaxInt = 12;

// "%g" of a 32-bit float widened to double.
char* format_g(char* out, float value);
// "%g" of a 64-bit float.
char* format_g(char* out, double value);
// "%16.16f" of a 64-bit float.
char* format_fixed16(char* out, double value);
// "%.3f" of a 64-bit float.
char* format_fixed3(char* out, double value);
// "%d".
char* format_int(char* out, std::int32_t value);
// "%u".
char* format_uint(char* out, std::uint32_t value);

// `n` values separated by one blank: "%g" of floats and doubles, "%d" of integers.
inline char* format_value(char* out, float value) { return format_g(out, value); }
inline char* format_value(char* out, double value) { return format_g(out, value); }
inline char* format_value(char* out, std::int32_t value) { return format_int(out, value); }
template <typename T>
char* format_spaced(char* out, const T* values, int n) {
    for (int i = 0; i < n; ++i) {
        if (i > 0) *out++ = ' ';
        out = format_value(out, values[i]);
    }
    return out;
}

}  // namespace kiv::numfmt
