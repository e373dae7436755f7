// The codec of trace values: every value the writer can give is read back by the reader with the
// same bits, driven by random values of every kind and the edges of each.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "trace_reader.h"
#include "trace_values.h"

using sceneapi::trace::put;
using sceneapi::trace::put_narrow;
using sceneapi::trace::put_wide;
using sceneapi::trace::read_trace_line;
using sceneapi::trace::Text;
using sceneapi::trace::TraceCall;

namespace {

template <typename To, typename From>
To bits_cast(From from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// The line of a call with one field of that value, read back through the line reader.
template <typename Put>
TraceCall round_trip(const std::string& head, const std::string& tail, Put put_value) {
    Text line;
    line += head;
    put_value(line);
    line += tail;
    TraceCall call;
    std::string error;
    EXPECT_TRUE(read_trace_line(line.view(), call, error)) << line.view() << ": " << error;
    return call;
}

std::uint32_t float_back(float value) {
    const TraceCall call =
        round_trip(R"({"call":"addUV","u":)", R"(,"v":0})", [&](Text& out) { put(out, value); });
    return bits_cast<std::uint32_t>(call.fields[0].f32);
}

std::uint64_t double_back(double value) {
    const TraceCall call =
        round_trip(R"({"call":"addUKnot","k":)", "}", [&](Text& out) { put(out, value); });
    return bits_cast<std::uint64_t>(call.fields[0].f64);
}

// Floats of every class: any bits (NaNs with every payload among them), subnormals, the values
// next to the largest and smallest of each binade, the edges.
template <typename Bits, int Mantissa>
std::vector<Bits> edge_bits() {
    std::vector<Bits> out;
    constexpr Bits sign = Bits{1} << (sizeof(Bits) * 8 - 1);
    constexpr Bits exponent = ~sign & ~((Bits{1} << Mantissa) - 1);
    for (const Bits s : {Bits{0}, sign}) {
        out.push_back(s);                    // zero
        out.push_back(s | 1);                // the smallest subnormal
        out.push_back(s | (exponent - 1));   // the largest finite
        out.push_back(s | exponent);         // infinity
        out.push_back(s | (exponent >> 1));  // one
        for (int bit = 0; bit < Mantissa; ++bit) {
            out.push_back(s | exponent | (Bits{1} << bit));  // a NaN of each payload bit
            out.push_back(s | (Bits{1} << bit));             // a subnormal of each bit
        }
        out.push_back(s | exponent | ((Bits{1} << Mantissa) - 1));  // every payload bit set
    }
    return out;
}

}  // namespace

TEST(TraceValues, EveryFloatAndDoubleReadsBackWithItsBits) {
    std::mt19937_64 random(20261225);
    std::size_t floats = 0, doubles = 0, nans = 0, subnormals = 0;
    const auto check_float = [&](std::uint32_t bits) {
        const float f = bits_cast<float>(bits);
        nans += std::isnan(f);
        subnormals += std::fpclassify(f) == FP_SUBNORMAL;
        ++floats;
        EXPECT_EQ(float_back(f), bits) << std::hex << bits;
    };
    const auto check_double = [&](std::uint64_t bits) {
        const double d = bits_cast<double>(bits);
        nans += std::isnan(d);
        subnormals += std::fpclassify(d) == FP_SUBNORMAL;
        ++doubles;
        EXPECT_EQ(double_back(d), bits) << std::hex << bits;
    };
    for (const auto bits : edge_bits<std::uint32_t, 23>()) check_float(bits);
    for (const auto bits : edge_bits<std::uint64_t, 52>()) check_double(bits);
    // The float whose shortest text misses it when read through a double, and its neighbours.
    for (std::uint32_t bits = 0x15ae43f0; bits < 0x15ae4410; ++bits) {
        check_float(bits);
        check_float(bits | 0x80000000u);
    }
    for (int i = 0; i < 25000; ++i) {
        const std::uint64_t r = random();
        check_float(static_cast<std::uint32_t>(r));
        check_double(r);
        // Subnormals and NaNs with random payloads, rare among random bits.
        check_float(static_cast<std::uint32_t>(r >> 32) & 0x807fffffu);
        check_float((static_cast<std::uint32_t>(r >> 32) | 0x7f800001u) & 0xffffffffu);
        check_double(r & 0x800fffffffffffffu);
        check_double(r | 0x7ff0000000000001u);
    }
    std::cout << "round trips: " << floats << " floats, " << doubles << " doubles (" << nans
              << " NaNs, " << subnormals << " subnormals)\n";
}

TEST(TraceValues, EveryHostTextAndNarrowTextReadsBackWithItsUnits) {
    // Units of every kind: ASCII, controls, the JSON escapes, the BMP, surrogate pairs, unpaired
    // high and low surrogates, the last units.
    const std::vector<std::vector<char16_t>> kinds = {
        {u'a', u'Z', u' ', u'~'}, {0x01, 0x1f, u'\n', u'\t', u'\r', 0x7f},
        {u'"', u'\\', u'/'},      {0xe9, 0x20ac, 0x4e2d, 0xfeff, 0xfffd},
        {0xd83d, 0xde00},         {0xd800, 0xdbff},
        {0xdc00, 0xdfff},         {0xfffe, 0xffff},
    };
    std::mt19937 random(1225);
    std::size_t wide = 0, unpaired = 0, narrow = 0, not_utf8 = 0;
    for (int i = 0; i < 20000; ++i) {
        std::u16string text;
        const int length = static_cast<int>(random() % 12);
        for (int n = 0; n < length; ++n) {
            const auto& kind = kinds[random() % kinds.size()];
            if (kind[0] == 0xd83d) {
                text += kind[0];
                text += kind[1];
            } else {
                text += kind[random() % kind.size()];
            }
        }
        const TraceCall call = round_trip(R"({"call":"beginGroup","name":)", "}",
                                          [&](Text& out) { put_wide(out, text.c_str()); });
        EXPECT_EQ(call.fields[0].wide, text);
        ++wide;
        unpaired += text.find_first_of(u"\xd800\xdbff\xdc00\xdfff") != std::u16string::npos;
    }
    for (int i = 0; i < 20000; ++i) {
        std::string bytes;
        const int length = static_cast<int>(random() % 12);
        const bool utf8 = random() % 2;
        for (int n = 0; n < length; ++n) {
            if (utf8) {
                const char* sequences[] = {
                    "a", "\"", "\\", "\x01", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
                bytes += sequences[random() % 7];
            } else {
                bytes += static_cast<char>(1 + random() % 255);
            }
        }
        const TraceCall call =
            round_trip(R"({"call":"setAttribute","name":)", R"(,"value":""})",
                       [&](Text& out) { put_narrow(out, bytes.data(), bytes.size()); });
        EXPECT_EQ(call.fields[0].bytes, bytes);
        ++narrow;
        not_utf8 += !utf8 && length > 0;
    }
    std::cout << "round trips: " << wide << " host texts (" << unpaired << " with unpaired "
              << "surrogates), " << narrow << " narrow texts (" << not_utf8
              << " of random bytes)\n";
}

// The forms a reader of the format relies on, which the writer must keep.
TEST(TraceValues, WriterForms) {
    const auto text = [](auto put_value) {
        Text out;
        put_value(out);
        return std::string(out.view());
    };
    const char16_t lone[] = {u'a', 0xd800, u'b', 0};
    EXPECT_EQ(text([&](Text& o) { put_wide(o, lone); }), "[97,55296,98]");
    EXPECT_EQ(text([](Text& o) { put_wide(o, u"\U0001F600\"\\\x01"); }),
              "\"\xf0\x9f\x98\x80\\\"\\\\\\u0001\"");
    EXPECT_EQ(text([](Text& o) { put_wide(o, static_cast<const char16_t*>(nullptr)); }), "null");
    EXPECT_EQ(text([](Text& o) { put_narrow(o, "\xff\xfe"); }), "[255,254]");
    EXPECT_EQ(text([](Text& o) { put(o, -0.0f); }), "-0.0");
    EXPECT_EQ(text([](Text& o) { put(o, bits_cast<float>(0xffc00000u)); }), "\"nan:0xffc00000\"");
    EXPECT_EQ(text([](Text& o) { put(o, -DBL_MAX); }), "-1.7976931348623157e+308");
}
