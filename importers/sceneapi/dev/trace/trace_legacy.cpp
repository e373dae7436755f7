/*
 * Carries unpaired surrogate escapes of a raw JSON line past the parser. The line is scanned,
 * rewritten and parsed, and the parsed strings then go through the two readers. These undo exactly
 * what the rewrite did, so they fit only strings of a rewritten line: elsewhere a plain backslash
 * would be refused or misread.
 */
#include "trace_legacy.h"

#include <algorithm>
#include <cctype>

#include "trace_values.h"

namespace sceneapi::trace {

namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// An i past the end gives false before any character is touched, which lets protect_surrogates
// probe at i + 6.
bool unit_escape_at(std::string_view s, std::size_t i) {
    return i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u' && is_hex(s[i + 2]) &&
           is_hex(s[i + 3]) && is_hex(s[i + 4]) && is_hex(s[i + 5]);
}

// Expects the four hex digits that unit_escape_at has checked. "00e9" gives 0, 0, 14 and then 14 *
// 16 + 9 = 233.
unsigned hex_unit(std::string_view s) {
    unsigned unit = 0;
    for (const char c : s.substr(0, 4)) {
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

bool surrogate(unsigned unit) { return unit >= 0xd800 && unit < 0xe000; }

}  // namespace

bool has_lone_surrogate_escape(std::string_view line) {
    for (std::size_t i = line.find('\\'); i != std::string_view::npos; i = line.find('\\', i + 2)) {
        if (unit_escape_at(line, i) && surrogate(hex_unit(line.substr(i + 2)))) return true;
    }
    return false;
}

std::string protect_surrogates(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 16);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 >= line.size()) {
            out += line[i];
            continue;
        }
        const char next = line[i + 1];
        const bool unit = unit_escape_at(line, i);
        const unsigned code = unit ? hex_unit(line.substr(i + 2)) : 0;
        // A backslash, written either way, becomes four: the parser halves them to two and the
        // readers to one.
        if (next == '\\' || (unit && code == '\\')) {
            out += "\\\\\\\\";
            i += next == '\\' ? 1 : 5;
        } else if (unit && code >= 0xd800 && code < 0xdc00 && unit_escape_at(line, i + 6) &&
                   hex_unit(line.substr(i + 8)) >= 0xdc00 &&
                   hex_unit(line.substr(i + 8)) < 0xe000) {
            // A high unit followed by a low one is a pair the parser can decode, so both halves
            // are copied at once.
            out.append(line.substr(i, 12));
            i += 11;
        } else if (unit && surrogate(code)) {
            out += "\\\\";
            out.append(line.substr(i + 1, 5));
            i += 5;
        } else {
            out += line[i];
            out += next;
            ++i;
        }
    }
    return out;
}

const char* read_legacy_wide(std::string_view text, std::u16string& out) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t escape = std::min(text.find('\\', i), text.size());
        if (const char* wrong = read_wide_text(text.substr(i, escape - i), out)) return wrong;
        i = escape;
        if (i == text.size()) break;
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += u'\\';
            i += 2;
        } else if (unit_escape_at(text, i)) {
            const unsigned unit = hex_unit(text.substr(i + 2));
            if (unit == 0) return "a NUL inside a text";
            out += static_cast<char16_t>(unit);
            i += 6;
        } else {
            return "a broken escape";
        }
    }
    return nullptr;
}

const char* read_legacy_narrow(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            if (text[i] == 0) return "a NUL inside a text";
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else {
            // After the rewrite only a surrogate escape leaves a single backslash, and bytes
            // cannot hold such a unit.
            return "an unpaired surrogate in a narrow text";
        }
    }
    return nullptr;
}

}  // namespace sceneapi::trace
