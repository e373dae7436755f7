// addPointLight, addIesLight, addLineLight: each light is written at once as a small placed
// object whose inline material carries the light shader.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "host_guard.h"
#include "host_state.h"
#include "host_text.h"
#include "host_trace.h"
#include "sceneapi_wrapper.h"

using namespace sceneapi;

namespace {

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

// The stand-in geometry of point and IES lights: three points 0.001 apart, one triangle.
struct TinyTriangle {
    float vertices[9];
    std::int32_t triangles[3] = {0, 1, 2};
    TinyTriangle() {
        for (int i = 0; i < 3; ++i) {
            const float v = 0.001f * static_cast<float>(i);
            vertices[3 * i] = vertices[3 * i + 1] = vertices[3 * i + 2] = v;
        }
    }
};

// A W x H rectangle in the z = 0 plane, centred on the origin: two unindexed triangles.
struct Rectangle {
    float vertices[18];
    std::int32_t triangles[6] = {0, 1, 2, 3, 4, 5};
    Rectangle(float width, float height) {
        const float w = width * 0.5f;
        const float h = height * 0.5f;
        const float corners[6][3] = {{-w, h, 0}, {-w, -h, 0}, {w, -h, 0},
                                     {-w, h, 0}, {w, h, 0},   {w, -h, 0}};
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 3; ++k) vertices[3 * i + k] = corners[i][k];
    }
};

void write_geometry(kivScene_api& api, const float* vertices, const std::int32_t* triangles,
                    std::uint32_t count) {
    api.begin_geometry("triangles");
    const ArrayValue vertex_array{vertices, count};
    api.set_parameter("vertices", PT_ARRAY | PT_COLOR, &vertex_array);
    const ArrayValue triangle_array{triangles, count};
    api.set_parameter("triangles", PT_ARRAY | PT_INT, &triangle_array);
    api.end_geometry();
}

// The light's inline material and its unnamed shader, which becomes the current shader.
void open_light_shader(kivScene_api& api, const std::string& name, const char* shader_type) {
    api.begin_material(name.c_str(), true);
    api.begin_shader(nullptr, shader_type);
}

// Binds the shader just closed as the surface shader and closes material and object.
void finish_light(kivScene_api& api) {
    api.end_shader();
    api.set_shader(SHADER_SURFACE, api.get_shader());
    api.end_material();
    api.end_object();
}

void write_lumen_power(kivScene_api& api, float power) {
    const std::int32_t lumen = 1;
    api.set_parameter("lumen", PT_BOOL, &lumen);
    const std::int32_t watts = power_as_int(power);
    api.set_parameter("power", PT_INT, &watts);
}

}  // namespace

SCENEAPI_FN(void) addPointLight(const kiv_wchar* name, float power, const float* rgb) {
    SCENEAPI_TRACE(addPointLight, (name, power, rgb));
    guarded("addPointLight", [&] {
        kivScene_api* api = scene_api();
        if (!api) return;
        const std::string light = host_text(name);
        // No colour given reads as black rather than as memory the host did not pass.
        const kivColor color = rgb ? kivColor{rgb[0], rgb[1], rgb[2]} : kivColor{0, 0, 0};
        const TinyTriangle geometry;
        api->begin_object(light.c_str(), true);
        write_geometry(*api, geometry.vertices, geometry.triangles, 3);
        open_light_shader(*api, light, "kiv_point_light");
        write_lumen_power(*api, power);
        api->set_parameter("color", PT_COLOR, &color);
        finish_light(*api);
    });
}

SCENEAPI_FN(void) addIesLight(const kiv_wchar* name, const kiv_wchar* ies_path) {
    SCENEAPI_TRACE(addIesLight, (name, ies_path));
    guarded("addIesLight", [&] {
        kivScene_api* api = scene_api();
        if (!api) return;
        const std::string light = host_text(name);
        const std::string path = host_text(ies_path);
        const TinyTriangle geometry;
        api->begin_object(light.c_str(), true);
        write_geometry(*api, geometry.vertices, geometry.triangles, 3);
        // The light's profile is turned a quarter turn about x.
        api->transform(rotation_xyz(kPi / 2, 0, 0));
        open_light_shader(*api, light, "kiv_ies_light");
        api->set_parameter("file", PT_STRING, path.c_str());
        finish_light(*api);
    });
}

SCENEAPI_FN(void) addLineLight(const kiv_wchar* name, float power, float width, float height) {
    SCENEAPI_TRACE(addLineLight, (name, power, width, height));
    guarded("addLineLight", [&] {
        kivScene_api* api = scene_api();
        if (!api) return;
        const std::string light = host_text(name);
        const Rectangle geometry(width, height);
        api->begin_object(light.c_str(), true);
        write_geometry(*api, geometry.vertices, geometry.triangles, 6);
        open_light_shader(*api, light, "kiv_mesh_light");
        write_lumen_power(*api, power);
        finish_light(*api);
    });
}
