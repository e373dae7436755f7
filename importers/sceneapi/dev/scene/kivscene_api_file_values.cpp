// Scene text writer: parameters, arrays and the text and binary forms of every value type.
#include <algorithm>
#include <cstring>
#include <limits>

#include "kivnumber_format.h"
#include "kivscene_api_file.h"

namespace {

namespace numfmt = kiv::numfmt;

// The largest finite float, widened to double. The test below is a negated "inside" check because
// both comparisons are false for NaN, which therefore counts as outside. A float equal to this
// limit counts as outside too.
constexpr double kFloatLimit = 3.4028234663852886e38;

// NaN, and values not strictly inside the 32-bit float range, are written as -1.
bool outside_float_range(double v) { return !(v > -kFloatLimit && v < kFloatLimit); }

// Widening a float to double is exact, so the range test sees the true value. Infinities and NaN
// come out as the two characters -1, without going through the number formatter.
char* format_checked_float(char* out, float v) {
    if (outside_float_range(v)) {
        *out++ = '-';
        *out++ = '1';
        return out;
    }
    return numfmt::format_g(out, v);
}

// The limit is that of a float although the value is a double: 1e39 is a valid double but is
// written as -1.0 in the fixed16 form. Array elements come through here, while write_value formats
// a single PT_DOUBLE without this check.
char* format_checked_double(char* out, double v) {
    return numfmt::format_fixed16(out, outside_float_range(v) ? -1.0 : v);
}

using numfmt::format_spaced;

// The low 15 bits carry the element kind, which write_value cuts out with the same mask. The bits
// above them must equal PT_ARRAY exactly, so a code with further high bits set is not taken for an
// array.
bool is_array_code(std::int32_t type) { return (type & ~0x7FFF) == PT_ARRAY; }

// Element kinds that the text form knows, with their size in bytes.
std::size_t text_element_size(std::int32_t element) {
    // A result of 0 means that the kind has no text form here, and write_array then writes
    // nothing, not even brackets. A kind added to this switch also needs a case in format_element
    // and text that fits kMaxElementText.
    switch (element) {
        case PT_COLOR:
            return sizeof(kivColor);
        case PT_COLOR4:
            return 4 * sizeof(float);
        case PT_FLOAT:
            return sizeof(float);
        case PT_DOUBLE:
            return sizeof(double);
        case PT_VECTOR:
            return sizeof(kivVector);
        case PT_INT:
        case PT_SHADER_ID:
        case PT_BOOL:
            // Booleans are read as 32-bit integers, so the stride is four bytes, not the size of a
            // C++ bool.
            return sizeof(std::int32_t);
        default:
            return 0;
    }
}

// Longest text of one element of the kinds above.
constexpr std::size_t kMaxElementText = 4 * numfmt::kMaxG + numfmt::kMaxFixed16;

// Array elements are read from bytes that need not be aligned.
template <typename T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T, int N>
char* format_spaced_at(char* out, const unsigned char* p) {
    T v[N];
    std::memcpy(v, p, sizeof v);
    return format_spaced(out, v, N);
}

// Reached from the default branch of write_text_array, which has its own formatters for PT_COLOR,
// PT_FLOAT, PT_INT and PT_SHADER_ID. A change to the text of one of those kinds belongs in both
// places.
char* format_element(char* out, std::int32_t element, const unsigned char* p) {
    switch (element) {
        case PT_COLOR:
            return format_spaced_at<float, 3>(out, p);
        case PT_COLOR4:
            return format_spaced_at<float, 4>(out, p);
        case PT_FLOAT:
            return format_checked_float(out, load<float>(p));
        case PT_DOUBLE:
            return format_checked_double(out, load<double>(p));
        case PT_VECTOR:
            return format_spaced_at<double, 3>(out, p);
        case PT_INT:
        case PT_SHADER_ID:
            return numfmt::format_int(out, load<std::int32_t>(p));
        // Inside an array a boolean is 1 or 0; write_value writes a single one as on or off.
        case PT_BOOL:
            *out++ = load<std::int32_t>(p) != 0 ? '1' : '0';
            return out;
        default:
            return out;
    }
}

// Indentation up to this depth is one fixed store; deeper levels take a memset.
constexpr std::size_t kLineBlanks = 16;

// Arrays whose text may reach this size are formatted in blocks of about kArrayBlockBytes.
constexpr std::size_t kBlockedArrayBytes = std::size_t{1} << 20;
constexpr std::size_t kArrayBlockBytes = std::size_t{1} << 18;

// Line 0 holds elements 0 to 8, every later line eight elements.
std::uint64_t array_lines(std::uint32_t count) { return count <= 9 ? 1 : 1 + (count - 9 + 7) / 8; }

// The first element of `line`, or `count` past the last line.
std::uint32_t first_of_line(std::uint64_t line, std::uint32_t count) {
    const std::uint64_t first = line == 0 ? 0 : 9 + 8 * (line - 1);
    return first < count ? static_cast<std::uint32_t>(first) : count;
}

// The line of elements that starts at element `i` (of `p`): each element is followed by ","
// (the last of the array by " "), a full line by a line break and the blanks of `level`.
// Advances `i` past the line.
template <typename Format>
char* format_array_line(char* out, const unsigned char* p, std::size_t size, std::uint32_t& i,
                        std::uint32_t count, std::size_t level, Format& format) {
    static const char kBlanks[kLineBlanks + 1] = "                ";
    // Right only when `i` is the start of a line (0, 9, 17 and so on), which first_of_line and the
    // advance below ensure.
    const std::uint32_t line_end = i == 0 ? 9 : i + 8;
    const std::uint32_t n = std::min(line_end, count) - i;
    for (const unsigned char* const stop = p + n * size; p != stop; p += size) {
        out = format(out, p);
        *out++ = ',';
    }
    i += n;
    // Overwrites the comma just written for the last element. This relies on at least one element
    // having been formatted, so callers must not pass `i` equal to `count`.
    if (i == count) out[-1] = ' ';
    // An array that ends on a full line still gets the break: with 9 elements the last is followed
    // by a blank, a line break and the indentation, and then the caller's closing bracket.
    if (i == line_end) {
        *out++ = '\n';
        if (level <= kLineBlanks) {
            // Copies all 16 blanks whatever the level, and only the advance below uses the real
            // level. The output therefore needs room for 16 bytes here even at level 0, which
            // line_room in write_text_elements provides.
            std::memcpy(out, kBlanks, kLineBlanks);
        } else {
            std::memset(out, ' ', level);
        }
        out += level;
    }
    return out;
}

}  // namespace

// ---- values ----

char* kivScene_api_file::format_matrix(char* out, const kivMatrix& m) {
    float values[16];
    for (int i = 0; i < 16; ++i) values[i] = static_cast<float>(m.m[i]);
    return format_spaced(out, values, 16);
}

// A null value or an unknown code writes nothing, but set_parameter still writes the name and the
// line ending around it.
void kivScene_api_file::write_value(std::int32_t type, const void* value) {
    if (!stream_ || !value) return;
    if (is_array_code(type)) {
        write_array(type & 0x7FFF, *static_cast<const ArrayValue*>(value));
        return;
    }
    // PT_MATRIX with its sixteen numbers is the widest case. The formatters get no buffer size, so
    // a new case with longer text needs a larger array here.
    char text[16 * numfmt::kMaxG + numfmt::kMaxFixed16];
    char* out = text;
    switch (type) {
        case PT_COLOR:
            out = format_spaced(out, static_cast<const float*>(value), 3);
            break;
        case PT_COLOR4:
        case PT_FLOAT4:
            out = format_spaced(out, static_cast<const float*>(value), 4);
            break;
        case PT_FLOAT2:
            out = format_spaced(out, static_cast<const float*>(value), 2);
            break;
        case PT_FLOAT:
            out = format_checked_float(out, *static_cast<const float*>(value));
            break;
        case PT_DOUBLE:
            out = numfmt::format_fixed16(out, *static_cast<const double*>(value));
            break;
        case PT_VECTOR:
            out = format_spaced(out, static_cast<const double*>(value), 3);
            break;
        case PT_INT:
        case PT_SHADER_ID:
            out = numfmt::format_int(out, *static_cast<const std::int32_t*>(value));
            break;
        case PT_INT2:
            out = format_spaced(out, static_cast<const std::int32_t*>(value), 2);
            break;
        case PT_INT3:
            out = format_spaced(out, static_cast<const std::int32_t*>(value), 3);
            break;
        case PT_INT4:
            out = format_spaced(out, static_cast<const std::int32_t*>(value), 4);
            break;
        case PT_BOOL:
            write_plain(*static_cast<const std::int32_t*>(value) != 0 ? "on" : "off");
            return;
        case PT_MATRIX:
            out = format_matrix(out, *static_cast<const kivMatrix*>(value));
            break;
        // For PT_STRING the value pointer is the text itself; for PT_STRING_REF it points to a
        // pointer to the text. In arrays both kinds are read as a table of text pointers.
        case PT_STRING:
            write_name(static_cast<const char*>(value));
            return;
        case PT_STRING_REF:
            write_name(*static_cast<const char* const*>(value));
            return;
        case PT_SHADER: {
            // The shader is written at level 2 however deep the current block is, and the real
            // level is put back afterwards so that the enclosing block keeps its indentation.
            const int saved = level_;
            level_ = 2;
            write_shader(*static_cast<const ShaderHandle*>(value));
            level_ = saved;
            return;
        }
        default:
            return;  // internal material codes, subshaders and unknown codes: no value
    }
    write_plain(std::string_view(text, static_cast<std::size_t>(out - text)));
}

void kivScene_api_file::write_array(std::int32_t element, const ArrayValue& array) {
    const bool has_binary_form = element == PT_COLOR || element == PT_FLOAT ||
                                 element == PT_DOUBLE || element == PT_INT ||
                                 element == PT_SHADER_ID;
    // Null data counts as an empty array whatever its count says, so no later step reads through
    // the null pointer.
    const std::uint32_t count = array.data ? array.count : 0;
    if (binary_arrays_ && has_binary_form) {
        write_plain("[ ");
        switch (element) {
            case PT_COLOR:
                // The count in a binary block is in single values, not colors: 2 colors give a
                // count of 6 and 24 bytes of data.
                write_binary_block('c', array.data, count * 3, sizeof(float));
                break;
            case PT_FLOAT:
                write_binary_block('f', array.data, count, sizeof(float));
                break;
            case PT_DOUBLE:
                write_binary_block('r', array.data, count, sizeof(double));
                break;
            // Only PT_INT and PT_SHADER_ID arrive here, since has_binary_form has let through no
            // other kind. A new binary kind needs its own case, or it would be tagged and sized as
            // integers.
            default:
                write_binary_block('i', array.data, count, sizeof(std::int32_t));
                break;
        }
        write_plain("] ");
        return;
    }
    const ArrayValue checked{array.data, count};
    if (element == PT_MATRIX) {
        write_matrix_array(checked);
    } else if (element == PT_STRING || element == PT_STRING_REF) {
        write_string_array(checked);
    } else if (text_element_size(element) != 0) {
        write_text_array(element, checked);
    }
}

// The hot path of large meshes: one reservation per line of elements, one loop per element kind.
template <typename Format>
void kivScene_api_file::write_text_elements(const unsigned char* p, std::size_t size,
                                            std::uint32_t count, std::size_t max_text,
                                            Format format) {
    const std::size_t level = static_cast<std::size_t>(effective_level());
    // The paths further down write straight to sink_, which would bypass the capture. This branch
    // stays with the output primitives, which serve a captured shader as well.
    if (capturing()) {
        // Rare: a captured shader; one element at a time.
        for (std::uint32_t i = 0; i < count; ++i, p += size) {
            char* out = begin_direct(max_text + 1);
            out = format(out, p);
            *out++ = i + 1 < count ? ',' : ' ';
            end_direct(out);
            // Breaks after elements 8, 16, 24 and so on, the same places as format_array_line. The
            // two must change together, or captured arrays would be laid out differently from
            // streamed ones.
            if (i > 0 && i % 8 == 0) {
                write_plain("\n");
                write_indented("");
            }
        }
        return;
    }
    // Worst case of one line: nine elements with their separators, the line break, and the
    // indentation, counted as at least the 16 bytes that the fixed copy stores.
    const std::size_t line_room = 9 * (max_text + 1) + 1 + std::max(level, kLineBlanks);
    const auto format_line = [&](char* out, std::uint32_t& i) {
        return format_array_line(out, p + std::size_t{i} * size, size, i, count, level, format);
    };
    // Compares the longest possible text, not the actual one: if max_text were 15, an array of
    // 65536 elements would reach the limit of 1048576 bytes.
    if (std::size_t{count} * (max_text + 1) >= kBlockedArrayBytes) {
        // Long arrays go in blocks of whole lines, formatted ahead by helper threads.
        const std::size_t lines_per_block = std::max<std::size_t>(1, kArrayBlockBytes / line_room);
        // Rounded up, so the last block may be short. With 20 elements (3 lines) and 2 lines per
        // block there are 2 blocks, covering elements 0 to 16 and 17 to 19.
        const std::size_t blocks = (array_lines(count) + lines_per_block - 1) / lines_per_block;
        // Each block finds its own range from its number alone, so blocks can be formatted in any
        // order. They share `format` by reference, so a formatter must not change state when
        // called.
        const auto format_block = [&](std::size_t block, char* out) {
            std::uint32_t i = first_of_line(block * lines_per_block, count);
            const std::uint32_t end = first_of_line((block + 1) * lines_per_block, count);
            while (i < end) out = format_line(out, i);
            return out;
        };
        const auto emit = [this](const char* text, std::size_t n) { sink_->write_direct(text, n); };
        // On false the loop below starts again at element 0, so a false result has to mean that no
        // block was emitted; otherwise elements would appear twice.
        if (kiv::format_blocks_in_order(blocks, lines_per_block * line_room,
                                        kiv::block_format_helpers(), format_block, emit,
                                        &block_room_)) {
            return;
        }
    }
    std::uint32_t i = 0;
    while (i < count) sink_->commit(format_line(sink_->reserve(line_room), i));
}

void kivScene_api_file::write_text_array(std::int32_t element, const ArrayValue& array) {
    const auto* p = static_cast<const unsigned char*>(array.data);
    const std::uint32_t n = array.count;
    write_plain("[ ");
    switch (element) {
        // The common kinds get loops of their own, without the switch per element.
        case PT_COLOR:
            // Three numbers and the two blanks between them. The room reserved per line follows
            // from this bound, so it must cover the longest text the formatter can make.
            write_text_elements(p, sizeof(kivColor), n, 3 * numfmt::kMaxG + 2,
                                [](char* out, const unsigned char* e) {
                                    return format_spaced_at<float, 3>(out, e);
                                });
            break;
        case PT_FLOAT:
            write_text_elements(p, sizeof(float), n, numfmt::kMaxG,
                                [](char* out, const unsigned char* e) {
                                    return format_checked_float(out, load<float>(e));
                                });
            break;
        case PT_INT:
        case PT_SHADER_ID:
            write_text_elements(p, sizeof(std::int32_t), n, numfmt::kMaxInt,
                                [](char* out, const unsigned char* e) {
                                    return numfmt::format_int(out, load<std::int32_t>(e));
                                });
            break;
        default:
            write_text_elements(p, text_element_size(element), n, kMaxElementText,
                                [element](char* out, const unsigned char* e) {
                                    return format_element(out, element, e);
                                });
            break;
    }
    write_plain("] ");
}

void kivScene_api_file::write_matrix_array(const ArrayValue& array) {
    const auto* matrices = static_cast<const kivMatrix*>(array.data);
    write_plain("[ ");
    for (std::uint32_t i = 0; i < array.count; ++i) {
        write_indented("");
        // Sixteen numbers, each followed by a blank, plus the optional comma and the line break.
        char* out = begin_direct(16 * (numfmt::kMaxG + 1) + 2);
        for (double v : matrices[i].m) {
            out = numfmt::format_g(out, v);
            *out++ = ' ';
        }
        if (i + 1 < array.count) *out++ = ',';
        *out++ = '\n';
        end_direct(out);
    }
    write_plain("] ");
}

void kivScene_api_file::write_string_array(const ArrayValue& array) {
    const auto* texts = static_cast<const char* const*>(array.data);
    write_plain("[ ");
    for (std::uint32_t i = 0; i < array.count; ++i) {
        write_name(texts[i]);
        write_plain(i + 1 < array.count ? "," : " ");
        if (i > 0 && i % 8 == 0) write_indented("");
        write_plain("\n");
    }
    write_plain("] ");
}

// Writes an eight-byte head, then the raw values in the byte order of the machine. The head is 1,
// 2, 3, the tag, and the count with its lowest byte first: 300 becomes 2C 01 00 00 in hexadecimal.
// `count` is in units of `width` bytes.
void kivScene_api_file::write_binary_block(char tag, const void* values, std::uint32_t count,
                                           std::size_t width) {
    unsigned char head[8] = {1,
                             2,
                             3,
                             static_cast<unsigned char>(tag),
                             static_cast<unsigned char>(count & 0xFF),
                             static_cast<unsigned char>((count >> 8) & 0xFF),
                             static_cast<unsigned char>((count >> 16) & 0xFF),
                             static_cast<unsigned char>((count >> 24) & 0xFF)};
    write_bytes(head, sizeof head);
    if (values) write_bytes(values, static_cast<std::size_t>(count) * width);
}

// ---- parameters ----

bool kivScene_api_file::set_parameter(const char* name, std::int32_t type, const void* value) {
    // Statement mode gives an indented line with the bare name and the value; otherwise the line
    // is a list entry with a quoted name and a trailing comma.
    if (statement_mode_) {
        std::string head = name ? name : "";
        head.push_back(' ');
        write_indented(head);
        write_value(type, value);
        write_plain("\n");
    } else {
        write_quoted(name);
        write_plain(" ");
        write_value(type, value);
        write_plain(",\n");
    }
    return true;
}

bool kivScene_api_file::set_parameter_id(const char* name, std::int32_t id) {
    write_quoted(name);
    // The eight extra bytes cover the three of " ! " and the two of the line ending.
    char text[numfmt::kMaxInt + 8];
    char* out = text;
    std::memcpy(out, " ! ", 3);
    out = numfmt::format_int(out + 3, id);
    *out++ = ',';
    *out++ = '\n';
    write_plain(std::string_view(text, static_cast<std::size_t>(out - text)));
    return true;
}

bool kivScene_api_file::set_parameter_shader(const char* name, ShaderHandle shader) {
    write_quoted(name);
    write_plain(" ! ");
    write_shader(shader);
    write_indented(",\n");
    return true;
}

// ---- arrays element by element ----

bool kivScene_api_file::begin_array(const char* name) {
    // There is one counter, one buffer and one tag, so arrays built this way cannot nest: a second
    // begin_array before end_array would discard the values buffered so far.
    element_count_ = 0;
    write_quoted(name);
    write_plain(" [\n");
    ++level_;
    write_indented("");
    binary_buffer_.clear();
    binary_tag_ = 0;
    return true;
}

void kivScene_api_file::add_array_value(std::int32_t type, const void* value) {
    // A null value is not counted as an element, so it leaves no stray separator.
    if (!value) return;
    // Binary values are held back until end_array because the head with their count comes first.
    // Other kinds, such as PT_DOUBLE, are written as text at once even when binary arrays are on.
    if (binary_arrays_ && (type == PT_COLOR || type == PT_FLOAT || type == PT_INT)) {
        const std::size_t words = type == PT_COLOR ? 3 : 1;
        const std::size_t at = binary_buffer_.size();
        binary_buffer_.resize(at + words);
        std::memcpy(binary_buffer_.data() + at, value, words * sizeof(std::uint32_t));
        // The tag of the last value added labels the whole block, so the elements of one array
        // must all be of one kind.
        binary_tag_ = type == PT_COLOR ? 'c' : type == PT_FLOAT ? 'f' : 'i';
        return;
    }
    if (element_count_ > 0) {
        // Colors go two to a line, other kinds six. The separator is written before an element,
        // not after it, so the last one gets no trailing comma.
        const bool new_line =
            (type == PT_COLOR && element_count_ % 2 == 0) || element_count_ % 6 == 0;
        if (new_line) {
            write_plain(",\n");
            write_indented("");
        } else {
            write_plain(", ");
        }
    }
    write_value(type, value);
    ++element_count_;
}

void kivScene_api_file::end_array() {
    // The setting must not change between begin_array and end_array: if it were off here, the
    // buffered values would not be written. An array without buffered values gets no binary head,
    // whereas write_array writes one with count 0.
    if (binary_arrays_ && !binary_buffer_.empty()) {
        write_binary_block(binary_tag_, binary_buffer_.data(),
                           static_cast<std::uint32_t>(binary_buffer_.size()),
                           sizeof(std::uint32_t));
        binary_buffer_.clear();
    }
    write_plain(" ],\n");
    --level_;
}
