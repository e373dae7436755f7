#include "host_text.h"

namespace cad {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

// Each maximal part of a malformed sequence becomes one U+FFFD, as Unicode recommends. The
// library's converter is not exported, and OpenCASCADE's cannot serve: it widens the bytes of a
// text that is not valid UTF-8 one by one, as Latin-1.
std::u16string utf16_from_utf8(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned lead = bytes[i++];
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            continue;
        }
        int follow = 0;
        char32_t code = 0;
        unsigned low = 0x80, high = 0xBF;  // the range of the next byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2, code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3, code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        } else {
            out += kReplacement;
            continue;
        }
        int taken = 0;
        for (; taken < follow && i < size && bytes[i] >= low && bytes[i] <= high; ++taken) {
            code = (code << 6) | (bytes[i++] & 0x3F);
            low = 0x80, high = 0xBF;
        }
        if (taken < follow) {
            out += kReplacement;
        } else if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

}  // namespace cad
