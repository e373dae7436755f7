// The converter against Windows' own conversion calls, on the same random texts: the library
// converts alike on every platform, and on Windows as the system would.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>

#include "kiv_text.h"
#include "random_texts.h"

namespace {

std::u16string windows_utf16(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(out.data()),
                        size);
    return out;
}

std::string windows_utf8(const std::u16string& units) {
    if (units.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
    const int length = static_cast<int>(units.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), size, nullptr, nullptr);
    return out;
}

// Well-formed UTF-8 converts exactly as the system converts it. Malformed UTF-8 is only counted:
// Wine's MultiByteToWideChar (8.0) departs from the Unicode Standard's practice, which the
// converter follows on every platform. It drops what follows a cut four-byte sequence at the end
// of a text ("F0 41 42" gives one U+FFFD, losing "AB") and takes a surrogate or an overlong form
// as two subparts ("ED A0 80" gives two U+FFFD, not three).
TEST(TextCodecOnWindows, ConvertsRandomBytesAsMultiByteToWideChar) {
    std::mt19937 rng(20270105);
    const int kStrings = 100000;
    int well_formed = 0, malformed = 0, malformed_alike = 0;
    for (int n = 0; n < kStrings; ++n) {
        // Every other string is well-formed: random units (unpaired surrogates replaced) encoded.
        const std::string bytes =
            n % 2 ? kivtest::random_bytes(rng) : kiv::utf16_to_utf8(kivtest::random_units(rng));
        const bool alike = kiv::utf8_to_utf16(bytes) == windows_utf16(bytes);
        if (kiv::is_utf8(bytes)) {
            ASSERT_TRUE(alike) << testing::PrintToString(bytes);
            ++well_formed;
        } else {
            ++malformed;
            malformed_alike += alike;
        }
    }
    std::printf(
        "%d random byte strings: %d well-formed, converted alike; %d malformed, %d of them "
        "converted alike\n",
        kStrings, well_formed, malformed, malformed_alike);
}

TEST(TextCodecOnWindows, ConvertsRandomUnitsAsWideCharToMultiByte) {
    std::mt19937 rng(1536512);
    const int kStrings = 100000;
    for (int n = 0; n < kStrings; ++n) {
        const std::u16string units = kivtest::random_units(rng);
        ASSERT_EQ(kiv::utf16_to_utf8(units), windows_utf8(units));
    }
    std::printf("%d random UTF-16 strings\n", kStrings);
}

}  // namespace
