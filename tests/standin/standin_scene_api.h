// The stand-in live library's scene API: every scene operation goes to the connected stand-in
// renderer as one frame. Only get_shader waits for an answer (the renderer's token for the shader)
// and disconnect waits until the renderer has stored what it received.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "kivscene_api.h"
#include "loopback_socket.h"
#include "wire.h"

namespace standin {

class StandinSceneApi : public kivScene_api {
public:
    // The host names the library accepts, each with its mode.
    static constexpr const char* kHostName = "localhost";  // mode 4
    static constexpr const char* kHostAddress = "127.0.0.1";  // mode 1

    StandinSceneApi() = default;
    ~StandinSceneApi() override = default;

    void reserved_hook() override { send(FrameWriter(slot::reserved_hook)); }
    bool connect(const char* host, std::int32_t port, std::int32_t mode) override;
    bool disconnect() override;
    bool reserved_request(std::intptr_t, std::intptr_t, std::intptr_t) override { return false; }
    bool begin_group(const char* name, bool placed) override;
    void end_group() override { send(FrameWriter(slot::end_group)); }
    bool begin_object(const char* name, bool placed) override;
    void end_object() override { send(FrameWriter(slot::end_object)); }
    bool begin_geometry(const char* type) override;
    void end_geometry() override { send(FrameWriter(slot::end_geometry)); }
    bool begin_animation(const char* type, const char* name) override;
    std::int32_t end_animation() override;
    bool begin_load(const char* name) override;
    void end_load() override { send(FrameWriter(slot::end_load)); }
    bool begin_options() override { return send(FrameWriter(slot::begin_options)); }
    void end_options() override { send(FrameWriter(slot::end_options)); }
    bool begin_camera(const char* name) override;
    void end_camera() override { send(FrameWriter(slot::end_camera)); }
    bool begin_image() override { return send(FrameWriter(slot::begin_image)); }
    void end_image() override { send(FrameWriter(slot::end_image)); }
    bool begin_output(const char* a, const char* b, const char* c) override;
    void end_output() override { send(FrameWriter(slot::end_output)); }
    bool begin_light(const char* name) override;
    void end_light() override { send(FrameWriter(slot::end_light)); }
    bool begin_accel(const char* name) override;
    void end_accel() override { send(FrameWriter(slot::end_accel)); }
    void transform(const kivMatrix& m) override;
    void set_transform(const kivMatrix& m) override;
    void scale(const double& x, const double& y, const double& z) override;
    void rotate(const double& x, const double& y, const double& z) override;
    void translate(const double& x, const double& y, const double& z) override;
    bool begin_matrix(const char* name) override;
    void end_matrix() override { send(FrameWriter(slot::end_matrix)); }
    bool begin_material(const char* name, bool placed) override;
    bool use_material(const char* name) override;
    void end_material() override { send(FrameWriter(slot::end_material)); }
    void set_shader(std::int32_t kind, ShaderHandle shader) override;
    void set_shader_id(std::int32_t kind, std::int32_t id) override;
    bool begin_shader(const char* name, const char* type) override;
    bool begin_shader_with_id(const char* type, std::int32_t id) override;
    void end_shader() override { send(FrameWriter(slot::end_shader)); }
    ShaderHandle get_shader() override;
    void push_shader() override { send(FrameWriter(slot::push_shader)); }
    void pop_shader() override { send(FrameWriter(slot::pop_shader)); }
    bool set_parameter(const char* name, std::int32_t type, const void* value) override;
    bool set_parameter_id(const char* name, std::int32_t id) override;
    bool set_parameter_shader(const char* name, ShaderHandle shader) override;
    bool begin_array(const char* name) override;
    void end_array() override { send(FrameWriter(slot::end_array)); }
    void add_array_value(std::int32_t type, const void* value) override;
    std::int32_t get_number() override { return 0; }
    std::int32_t get_number_for(std::intptr_t) override { return 0; }
    std::intptr_t get_handle() override { return 0; }
    void set_attribute(const char* name, const char* value) override;
    void raw_text(const char* text) override;
    void set_output_flags(std::uint32_t flags) override;
    void set_version(std::int32_t version) override;
    void set_switch(bool on) override;
    void progress(const char* text, float fraction) override;
    void icon(const void* data, std::int32_t size) override;
    void blob(const char* name, const void* data, std::int32_t size) override;
    void id(std::uint32_t id) override;
    void flags(std::uint32_t flags) override;
    bool get_state() override { return false; }
    bool render() override { return send(FrameWriter(slot::render)); }
    void print(const char* text) override;
    void error(const char* text) override;

private:
    // Queues the frame; false while not connected.
    bool send(FrameWriter&& frame);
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
