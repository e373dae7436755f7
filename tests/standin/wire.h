// The wire format between the stand-in live library and the stand-in renderer.
//
// A frame is a 32-bit little-endian length followed by that many bytes: a 16-bit operation code
// and its arguments. Scene operations use their slot number in kivScene_api as the code. Texts
// keep the difference between null and empty; parameter values are sent by their type code, shader
// handles as the renderer's opaque tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivscene_api.h"

namespace standin {

// Operation codes that are not scene-operation slots.
enum WireCode : std::uint16_t {
    kHello = 200,          // library -> renderer: magic, scene id
    kHelloAck = 201,       // renderer -> library: magic
    kShaderToken = 202,    // renderer -> library: the token answering get_shader
    kDisconnectAck = 203,  // renderer -> library: the recording of this connection is stored
};

constexpr std::uint32_t kMagic = 0x4B49564Cu;  // "KIVL"
// How long either peer waits for the other before giving up on it. Far beyond any answer on a
// loaded machine, where a peer under Wine can stall for seconds, so that only a dead peer reaches
// it; the tests' peers always close or answer.
constexpr int kPeerTimeoutMs = 60000;
// Frames above this size end the connection: a peer cannot make the other side allocate more.
constexpr std::uint32_t kMaxFrame = 64u << 20;

// Slot numbers of the scene operations, as used on the wire.
namespace slot {
enum : std::uint16_t {
    reserved_hook = 1,
    connect,
    disconnect,
    reserved_request,
    begin_group,
    end_group,
    begin_object,
    end_object,
    begin_geometry,
    end_geometry,
    begin_animation,
    end_animation,
    begin_load,
    end_load,
    begin_options,
    end_options,
    begin_camera,
    end_camera,
    begin_image,
    end_image,
    begin_output,
    end_output,
    begin_light,
    end_light,
    begin_accel,
    end_accel,
    transform,
    set_transform,
    scale,
    rotate,
    translate,
    begin_matrix,
    end_matrix,
    begin_material,
    use_material,
    end_material,
    set_shader,
    set_shader_id,
    begin_shader,
    begin_shader_with_id,
    end_shader,
    get_shader,
    push_shader,
    pop_shader,
    set_parameter,
    set_parameter_id,
    set_parameter_shader,
    begin_array,
    end_array,
    add_array_value,
    get_number,
    get_number_for,
    get_handle,
    set_attribute,
    raw_text,
    set_output_flags,
    set_version,
    set_switch,
    progress,
    icon,
    blob,
    id,
    flags,
    get_state,
    render,
    print,
    error,
};
}  // namespace slot

// Shader handles of the library side are the renderer's tokens.
inline std::uint64_t token_of(ShaderHandle handle) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
}
inline ShaderHandle handle_of(std::uint64_t token) {
    return reinterpret_cast<ShaderHandle>(static_cast<std::uintptr_t>(token));
}

// Builds one frame.
class FrameWriter {
  public:
    explicit FrameWriter(std::uint16_t code);

    FrameWriter& u8(std::uint8_t v);
    FrameWriter& u32(std::uint32_t v);
    FrameWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    FrameWriter& u64(std::uint64_t v);
    FrameWriter& f32(float v);
    FrameWriter& f64(double v);
    FrameWriter& boolean(bool v) { return u8(v ? 1 : 0); }
    FrameWriter& text(const char* t);
    FrameWriter& bytes(const void* data, std::int32_t size);
    FrameWriter& matrix(const kivMatrix& m);
    // A parameter value of that type code; shader handles go as their tokens.
    FrameWriter& value(std::int32_t type, const void* value);

    // The whole frame, length first.
    const std::vector<unsigned char>& frame();

  private:
    void raw(const void* data, std::size_t size);
    std::vector<unsigned char> bytes_;
};

// Reads the arguments of one frame; any read past the end clears ok() and yields zeros.
class FrameReader {
  public:
    FrameReader(const unsigned char* data, std::size_t size) : p_(data), end_(data + size) {}

    bool ok() const { return ok_; }
    bool at_end() const { return p_ == end_; }
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    float f32();
    double f64();
    bool boolean() { return u8() != 0; }
    std::optional<std::string> text();
    kivMatrix matrix();

    // Raw bytes of a bytes() field: null data when none was sent.
    struct Bytes {
        bool present = false;
        std::int32_t size = 0;
        std::vector<unsigned char> data;
    };
    Bytes bytes();

    // A decoded parameter value and the storage its pointer refers to.
    struct Value {
        const void* pointer() const { return present ? where : nullptr; }
        bool present = false;
        const void* where = nullptr;
        std::vector<unsigned char> fixed;
        std::vector<std::string> texts;
        std::vector<const char*> text_pointers;
        const char* text_ref = nullptr;
        ArrayValue array{nullptr, 0};
        ShaderHandle handle = nullptr;
    };
    // `handle_for` turns a token into the receiver's shader handle.
    std::unique_ptr<Value> value(std::int32_t type,
                                 const std::function<ShaderHandle(std::uint64_t)>& handle_for);

  private:
    bool take(void* out, std::size_t size);
    const unsigned char* p_;
    const unsigned char* end_;
    bool ok_ = true;
};

// Byte size of a value of a fixed-size type code, 0 for the others.
std::size_t fixed_value_size(std::int32_t type);
// Byte size of one element of an array of that element code; texts count as pointers.
std::size_t array_element_size(std::int32_t element);
bool is_array_type(std::int32_t type);

}  // namespace standin
