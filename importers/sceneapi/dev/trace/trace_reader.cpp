/*
 * Turns the text of a trace into filled TraceCall records, one line at a time, and refuses lines
 * that do not fit the function they name. TraceReader::read settles the format from the first line
 * and hands each line to parse_line, which runs a fresh LineParser over it as the JSON parser's
 * event handler. A key selects a Target inside the call, the value that follows is stored there,
 * and finish() checks the whole once the line has ended. Between lines only the reader keeps
 * state, namely the format and the function whose results are awaited, so lines must be given in
 * order from the first.
 */
#include "trace_reader.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "trace_legacy.h"
#include "trace_values.h"

namespace sceneapi::trace {

namespace {

using json = nlohmann::json;

// Where a member's value goes.
struct Target {
    // `before` and `after` are the two sides of an output field. The part decides whether an array
    // is accepted and whether a value is kept, kept apart as u32_in, or only checked.
    enum class Part { input, before, after, result };
    // Points into the call being filled; null until a key has matched a field, and again after a
    // key that matched none.
    TraceValue* value = nullptr;
    Kind kind = Kind::ignored;
    Part part = Part::input;
    std::size_t index = 0;  // the field's, or kMaxFields for the result
    // Names the member in messages; the checks made after parsing overwrite it with the field they
    // are looking at.
    std::string key;
};

// A kind without a case here accepts null, so a new kind that has no null must be added to the
// list.
bool nullable(Kind kind) {
    switch (kind) {
        case Kind::u32:
        case Kind::i32:
        case Kind::f32:
        case Kind::f64:
        case Kind::boolean:
        case Kind::count:
        case Kind::ignored:
            return false;
        default:
            return true;
    }
}

// The parser's events go straight into the fields of the function the line names. A line is
// an object of members whose values are scalars or arrays of scalars, nothing deeper.
class LineParser final : public json::json_sax_t {
  public:
    // `skip_unknown`: the trace is of a newer minor version, whose lines of kinds unknown here are
    // handed over as such.
    LineParser(TraceCall& call, int format, bool first_line, bool protected_escapes,
               bool skip_unknown)
        : call_(call),
          format_(format),
          first_line_(first_line),
          protected_(protected_escapes),
          skip_unknown_(skip_unknown) {}

    LineKind kind() const { return kind_; }
    int major() const { return major_; }
    int minor() const { return minor_; }
    const std::string& error() const { return error_; }

    // After the whole line: every field there, arrays of their counts.
    bool finish() {
        // An empty object {} gets here without any key having been seen.
        if (!head_done_) return fail("no \"call\" naming the function");
        if (kind_ == LineKind::format) return major_ >= 0 || fail("no format version");
        // These lines name no function: call_.function is still kFunctionCount and must not index
        // the table below.
        if (kind_ == LineKind::check || kind_ == LineKind::unknown) return true;
        const Function& f = kFunctions[call_.function];
        const bool inputs = kind_ == LineKind::call;
        // Format 1 has a single line per call, which therefore carries the outputs too; from
        // format 2 on they come in a line of their own.
        const bool outputs = kind_ == LineKind::returned || format_ == 1;
        for (std::size_t i = 0; i < f.field_count; ++i) {
            const Field& field = f.fields[i];
            if (field.kind == Kind::ignored) continue;
            const bool out = is_output(field.kind);
            // A format 1 identifier has two members: the plain key, which is required, and the one
            // with the suffix, which may be left out only when the field is null.
            if (format_ == 1 && field.kind == Kind::id_out) {
                if (!seen_[i][1]) return missing(std::string(field.key));
                if (!call_.fields[i].null && !seen_[i][0])
                    return missing(std::string(field.key) + std::string(kBeforeCallSuffix));
                continue;
            }
            // A call line needs its output fields as well, for their state before the call; a line
            // of results needs nothing but outputs.
            if ((inputs || out) && !seen_[i][0]) return missing(std::string(field.key));
        }
        if (outputs && f.result != Result::none && !seen_[kMaxFields][0])
            return missing(std::string(kResultKey));
        call_.returned = outputs;
        // The counts and buffer sizes that check_inputs() compares with are inputs, so a line of
        // results has nothing to be measured against.
        return inputs ? check_inputs(f) : true;
    }

    // ---- the parser's events ----

    bool null() override {
        // Relies on a default Scalar being of type null.
        Scalar v;
        return scalar(v);
    }
    bool boolean(bool b) override {
        Scalar v;
        v.type = Scalar::Type::boolean;
        v.boolean = b;
        return scalar(v);
    }
    // nlohmann reports negative integers here and the others through number_unsigned: -5 arrives
    // as `integer`, 5 as `unsigned_integer`. Readers of integers must handle both.
    bool number_integer(json::number_integer_t n) override {
        Scalar v;
        v.type = Scalar::Type::integer;
        v.integer = n;
        return scalar(v);
    }
    bool number_unsigned(json::number_unsigned_t n) override {
        Scalar v;
        v.type = Scalar::Type::unsigned_integer;
        v.unsigned_integer = n;
        return scalar(v);
    }
    // Integers too large for 64 bits also arrive here, as reals, so an integer field refuses them
    // by their type and not by their range.
    bool number_float(json::number_float_t d, const json::string_t&) override {
        Scalar v;
        v.type = Scalar::Type::real;
        v.real = d;
        return scalar(v);
    }
    bool string(json::string_t& s) override {
        Scalar v;
        v.type = Scalar::Type::text;
        v.text = s;
        return scalar(v);
    }
    bool binary(json::binary_t&) override { return fail("not a JSON line"); }

    bool start_object(std::size_t) override {
        // The content of an unknown line is skipped at any depth; the count only has to stay
        // balanced with the closing events.
        if (kind_ == LineKind::unknown) return ++depth_, true;
        if (depth_ != 0) return deeper();
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) return fail("not a JSON object");
        if (kind_ == LineKind::unknown) return ++depth_, true;
        // An array must be the direct value of a member: in {"call":"f","a":[[1]]} the second
        // bracket arrives at depth 2 and is refused.
        if (depth_ > 1) return deeper();
        if (!head_done_) return fail("no \"call\" naming the function");
        if (kind_ == LineKind::format) {
            if (is_text_member(target_.key)) return wrong("expected a text");
            ++depth_;
            return true;
        }
        if (!array_allowed()) return wrong(expected_text());
        ++depth_;
        if (target_.value) target_.value->null = false;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }

    bool key(json::string_t& k) override {
        // The first key only limits what the line can be; head() fixes the kind when the value
        // arrives. That is why the naming member must come first: the fields after it are looked
        // up in the named function's table.
        if (!head_done_) {
            if (!head_key_.empty()) return fail("no \"call\" naming the function");
            head_key_ = k;
            if (k == kCallKey) return true;
            if (k == kReturnedKey && format_ >= 2) return true;
            if (k == kCheckKey && format_ >= 2) return true;
            if (k == kFormatKey && first_line_) return true;
            // Marking the head as done here lets the value, of whatever type, bypass head() and be
            // skipped with the rest of the line.
            if (skip_unknown_ && !first_line_) {
                kind_ = LineKind::unknown;
                head_done_ = true;
                return true;
            }
            return fail("no \"call\" naming the function");
        }
        if (kind_ == LineKind::unknown) return true;
        if (kind_ == LineKind::format) {
            if (depth_ != 1) return true;
            target_.key = k;
            // The list serves only to find repeats; head() has already entered the format key
            // itself.
            for (const std::string& seen : format_members_) {
                if (seen == k) return wrong("given twice");
            }
            format_members_.push_back(k);
            return true;
        }
        // The message was the head's value, so any further key is one too many.
        if (kind_ == LineKind::check) return fail("a check line has one member");
        return find_target(k);
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        // A message set by one of the handlers says more than the parser's own and is kept.
        if (!error_.empty()) return false;
        // 406: a number beyond the largest double.
        if (e.id == 406 && !target_.key.empty()) return wrong("out of range");
        return fail("not a JSON line");
    }

  private:
    // Returns false so that a handler can return the call directly, which stops the parser. The
    // first message wins, since later ones could only be consequences of it.
    bool fail(std::string what) {
        if (error_.empty()) error_ = std::move(what);
        return false;
    }
    // Builds texts such as `name: "key": missing`. The function's name is left out while none is
    // known, as on a format line.
    bool wrong(const std::string& what) {
        const std::string name = call_.function < kFunctionCount
                                     ? std::string(kFunctions[call_.function].name) + ": "
                                     : "";
        return fail(name + "\"" + target_.key + "\": " + what);
    }
    bool missing(const std::string& key) {
        target_.key = key;
        return wrong("missing");
    }
    bool deeper() { return fail("nested deeper than the format has"); }

    // The first member names the line: its function, or the format of the trace.
    bool head(const Scalar& v) {
        if (depth_ == 0) return fail("not a JSON object");
        if (depth_ != 1 || v.type != Scalar::Type::text)
            return fail("no \"call\" naming the function");
        head_done_ = true;
        if (head_key_ == kFormatKey) {
            // Set before the version is read, so that a bad version such as "2" still leaves the
            // kind as format, and TraceReader refuses the trace instead of trying the line as
            // format 1.
            kind_ = LineKind::format;
            format_members_.emplace_back(kFormatKey);
            if (!read_format_version(v.text, major_, minor_))
                return fail("\"trace_format\": expected \"<major>.<minor>\"");
            return true;
        }
        if (head_key_ == kCheckKey) {
            kind_ = LineKind::check;
            call_.check = v.text;
            return true;
        }
        kind_ = head_key_ == kCallKey ? LineKind::call : LineKind::returned;
        call_.function = index_of(v.text);
        // kFunctionCount is the index of no function. Refusing it here lets later code index
        // kFunctions unchecked.
        if (call_.function == kFunctionCount)
            return fail("unknown function \"" + std::string(v.text) + "\"");
        if (kind_ == LineKind::returned && !hands_back(kFunctions[call_.function]))
            return fail(std::string(v.text) + " hands nothing back");
        return true;
    }

    // Finds where the value of the next event belongs, among the members this kind of line may
    // hold, and claims that place. The parser reports key and value separately; target_ is what
    // connects them.
    bool find_target(const std::string& k) {
        const Function& f = kFunctions[call_.function];
        target_ = Target{};
        target_.key = k;
        const bool inputs = kind_ == LineKind::call;
        const bool outputs = kind_ == LineKind::returned || format_ == 1;
        if (k == kResultKey && outputs && f.result != Result::none) {
            target_.value = &call_.result;
            target_.kind = f.result == Result::i32 ? Kind::i32 : Kind::narrow;
            target_.part = Target::Part::result;
            target_.index = kMaxFields;
            return claim(0);
        }
        for (std::size_t i = 0; i < f.field_count; ++i) {
            const Field& field = f.fields[i];
            if (field.kind == Kind::ignored) continue;
            // Filled in before the key is compared. Only a match returns with it; the reset after
            // the loop drops the last candidate.
            target_.value = &call_.fields[i];
            target_.kind = field.kind;
            target_.index = i;
            const bool out = is_output(field.kind);
            // The plain key takes slot 1 and the suffixed one slot 0 of the same field, so both
            // can be given, in either order, without counting as a repeat.
            if (format_ == 1 && field.kind == Kind::id_out) {
                if (k == field.key) {
                    target_.part = Target::Part::after;
                    return claim(1);
                }
                if (k == std::string(field.key) + std::string(kBeforeCallSuffix)) {
                    target_.part = Target::Part::before;
                    return claim(0);
                }
                continue;
            }
            if (k != field.key) continue;
            // From format 2 on, an output field of a call line is its state before the call. In
            // format 1 the same key holds what the call wrote, so it skips this branch and becomes
            // `after` below.
            if (inputs && !(format_ == 1 && out)) {
                target_.part = out ? Target::Part::before : Target::Part::input;
                return claim(0);
            }
            // An input field on a line of results passes neither branch and ends in the error
            // below.
            if (outputs && out) {
                target_.part = Target::Part::after;
                return claim(0);
            }
        }
        target_.value = nullptr;
        return wrong("not a field of " + std::string(kind_ == LineKind::returned ? "what " : "") +
                     std::string(f.name) + (kind_ == LineKind::returned ? " hands back" : ""));
    }

    // Needs target_.index to be set. The SAX interface reports repeated keys one by one, and the
    // readers of texts and arrays append, so without this check a second value would be joined to
    // the first.
    bool claim(int slot) {
        bool& seen = seen_[target_.index][slot];
        if (seen) return wrong("given twice");
        seen = true;
        return true;
    }

    bool array_allowed() const {
        if (!target_.value) return false;
        // No output field takes an array for its state before the call, not even one that may be
        // an array afterwards.
        if (target_.part == Target::Part::before) return false;
        switch (target_.kind) {
            case Kind::wide:
            case Kind::narrow:
            case Kind::f32x3:
            case Kind::f64x16:
            case Kind::f32s:
            case Kind::u32s:
            case Kind::i32s:
                return true;
            // What the call wrote may be bytes that are not UTF-8, which the writer gives as an
            // array of numbers.
            case Kind::version_out:
            case Kind::error_out:
                return target_.part == Target::Part::after;
            default:
                return false;
        }
    }

    // Must be kept in step with what array_allowed(), scalar() and element() accept, as it is the
    // message for a value of the wrong shape.
    const char* expected_text() const {
        switch (target_.kind) {
            case Kind::wide:
                return "expected a text or null";
            case Kind::narrow:
            case Kind::version_out:
            case Kind::error_out:
                return "expected a text, null or an array of bytes";
            case Kind::u32:
            case Kind::i32:
            case Kind::count:
            case Kind::id_out:
                return "expected an integer";
            case Kind::f32:
            case Kind::f64:
                return "expected a number, \"nan\", \"inf\" or \"-inf\"";
            case Kind::boolean:
            case Kind::bool_out:
                return "expected true or false";
            case Kind::freed_text:
                return "expected a line number, \"foreign\" or null";
            default:
                return "expected an array or null";
        }
    }

    bool scalar(const Scalar& v) {
        // The order of these tests matters: format and unknown lines never get a target value, so
        // the dereference below is reached only on lines of calls and results, after find_target()
        // has succeeded.
        if (!head_done_) return head(v);
        if (kind_ == LineKind::unknown) return true;
        if (kind_ == LineKind::format) return format_member(v);
        if (depth_ == 2) return element(v);
        TraceValue& value = *target_.value;
        value.null = v.type == Scalar::Type::null;
        // A null needs no further reading: `null` is set and the other members keep their
        // defaults.
        if (value.null) return nullable(target_.kind) ? true : wrong("must not be null");
        const char* bad = nullptr;
        switch (target_.kind) {
            case Kind::wide:
                if (v.type != Scalar::Type::text) return wrong(expected_text());
                bad = protected_ ? read_legacy_wide(v.text, value.wide)
                                 : read_wide_text(v.text, value.wide);
                break;
            case Kind::narrow:
            case Kind::version_out:
            case Kind::error_out:
                if (v.type != Scalar::Type::text) return wrong(expected_text());
                // The call line holds the empty text of a buffer the call writes into.
                bad = protected_ ? read_legacy_narrow(v.text, value.bytes)
                                 : read_narrow_text(v.text, value.bytes);
                if (target_.part == Target::Part::before) value.bytes.clear();
                break;
            case Kind::u32:
                bad = read(v, value.u32);
                break;
            case Kind::id_out:
                // Both values of an identifier share one TraceValue, the one before the call in
                // u32_in and the one after it in u32, so neither overwrites the other.
                bad = read(v, target_.part == Target::Part::before ? value.u32_in : value.u32);
                break;
            case Kind::i32:
            case Kind::count:
                bad = read(v, value.i32);
                break;
            case Kind::f32:
                bad = read(v, value.f32);
                break;
            case Kind::f64:
                bad = read(v, value.f64);
                break;
            case Kind::boolean:
                bad = read(v, value.boolean);
                break;
            case Kind::bool_out: {
                // The state before the call is checked for its type but not kept; value.boolean
                // holds only what the call wrote.
                bool b = false;
                bad = read(v, b);
                if (target_.part == Target::Part::after) value.boolean = b;
                break;
            }
            case Kind::freed_text: {
                // "foreign" leaves value.line at 0. The number 0 is refused below so that the two
                // cannot be confused.
                if (v.type == Scalar::Type::text && v.text == kForeignText) break;
                std::int64_t line = 0;
                if (read_integer(v, 1, INT64_MAX, line)) return wrong(expected_text());
                value.line = static_cast<std::uint64_t>(line);
                break;
            }
            // Kinds held as arrays end here: a single number must still be given as [1].
            default:
                return wrong(expected_text());
        }
        return bad ? wrong(bad) : true;
    }

    // Called once for each value of an array, in order. array_allowed() has passed the field's
    // kind before, so the array can be appended to without a further check of its part.
    bool element(const Scalar& v) {
        TraceValue& value = *target_.value;
        const char* bad = nullptr;
        switch (target_.kind) {
            case Kind::wide:
                bad = read_wide_unit(v, value.wide);
                break;
            case Kind::narrow:
            case Kind::version_out:
            case Kind::error_out:
                bad = read_narrow_byte(v, value.bytes);
                break;
            case Kind::f32x3:
            case Kind::f32s:
                // The element is added first and read in place. If reading fails, a zero stays
                // behind, but the whole line is then refused.
                value.floats.emplace_back();
                bad = read(v, value.floats.back());
                break;
            case Kind::f64x16:
                value.doubles.emplace_back();
                bad = read(v, value.doubles.back());
                break;
            case Kind::u32s:
                value.uints.emplace_back();
                bad = read(v, value.uints.back());
                break;
            case Kind::i32s:
                value.ints.emplace_back();
                bad = read(v, value.ints.back());
                break;
            default:
                bad = expected_text();
        }
        return bad ? wrong(bad) : true;
    }

    // Members of the first line other than the version name the recording library and its
    // platform, as texts; they are not needed for reading. A newer minor version's members may
    // hold anything.
    static bool is_text_member(std::string_view key) {
        return key == "library" || key == "platform";
    }
    bool format_member(const Scalar& v) {
        if (depth_ == 1 && is_text_member(target_.key) && v.type != Scalar::Type::text)
            return wrong("expected a text");
        return true;
    }

    // A counted array holds what the library read: as many values as its count, none for a
    // count below 1; fixed arrays hold all their values.
    bool check_inputs(const Function& f) {
        // Runs after all members are read because they may come in any order, so a count can stand
        // behind the array it belongs to.
        for (std::size_t i = 0; i < f.field_count; ++i) {
            const Field& field = f.fields[i];
            const TraceValue& v = call_.fields[i];
            target_.key = std::string(field.key);
            if (field.kind == Kind::f32x3 && !v.null && v.floats.size() != 3)
                return wrong("expected 3 numbers");
            if (field.kind == Kind::f64x16 && !v.null && v.doubles.size() != 16)
                return wrong("expected 16 numbers");
            // Three characters and the closing NUL fill the buffer: "1.2" passes, "10.2" does not.
            // This matters for format 1 only, as scalar() empties the text of a later format's
            // call line.
            if (field.kind == Kind::version_out && v.bytes.size() > 3)
                return wrong("longer than the 4-byte buffer");
            const bool counted =
                field.kind == Kind::f32s || field.kind == Kind::u32s || field.kind == Kind::i32s;
            if (counted && !v.null) {
                // The function table must put the count right behind its array, and likewise the
                // size behind an error buffer; field i + 1 is read without a check.
                const std::int32_t count = call_.fields[i + 1].i32;
                // A count of -2 expects an empty array, like a count of 0.
                const std::size_t expected = count > 0 ? static_cast<std::size_t>(count) : 0;
                // Only the vector of the field's own kind was filled, so the sum is that vector's
                // size.
                const std::size_t n = v.floats.size() + v.uints.size() + v.ints.size();
                if (n != expected)
                    return wrong(std::to_string(n) + " values where \"" +
                                 std::string(f.fields[i + 1].key) + "\" says " +
                                 std::to_string(count));
            }
            if (field.kind == Kind::error_out) {
                const std::int32_t size = call_.fields[i + 1].i32;
                // The size is at fault in the next message, so its key is named there; the
                // buffer's own key is put back afterwards.
                target_.key = std::string(f.fields[i + 1].key);
                if (size > kMaxErrorBuffer)
                    return wrong("larger than " + std::to_string(kMaxErrorBuffer));
                target_.key = std::string(field.key);
                // A negative size counts as 0, since converting it directly would give a huge
                // limit.
                if (!v.null && v.bytes.size() > static_cast<std::size_t>(std::max(size, 0)))
                    return wrong("longer than its buffer");
            }
        }
        return true;
    }

    // Owned by the caller and filled while parsing, so after a failure it holds the part of the
    // line read so far.
    TraceCall& call_;
    const int format_;
    const bool first_line_;
    // The texts come from a line whose backslashes were doubled and must go through the
    // read_legacy functions to be unescaped.
    const bool protected_;
    const bool skip_unknown_;
    // 0 outside the line's object, 1 among its members, 2 inside a member's array; deeper only on
    // unknown lines.
    int depth_ = 0;
    bool head_done_ = false;
    std::string head_key_;
    // Starts as call, so a line that fails before its head is read is not taken for a format line.
    LineKind kind_ = LineKind::call;
    Target target_;
    // Members seen: per field, its value (format 1: before the call) and, for a format 1
    // identifier, its value after the call; the result last.
    bool seen_[kMaxFields + 1][2] = {};
    int major_ = -1;
    int minor_ = -1;
    std::vector<std::string> format_members_;
    std::string error_;
};

// `kind` is set on failure too: a first line that names the format and is wrong is refused as
// such, not read as a line of format 1.
bool parse_line(std::string_view text, TraceCall& call, LineKind& kind, std::string& error,
                int format, bool first_line, bool skip_unknown = false, int* major = nullptr,
                int* minor = nullptr) {
    // Clears what the previous line left: the readers append, and `null` or the check message
    // would otherwise carry over.
    call = TraceCall{};
    // Lines of a file with CRLF ends, split at '\n', still carry the '\r'.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Declared outside the branch because `text` may point into it until parsing is done.
    std::string protected_text;
    const bool legacy_escapes = format == 1 && has_lone_surrogate_escape(text);
    if (legacy_escapes) {
        protected_text = protect_surrogates(text);
        text = protected_text;
    }
    LineParser parser(call, format, first_line, legacy_escapes, skip_unknown);
    // finish() may look at the call only after the parser has accepted the whole line.
    const bool ok = json::sax_parse(text.begin(), text.end(), &parser) && parser.finish();
    kind = parser.kind();
    if (!ok) {
        error = parser.error().empty() ? "not a JSON line" : parser.error();
        return false;
    }
    if (kind == LineKind::format && major) *major = parser.major();
    if (kind == LineKind::format && minor) *minor = parser.minor();
    return true;
}

}  // namespace

bool TraceReader::read(std::string_view line, TraceCall& call, LineKind& kind, std::string& error) {
    // Counted even if the line is then refused, so only one line is ever treated as the first.
    const bool first = lines_++ == 0;
    int major = 0, minor = 0;
    // A UTF-8 byte order mark can stand only at the start of the trace.
    if (first && line.substr(0, 3) == "\xef\xbb\xbf") line.remove_prefix(3);
    // The first line tells the format; a trace without it is of format 1.
    kind = LineKind::call;
    // The key's characters may also occur in a text argument of an ordinary call, so finding them
    // only makes the line worth trying; `kind` decides. A call line that passes this trial is
    // parsed again below, as format 1.
    const bool format_line =
        first && line.find(kFormatKey) != std::string_view::npos &&
        parse_line(line, call, kind, error, kFormatMajor, true, false, &major, &minor);
    if (first && !format_line && kind == LineKind::format) return false;
    if (format_line && kind == LineKind::format) {
        if (major > kFormatMajor) {
            error = "the trace is of format " + std::to_string(major) +
                    ", newer than the formats this reader knows (up to " +
                    std::to_string(kFormatMajor) + ")";
            return false;
        }
        // A major version of 0 is read as format 1. Only a higher minor version of the newest
        // known major one makes unknown kinds of lines skippable.
        format_ = major < 1 ? 1 : major;
        newer_minor_ = major == kFormatMajor && minor > kFormatMinor;
        return true;
    }
    // Drops the message of a failed trial as a format line.
    if (first) error.clear();
    if (!parse_line(line, call, kind, error, format_, false, newer_minor_)) return false;
    // These lines leave awaiting_ alone, so they may stand between a call and its results.
    if (kind == LineKind::check || kind == LineKind::unknown) return true;
    const std::size_t awaited = awaiting_;
    // Cleared before the checks, so that after an error the reader does not go on waiting for the
    // old function.
    awaiting_ = kFunctionCount;
    const std::string_view name = kFunctions[call.function].name;
    if (kind == LineKind::returned) {
        // Calls do not nest in a trace: results must belong to the call line directly before them,
        // apart from the lines skipped above.
        if (awaited != call.function) {
            error = "what " + std::string(name) + " handed back, without its call";
            return false;
        }
        return true;
    }
    if (awaited != kFunctionCount) {
        error =
            "the line of what " + std::string(kFunctions[awaited].name) + " handed back is missing";
        return false;
    }
    // Format 1 never waits, because its call line already holds the results.
    if (format_ >= 2 && hands_back(kFunctions[call.function])) awaiting_ = call.function;
    return true;
}

bool read_trace_line(std::string_view line, TraceCall& call, LineKind& kind, std::string& error,
                     int format) {
    // Passing true for `first_line` is what lets a format line be accepted here.
    return parse_line(line, call, kind, error, format, true);
}

bool read_trace_line(std::string_view line, TraceCall& call, std::string& error, int format) {
    LineKind kind = LineKind::call;
    // With `first_line` false a format line already fails in parsing; results and check lines
    // parse and are refused below.
    if (!parse_line(line, call, kind, error, format, false)) return false;
    if (kind == LineKind::call) return true;
    error = "not a call line";
    return false;
}

}  // namespace sceneapi::trace
