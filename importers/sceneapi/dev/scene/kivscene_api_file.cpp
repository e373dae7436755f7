// Scene text writer: output primitives, blocks, statements and shader capture.
#include "kivscene_api_file.h"

#include <algorithm>
#include <cstring>

#include "kivnumber_format.h"

namespace {

// Turns null into an empty text, so the code below can measure and copy without its own checks.
const char* text_or_empty(const char* text) { return text ? text : ""; }

// A quote would end the quoted form early, a line break would split it, and bytes from 128 up are
// not ASCII. One such byte is enough to send the whole text to hex. The bytes are read as unsigned
// because a signed char would make those from 128 up negative.
bool needs_hex_form(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '"' || *p == '\r' || *p == '\n' || *p >= 128) return true;
    }
    return false;
}

// prefix, then two lowercase hex digits per byte, high digit first.
std::string hex_form(const char* prefix, const unsigned char* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out(prefix);
    out.reserve(out.size() + 2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        // Byte 0x2f splits into 2 and 15, giving the digits "2f".
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

}  // namespace

// The stream is used but never closed here, so it stays the caller's and must outlive the writer.
// With a null stream no text is produced.
kivScene_api_file::kivScene_api_file(std::FILE* stream, bool binary_arrays)
    : stream_(stream),
      sink_(std::make_unique<kiv::OutputSink>(stream)),
      binary_arrays_(binary_arrays) {}

kivScene_api_file::~kivScene_api_file() = default;

// Call this before destroying the writer to learn of write errors: the sink's destructor still
// writes out the remaining bytes but can report nothing.
bool kivScene_api_file::finish() { return sink_->finish(); }

// ---- output primitives ----

// Capped, so that the text of deeply nested blocks grows with their number, not its square.
int kivScene_api_file::effective_level() const {
    if (output_flags_ & kNoIndent) return 0;
    // Only the printed depth is limited. level_ keeps the true depth, so the end calls count back
    // correctly, and a level below 0 prints no blanks.
    return std::clamp(level_, 0, kMaxIndent);
}

// While a shader is being captured its text goes to the capture in memory, otherwise to the sink.
// The statement methods below rely on this and need not know which one is in use.
void kivScene_api_file::emit(const char* data, std::size_t size) {
    if (!stream_ || size == 0) return;
    if (capturing()) {
        current_shader_->text.append(data, size);
    } else {
        sink_->write(data, size);
    }
}

// Takes the same route as emit, so that indentation ends up beside the text it belongs to.
void kivScene_api_file::blanks(int count) {
    if (!stream_ || count <= 0) return;
    if (capturing()) {
        current_shader_->text.append(static_cast<std::size_t>(count), ' ');
    } else {
        sink_->write_blanks(static_cast<std::size_t>(count));
    }
}

// Lets a formatter write in place. Nothing else may be written before end_direct, since that could
// flush or move the buffer under the returned pointer. Outside a capture the size must not exceed
// the sink's capacity.
char* kivScene_api_file::begin_direct(std::size_t size) {
    if (capturing()) {
        scratch_.resize(size);
        return scratch_.data();
    }
    return sink_->reserve(size);
}

// The pointer must come from the last begin_direct. The size asked for there is an upper limit,
// and only the part up to `end` is kept.
void kivScene_api_file::end_direct(char* end) {
    if (capturing()) {
        current_shader_->text.append(scratch_.data(),
                                     static_cast<std::size_t>(end - scratch_.data()));
    } else {
        sink_->commit(end);
    }
}

void kivScene_api_file::write_indented(std::string_view text) {
    if (!stream_) return;
    const int level = effective_level();
    // Written even when the text continues a line, which is why names in mid-line go through
    // write_name or write_plain.
    blanks(level);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t line_end = text.find('\n', pos);
        if (line_end == std::string_view::npos) {
            emit(text.substr(pos));
            break;
        }
        emit(text.substr(pos, line_end + 1 - pos));
        pos = line_end + 1;
        // Indents a further line only if one follows, so a text ending in a line break leaves the
        // next line untouched. At level 2, "a\nb\n" becomes two blanks, a, two blanks, b.
        if (pos < text.size()) blanks(level);
    }
}

void kivScene_api_file::write_plain(std::string_view text) { emit(text); }

void kivScene_api_file::write_bytes(const void* data, std::size_t size) {
    if (!stream_ || size == 0) return;
    if (capturing()) {
        current_shader_->text.append(static_cast<const char*>(data), size);
        // Marks the whole capture as one that must later be copied byte for byte: blanks put after
        // a line break byte would corrupt binary data.
        current_shader_->raw = true;
    } else {
        sink_->write(static_cast<const char*>(data), size);
    }
}

void kivScene_api_file::write_quoted(const char* text) {
    text = text_or_empty(text);
    if (needs_hex_form(text)) {
        // The text a"b becomes xX612262. It goes out through write_bytes, so it gets no
        // indentation and marks a capture as raw.
        const std::string hex =
            hex_form("xX", reinterpret_cast<const unsigned char*>(text), std::strlen(text));
        write_bytes(hex.data(), hex.size());
        return;
    }
    std::string quoted;
    quoted.reserve(std::strlen(text) + 2);
    quoted.push_back('"');
    quoted.append(text);
    quoted.push_back('"');
    write_indented(quoted);
}

// Sets the level to 0 for one call, so that write_quoted puts no blanks before a name that follows
// a keyword on the same line.
void kivScene_api_file::write_name(const char* text) {
    const int saved = level_;
    level_ = 0;
    write_quoted(text);
    level_ = saved;
}

void kivScene_api_file::write_hex_block(const void* data, std::size_t size) {
    // The bytes 0x0f and 0xa0 give bX0fa0; a size of 0 gives the bare prefix.
    const std::string hex = hex_form("bX", static_cast<const unsigned char*>(data), size);
    write_bytes(hex.data(), hex.size());
}

void kivScene_api_file::write_shader(ShaderHandle shader) {
    const auto* capture = static_cast<const ShaderCapture*>(shader);
    if (!capture) return;
    // Raw text keeps its bytes and passes the raw mark on to a capture that encloses it. Other
    // text was stored from level 0 and is indented here to the depth where it is used.
    if (capture->raw) {
        write_bytes(capture->text.data(), capture->text.size());
    } else {
        // Copy first: the capture may be the one being written into.
        const std::string text = capture->text;
        write_indented(text);
    }
}

bool kivScene_api_file::pop_bool(std::vector<bool>& stack) {
    // An end call without its begin gets false and leaves the stack alone, where back() on an
    // empty vector would be undefined.
    if (stack.empty()) return false;
    const bool value = stack.back();
    stack.pop_back();
    return value;
}

// ---- groups, objects and nested blocks ----

// " {", one level deeper; blocks that choose a statement mode save the enclosing one.
void kivScene_api_file::open_body(Body body) {
    write_plain(" {\n");
    ++level_;
    // Nothing is saved in this case, so close_body must be given the same Body as open_body. A
    // mismatch would shift the saved modes for all the blocks around it.
    if (body == Body::inherit) return;
    push_bool(statement_stack_, statement_mode_);
    statement_mode_ = body == Body::statements;
}

void kivScene_api_file::close_body(Body body) {
    // Lowered before the brace is written, so that it lines up with the line that opened the
    // block.
    --level_;
    write_indented("}\n");
    if (body != Body::inherit) statement_mode_ = pop_bool(statement_stack_);
}

bool kivScene_api_file::begin_group(const char* name, bool placed) {
    write_plain("\n");
    // A group that is not placed is only defined: at level 0 the line starts with "#define group".
    if (!placed) write_indented("#define ");
    write_indented("group ");
    write_name(name);
    open_body(Body::statements);
    return true;
}

void kivScene_api_file::end_group() { close_body(Body::statements); }

bool kivScene_api_file::begin_object(const char* name, bool placed) {
    write_indented(placed ? "object " : "#define object ");
    write_name(name);
    open_body(Body::statements);
    // While an object is open, begin_options, begin_camera and begin_image refuse to start.
    block_ = Block::object;
    // Cleared here so that flags gathered for an earlier object do not carry over.
    object_flags_ = 0;
    return true;
}

void kivScene_api_file::end_object() {
    // Held back until the end, when the object's flags are complete, and written before close_body
    // so that it still stands inside the braces.
    if (object_flags_ & 0x4000) write_indented("invisible on\n");
    block_ = Block::none;
    close_body(Body::statements);
}

bool kivScene_api_file::begin_geometry(const char* type) {
    write_indented("geometry ");
    write_name(type);
    open_body(Body::list);
    return true;
}

void kivScene_api_file::end_geometry() { close_body(Body::list); }

bool kivScene_api_file::begin_animation(const char* type, const char* name) {
    write_indented("animation ");
    write_name(type);
    write_indented(" ");
    write_name(name);
    open_body(Body::list);
    return true;
}

std::int32_t kivScene_api_file::end_animation() {
    close_body(Body::list);
    return 0;
}

bool kivScene_api_file::begin_load(const char* name) {
    write_indented("load ");
    write_name(name);
    open_body(Body::inherit);
    return true;
}

void kivScene_api_file::end_load() { close_body(Body::inherit); }

// The output block sets the statement mode without saving it; its end turns statements on.
bool kivScene_api_file::begin_output(const char* a, const char* b, const char* c) {
    statement_mode_ = false;
    write_indented("output ");
    write_name(a);
    write_plain(" ");
    write_name(b);
    write_plain(" ");
    write_name(c);
    open_body(Body::inherit);
    return true;
}

void kivScene_api_file::end_output() {
    // Set before close_body, which leaves the mode alone for an inheriting body, so true is what
    // remains.
    statement_mode_ = true;
    close_body(Body::inherit);
}

bool kivScene_api_file::begin_light(const char* name) {
    write_plain("\n");
    write_indented("light ");
    write_name(name);
    open_body(Body::inherit);
    return true;
}

void kivScene_api_file::end_light() { close_body(Body::inherit); }

bool kivScene_api_file::begin_accel(const char* name) {
    write_indented("\naccel ");
    write_name(name);
    open_body(Body::list);
    return true;
}

void kivScene_api_file::end_accel() { close_body(Body::list); }

bool kivScene_api_file::begin_matrix(const char* name) {
    write_indented("#define matrix ");
    write_name(name);
    open_body(Body::inherit);
    return true;
}

void kivScene_api_file::end_matrix() { close_body(Body::inherit); }

bool kivScene_api_file::begin_material(const char* name, bool placed) {
    if (!placed) write_indented("\n#define ");
    write_indented("material ");
    write_name(name);
    open_body(Body::inherit);
    return true;
}

bool kivScene_api_file::use_material(const char* name) {
    write_indented("material ");
    write_name(name);
    write_plain("\n");
    return true;
}

void kivScene_api_file::end_material() { close_body(Body::inherit); }

// ---- exclusive blocks: options, camera, image ----

void kivScene_api_file::open_exclusive(Block block, std::string_view opening) {
    // Ends any capture, so that these blocks go to the file and not into a shader's text.
    capture_ = false;
    statement_mode_ = true;
    block_ = block;
    write_indented(opening);
    ++level_;
}

void kivScene_api_file::close_exclusive(Block block) {
    // The brace is left out when this kind of block is not the open one, so an end call after a
    // refused begin adds no stray brace.
    if (block_ == block) {
        --level_;
        write_indented("}\n");
    }
    statement_mode_ = false;
    block_ = Block::none;
}

bool kivScene_api_file::begin_options() {
    if (block_ != Block::none) return false;
    open_exclusive(Block::options, "\noptions {\n");
    return true;
}

void kivScene_api_file::end_options() { close_exclusive(Block::options); }

bool kivScene_api_file::begin_camera(const char* name) {
    if (block_ != Block::none) return false;
    // Without a name the opening already contains the brace; with one, the brace has to wait until
    // the name is written.
    open_exclusive(Block::camera, name ? "\ncamera " : "\ncamera {\n");
    if (name) {
        write_name(name);
        write_plain(" {\n");
    }
    return true;
}

void kivScene_api_file::end_camera() { close_exclusive(Block::camera); }

bool kivScene_api_file::begin_image() {
    if (block_ != Block::none) return false;
    open_exclusive(Block::image, "\nimage {\n");
    return true;
}

void kivScene_api_file::end_image() { close_exclusive(Block::image); }

bool kivScene_api_file::modify_camera(const char* name) {
    write_indented("#modify ");
    return begin_camera(name);
}

// ---- transforms ----

void kivScene_api_file::write_matrix_line(const char* prefix, const kivMatrix& m) {
    // Sized for sixteen numbers of the greatest length plus 32 characters for the rest. The
    // longest prefix, "set transform ", takes 14 of these; a longer one needs a new count, as the
    // copy is not checked.
    char line[16 * kiv::numfmt::kMaxG + 32];
    char* out = line;
    const std::size_t prefix_size = std::strlen(prefix);
    std::memcpy(out, prefix, prefix_size);
    out += prefix_size;
    out = format_matrix(out, m);
    *out++ = '\n';
    // Built completely first and written in one call, so the indentation comes once, at the start
    // of the line.
    write_indented(std::string_view(line, static_cast<std::size_t>(out - line)));
}

void kivScene_api_file::write_three_doubles(const char* prefix, double x, double y, double z) {
    char line[3 * kiv::numfmt::kMaxG + 32];
    char* out = line;
    const std::size_t prefix_size = std::strlen(prefix);
    std::memcpy(out, prefix, prefix_size);
    out += prefix_size;
    // The formatter reads from an array, so the three separate arguments are gathered in order
    // first.
    const double values[3] = {x, y, z};
    out = kiv::numfmt::format_spaced(out, values, 3);
    *out++ = '\n';
    write_indented(std::string_view(line, static_cast<std::size_t>(out - line)));
}

void kivScene_api_file::transform(const kivMatrix& m) { write_matrix_line("transform ", m); }

void kivScene_api_file::set_transform(const kivMatrix& m) {
    // Same numbers as transform, with "set" in front to tell the two statements apart.
    write_matrix_line("set transform ", m);
}

void kivScene_api_file::scale(const double& x, const double& y, const double& z) {
    write_three_doubles("scale ", x, y, z);
}

void kivScene_api_file::rotate(const double& x, const double& y, const double& z) {
    write_three_doubles("rotate ", x, y, z);
}

void kivScene_api_file::translate(const double& x, const double& y, const double& z) {
    write_three_doubles("translate ", x, y, z);
}

// ---- statements ----

void kivScene_api_file::set_attribute(const char* name, const char* value) {
    write_indented("attribute ");
    // Name and value may each turn into hex on their own, depending on their characters.
    write_name(name);
    write_plain(" ");
    write_name(value);
    write_plain("\n");
}

void kivScene_api_file::raw_text(const char* text) { write_indented(text_or_empty(text)); }

void kivScene_api_file::set_output_flags(std::uint32_t flags) {
    // Overrides the choice made in the constructor, also when the bit is missing from the new
    // flags.
    binary_arrays_ = (flags & kBinaryArrays) != 0;
    output_flags_ = flags;
}

void kivScene_api_file::set_version(std::int32_t version) {
    char line[32] = "version ";
    // "version " is 8 characters long, so the number starts at index 8. A version of -1 is written
    // as 20.
    char* out = kiv::numfmt::format_int(line + 8, version == -1 ? 20 : version);
    *out++ = '\n';
    *out++ = '\n';
    write_indented(std::string_view(line, static_cast<std::size_t>(out - line)));
}

void kivScene_api_file::progress(const char* text, float fraction) {
    write_indented("progress ");
    write_name(text);
    // "%.3f" of a double: three digits after the point.
    char buffer[kiv::numfmt::kMaxFixed16 + 8];
    char* out = buffer;
    *out++ = ' ';
    // A fraction of 0.5 comes out as 0.500. The value is not limited to the range 0 to 1 here.
    out = kiv::numfmt::format_fixed3(out, static_cast<double>(fraction));
    *out++ = '\n';
    *out++ = '\n';
    write_plain(std::string_view(buffer, static_cast<std::size_t>(out - buffer)));
}

void kivScene_api_file::icon(const void* data, std::int32_t size) { blob("icon", data, size); }

void kivScene_api_file::blob(const char* name, const void* data, std::int32_t size) {
    std::string prefix = text_or_empty(name);
    prefix.push_back(' ');
    write_indented(prefix);
    // Null data or a size of zero or less becomes 0 before the cast; a negative size would
    // otherwise turn into a huge unsigned one.
    write_hex_block(data, data && size > 0 ? static_cast<std::size_t>(size) : 0);
    write_indented("\n");
}

void kivScene_api_file::write_uint_line(std::string_view prefix, std::uint32_t value) {
    // Enough for the prefixes in use: "flags " takes 6 characters, the largest 32-bit value,
    // 4294967295, takes 10, and the line break 1, which makes 17.
    char line[32];
    std::memcpy(line, prefix.data(), prefix.size());
    char* out = kiv::numfmt::format_uint(line + prefix.size(), value);
    *out++ = '\n';
    write_indented(std::string_view(line, static_cast<std::size_t>(out - line)));
}

void kivScene_api_file::id(std::uint32_t id) { write_uint_line("id ", id); }

void kivScene_api_file::flags(std::uint32_t flags) { write_uint_line("flags ", flags); }

bool kivScene_api_file::render() {
    write_indented("\nrender\n");
    return true;
}

void kivScene_api_file::write_directive(std::string_view opening, const char* text) {
    write_indented(opening);
    write_indented(text_or_empty(text));
    // The opening already ends with the first quote, so only the second is added. At level 0,
    // print with hi gives #print "hi".
    write_plain("\"\n");
}

void kivScene_api_file::print(const char* text) { write_directive("#print \"", text); }

void kivScene_api_file::error(const char* text) { write_directive("#error \"", text); }

// ---- shaders ----

void kivScene_api_file::enter_shader() {
    // All three states are saved before the begin methods change them. Each enter_shader needs one
    // end_shader, or the shaders around it get back the wrong state.
    push_bool(capture_stack_, capture_);
    shader_stack_.push_back(current_shader_);
    push_bool(statement_stack_, statement_mode_);
    statement_mode_ = false;
}

bool kivScene_api_file::begin_shader(const char* name, const char* type) {
    enter_shader();
    if (name) {
        // A named shader goes straight to the file, even when it is begun during a capture;
        // end_shader resumes that capture.
        capture_ = false;
        write_indented("#define shader ");
        write_name(name);
        write_plain(" ");
        write_name(type);
        write_plain(" {\n");
        ++level_;
    } else {
        // Each capture is allocated on its own, so handles given out earlier stay valid when the
        // vector grows.
        captures_.push_back(std::make_unique<ShaderCapture>());
        current_shader_ = captures_.back().get();
        capture_ = true;
        level_stack_.push_back(level_);
        // Captured text starts at the left margin because write_shader indents it again when it is
        // placed; keeping the level would indent it twice.
        level_ = 0;
        write_quoted(type);
        write_plain(" {\n");
        ++level_;
    }
    return true;
}

bool kivScene_api_file::begin_shader_with_id(const char* type, std::int32_t id) {
    enter_shader();
    capture_ = false;
    std::string line = "#define shader ";
    char number[kiv::numfmt::kMaxInt];
    // Number and type are written without quotes: id 7 with type abc gives #define shader 7 abc {.
    line.append(number, kiv::numfmt::format_int(number, id));
    line.push_back(' ');
    line.append(text_or_empty(type));
    line.append(" {\n");
    write_indented(line);
    ++level_;
    return true;
}

void kivScene_api_file::end_shader() {
    --level_;
    if (capture_) {
        // No line break after a captured shader, because set_shader adds one after placing the
        // text.
        write_indented("}");
        if (level_stack_.empty()) {
            level_ = 0;
        } else {
            // Only unnamed shaders save a level, so it is taken back only in this branch; the
            // others return to their old level through the decrement above.
            level_ = level_stack_.back();
            level_stack_.pop_back();
        }
    } else {
        write_indented("}\n");
    }
    statement_mode_ = pop_bool(statement_stack_);
    // Dropped and not put back into current_shader_, so that get_shader called next returns the
    // shader just finished.
    if (!shader_stack_.empty()) shader_stack_.pop_back();
    // Restored last, since the closing brace above must still go to the same place as the shader's
    // body.
    capture_ = pop_bool(capture_stack_);
}

// The handle is the capture's address and belongs to this writer: it must not be freed, or used
// once the writer is gone.
ShaderHandle kivScene_api_file::get_shader() { return current_shader_; }

// Shares its stack with begin_shader, so pushes and pops must nest properly with the shader
// blocks.
void kivScene_api_file::push_shader() { shader_stack_.push_back(current_shader_); }

void kivScene_api_file::pop_shader() {
    if (shader_stack_.empty()) {
        // With nothing saved there is no current shader, and get_shader then returns null.
        current_shader_ = nullptr;
        return;
    }
    current_shader_ = shader_stack_.back();
    shader_stack_.pop_back();
}

void kivScene_api_file::write_shader_kind(std::int32_t kind, bool trailing_blank) {
    static const char* const names[] = {"surface", "shadow", "volume", "reflection map"};
    // Checked before the table is read. Kind 5, for example, gives a comment line and then
    // "surface", so the scene remains readable.
    if (kind < 0 || kind > 3) {
        write_indented("// assuming surface shader\n");
        kind = 0;
    }
    std::string text = names[kind];
    if (trailing_blank) text.push_back(' ');
    write_indented(text);
}

void kivScene_api_file::set_shader(std::int32_t kind, ShaderHandle shader) {
    // Returns before the keyword is written, as a kind without a shader after it would be an
    // incomplete statement.
    if (!shader) return;
    write_shader_kind(kind, true);
    write_shader(shader);
    write_indented("\n");
}

void kivScene_api_file::set_shader_id(std::int32_t kind, std::int32_t id) {
    // No trailing blank here, since the text below brings its own: kind 3 with id 12 gives
    // "reflection map 12".
    write_shader_kind(kind, false);
    char text[kiv::numfmt::kMaxInt + 4];
    char* out = text;
    *out++ = ' ';
    out = kiv::numfmt::format_int(out, id);
    *out++ = '\n';
    // Written plainly because it continues the line that the keyword began; indentation here would
    // widen the gap.
    write_plain(std::string_view(text, static_cast<std::size_t>(out - text)));
}
