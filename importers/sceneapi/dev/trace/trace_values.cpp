/*
 * Writes single trace values as JSON text and reads them back from what the parser delivers. The
 * put functions append to a Text: numbers get a text that restores them exactly, and what JSON
 * cannot express becomes a string (NaN, infinities) or an array of numbers (texts of invalid
 * encoding). The read functions check type and range and return null on success, or a message to
 * which the caller adds the member's name. Both sides must agree on each spelling, so a change to
 * one needs the matching change to the other.
 */
#include "trace_values.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "kiv_text.h"
#include "trace_format.h"

namespace sceneapi::trace {

namespace {

// Writes the highest digit first, with leading zeros: 0x1f in 4 digits gives 001f. `shift` must be
// signed, as the loop ends when it falls below 0.
void put_hex_digits(Text& out, std::uint64_t bits, int digits) {
    static const char hex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(bits >> shift) & 0xf];
}

// NaN and the infinities are strings: "nan" (the quiet NaN the C library makes), "nan:0x..."
// (any other NaN, by its bits), "inf" and "-inf".
template <typename Float, typename Bits>
bool put_special(Text& out, Float value, Bits quiet_nan) {
    // The bits are copied because NaNs cannot be told apart by comparing them. The digits always
    // have the type's full width, which read_real() insists on: a float gives, for example,
    // "nan:0x7f800001".
    if (std::isnan(value)) {
        Bits bits;
        std::memcpy(&bits, &value, sizeof bits);
        out += "\"nan";
        if (bits != quiet_nan) {
            out += ":0x";
            put_hex_digits(out, bits, sizeof bits * 2);
        }
        out += '"';
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "\"-inf\"" : "\"inf\"";
        return true;
    }
    return false;
}

void put_number_text(Text& out, const char* begin, const char* end) {
    out.append(begin, end);
    // "-0" would read back as the integer 0.
    if (end - begin == 2 && begin[0] == '-' && begin[1] == '0') out += ".0";
}

// Takes characters below 0x80 only; the bytes of longer UTF-8 sequences are appended unescaped by
// the callers.
void put_ascii(Text& out, char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u";
                put_hex_digits(out, static_cast<unsigned char>(c), 4);
            } else {
                out += c;
            }
    }
}

constexpr const char* kNotANumber = "expected a number, \"nan\", \"inf\" or \"-inf\"";

// "nan", "-nan", "nan:0x<bits>", "inf", "-inf", or a number, which is read as a double first.
template <typename Float, typename Bits>
const char* read_real(const Scalar& v, Float& out, Bits quiet_nan) {
    using limits = std::numeric_limits<Float>;
    const bool number = v.type == Scalar::Type::integer ||
                        v.type == Scalar::Type::unsigned_integer || v.type == Scalar::Type::real;
    if (number) {
        // Every number is read as a double first, and a float then rounded from it.
        const double d = v.type == Scalar::Type::integer ? static_cast<double>(v.integer)
                         : v.type == Scalar::Type::unsigned_integer
                             ? static_cast<double>(v.unsigned_integer)
                             : v.real;
        // The parser gives an infinity for a text beyond the largest double.
        if (!std::isfinite(d)) return "out of range";
        if constexpr (sizeof(Float) < sizeof(double)) {
            // Up to half a unit above the largest float still rounds to it (the shortest text
            // of FLT_MAX is such a number); from there on the value has no finite float.
            const double max = limits::max();
            // For a float, `digits` is 24 and the added part max * 2^-25, just under half of the
            // 2^104 between the largest floats. So 3.4028235e38 is taken as the largest float,
            // while 3.4028236e38 is out of range.
            const double limit = max + std::ldexp(max, -limits::digits - 1);
            if (!(std::fabs(d) < limit)) return "out of range";
            if (std::fabs(d) > max) {
                out = std::copysign(limits::max(), static_cast<Float>(d));
                return nullptr;
            }
        }
        out = static_cast<Float>(d);
        return nullptr;
    }
    if (v.type != Scalar::Type::text) return kNotANumber;
    const std::string_view s = v.text;
    if (s == "inf" || s == "-inf") {
        out = s[0] == '-' ? -limits::infinity() : limits::infinity();
        return nullptr;
    }
    // Keeps this value for a plain "nan"; the other spellings replace it.
    Bits bits = quiet_nan;
    constexpr std::size_t digits = sizeof(Bits) * 2;
    // Exactly 8 digits for a float and 16 for a double, so a NaN written for one type is refused
    // by the other.
    if (s.substr(0, 6) == "nan:0x" && s.size() == 6 + digits) {
        const auto end = s.data() + s.size();
        const auto [ptr, ec] = std::from_chars(s.data() + 6, end, bits, 16);
        if (ec != std::errc() || ptr != end) return kNotANumber;
    } else if (s == "-nan") {
        // Sets the sign bit, the highest one, on the quiet NaN.
        bits = static_cast<Bits>(quiet_nan | (Bits{1} << (sizeof(Bits) * 8 - 1)));
    } else if (s != "nan") {
        return kNotANumber;
    }
    std::memcpy(&out, &bits, sizeof out);
    // Digits may spell an ordinary number: "nan:0x3f800000" would be the float 1 and is refused.
    return std::isnan(out) ? nullptr : "the bits are not a NaN";
}

}  // namespace

// Without a precision, to_chars gives the shortest text that restores the value, at most 24
// characters for a double. A whole number such as 5 comes out without a point and is read back as
// an integer, which read_real() accepts.
void put(Text& out, double value) {
    if (put_special(out, value, kQuietNanF64)) return;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    put_number_text(out, text, end);
}

// The shortest text that gives back the float; readers take numbers as doubles and round them
// to float, so the rare text for which that double rounding would miss is replaced by the
// double's own, which is exact.
void put(Text& out, float value) {
    if (put_special(out, value, kQuietNanF32)) return;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    // Repeats what the reader will do, text to double to float, to see whether the value comes
    // back.
    double back = 0;
    std::from_chars(text, end, back);
    if (static_cast<float>(back) != value) return put(out, static_cast<double>(value));
    put_number_text(out, text, end);
}

void put(Text& out, std::uint32_t value) {
    char text[16];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void put(Text& out, std::int32_t value) {
    char text[16];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void put(Text& out, bool value) { out += value ? "true" : "false"; }

// Bytes that are not UTF-8 cannot stand in a JSON string, so the text becomes an array: a lone
// byte 0xe9 gives [233]. An empty text is written as "".
void put_narrow(Text& out, const char* text, std::size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (!kiv::is_utf8(std::string_view(text, length))) {
        out += '[';
        for (std::size_t i = 0; i < length; ++i) {
            if (i) out += ',';
            put(out, std::uint32_t{bytes[i]});
        }
        out += ']';
        return;
    }
    out += '"';
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] < 0x80)
            put_ascii(out, text[i]);
        else
            out += text[i];
    }
    out += '"';
}

// The text must end in a NUL; a null pointer is kept apart from the empty text.
void put_narrow(Text& out, const char* text) {
    if (text)
        put_narrow(out, text, std::strlen(text));
    else
        out += "null";
}

// A text with an unpaired surrogate has no UTF-8 form and becomes an array of its units: 'A' and
// 0xd800 give [65,55296], which read_wide_unit() restores.
void put_wide(Text& out, std::u16string_view units) {
    if (!kiv::is_utf16(units)) {
        out += '[';
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (i) out += ',';
            put(out, std::uint32_t{units[i]});
        }
        out += ']';
        return;
    }
    const std::string utf8 = kiv::utf16_to_utf8(units);
    out += '"';
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) < 0x80)
            put_ascii(out, c);
        else
            out += c;
    }
    out += '"';
}

// The leading comma means that the line must already hold a member. The key is not escaped, so it
// must need no escaping.
void put_key(Text& out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":";
}

void put_line_number(Text& out, std::uint64_t line) {
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, line).ptr);
}

// The version must come first, because the reader tells the kind of a line by its first key. Both
// names must be UTF-8: put_narrow() would otherwise write an array, which the reader refuses for
// them.
void put_format_line(Text& out, std::string_view library, std::string_view platform) {
    out += "{\"";
    out += kFormatKey;
    out += "\":\"";
    put(out, std::int32_t{kFormatMajor});
    out += '.';
    put(out, std::int32_t{kFormatMinor});
    out += '"';
    put_key(out, "library");
    put_narrow(out, library.data(), library.size());
    put_key(out, "platform");
    put_narrow(out, platform.data(), platform.size());
    out += '}';
}

// Takes "2.1" but not "2", "2.", "2.1x" or "-1.0". The outputs may have been changed even when the
// result is false.
bool read_format_version(std::string_view text, int& major, int& minor) {
    const char* end = text.data() + text.size();
    const auto m = std::from_chars(text.data(), end, major);
    if (m.ec != std::errc() || m.ptr == end || *m.ptr != '.' || major < 0) return false;
    const auto n = std::from_chars(m.ptr + 1, end, minor);
    return n.ec == std::errc() && n.ptr == end && m.ptr + 1 != end && minor >= 0;
}

// The constant's type fixes `Bits`, which must be as wide as the number, and with it the count of
// digits in "nan:0x...".
const char* read(const Scalar& v, float& out) { return read_real(v, out, kQuietNanF32); }

const char* read(const Scalar& v, double& out) { return read_real(v, out, kQuietNanF64); }

// `max` must not be negative. An unsigned value is compared with it before the conversion, so that
// one above INT64_MAX cannot turn negative. A real is refused even if whole, such as 3.0.
const char* read_integer(const Scalar& v, std::int64_t min, std::int64_t max, std::int64_t& out) {
    if (v.type == Scalar::Type::unsigned_integer) {
        if (v.unsigned_integer > static_cast<std::uint64_t>(max)) return "out of range";
        out = static_cast<std::int64_t>(v.unsigned_integer);
    } else if (v.type == Scalar::Type::integer) {
        out = v.integer;
    } else {
        return "expected an integer";
    }
    return out < min || out > max ? "out of range" : nullptr;
}

const char* read(const Scalar& v, std::uint32_t& out) {
    std::int64_t n = 0;
    // Read into a wider local first, so `out` stays untouched when the value is refused: -1 and
    // 4294967296 are both out of range.
    if (const char* wrong = read_integer(v, 0, UINT32_MAX, n)) return wrong;
    out = static_cast<std::uint32_t>(n);
    return nullptr;
}

const char* read(const Scalar& v, std::int32_t& out) {
    std::int64_t n = 0;
    if (const char* wrong = read_integer(v, INT32_MIN, INT32_MAX, n)) return wrong;
    out = static_cast<std::int32_t>(n);
    return nullptr;
}

const char* read(const Scalar& v, bool& out) {
    if (v.type != Scalar::Type::boolean) return "expected true or false";
    out = v.boolean;
    return nullptr;
}

const char* read_narrow_text(std::string_view text, std::string& out) {
    if (text.find('\0') != std::string_view::npos) return "a NUL inside a text";
    out.append(text);
    return nullptr;
}

const char* read_narrow_byte(const Scalar& v, std::string& out) {
    std::int64_t n = 0;
    // 0 is refused for the same reason as a NUL in a text.
    if (read_integer(v, 1, 255, n)) return "a byte must be a number from 1 to 255";
    out += static_cast<char>(n);
    return nullptr;
}

// The parser hands over well-formed UTF-8 only.
const char* read_wide_text(std::string_view utf8, std::u16string& out) {
    if (!kiv::is_utf8(utf8)) return "not UTF-8";
    if (utf8.find('\0') != std::string_view::npos) return "a NUL inside a text";
    out += kiv::utf8_to_utf16(utf8);
    return nullptr;
}

const char* read_wide_unit(const Scalar& v, std::u16string& out) {
    std::int64_t n = 0;
    // Surrogates pass singly, as texts with unpaired ones are the reason for this form.
    if (read_integer(v, 1, 0xffff, n)) return "a unit must be a number from 1 to 65535";
    out += static_cast<char16_t>(n);
    return nullptr;
}

}  // namespace sceneapi::trace
