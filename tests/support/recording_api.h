// A scene API that records every operation as one readable line, for operation-order tests.
//
// Line forms: "begin_object(name, 1)", "set_parameter(diffuse, 1, 1 0 0)" (name, type code,
// value), "set_parameter(vertices, 32769, [3])" for arrays (element count), "id(1)",
// "get_shader -> h1" (handles are numbered per recorder), "set_shader(0, h1)".
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kivlight_factory.h"
#include "kivscene_api.h"

namespace testing_support {

class RecordingApi final : public kivScene_api {
  public:
    std::vector<std::string> lines;
    // Handle returned by get_shader: the number of begin_shader calls without a name so far.
    ShaderHandle handle_of(int n) const;

    void reserved_hook() override { add("reserved_hook"); }
    bool connect(const char* host, std::int32_t port, std::int32_t mode) override;
    bool disconnect() override;
    bool begin_group(const char* name, bool placed) override;
    void end_group() override { add("end_group"); }
    bool begin_object(const char* name, bool placed) override;
    void end_object() override { add("end_object"); }
    bool begin_geometry(const char* type) override;
    void end_geometry() override { add("end_geometry"); }
    bool begin_animation(const char* type, const char* name) override;
    std::int32_t end_animation() override;
    bool begin_load(const char* name) override;
    void end_load() override { add("end_load"); }
    bool begin_options() override;
    void end_options() override { add("end_options"); }
    bool begin_camera(const char* name) override;
    void end_camera() override { add("end_camera"); }
    bool begin_image() override;
    void end_image() override { add("end_image"); }
    bool begin_output(const char* a, const char* b, const char* c) override;
    void end_output() override { add("end_output"); }
    bool begin_light(const char* name) override;
    void end_light() override { add("end_light"); }
    bool begin_accel(const char* name) override;
    void end_accel() override { add("end_accel"); }
    void transform(const kivMatrix& m) override;
    void set_transform(const kivMatrix& m) override;
    void scale(const double& x, const double& y, const double& z) override;
    void rotate(const double& x, const double& y, const double& z) override;
    void translate(const double& x, const double& y, const double& z) override;
    bool begin_matrix(const char* name) override;
    void end_matrix() override { add("end_matrix"); }
    bool begin_material(const char* name, bool placed) override;
    bool use_material(const char* name) override;
    void end_material() override { add("end_material"); }
    void set_shader(std::int32_t kind, ShaderHandle shader) override;
    void set_shader_id(std::int32_t kind, std::int32_t id) override;
    bool begin_shader(const char* name, const char* type) override;
    bool begin_shader_with_id(const char* type, std::int32_t id) override;
    void end_shader() override { add("end_shader"); }
    ShaderHandle get_shader() override;
    void push_shader() override { add("push_shader"); }
    void pop_shader() override { add("pop_shader"); }
    bool set_parameter(const char* name, std::int32_t type, const void* value) override;
    bool set_parameter_id(const char* name, std::int32_t id) override;
    bool set_parameter_shader(const char* name, ShaderHandle shader) override;
    bool begin_array(const char* name) override;
    void end_array() override { add("end_array"); }
    void add_array_value(std::int32_t type, const void* value) override;
    std::int32_t get_number() override { return 0; }
    std::int32_t get_number_for(std::intptr_t) override { return 0; }
    std::intptr_t get_handle() override { return 0; }
    void set_attribute(const char* name, const char* value) override;
    void raw_text(const char* text) override;
    void set_output_flags(std::uint32_t flags) override;
    void set_version(std::int32_t version) override;
    void set_switch(bool) override {}
    void progress(const char* text, float fraction) override;
    void icon(const void*, std::int32_t size) override;
    void blob(const char* name, const void*, std::int32_t size) override;
    void id(std::uint32_t id) override;
    void flags(std::uint32_t flags) override;
    bool get_state() override { return false; }
    bool render() override;
    void print(const char* text) override;
    void error(const char* text) override;

    // The text of a value as the recorder writes it, for a type code and value pointer.
    static std::string value_text(std::int32_t type, const void* value);

    // Last data seen by set_parameter for an array value, by parameter name (a copy of bytes).
    struct ArrayCopy {
        std::int32_t type = 0;
        std::uint32_t count = 0;
        std::vector<unsigned char> bytes;
    };
    std::vector<std::pair<std::string, ArrayCopy>> arrays;

    // The elements of the last array parameter of that name; empty, and a test failure, if none.
    template <class T>
    std::vector<T> array(const std::string& name) const {
        const ArrayCopy* copy = last_array(name);
        if (!copy) return {};
        std::vector<T> out(copy->bytes.size() / sizeof(T));
        if (!out.empty()) std::memcpy(out.data(), copy->bytes.data(), out.size() * sizeof(T));
        return out;
    }
    // The last array copy of that name, or a test failure and null.
    const ArrayCopy* last_array(const std::string& name) const;

  private:
    void add(std::string line) { lines.push_back(std::move(line)); }
    std::string handle_text(ShaderHandle h) const;

    int captured_shaders_ = 0;
    std::vector<int> handle_storage_ = std::vector<int>(4096);
};

// A factory over a given scene API that records whether attach was called.
class StubFactory : public kiv::LightFactory {
  public:
    explicit StubFactory(kivScene_api* api) : api_(api) {}
    kivScene_api* get_api() override {
        ++get_api_calls;
        return api_;
    }
    void attach(kiv::kivSceneapi_oo*) override {
        ++attach_calls;
        if (on_attach) on_attach();
    }
    void close() override { ++close_calls; }

    int get_api_calls = 0;
    int attach_calls = 0;
    int close_calls = 0;
    void (*on_attach)() = nullptr;

  private:
    kivScene_api* api_;
};

}  // namespace testing_support
