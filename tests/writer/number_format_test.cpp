// The number texts of the writer against the C library's printf in the "C" locale.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "kivnumber_format.h"

namespace numfmt = kiv::numfmt;

namespace {

template <class T>
std::string printed(const char* format, T value) {
    char text[512];
    const int n = std::snprintf(text, sizeof text, format, value);
    std::string out(text, static_cast<std::size_t>(n));
    // A NaN with its sign bit set reads "-nan", as glibc writes it: the writer's texts are the
    // same on every system, while Windows' runtime drops that sign.
    if constexpr (std::is_floating_point_v<T>) {
        const std::size_t at = out.find("nan");
        if (std::isnan(value) && std::signbit(value) && at != std::string::npos &&
            out.find('-') == std::string::npos) {
            if (at > 0 && out[at - 1] == ' ') {
                out[at - 1] = '-';  // within the field width
            } else {
                out.insert(at, 1, '-');
            }
        }
    }
    return out;
}

// Each call gets exactly its documented room on the heap, so the sanitizer sees a write past it.
template <class T>
std::string formatted(char* (*format)(char*, T), T value, std::size_t room) {
    std::vector<char> buffer(room);
    return std::string(buffer.data(), format(buffer.data(), value));
}

std::string g(float v) { return formatted<float>(numfmt::format_g, v, numfmt::kMaxG); }
std::string g(double v) { return formatted<double>(numfmt::format_g, v, numfmt::kMaxG); }
std::string fixed16(double v) { return formatted(numfmt::format_fixed16, v, numfmt::kMaxFixed16); }
std::string fixed3(double v) { return formatted(numfmt::format_fixed3, v, numfmt::kMaxFixed16); }
std::string int_text(std::int32_t v) { return formatted(numfmt::format_int, v, numfmt::kMaxInt); }
std::string uint_text(std::uint32_t v) {
    return formatted(numfmt::format_uint, v, numfmt::kMaxInt);
}

float from_bits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::uint32_t bits_of(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

std::string hex(std::uint32_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", bits);
    return text;
}

// Compares many floats with one reused buffer and keeps the first mismatches for the report.
class FloatSweep {
  public:
    void check(float v) {
        ++checked_;
        const std::string ours(room_.data(), numfmt::format_g(room_.data(), v));
        const std::string expected = printed("%g", static_cast<double>(v));
        if (ours == expected) return;
        if (++mismatches_ <= 10)
            report_ += hex(bits_of(v)) + ": " + ours + " != " + expected + "\n";
    }
    void check_bits(std::uint32_t bits) { check(from_bits(bits)); }
    std::size_t checked() const { return checked_; }
    std::size_t mismatches() const { return mismatches_; }
    const std::string& report() const { return report_; }

  private:
    std::vector<char> room_ = std::vector<char>(numfmt::kMaxG);
    std::size_t checked_ = 0;
    std::size_t mismatches_ = 0;
    std::string report_;
};

class NumberFormat : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C"); }
};

}  // namespace

TEST_F(NumberFormat, FloatGeneralMatchesPrintf) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float cases[] = {
        0.0f, -0.0f, 1.0f, -1.0f, 0.001f, 0.1f, 0.5f, 2.5f, 100.0f, 123456.0f, 1234567.0f,
        // Exact ties of the sixth digit, to even both ways, and carries into the next decade.
        8.015625f, 8.046875f, 0.0009765625f, 100000.5f, 100001.5f, 999999.5f, 99999.95f, 9.999995f,
        std::nextafter(9.999995f, 0.0f), std::nextafter(9.999995f, 20.0f),
        // The 1e-5 and 1e6 edges of the fixed form, around the rounded value.
        1e-5f, std::nextafter(1e-5f, 0.0f), 9.99999e-6f, 9.999995e-6f, 0.0001f,
        std::nextafter(0.0001f, 0.0f), 0.000099999f, 999999.0f, std::nextafter(999999.5f, 1e7f),
        1e6f, 1000005.0f, 1000015.0f, 16777215.0f, 1e10f,
        // The ends of the range, subnormals and the non-finite values.
        FLT_MAX, -FLT_MAX, 1e38f, FLT_MIN, std::nextafter(FLT_MIN, 0.0f),
        std::numeric_limits<float>::denorm_min(), 1e-40f, -3.5e-42f, 1e-20f,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), nan,
        std::copysign(nan, -1.0f), from_bits(0x7FA00001), from_bits(0xFFC00001)};
    for (float v : cases) {
        const std::string expected = printed("%g", static_cast<double>(v));
        EXPECT_EQ(g(v), expected) << hex(bits_of(v));
        EXPECT_EQ(g(static_cast<double>(v)), expected) << "as double: " << hex(bits_of(v));
    }
}

TEST_F(NumberFormat, DoubleGeneralMatchesPrintf) {
    const double cases[] = {0.1,
                            1.0 / 3,
                            -2.0 / 3,
                            123456.5,
                            123457.5,
                            0.30000000000000004,
                            1e-5,
                            9.999995e-6,
                            999999.4999999999,
                            1e16,
                            1e100,
                            1e300,
                            -1e-300,
                            DBL_MAX,
                            DBL_MIN,
                            std::numeric_limits<double>::denorm_min(),
                            3.4028235677973366e38,
                            1e-46,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double v : cases) EXPECT_EQ(g(v), printed("%g", v)) << printed("%.17g", v);
}

TEST_F(NumberFormat, FixedMatchesPrintf) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {0.0,
                            -0.0,
                            0.5,
                            1.0 / 3,
                            -2.5,
                            0.0005,
                            2.0005,
                            0.00049999999999999,
                            1e17,
                            1e22,
                            123456789.123456789,
                            1e300,
                            DBL_MAX,
                            -DBL_MAX,
                            1e-300,
                            std::numeric_limits<double>::denorm_min(),
                            inf,
                            -inf,
                            nan,
                            std::copysign(nan, -1.0)};
    for (double v : cases) {
        EXPECT_EQ(fixed16(v), printed("%16.16f", v)) << printed("%.17g", v);
        EXPECT_EQ(fixed3(v), printed("%.3f", v)) << printed("%.17g", v);
    }
}

TEST_F(NumberFormat, IntegersMatchPrintf) {
    std::vector<std::int64_t> cases = {0, INT_MIN, INT_MAX, UINT_MAX, 4000000000};
    for (std::int64_t p = 1; p <= 1000000000; p *= 10)
        for (std::int64_t v : {p - 1, p, p + 1}) {
            cases.push_back(v);
            cases.push_back(-v);
        }
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) cases.push_back(random() >> (i % 32));
    for (std::int64_t v : cases) {
        if (v >= INT_MIN && v <= INT_MAX) {
            const auto i = static_cast<std::int32_t>(v);
            EXPECT_EQ(int_text(i), printed("%d", i));
        }
        if (v >= 0 && v <= UINT_MAX) {
            const auto u = static_cast<std::uint32_t>(v);
            EXPECT_EQ(uint_text(u), printed("%u", u));
        }
    }
}

TEST_F(NumberFormat, FloatSweepMatchesPrintf) {
    FloatSweep sweep;
    // Every eleventh float of two binades: [8, 16) crosses 10 and is full of exact ties,
    // [2^19, 2^20) crosses 1e6, where the scale stops being exact.
    for (std::uint32_t first : {bits_of(8.0f), bits_of(524288.0f)})
        for (std::uint32_t b = first; b < first + (1u << 23); b += 11) sweep.check_bits(b);
    // Runs of neighbours around every power of ten a float reaches, and through the subnormals.
    for (int e = -45; e <= 38; ++e) {
        const std::uint32_t centre = bits_of(static_cast<float>(std::pow(10.0, e)));
        for (std::uint32_t b = centre > 1024 ? centre - 1024 : 1; b < centre + 1024; ++b)
            sweep.check_bits(b);
    }
    for (std::uint32_t b = 1; b < (1u << 23); b += 63) sweep.check_bits(b);
    std::mt19937 random(2024);
    for (int i = 0; i < 1000000; ++i) sweep.check_bits(random());
    EXPECT_EQ(sweep.mismatches(), 0u) << "of " << sweep.checked() << "\n" << sweep.report();
}

TEST_F(NumberFormat, IgnoresProcessLocale) {
    // A locale with a decimal comma, by its name on Linux or on Windows.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "German_Germany.1252"))
        GTEST_SKIP() << "no German locale installed";
    const std::string printed_comma = printed("%g", 0.5);
    const std::string texts[] = {g(0.5f), g(0.1), fixed16(0.5), fixed3(2.25)};
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(printed_comma, "0,5");  // the locale does change printf
    EXPECT_EQ(texts[0], "0.5");
    EXPECT_EQ(texts[1], "0.1");
    EXPECT_EQ(texts[2], "0.5000000000000000");
    EXPECT_EQ(texts[3], "2.250");
}
