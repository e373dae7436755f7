/*
 * Makes outside text fit to show on a terminal. printable() walks the bytes, asks sequence_length
 * for the next well-formed UTF-8 sequence, and either copies it, escapes it as a control
 * character, or escapes a single bad byte and tries again from the next.
 */
#include "terminal_text.h"

namespace terminal_text {

namespace {

const char kHex[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t sequence_length(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto tail = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xc0) == 0x80; };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    // 0xc0 and 0xc1 are left out: they could only begin overlong forms of ASCII.
    if (lead >= 0xc2 && lead <= 0xdf) return tail(1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        if (!tail(1) || !tail(2)) return 0;
        // Refuses overlong forms after 0xe0 and the surrogates U+D800..U+DFFF after 0xed.
        if ((lead == 0xe0 && byte(1) < 0xa0) || (lead == 0xed && byte(1) >= 0xa0)) return 0;
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        if (!tail(1) || !tail(2) || !tail(3)) return 0;
        // Refuses overlong forms after 0xf0 and values above U+10FFFF after 0xf4.
        if ((lead == 0xf0 && byte(1) < 0x90) || (lead == 0xf4 && byte(1) >= 0x90)) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = sequence_length(text);
        const auto lead = static_cast<unsigned char>(text[0]);
        if (n == 0) {
            out += "\\x";
            out += kHex[lead >> 4];
            out += kHex[lead & 0xf];
            text.remove_prefix(1);
            continue;
        }
        // U+0080..U+009F are C1 controls (0xc2 0x80..0x9f), which some terminals obey as well.
        const unsigned code = n == 1   ? lead
                              : n == 2 ? (lead & 0x1fu) << 6 | (text[1] & 0x3f)
                                       : 0x100;
        if (code < 0x20 || (code >= 0x7f && code < 0xa0)) {
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 0xf];
        } else {
            out.append(text.data(), n);
        }
        text.remove_prefix(n);
    }
    return out;
}

}  // namespace terminal_text
