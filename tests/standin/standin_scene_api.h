// The stand-in live library's scene operations, reached through its scene table (standin_tables.h):
// every scene operation goes to the connected stand-in renderer as one frame. Only get_shader waits
// for an answer (the renderer's token for the shader) and disconnect waits until the renderer has
// stored what it received.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "kivscene_api.h"
#include "loopback_socket.h"
#include "wire.h"

namespace standin {

// Operations without arguments are complete here: each builds a frame that holds only its slot
// code and hands it to send. The socket, the pending bytes and the session id are the whole state,
// shared by all operations of one object.
class StandinSceneApi {
  public:
    // The host names the library accepts, each with its mode.
    static constexpr const char* kHostName = "localhost";     // mode 4
    static constexpr const char* kHostAddress = "127.0.0.1";  // mode 1

    StandinSceneApi() = default;

    // The frame is a temporary, so this and the other one-line operations use the rvalue overload
    // of send. Those returning void drop its result: the caller isn't told when nothing went out
    // for want of a connection.
    void reserved_hook() { send(FrameWriter(slot::reserved_hook)); }
    bool connect(const char* host, std::int32_t port, std::int32_t mode);
    bool disconnect();
    // Answered here with a constant; no frame is sent, so the renderer doesn't learn of the call.
    bool reserved_request(std::intptr_t, std::intptr_t, std::intptr_t) { return false; }
    bool begin_group(const char* name, bool placed);
    void end_group() { send(FrameWriter(slot::end_group)); }
    bool begin_object(const char* name, bool placed);
    void end_object() { send(FrameWriter(slot::end_object)); }
    bool begin_geometry(const char* type);
    void end_geometry() { send(FrameWriter(slot::end_geometry)); }
    bool begin_animation(const char* type, const char* name);
    // The other end operations return nothing; this one has an integer result, and its table entry
    // must keep that return type.
    std::int32_t end_animation();
    bool begin_load(const char* name);
    void end_load() { send(FrameWriter(slot::end_load)); }
    bool begin_options() { return send(FrameWriter(slot::begin_options)); }
    void end_options() { send(FrameWriter(slot::end_options)); }
    bool begin_camera(const char* name);
    void end_camera() { send(FrameWriter(slot::end_camera)); }
    bool begin_image() { return send(FrameWriter(slot::begin_image)); }
    void end_image() { send(FrameWriter(slot::end_image)); }
    bool begin_output(const char* a, const char* b, const char* c);
    void end_output() { send(FrameWriter(slot::end_output)); }
    bool begin_light(const char* name);
    void end_light() { send(FrameWriter(slot::end_light)); }
    bool begin_accel(const char* name);
    void end_accel() { send(FrameWriter(slot::end_accel)); }
    void transform(const kivMatrix& m);
    void set_transform(const kivMatrix& m);
    void scale(const double& x, const double& y, const double& z);
    void rotate(const double& x, const double& y, const double& z);
    void translate(const double& x, const double& y, const double& z);
    bool begin_matrix(const char* name);
    void end_matrix() { send(FrameWriter(slot::end_matrix)); }
    bool begin_material(const char* name, bool placed);
    bool use_material(const char* name);
    void end_material() { send(FrameWriter(slot::end_material)); }
    // The handle is not a pointer to follow: on this side it holds the renderer's token in pointer
    // form, and token_of turns it back into the number.
    void set_shader(std::int32_t kind, ShaderHandle shader);
    void set_shader_id(std::int32_t kind, std::int32_t id);
    bool begin_shader(const char* name, const char* type);
    bool begin_shader_with_id(const char* type, std::int32_t id);
    void end_shader() { send(FrameWriter(slot::end_shader)); }
    ShaderHandle get_shader();
    void push_shader() { send(FrameWriter(slot::push_shader)); }
    void pop_shader() { send(FrameWriter(slot::pop_shader)); }
    // The value is untyped, so the type code must match what it points at; FrameWriter::value
    // shows how each code is read.
    bool set_parameter(const char* name, std::int32_t type, const void* value);
    bool set_parameter_id(const char* name, std::int32_t id);
    bool set_parameter_shader(const char* name, ShaderHandle shader);
    bool begin_array(const char* name);
    void end_array() { send(FrameWriter(slot::end_array)); }
    void add_array_value(std::int32_t type, const void* value);
    // These three getters answer zero without using the wire, although their slots 51 to 53 have
    // operation codes as well.
    std::int32_t get_number() { return 0; }
    std::int32_t get_number_for(std::intptr_t) { return 0; }
    std::intptr_t get_handle() { return 0; }
    void set_attribute(const char* name, const char* value);
    void raw_text(const char* text);
    void set_output_flags(std::uint32_t flags);
    void set_version(std::int32_t version);
    void set_switch(bool on);
    void progress(const char* text, float fraction);
    void icon(const void* data, std::int32_t size);
    void blob(const char* name, const void* data, std::int32_t size);
    void id(std::uint32_t id);
    void flags(std::uint32_t flags);
    bool get_state() { return false; }
    // True says only that send accepted the frame. No answer is awaited, so it tells nothing about
    // whether the renderer has rendered.
    bool render() { return send(FrameWriter(slot::render)); }
    void print(const char* text);
    void error(const char* text);

  private:
    // Queues the frame; false while not connected.
    bool send(FrameWriter&& frame);
    // For frames with arguments: a chain such as FrameWriter(code).text(name) yields an lvalue
    // reference, which the overload above can't take. The reference is not const because
    // FrameWriter::frame() writes the length into the buffer.
    bool send(FrameWriter& frame);
    bool flush();
    // Waits for one answer frame of that code.
    bool await(std::uint16_t code, std::vector<unsigned char>& payload, int timeout_ms);
    void drop_connection();

    Socket socket_;
    std::vector<unsigned char> pending_;
    // The identifier stated before connecting; it opens the connection.
    std::uint32_t session_id_ = 0;
};

}  // namespace standin
