/*
 * Turns calls on the scene interface into text lines, kept in call order, so that a test can
 * compare a run of operations as plain strings. Values are rendered by type code in value_text,
 * and shader handles by their position in handle_storage_, so no line contains a memory address.
 * An array parameter shows just its element count in its line; its bytes are copied into arrays,
 * where last_array and the array template find them. The state behind the handles is one counter,
 * which begin_shader advances and get_shader reads.
 */
#include "recording_api.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

// %g keeps six significant digits and drops trailing zeros: 1.0 gives "1", and 0.1f widened to
// double still gives "0.1". Two values that differ only beyond the sixth digit therefore record
// the same text.
std::string g(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// Building a std::string from a null pointer is undefined, so null gets a visible marker instead.
std::string text(const char* t) { return t ? t : "(null)"; }

// Bytes taken by one array element, used by set_parameter to work out how much to copy. The
// argument is the bare element code, with the array bit already masked off.
std::size_t element_size(std::int32_t element) {
    switch (element) {
        case PT_COLOR:
            return 12;
        case PT_COLOR4:
        case PT_FLOAT4:
            return 16;
        case PT_FLOAT:
        case PT_INT:
        case PT_BOOL:
        case PT_SHADER_ID:
            return 4;
        case PT_DOUBLE:
            return 8;
        case PT_VECTOR:
            return 24;
        case PT_MATRIX:
            return 128;
        default:
            return sizeof(void*);
    }
}

}  // namespace

// A handle is the address of slot n; the int stored there is never read. The addresses hold for
// the recorder's lifetime because the vector keeps its initial 4096 slots. n is not checked, so it
// must lie in 0 to 4095.
ShaderHandle RecordingApi::handle_of(int n) const {
    return const_cast<int*>(&handle_storage_[static_cast<std::size_t>(n)]);
}

// Searches from the back, so the newest copy wins when a name was set more than once. The pointer
// leads into arrays, and a later set_parameter with an array can move the entries and leave it
// dangling.
const RecordingApi::ArrayCopy* RecordingApi::last_array(const std::string& name) const {
    for (auto it = arrays.rbegin(); it != arrays.rend(); ++it)
        if (it->first == name) return &it->second;
    // ADD_FAILURE marks the test as failed but lets it run on, so callers still have to handle the
    // null result.
    ADD_FAILURE() << "no array " << name;
    return nullptr;
}

std::string RecordingApi::handle_text(ShaderHandle h) const {
    if (!h) return "null";
    const int* p = static_cast<const int*>(h);
    // A pointer into the storage becomes its slot number, so the address of slot 2 prints as "h2".
    // A handle from elsewhere, such as another recorder, prints as "foreign".
    if (p >= handle_storage_.data() && p < handle_storage_.data() + handle_storage_.size())
        return "h" + std::to_string(p - handle_storage_.data());
    return "foreign";
}

std::string RecordingApi::value_text(std::int32_t type, const void* value) {
    if (!value) return "(null)";
    // The low 15 bits hold the element type and the bits above them mark an array. For 32769,
    // masking with ~0x7FFF leaves 32768 and masking with 0x7FFF leaves element type 1.
    if ((type & ~0x7FFF) == PT_ARRAY) {
        const auto* a = static_cast<const ArrayValue*>(value);
        return "[" + std::to_string(a->count) + "]";
    }
    switch (type) {
        case PT_COLOR: {
            const auto* c = static_cast<const kivColor*>(value);
            return g(c->r) + " " + g(c->g) + " " + g(c->b);
        }
        case PT_COLOR4:
        case PT_FLOAT4: {
            const auto* f = static_cast<const float*>(value);
            return g(f[0]) + " " + g(f[1]) + " " + g(f[2]) + " " + g(f[3]);
        }
        case PT_FLOAT2: {
            const auto* f = static_cast<const float*>(value);
            return g(f[0]) + " " + g(f[1]);
        }
        case PT_FLOAT:
            return g(*static_cast<const float*>(value));
        case PT_DOUBLE:
            return g(*static_cast<const double*>(value));
        case PT_VECTOR: {
            const auto* v = static_cast<const kivVector*>(value);
            return g(v->x) + " " + g(v->y) + " " + g(v->z);
        }
        case PT_INT:
        case PT_BOOL:
        case PT_SHADER_ID:
            return std::to_string(*static_cast<const std::int32_t*>(value));
        // Here value is the character pointer itself, while PT_STRING_REF passes the address of
        // such a pointer, which has to be followed once and may turn out to be null.
        case PT_STRING:
            return static_cast<const char*>(value);
        case PT_STRING_REF:
            return text(*static_cast<const char* const*>(value));
        case PT_MATRIX: {
            const auto* m = static_cast<const kivMatrix*>(value);
            std::string out;
            // The blank goes before each number but the first, so the sixteen numbers have no
            // leading or trailing blank.
            for (int i = 0; i < 16; ++i) out += (i ? " " : "") + g(m->m[i]);
            return out;
        }
        // This function is static and cannot see handle_storage_, so it can only give a fixed
        // word. set_parameter handles a single shader before coming here in order to show its
        // number; add_array_value does not, and records "shader".
        case PT_SHADER:
            return "shader";
        default:
            // An unknown type code is recorded without reading through value, since its layout is
            // not known.
            return "?";
    }
}

bool RecordingApi::connect(const char* host, std::int32_t port, std::int32_t mode) {
    add("connect(" + text(host) + ", " + std::to_string(port) + ", " + std::to_string(mode) + ")");
    return false;
}

bool RecordingApi::disconnect() {
    add("disconnect");
    return false;
}

bool RecordingApi::begin_group(const char* name, bool placed) {
    // std::to_string has no bool overload; the flag is promoted to int and appears as 1 or 0.
    add("begin_group(" + text(name) + ", " + std::to_string(placed) + ")");
    return true;
}

bool RecordingApi::begin_object(const char* name, bool placed) {
    add("begin_object(" + text(name) + ", " + std::to_string(placed) + ")");
    return true;
}

bool RecordingApi::begin_geometry(const char* type) {
    add("begin_geometry(" + text(type) + ")");
    return true;
}

bool RecordingApi::begin_animation(const char* type, const char* name) {
    add("begin_animation(" + text(type) + ", " + text(name) + ")");
    return true;
}

std::int32_t RecordingApi::end_animation() {
    add("end_animation");
    return 0;
}

bool RecordingApi::begin_load(const char* name) {
    add("begin_load(" + text(name) + ")");
    return true;
}

bool RecordingApi::begin_options() {
    add("begin_options");
    return true;
}

bool RecordingApi::begin_camera(const char* name) {
    add("begin_camera(" + text(name) + ")");
    return true;
}

bool RecordingApi::begin_image() {
    add("begin_image");
    return true;
}

bool RecordingApi::begin_output(const char* a, const char* b, const char* c) {
    add("begin_output(" + text(a) + ", " + text(b) + ", " + text(c) + ")");
    return true;
}

bool RecordingApi::begin_light(const char* name) {
    add("begin_light(" + text(name) + ")");
    return true;
}

bool RecordingApi::begin_accel(const char* name) {
    add("begin_accel(" + text(name) + ")");
    return true;
}

void RecordingApi::transform(const kivMatrix& m) {
    add("transform(" + value_text(PT_MATRIX, &m) + ")");
}

void RecordingApi::set_transform(const kivMatrix& m) {
    add("set_transform(" + value_text(PT_MATRIX, &m) + ")");
}

void RecordingApi::scale(const double& x, const double& y, const double& z) {
    // The three numbers are separated by blanks, as in a PT_VECTOR value, and not by the commas
    // that separate arguments.
    add("scale(" + g(x) + " " + g(y) + " " + g(z) + ")");
}

void RecordingApi::rotate(const double& x, const double& y, const double& z) {
    add("rotate(" + g(x) + " " + g(y) + " " + g(z) + ")");
}

void RecordingApi::translate(const double& x, const double& y, const double& z) {
    add("translate(" + g(x) + " " + g(y) + " " + g(z) + ")");
}

bool RecordingApi::begin_matrix(const char* name) {
    add("begin_matrix(" + text(name) + ")");
    return true;
}

bool RecordingApi::begin_material(const char* name, bool placed) {
    add("begin_material(" + text(name) + ", " + std::to_string(placed) + ")");
    return true;
}

bool RecordingApi::use_material(const char* name) {
    add("use_material(" + text(name) + ")");
    return true;
}

void RecordingApi::set_shader(std::int32_t kind, ShaderHandle shader) {
    add("set_shader(" + std::to_string(kind) + ", " + handle_text(shader) + ")");
}

void RecordingApi::set_shader_id(std::int32_t kind, std::int32_t id) {
    add("set_shader_id(" + std::to_string(kind) + ", " + std::to_string(id) + ")");
}

bool RecordingApi::begin_shader(const char* name, const char* type) {
    // Only shaders without a name take a new handle number. After an unnamed shader and then a
    // named one, get_shader still gives h1; begin_shader_with_id leaves the counter alone too.
    if (!name) ++captured_shaders_;
    add("begin_shader(" + text(name) + ", " + text(type) + ")");
    return true;
}

bool RecordingApi::begin_shader_with_id(const char* type, std::int32_t id) {
    add("begin_shader_with_id(" + text(type) + ", " + std::to_string(id) + ")");
    return true;
}

ShaderHandle RecordingApi::get_shader() {
    // The counter is raised before it is used as an index, so the first handle is h1 and slot 0 is
    // never returned here. Before the first unnamed shader the result is null, and repeated calls
    // without a new one return the same handle.
    ShaderHandle h = captured_shaders_ > 0 ? handle_of(captured_shaders_) : nullptr;
    add("get_shader -> " + handle_text(h));
    return h;
}

bool RecordingApi::set_parameter(const char* name, std::int32_t type, const void* value) {
    // For PT_SHADER the value is the address of a handle. A null address is recorded as "(null)"
    // through value_text, while a valid address holding a null handle is recorded as "null".
    std::string shown = type == PT_SHADER && value
                            ? handle_text(*static_cast<const ShaderHandle*>(value))
                            : value_text(type, value);
    add("set_parameter(" + text(name) + ", " + std::to_string(type) + ", " + shown + ")");
    if (value && (type & ~0x7FFF) == PT_ARRAY) {
        const auto* a = static_cast<const ArrayValue*>(value);
        ArrayCopy copy;
        copy.type = type;
        copy.count = a->count;
        // Three PT_COLOR elements give 12 * 3 = 36 bytes.
        const std::size_t size = element_size(type & 0x7FFF) * a->count;
        // With null data or no elements the bytes stay empty and memcpy is not called. The entry
        // is still added below, so last_array can tell an empty array from one that was never set.
        if (a->data && size) {
            copy.bytes.resize(size);
            std::memcpy(copy.bytes.data(), a->data, size);
        }
        // Entries are appended and never replaced, so earlier arrays of the same name stay
        // available in order. The bytes were copied, so a test can look at them after the caller's
        // buffer is gone.
        arrays.emplace_back(text(name), std::move(copy));
    }
    return true;
}

bool RecordingApi::set_parameter_id(const char* name, std::int32_t id) {
    add("set_parameter_id(" + text(name) + ", " + std::to_string(id) + ")");
    return true;
}

bool RecordingApi::set_parameter_shader(const char* name, ShaderHandle shader) {
    add("set_parameter_shader(" + text(name) + ", " + handle_text(shader) + ")");
    return true;
}

bool RecordingApi::begin_array(const char* name) {
    add("begin_array(" + text(name) + ")");
    return true;
}

// Values given one at a time appear only in lines; they are not gathered into arrays, so the array
// template does not find them.
void RecordingApi::add_array_value(std::int32_t type, const void* value) {
    add("add_array_value(" + std::to_string(type) + ", " + value_text(type, value) + ")");
}

void RecordingApi::set_attribute(const char* name, const char* value) {
    add("set_attribute(" + text(name) + ", " + text(value) + ")");
}

void RecordingApi::raw_text(const char* t) { add("raw_text(" + text(t) + ")"); }

void RecordingApi::set_output_flags(std::uint32_t flags) {
    add("set_output_flags(" + std::to_string(flags) + ")");
}

void RecordingApi::set_version(std::int32_t version) {
    add("set_version(" + std::to_string(version) + ")");
}

void RecordingApi::progress(const char* t, float fraction) {
    add("progress(" + text(t) + ", " + g(fraction) + ")");
}

// Only the size is recorded; the data pointer is ignored and never read, as in blob.
void RecordingApi::icon(const void*, std::int32_t size) {
    add("icon(" + std::to_string(size) + ")");
}

void RecordingApi::blob(const char* name, const void*, std::int32_t size) {
    add("blob(" + text(name) + ", " + std::to_string(size) + ")");
}

void RecordingApi::id(std::uint32_t id) { add("id(" + std::to_string(id) + ")"); }

void RecordingApi::flags(std::uint32_t flags) { add("flags(" + std::to_string(flags) + ")"); }

bool RecordingApi::render() {
    add("render");
    return true;
}

void RecordingApi::print(const char* t) { add("print(" + text(t) + ")"); }

void RecordingApi::error(const char* t) { add("error(" + text(t) + ")"); }

}  // namespace testing_support
