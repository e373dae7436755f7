// The writer's number texts against printf in the "C" locale: any difference in any byte is a
// finding. Every 8 bytes of input are one bit pattern, read as a double, a float, a signed and an
// unsigned 32-bit number, and each formatter writes into a heap block of exactly the room its
// interface promises, so that a longer text is caught as an overflow.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kivnumber_format.h"

namespace numfmt = kiv::numfmt;

namespace {

template <typename Format>
std::string ours(std::size_t room, Format&& format) {
    const std::unique_ptr<char[]> block(new char[room]);
    char* end = format(block.get());
    return std::string(block.get(), end);
}

template <typename... Args>
std::string printf_text(const char* format, Args... args) {
    char text[512];
    const int n = std::snprintf(text, sizeof text, format, args...);
    return std::string(text, static_cast<std::size_t>(n));
}

void expect_same(const char* what, const std::string& printf_form, const std::string& our_form) {
    if (printf_form == our_form) return;
    std::fprintf(stderr, "%s: printf wrote \"%s\", the formatter \"%s\"\n", what,
                 printf_form.c_str(), our_form.c_str());
    std::abort();
}

void check(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    const auto low = static_cast<std::uint32_t>(bits);
    float f;
    std::memcpy(&f, &low, sizeof f);
    const auto i = static_cast<std::int32_t>(low);

    expect_same("format_g(double)", printf_text("%g", d),
                ours(numfmt::kMaxG, [&](char* o) { return numfmt::format_g(o, d); }));
    expect_same("format_g(float)", printf_text("%g", static_cast<double>(f)),
                ours(numfmt::kMaxG, [&](char* o) { return numfmt::format_g(o, f); }));
    expect_same("format_fixed16(double)", printf_text("%16.16f", d),
                ours(numfmt::kMaxFixed16, [&](char* o) { return numfmt::format_fixed16(o, d); }));
    expect_same("format_fixed16(float)", printf_text("%16.16f", static_cast<double>(f)),
                ours(numfmt::kMaxFixed16,
                     [&](char* o) { return numfmt::format_fixed16(o, static_cast<double>(f)); }));
    expect_same("format_fixed3", printf_text("%.3f", d),
                ours(numfmt::kMaxFixed16, [&](char* o) { return numfmt::format_fixed3(o, d); }));
    expect_same("format_int", printf_text("%d", i),
                ours(numfmt::kMaxInt, [&](char* o) { return numfmt::format_int(o, i); }));
    expect_same("format_uint", printf_text("%u", low),
                ours(numfmt::kMaxInt, [&](char* o) { return numfmt::format_uint(o, low); }));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += 8) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, data + at, size - at < 8 ? size - at : 8);
        check(bits);
    }
    return 0;
}
