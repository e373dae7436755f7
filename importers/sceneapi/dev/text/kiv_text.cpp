/*
 * Checks and converts text between UTF-8 and UTF-16. Everything that reads UTF-8 steps through
 * decode_utf8, cutting the reported length off the front of a view until it is empty, while the
 * UTF-16 readers walk by index and pair surrogates themselves. The append functions encode one
 * code point without checking it, so a surrogate passed to them is encoded as it stands. No state
 * is kept between calls.
 */
#include "kiv_text.h"

namespace kiv {

namespace {

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// Well-formed sequences as the Unicode Standard's table 3-7 gives them: the second byte's range
// depends on the lead byte (no overlong forms, no surrogates, nothing past U+10FFFF). The maximal
// subpart is the longest prefix of such a sequence; it ends at the first byte out of range.
Utf8Decoded decode_utf8(std::string_view bytes) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // Read without a size check; the loops below test for empty before each call.
    const unsigned lead = s[0];
    if (lead < 0x80) return {lead, 1, true};
    std::size_t follow = 0;
    char32_t code = 0;
    // These bounds narrow for the second byte only; the loop widens them again after accepting it.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2, code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3, code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // A stray continuation byte or impossible lead takes one byte, so the next is tried as a
        // lead.
        return {kReplacementCharacter, 1, false};
    }
    std::size_t i = 1;
    // For E2 82 41 the loop stops at i = 2: the result is one replacement of length 2, and 41 is
    // decoded next as "A".
    for (; i <= follow && i < size && s[i] >= low && s[i] <= high; ++i) {
        code = (code << 6) | (s[i] & 0x3F);
        low = 0x80, high = 0xBF;
    }
    if (i <= follow) return {kReplacementCharacter, i, false};
    return {code, i, true};
}

bool is_utf8(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const Utf8Decoded d = decode_utf8(bytes);
        if (!d.valid) return false;
        bytes.remove_prefix(d.length);
    }
    return true;
}

bool is_utf16(std::u16string_view units) noexcept {
    for (std::size_t i = 0; i < units.size(); ++i) {
        // A high surrogate at the very end fails the bounds test and falls to the rejecting
        // branch.
        if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1]))
            ++i;
        else if (is_high_surrogate(units[i]) || is_low_surrogate(units[i]))
            return false;
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    // Only a first estimate: a single unit can need three bytes, so the string may still grow.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (is_high_surrogate(u) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            append_utf8(
                out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            // Skips the low half, which would otherwise be replaced as unpaired.
            ++i;
        } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
            append_utf8(out, kReplacementCharacter);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Always enough, since no sequence yields more units than it has bytes.
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Decoded d = decode_utf8(text);
        append_utf16(out, d.code);
        // The length is at least 1 even for malformed input, so the loop ends.
        text.remove_prefix(d.length);
    }
    return out;
}

}  // namespace kiv
