/*
 * Turns one line of JSON text into a TraceCall and refuses it unless it fits the table entry of
 * the function it names. read_trace_line rewrites the escapes, parses, looks the function up,
 * rejects unknown keys, reads the fields in table order and then checks those that depend on the
 * field after them. The helpers report a bad field by throwing Malformed, which read_trace_line
 * turns into its false result and error text. Texts pass through two steps that must stay in
 * agreement: protect_surrogates before the parse, then wide_text or narrow_text after it.
 */
#include "trace_reader.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "kiv_text.h"

namespace sceneapi::trace {

namespace {

using nlohmann::json;

// A malformed field: the message names the field.
struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws, so code after a call can rely on the condition it tested; the key goes first in the
// message to point the user at the field.
[[noreturn]] void malformed(std::string_view key, const std::string& what) {
    throw Malformed("\"" + std::string(key) + "\": " + what);
}

// The cast matters because isxdigit is undefined for a negative char, which a byte of UTF-8 text
// can be.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Reads the first four characters as one UTF-16 unit, "d83d" giving 0xD83D. Callers make sure of
// four hex digits first, since stoul throws when it finds none and stops early at a bad one.
unsigned hex_unit(std::string_view s) {
    return static_cast<unsigned>(std::stoul(std::string(s.substr(0, 4)), nullptr, 16));
}

// JSON readers refuse an unpaired surrogate escape, which a trace uses to keep a host text's
// exact units. Before parsing, every backslash of a text is doubled and such an escape loses its
// meaning to JSON (\\uD800); texts are then unescaped once more by `unescape`.
std::string protect_surrogates(std::string_view line) {
    // The result is still JSON. After the parse, a single backslash in a text can only start a
    // protected surrogate, and a pair of them stands for one real backslash.
    std::string out;
    out.reserve(line.size() + 16);
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A backslash that ends the line is copied as it is and left for the parser to refuse.
        if (line[i] != '\\' || i + 1 >= line.size()) {
            out += line[i];
            continue;
        }
        const char next = line[i + 1];
        // The length test comes first, so the four digit positions are inside the line when they
        // are read.
        const bool unit = next == 'u' && i + 6 <= line.size() && is_hex(line[i + 2]) &&
                          is_hex(line[i + 3]) && is_hex(line[i + 4]) && is_hex(line[i + 5]);
        const unsigned code = unit ? hex_unit(line.substr(i + 2)) : 0;
        if (next == '\\' || (unit && code == '\\')) {
            out += "\\\\\\\\";
            i += next == '\\' ? 1 : 5;
        } else if (unit && code >= 0xd800 && code < 0xdc00 && i + 12 <= line.size() &&
                   line.substr(i + 6, 2) == "\\u" && is_hex(line[i + 8]) && is_hex(line[i + 9]) &&
                   is_hex(line[i + 10]) && is_hex(line[i + 11]) &&
                   hex_unit(line.substr(i + 8)) >= 0xdc00 &&
                   hex_unit(line.substr(i + 8)) < 0xe000) {
            // A high surrogate followed by a low one is valid JSON, so all 12 characters stay and
            // the parser makes one code point of them.
            out.append(line.substr(i, 12));
            i += 11;
        } else if (unit && code >= 0xd800 && code < 0xe000) {
            out += "\\\\";
            out.append(line.substr(i + 1, 5));
            i += 5;
        } else {
            // Other escapes such as \n or \" keep their meaning. Both characters are copied
            // together so that the second is not examined as the start of something else.
            out += line[i];
            out += next;
            ++i;
        }
    }
    return out;
}

// The UTF-16 units of a text read through protect_surrogates: its runs of UTF-8, which the JSON
// reader has checked, converted as the library converts them, and its escaped units.
std::u16string wide_text(std::string_view key, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) malformed(key, "a NUL inside a text");
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        // With no backslash left, find gives npos and min turns it into the end of the text, so
        // the last run is converted like the others.
        const std::size_t escape = std::min(text.find('\\', i), text.size());
        out += kiv::utf8_to_utf16(text.substr(i, escape - i));
        i = escape;
        if (i == text.size()) break;
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += u'\\';
            i += 2;
        } else if (i + 6 <= text.size() && text[i + 1] == 'u') {
            // The unit is appended without looking for a partner, which is how an unpaired
            // surrogate survives into the UTF-16 text.
            out += static_cast<char16_t>(hex_unit(text.substr(i + 2)));
            i += 6;
        } else {
            malformed(key, "a broken escape");
        }
    }
    return out;
}

// Gives the bytes of a char text, either from a JSON string as its UTF-8 or from an array of
// numbers, which can also hold bytes that are not valid UTF-8: [72, 255] gives two bytes. Null is
// not accepted here, so callers deal with it first.
std::string narrow_text(std::string_view key, const json& v) {
    if (v.is_array()) {
        std::string out;
        for (const json& b : v) {
            // Negative numbers and fractions fail the first test, so get is only reached with an
            // unsigned value. Zero is refused as the NUL is in a string.
            if (!b.is_number_unsigned() || b.get<std::uint64_t>() == 0 ||
                b.get<std::uint64_t>() > 255)
                malformed(key, "a byte must be a number from 1 to 255");
            out += static_cast<char>(b.get<std::uint64_t>());
        }
        return out;
    }
    if (!v.is_string()) malformed(key, "expected a text, null or an array of bytes");
    const std::string& text = v.get_ref<const std::string&>();
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            if (text[i] == 0) malformed(key, "a NUL inside a text");
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else {
            // What is left after a single backslash is a protected surrogate, and a lone surrogate
            // has no UTF-8 form.
            malformed(key, "an unpaired surrogate in a narrow text");
        }
    }
    return out;
}

// Reads an integer within min and max, both included; max must not be negative because it is also
// compared as unsigned. A number written with a fraction or exponent, such as 1.0, is refused.
std::int64_t integer(std::string_view key, const json& v, std::int64_t min, std::int64_t max) {
    std::int64_t n = 0;
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // Compared before the cast: 18446744073709551615 would otherwise turn into -1 and could
        // pass as a negative value.
        if (u > static_cast<std::uint64_t>(max)) malformed(key, "out of range");
        n = static_cast<std::int64_t>(u);
    } else if (v.is_number_integer()) {
        n = v.get<std::int64_t>();
    } else {
        malformed(key, "expected an integer");
    }
    if (n < min || n > max) malformed(key, "out of range");
    return n;
}

// "nan", "nan:0x<bits>", "inf", "-inf", or a number.
template <typename Float, typename Bits>
Float real(std::string_view key, const json& v, Bits quiet_nan, double max) {
    if (v.is_number()) {
        const double d = v.get<double>();
        // Up to half a unit above the largest value still rounds to it (the shortest text of
        // FLT_MAX is such a number); beyond that the value has no finite Float.
        const double limit = max + std::ldexp(max, -std::numeric_limits<Float>::digits - 1);
        if (!(std::fabs(d) < limit)) malformed(key, "out of range");
        // A number just past the largest value becomes that value with its own sign: as a float,
        // -3.4028235e38 gives -FLT_MAX.
        if (std::fabs(d) > max)
            return std::copysign(static_cast<Float>(max), static_cast<Float>(d));
        return static_cast<Float>(d);
    }
    if (!v.is_string()) malformed(key, "expected a number, \"nan\", \"inf\" or \"-inf\"");
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "inf") return std::numeric_limits<Float>::infinity();
    if (s == "-inf") return -std::numeric_limits<Float>::infinity();
    Bits bits = quiet_nan;
    // All the digits are required, 8 for a float and 16 for a double, so "nan:0x7fc00001" is taken
    // and "nan:0x1" is not. With length and digits checked, stoull can neither fail nor overflow.
    if (s.rfind("nan:0x", 0) == 0 && s.size() == 6 + sizeof(Bits) * 2 &&
        s.find_first_not_of("0123456789abcdefABCDEF", 6) == std::string::npos) {
        bits = static_cast<Bits>(std::stoull(s.substr(6), nullptr, 16));
    } else if (s != "nan") {
        malformed(key, "expected a number, \"nan\", \"inf\" or \"-inf\"");
    }
    Float f;
    // Copying the bits keeps the sign and payload of the NaN, which a conversion by value could
    // not express.
    std::memcpy(&f, &bits, sizeof f);
    // Eight valid digits need not be a NaN: 0x7f800000 is infinity, which has its own spelling.
    if (!std::isnan(f)) malformed(key, "the bits are not a NaN");
    return f;
}

// f32 and f64 share the parameters (key, value), so they serve both single fields and as the
// element reader of `array`.
float f32(std::string_view key, const json& v) {
    return real<float>(key, v, kQuietNanF32, FLT_MAX);
}
double f64(std::string_view key, const json& v) {
    return real<double>(key, v, kQuietNanF64, DBL_MAX);
}

// Reads each element with `read`, under the array's own key, so an error names the field but not
// the position. An empty array gives an empty vector.
template <typename T, typename Read>
std::vector<T> array(std::string_view key, const json& v, Read read) {
    if (!v.is_array()) malformed(key, "expected an array or null");
    std::vector<T> out;
    out.reserve(v.size());
    for (const json& e : v) out.push_back(read(key, e));
    return out;
}

std::vector<float> floats(std::string_view key, const json& v) { return array<float>(key, v, f32); }

// Tells a missing key from a null one: the first is an error here, the second is returned for the
// caller to judge. The reference points into `line` and lives as long as it does.
const json& required(const json& line, std::string_view key) {
    const auto it = line.find(key);
    if (it == line.end()) malformed(key, "missing");
    return *it;
}

// Fills the members of `value` that belong to the field's kind and leaves the others at their
// defaults, so `value` should come in fresh. An ignored field is not looked up at all.
void read_field(const json& line, const Field& field, TraceValue& value) {
    const std::string_view key = field.key;
    if (field.kind == Kind::ignored) return;
    const json& v = required(line, key);
    value.null = v.is_null();
    // Lists the kinds for which null is a value of its own. Plain numbers, counts and booleans
    // fall to the default, so a new kind refuses null until it is added here.
    const auto nullable = [&] {
        switch (field.kind) {
            case Kind::wide:
            case Kind::narrow:
            case Kind::f32x3:
            case Kind::f64x16:
            case Kind::f32s:
            case Kind::u32s:
            case Kind::i32s:
            case Kind::id_out:
            case Kind::bool_out:
            case Kind::version_out:
            case Kind::error_out:
            case Kind::freed_text:
                return true;
            default:
                return false;
        }
    };
    if (value.null) {
        if (!nullable()) malformed(key, "must not be null");
        // Only the null flag is set; readers must test it before they take an empty text or a 0 as
        // the recorded value.
        return;
    }
    switch (field.kind) {
        case Kind::wide:
            if (!v.is_string()) malformed(key, "expected a text or null");
            value.wide = wide_text(key, v.get_ref<const std::string&>());
            break;
        case Kind::narrow:
        case Kind::version_out:
        case Kind::error_out:
            value.bytes = narrow_text(key, v);
            // Three characters and the closing NUL fill the 4 bytes, so "1.2" fits and "1.10" does
            // not.
            if (field.kind == Kind::version_out && value.bytes.size() > 3)
                malformed(key, "longer than the 4-byte buffer");
            break;
        case Kind::u32:
            value.u32 = static_cast<std::uint32_t>(integer(key, v, 0, UINT32_MAX));
            break;
        case Kind::i32:
        case Kind::count:
            value.i32 = static_cast<std::int32_t>(integer(key, v, INT32_MIN, INT32_MAX));
            break;
        case Kind::f32:
            value.f32 = f32(key, v);
            break;
        case Kind::f64:
            value.f64 = f64(key, v);
            break;
        case Kind::boolean:
        case Kind::bool_out:
            if (!v.is_boolean()) malformed(key, "expected true or false");
            value.boolean = v.get<bool>();
            break;
        case Kind::f32x3:
            value.floats = floats(key, v);
            if (value.floats.size() != 3) malformed(key, "expected 3 numbers");
            break;
        case Kind::f64x16:
            value.doubles = array<double>(key, v, f64);
            if (value.doubles.size() != 16) malformed(key, "expected 16 numbers");
            break;
        case Kind::f32s:
            value.floats = floats(key, v);
            break;
        case Kind::u32s:
            value.uints = array<std::uint32_t>(key, v, [](std::string_view k, const json& e) {
                return static_cast<std::uint32_t>(integer(k, e, 0, UINT32_MAX));
            });
            break;
        case Kind::i32s:
            value.ints = array<std::int32_t>(key, v, [](std::string_view k, const json& e) {
                return static_cast<std::int32_t>(integer(k, e, INT32_MIN, INT32_MAX));
            });
            break;
        case Kind::id_out: {
            value.u32 = static_cast<std::uint32_t>(integer(key, v, 0, UINT32_MAX));
            // An id has two keys, its own for the value after the call and one with the suffix for
            // the value before it. The second is required only when the first is not null, since
            // null has already returned.
            const std::string before = std::string(key) + std::string(kBeforeCallSuffix);
            value.u32_in =
                static_cast<std::uint32_t>(integer(before, required(line, before), 0, UINT32_MAX));
            break;
        }
        case Kind::freed_text:
            // `line` stays 0 here. The numbers accepted below start at 1, so 0 cannot be mistaken
            // for a line.
            if (v == kForeignText) break;
            value.line = static_cast<std::uint64_t>(integer(key, v, 1, INT64_MAX));
            break;
        case Kind::ignored:
            break;
    }
}

// A counted array holds what the library read: as many values as its count, none for a count
// below 1.
void check_count(const Field& array, const TraceValue& values, const Field& count_field,
                 const TraceValue& count) {
    // A null array passes with whatever count stands beside it.
    if (values.null) return;
    const std::size_t expected = count.i32 > 0 ? static_cast<std::size_t>(count.i32) : 0;
    // read_field fills just one of the three vectors for a kind, so the sum is the length of that
    // one. With a count of -1 an empty array is expected.
    const std::size_t n = values.floats.size() + values.uints.size() + values.ints.size();
    if (n != expected)
        malformed(array.key, std::to_string(n) + " values where \"" + std::string(count_field.key) +
                                 "\" says " + std::to_string(count.i32));
}

// Decides whether a key may appear on a line for this function, so that a misspelled or surplus
// key is reported instead of being passed over.
bool known_key(const Function& f, const std::string& key) {
    if (key == "call") return true;
    if (key == "result") return f.result != Result::none;
    for (std::size_t i = 0; i < f.field_count; ++i) {
        const Field& field = f.fields[i];
        // Ignored fields count as unknown: a line that carries one is refused, which matches
        // read_field never reading it.
        if (field.kind == Kind::ignored) continue;
        if (key == field.key) return true;
        if (field.kind == Kind::id_out &&
            key == std::string(field.key) + std::string(kBeforeCallSuffix))
            return true;
    }
    return false;
}

}  // namespace

bool read_trace_line(std::string_view text, TraceCall& call, std::string& error) {
    // Clears what an earlier line left, as read_field relies on defaults. After a false result
    // `call` may be partly filled and should not be used.
    call = TraceCall{};
    // The last argument turns parse exceptions off; a syntax error comes back as a discarded value
    // instead.
    const json line = json::parse(protect_surrogates(text), nullptr, false);
    if (line.is_discarded()) {
        error = "not a JSON line";
        return false;
    }
    if (!line.is_object()) {
        error = "not a JSON object";
        return false;
    }
    const auto name = line.find("call");
    if (name == line.end() || !name->is_string()) {
        error = "no \"call\" naming the function";
        return false;
    }
    const std::string& function = name->get_ref<const std::string&>();
    call.function = index_of(function);
    if (call.function == kFunctionCount) {
        error = "unknown function \"" + function + "\"";
        return false;
    }
    const Function& f = kFunctions[call.function];
    try {
        // Keys are checked before values, so a surplus key is reported even when a field is
        // malformed too.
        for (const auto& item : line.items()) {
            if (!known_key(f, item.key())) malformed(item.key(), "not a field of " + function);
        }
        for (std::size_t i = 0; i < f.field_count; ++i) {
            read_field(line, f.fields[i], call.fields[i]);
        }
        // Runs after all fields are read because it looks one field ahead: in the table, the count
        // of an array and the size of an error buffer come directly after it. The loop stops one
        // short so that this next field exists.
        for (std::size_t i = 0; i + 1 < f.field_count; ++i) {
            const Kind k = f.fields[i].kind;
            if (k == Kind::f32s || k == Kind::u32s || k == Kind::i32s)
                check_count(f.fields[i], call.fields[i], f.fields[i + 1], call.fields[i + 1]);
            if (k == Kind::error_out) {
                const std::int32_t size = call.fields[i + 1].i32;
                // The limit holds even when the text is null.
                if (size > kMaxErrorBuffer)
                    malformed(f.fields[i + 1].key,
                              "larger than " + std::to_string(kMaxErrorBuffer));
                // A size of 16 takes up to 16 bytes of text. A negative size counts as 0 and
                // leaves room only for an empty text.
                if (!call.fields[i].null &&
                    call.fields[i].bytes.size() > static_cast<std::size_t>(std::max(size, 0)))
                    malformed(f.fields[i].key, "longer than its buffer");
            }
        }
        if (f.result == Result::i32) {
            call.result.i32 = static_cast<std::int32_t>(
                integer("result", required(line, "result"), INT32_MIN, INT32_MAX));
        } else if (f.result == Result::text) {
            // A text result may be null but must be present, so a line without it is not read as a
            // null result.
            const json& r = required(line, "result");
            call.result.null = r.is_null();
            if (!r.is_null()) call.result.bytes = narrow_text("result", r);
        }
    } catch (const std::exception& e) {
        // Catches the standard exceptions of the JSON library and the conversions as well as
        // Malformed, and puts the function's name before the message.
        error = function + ": " + e.what();
        return false;
    }
    return true;
}

}  // namespace sceneapi::trace
