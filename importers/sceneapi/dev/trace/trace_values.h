// The forms of values on a trace line, each written and read by one pair of functions: numbers
// with their exact bits, host texts (UTF-16 units), narrow texts (bytes), arrays. The writer
// appends JSON text; the reader takes the values one by one as the JSON parser hands them over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trace_text.h"

namespace sceneapi::trace {

// ---- writing ----

// Floats and doubles: the shortest text that reads back as the same value through a double;
// NaN and the infinities as strings ("nan", "nan:0x<bits>", "inf", "-inf"); -0.0 stays -0.0.
void put(Text& out, float value);
void put(Text& out, double value);
void put(Text& out, std::uint32_t value);
void put(Text& out, std::int32_t value);
void put(Text& out, bool value);

// A narrow text: a string when its bytes are UTF-8, otherwise an array of its byte values.
void put_narrow(Text& out, const char* bytes, std::size_t length);
// The same for a NUL-terminated text; null for a null pointer.
void put_narrow(Text& out, const char* text);

// A host text: a string when its units are well-formed UTF-16, otherwise an array of its units;
// null for a null pointer.
void put_wide(Text& out, std::u16string_view units);
template <typename Unit>
void put_wide(Text& out, const Unit* text) {
    static_assert(sizeof(Unit) == 2, "host texts are UTF-16");
    if (!text) {
        out += "null";
        return;
    }
    std::u16string units;
    for (std::size_t i = 0; text[i] != 0; ++i) units += static_cast<char16_t>(text[i]);
    put_wide(out, units);
}

template <typename T>
void put_array(Text& out, const T* values, std::size_t n) {
    if (!values) {
        out += "null";
        return;
    }
    out += '[';
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        put(out, values[i]);
    }
    out += ']';
}

// ",\"key\":", the start of a member after the first.
void put_key(Text& out, std::string_view key);

// A line number (the line of the call that handed out a text).
void put_line_number(Text& out, std::uint64_t line);

// The first line of a trace, without its end: the format's version, the recording library's
// version and its platform, {"trace_format":"2.0","library":"11.3.0","platform":"linux-x86_64"}.
void put_format_line(Text& out, std::string_view library, std::string_view platform);

// ---- reading ----

// One value as the JSON parser hands it over: a scalar, or an element of an array.
struct Scalar {
    enum class Type { null, boolean, integer, unsigned_integer, real, text };
    Type type = Type::null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double real = 0;
    std::string_view text;
};

// "<major>.<minor>" of the first line; false when it is not of that form.
bool read_format_version(std::string_view text, int& major, int& minor);

// Each returns null, or what is wrong with the value.
const char* read(const Scalar& v, float& out);
const char* read(const Scalar& v, double& out);
const char* read(const Scalar& v, std::uint32_t& out);
const char* read(const Scalar& v, std::int32_t& out);
const char* read(const Scalar& v, bool& out);
// Any integer from min to max.
const char* read_integer(const Scalar& v, std::int64_t min, std::int64_t max, std::int64_t& out);

// A text of a narrow text's string form (the parser has checked its UTF-8), or one byte of its
// array form, appended to `out`.
const char* read_narrow_text(std::string_view text, std::string& out);
const char* read_narrow_byte(const Scalar& v, std::string& out);
// The same for a host text: its string form converted to UTF-16, or one unit of its array form.
const char* read_wide_text(std::string_view utf8, std::u16string& out);
const char* read_wide_unit(const Scalar& v, std::u16string& out);

}  // namespace sceneapi::trace
