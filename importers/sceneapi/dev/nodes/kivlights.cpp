#include "kivlights.h"

#include <cmath>
#include <limits>
#include <utility>

#include "kivsceneapi_oo.h"

namespace kiv {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rotation by the angles about x, then y, then z, for row vectors (v' = v * M).
kivMatrix rotation_xyz(double ax, double ay, double az) {
    const double cx = std::cos(ax), sx = std::sin(ax);
    const double cy = std::cos(ay), sy = std::sin(ay);
    const double cz = std::cos(az), sz = std::sin(az);
    const double rx[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
    const double ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    const double rz[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
    double xy[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            xy[r][c] = rx[r][0] * ry[0][c] + rx[r][1] * ry[1][c] + rx[r][2] * ry[2][c];
    kivMatrix out = kivMatrix::identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[4 * r + c] = xy[r][0] * rz[0][c] + xy[r][1] * rz[1][c] + xy[r][2] * rz[2][c];
    return out;
}

// The renderer takes the power as an integer: truncated toward zero, saturated at the ends of
// the 32-bit range, and 0 for a NaN (a plain cast would be undefined for those).
std::int32_t power_as_int(float power) {
    if (std::isnan(power)) return 0;
    const double truncated = std::trunc(static_cast<double>(power));
    if (truncated <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (truncated >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(truncated);
}

// "lumen" on and the power in watts.
void write_lumen_power(kivScene_api& api, float power) {
    const std::int32_t lumen = 1;
    api.set_parameter("lumen", PT_BOOL, &lumen);
    const std::int32_t watts = power_as_int(power);
    api.set_parameter("power", PT_INT, &watts);
}

// A triangles block of `count` points and the `count` indices that go with them.
void write_triangles(kivScene_api& api, const float* vertices, const std::int32_t* triangles,
                     std::uint32_t count) {
    api.begin_geometry("triangles");
    const ArrayValue vertex_array{vertices, count};
    api.set_parameter("vertices", PT_ARRAY | PT_COLOR, &vertex_array);
    const ArrayValue triangle_array{triangles, count};
    api.set_parameter("triangles", PT_ARRAY | PT_INT, &triangle_array);
    api.end_geometry();
}

// The point and IES lights' stand-in geometry: three points 0.001 apart, one triangle.
void emit_tiny_triangle(kivScene_api& api) {
    float vertices[9];
    for (int i = 0; i < 3; ++i) {
        const float v = 0.001f * static_cast<float>(i);
        vertices[3 * i] = vertices[3 * i + 1] = vertices[3 * i + 2] = v;
    }
    const std::int32_t triangles[3] = {0, 1, 2};
    write_triangles(api, vertices, triangles, 3);
}

}  // namespace

EmitterObject::EmitterObject(std::string name) : name_(std::move(name)) {}

void EmitterObject::emit(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    api->begin_object(name_.c_str(), true);
    emit_geometry(*api);
    emit_placement(*api);
    api->begin_material(name_.c_str(), true);
    api->begin_shader(nullptr, shader_type());
    emit_shader_parameters(*api);
    api->end_shader();
    // The unnamed shader just closed is the current one: it becomes the surface shader.
    api->set_shader(SHADER_SURFACE, api->get_shader());
    api->end_material();
    api->end_object();
}

PointLight::PointLight(std::string name, float power, const kivColor& color)
    : EmitterObject(std::move(name)), power_(power), color_(color) {}

void PointLight::emit_geometry(kivScene_api& api) const { emit_tiny_triangle(api); }

void PointLight::emit_shader_parameters(kivScene_api& api) const {
    write_lumen_power(api, power_);
    api.set_parameter("color", PT_COLOR, &color_);
}

IesLight::IesLight(std::string name, std::string profile_path)
    : EmitterObject(std::move(name)), profile_path_(std::move(profile_path)) {}

void IesLight::emit_geometry(kivScene_api& api) const { emit_tiny_triangle(api); }

void IesLight::emit_placement(kivScene_api& api) const {
    api.transform(rotation_xyz(kPi / 2, 0, 0));
}

void IesLight::emit_shader_parameters(kivScene_api& api) const {
    api.set_parameter("file", PT_STRING, profile_path_.c_str());
}

LineLight::LineLight(std::string name, float power, float width, float height)
    : EmitterObject(std::move(name)), power_(power), width_(width), height_(height) {}

void LineLight::emit_geometry(kivScene_api& api) const {
    const float w = width_ * 0.5f;
    const float h = height_ * 0.5f;
    const float vertices[18] = {-w, h, 0, -w, -h, 0, w, -h, 0, -w, h, 0, w, h, 0, w, -h, 0};
    const std::int32_t triangles[6] = {0, 1, 2, 3, 4, 5};
    write_triangles(api, vertices, triangles, 6);
}

void LineLight::emit_shader_parameters(kivScene_api& api) const { write_lumen_power(api, power_); }

}  // namespace kiv
