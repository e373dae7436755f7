// Random byte strings and UTF-16 unit strings that hit every class of lead and trail byte and
// every kind of surrogate, for the converter's property tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace kivtest {

inline std::string random_bytes(std::mt19937& rng) {
    // Lead and trail classes of UTF-8, each as likely as the others.
    static constexpr std::uint8_t kRanges[][2] = {
        {0x00, 0x7F}, {0x80, 0x8F}, {0x90, 0x9F}, {0xA0, 0xBF}, {0xC0, 0xC1},
        {0xC2, 0xDF}, {0xE0, 0xE0}, {0xE1, 0xEC}, {0xED, 0xED}, {0xEE, 0xEF},
        {0xF0, 0xF0}, {0xF1, 0xF3}, {0xF4, 0xF4}, {0xF5, 0xFF}};
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<std::size_t> range(0, std::size(kRanges) - 1);
    std::string out;
    for (int n = length(rng); n > 0; --n) {
        const auto& r = kRanges[range(rng)];
        out += static_cast<char>(std::uniform_int_distribution<int>(r[0], r[1])(rng));
    }
    return out;
}

inline std::u16string random_units(std::mt19937& rng) {
    static constexpr std::uint16_t kRanges[][2] = {{0x0001, 0x007F}, {0x0080, 0x07FF},
                                                   {0x0800, 0xD7FF}, {0xD800, 0xDBFF},
                                                   {0xDC00, 0xDFFF}, {0xE000, 0xFFFF}};
    std::uniform_int_distribution<int> length(0, 8);
    std::uniform_int_distribution<std::size_t> range(0, std::size(kRanges) - 1);
    std::u16string out;
    for (int n = length(rng); n > 0; --n) {
        const auto& r = kRanges[range(rng)];
        out += static_cast<char16_t>(std::uniform_int_distribution<int>(r[0], r[1])(rng));
    }
    return out;
}

}  // namespace kivtest
