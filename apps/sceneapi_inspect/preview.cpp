// sceneapi_inspect preview: a shaded picture of the scene, ray cast with Embree and written as
// PNG with libpng. The view is the scene's camera direction (an isometric one without camera),
// moved back to frame everything placed, as the renderer does for import_adjust_camera. Surfaces
// take their material's colour, are lit by a key light from over the viewer's shoulder (with
// shadows, also on a ground plane under the scene) and by the scene's point lights. A face whose
// normals point away from the viewer is drawn dark red, so that reversed faces show.
#include <embree3/rtcore.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "preview.h"
#include "scene_model.h"

namespace inspect {
namespace {

using scene_reader::Matrix;
using Vec = std::array<float, 3>;

// Above this many triangles the ray structure is built quickly rather than well.
constexpr std::size_t kQuickBuildTriangles = 200000;

Vec operator-(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec operator+(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec operator*(const Vec& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec normalised(const Vec& v) {
    float l = std::sqrt(dot(v, v));
    return l > 0 ? v * (1 / l) : Vec{0, 0, 1};
}

// Embree calls a mesh held once and placed many times through instances; a mesh placed once, or
// too small for an instance to cost less than its copy, is copied into one world triangle list.
constexpr std::size_t kShareTriangles = 16;

// Everything placed: the world list, and the placements that instances show.
struct World {
    std::vector<float> positions;  // x, y, z per corner (3 corners per triangle), padded by one
    std::vector<float> normals;    // per corner
    std::vector<std::uint32_t> material;  // per triangle: index into colours
    std::vector<Vec> colours;
    std::vector<bool> glass;
    std::vector<std::pair<Vec, Vec>> lights;  // position, colour
    Vec min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
    std::vector<bool> shared;  // per mesh of the model: held once, placed by instances
    struct Instance {
        int mesh;
        Matrix world;
        std::uint32_t colour;
    };
    std::vector<Instance> instances;
    std::size_t placed = 0;  // triangles, every placement counted
};

// One mesh placed into the world list: where its triangles start there.
struct Placement {
    const ModelMesh* mesh;
    Matrix world;
    std::uint32_t colour;
    std::size_t first;
};

void add_node(const SceneModel& model, const ModelNode& n, const Matrix& world, World& w,
              std::vector<Placement>& placements, std::size_t& triangles) {
    if (n.light >= 0) {
        const ModelLight& l = model.lights[std::size_t(n.light)];
        auto p = scene_reader::transform_point(world, {0, 0, 0});
        w.lights.push_back({{float(p[0]), float(p[1]), float(p[2])}, l.color});
    }
    if (n.mesh >= 0) {
        const ModelMesh& m = model.meshes[std::size_t(n.mesh)];
        std::uint32_t colour = std::uint32_t(w.colours.size());
        bool glass = false;
        if (n.material >= 0) {
            const ModelMaterial& mm = model.materials[std::size_t(n.material)];
            w.colours.push_back(mm.color);
            glass = mm.kind == scene_reader::MaterialKind::Glass;
        } else {
            w.colours.push_back({0.75f, 0.75f, 0.75f});
        }
        w.glass.push_back(glass);
        w.placed += m.indices.size() / 3;
        if (w.shared[std::size_t(n.mesh)]) {
            w.instances.push_back({n.mesh, world, colour});
        } else {
            placements.push_back({&m, world, colour, triangles});
            triangles += m.indices.size() / 3;
        }
    }
}

Vec placed_point(const Matrix& world, const float* p) {
    auto q = scene_reader::transform_point(world, {p[0], p[1], p[2]});
    return {float(q[0]), float(q[1]), float(q[2])};
}

Vec placed_normal(const Matrix& world, const float* n) {
    auto d = scene_reader::transform_direction(world, {n[0], n[1], n[2]});
    return normalised({float(d[0]), float(d[1]), float(d[2])});
}

// Triangles [first, last) of one placement into the world's list; min and max grow to hold them.
void place_triangles(const Placement& at, std::size_t first, std::size_t last, World& w, Vec& min,
                     Vec& max) {
    const ModelMesh& m = *at.mesh;
    for (std::size_t k = first; k < last; ++k) {
        std::size_t t = 3 * (k - at.first);
        Vec corner[3];
        for (int c = 0; c < 3; ++c)
            corner[c] = placed_point(at.world, &m.positions[3 * m.indices[t + std::size_t(c)]]);
        Vec face = normalised(cross(corner[1] - corner[0], corner[2] - corner[0]));
        float* position = &w.positions[9 * k];
        float* normal_out = &w.normals[9 * k];
        for (int c = 0; c < 3; ++c) {
            std::size_t i = m.indices[t + std::size_t(c)];
            for (std::size_t d = 0; d < 3; ++d) {
                position[3 * c + int(d)] = corner[c][d];
                min[d] = std::min(min[d], corner[c][d]);
                max[d] = std::max(max[d], corner[c][d]);
            }
            Vec normal = m.normals.empty() ? face : placed_normal(at.world, &m.normals[3 * i]);
            std::copy(normal.begin(), normal.end(), normal_out + 3 * c);
        }
        w.material[k] = at.colour;
    }
}

// Runs work(k) for k in [0, count) on every core, in chunks handed out as threads come free.
template <typename Work>
void on_every_core(std::size_t count, std::size_t chunk, const Work& work) {
    std::atomic<std::size_t> next_chunk{0};
    auto run = [&] {
        for (std::size_t first = chunk * next_chunk++; first < count; first = chunk * next_chunk++)
            work(first, std::min(first + chunk, count));
    };
    unsigned threads =
        std::max(1u, std::min(std::thread::hardware_concurrency(), unsigned(count / chunk + 1)));
    std::vector<std::thread> pool;
    for (unsigned k = 1; k < threads; ++k) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}

// The node tree, depth first without recursion: groups may nest as deep as the file says. The
// placements are listed first, then the world list's triangles are transformed on every core,
// and the bounds of the instances' placements taken from their transformed vertices.
void flatten(const SceneModel& model, World& w) {
    std::vector<std::size_t> uses(model.meshes.size(), 0);
    for (const ModelNode& n : model.nodes)
        if (n.mesh >= 0) ++uses[std::size_t(n.mesh)];
    // A definition's placements are the nodes that name its mesh.
    w.shared.assign(model.meshes.size(), false);
    for (std::size_t m = 0; m < model.meshes.size(); ++m)
        w.shared[m] = uses[m] > 1 && model.meshes[m].indices.size() / 3 >= kShareTriangles;
    std::vector<Placement> placements;
    std::size_t triangles = 0;
    std::vector<std::pair<int, Matrix>> todo{{0, scene_reader::identity_matrix()}};
    while (!todo.empty()) {
        auto [node, parent] = todo.back();
        todo.pop_back();
        const ModelNode& n = model.nodes[std::size_t(node)];
        Matrix world = scene_reader::multiply(parent, n.local);
        add_node(model, n, world, w, placements, triangles);
        for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) todo.push_back({*c, world});
    }
    w.positions.resize(9 * triangles + 1);  // Embree reads vertices 16 bytes at a time
    w.normals.resize(9 * triangles);
    w.material.resize(triangles);
    std::mutex bounds;
    auto grow = [&](const Vec& min, const Vec& max) {
        std::lock_guard<std::mutex> lock(bounds);
        for (std::size_t d = 0; d < 3; ++d) {
            w.min[d] = std::min(w.min[d], min[d]);
            w.max[d] = std::max(w.max[d], max[d]);
        }
    };
    on_every_core(triangles, std::size_t(1) << 14, [&](std::size_t first, std::size_t last) {
        Vec min = w.min, max = w.max;
        // The last placement that starts at or before first, then on through the chunk.
        auto at = std::upper_bound(placements.begin(), placements.end(), first,
                                   [](std::size_t k, const Placement& p) { return k < p.first; }) -
                  1;
        for (std::size_t k = first; k < last; ++at) {
            std::size_t end = std::min(last, at->first + at->mesh->indices.size() / 3);
            place_triangles(*at, k, end, w, min, max);
            k = end;
        }
        grow(min, max);
    });
    // The corners each shared mesh's triangles use, once each.
    std::vector<std::vector<std::uint32_t>> corners(model.meshes.size());
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        if (!w.shared[m]) continue;
        corners[m] = model.meshes[m].indices;
        std::sort(corners[m].begin(), corners[m].end());
        corners[m].erase(std::unique(corners[m].begin(), corners[m].end()), corners[m].end());
    }
    on_every_core(w.instances.size(), 64, [&](std::size_t first, std::size_t last) {
        Vec min = w.min, max = w.max;
        for (std::size_t k = first; k < last; ++k) {
            const World::Instance& in = w.instances[k];
            const ModelMesh& m = model.meshes[std::size_t(in.mesh)];
            for (std::uint32_t i : corners[std::size_t(in.mesh)]) {
                Vec p = placed_point(in.world, &m.positions[3 * std::size_t(i)]);
                for (std::size_t d = 0; d < 3; ++d) {
                    min[d] = std::min(min[d], p[d]);
                    max[d] = std::max(max[d], p[d]);
                }
            }
        }
        grow(min, max);
    });
}

bool write_png(const std::string& path, int width, int height,
               const std::vector<unsigned char>& rgb, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed on " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // zlib's default: level 9 took seven times as long on a busy picture to save 6 per cent.
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + std::size_t(y) * std::size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct Device {
    RTCDevice device = rtcNewDevice(nullptr);
    ~Device() {
        if (device) rtcReleaseDevice(device);
    }
};
struct Scene {
    RTCScene scene;
    // Every scene takes the filter that the rays' context carries (see count_crossing).
    explicit Scene(RTCDevice d) : scene(rtcNewScene(d)) {
        rtcSetSceneFlags(scene, RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() { rtcReleaseScene(scene); }
};

// Spatial splits: CAD meshes hold long thin triangles, which a plain BVH bounds badly. On a
// large scene the split build costs more than it saves: 800x600 rays are few against a
// million triangles, and the quick build also traced a triangle soup faster.
RTCBuildQuality build_quality(std::size_t triangles) {
    return triangles > kQuickBuildTriangles ? RTC_BUILD_QUALITY_LOW : RTC_BUILD_QUALITY_HIGH;
}

// Triangles whose vertices Embree reads in place; vertices holds one float more than count
// vertices, as Embree reads them 16 bytes at a time.
void attach_triangles(RTCDevice device, RTCScene scene, const float* vertices, std::size_t count,
                      const std::uint32_t* indices, std::size_t triangles) {
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetGeometryBuildQuality(g, build_quality(triangles));
    rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, vertices, 0, 12,
                               count);
    rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, indices, 0, 12,
                               triangles);
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
}

// A ray through a pixel takes every surface it crosses, up to a budget, and keeps the nearest:
// a bounding-volume hierarchy cannot keep triangles that overlap in one place apart, so a ray
// through many of them costs as many tests, however early the nearest comes. Within the budget
// the nearest is exact; a ray that reaches it keeps the nearest of those it met and stops.
constexpr unsigned kCrossingBudget = 1024;

struct Crossing {
    float t = std::numeric_limits<float>::infinity();
    unsigned geometry = RTC_INVALID_GEOMETRY_ID, instance = RTC_INVALID_GEOMETRY_ID;
    unsigned triangle = 0;
    float u = 0, v = 0;
    unsigned crossed = 0;
};

struct CrossingContext {
    RTCIntersectContext context;  // first, so that Embree's pointer to it is one to this
    Crossing* rays;               // by the rays' id
};

// Embree's filter for an occlusion ray's hit, whose distance it holds in tfar: taken and
// turned down, so that the ray goes on, until the budget is spent.
void count_crossing(const RTCFilterFunctionNArguments* args) {
    const auto* context = reinterpret_cast<const CrossingContext*>(args->context);
    for (unsigned i = 0; i < args->N; ++i) {
        if (args->valid[i] == 0) continue;
        Crossing& c = context->rays[RTCRayN_id(args->ray, args->N, i)];
        float t = RTCRayN_tfar(args->ray, args->N, i);
        if (t < c.t) {
            c.t = t;
            c.geometry = RTCHitN_geomID(args->hit, args->N, i);
            c.instance = RTCHitN_instID(args->hit, args->N, i, 0);
            c.triangle = RTCHitN_primID(args->hit, args->N, i);
            c.u = RTCHitN_u(args->hit, args->N, i);
            c.v = RTCHitN_v(args->hit, args->N, i);
        }
        if (++c.crossed < kCrossingBudget) args->valid[i] = 0;
    }
}

}  // namespace

bool parse_preview_size(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    char* end = nullptr;
    const long a = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + x) return false;
    const long b = std::strtol(text.c_str() + x + 1, &end, 10);
    if (*end != '\0' || a < 16 || b < 16 || a > 8192 || b > 8192) return false;
    width = static_cast<int>(a);
    height = static_cast<int>(b);
    return true;
}

int run_preview(const std::string& scene, const std::string& output, int width, int height,
                std::ostream& out, std::ostream& err, const std::string& program,
                const TessellationOptions& tessellation) {
    SceneModel model;
    std::string error;
    if (!load_scene_model(scene, model, error, tessellation)) {
        err << program << ": " << error << "\n";
        return 1;
    }
    World w;
    flatten(model, w);
    // What the world list holds copied goes before the ray structure is built; the meshes that
    // instances place stay, held once, with a float more for Embree.
    std::size_t triangles = w.material.size(), held = triangles;
    for (std::size_t m = 0; m < model.meshes.size(); ++m)
        if (!w.shared[m]) {
            model.meshes[m] = ModelMesh();
        } else {
            held += model.meshes[m].indices.size() / 3;
            model.meshes[m].positions.push_back(0);
        }
    // Up is z for import_up_vector 1, else y; the view comes from the camera when there is one.
    Vec up = model.up_vector == 1 ? Vec{0, 0, 1} : Vec{0, 1, 0};
    Vec dir = model.up_vector == 1 ? Vec{-1, 1, -0.8f} : Vec{-1, -0.8f, -1};
    float fov = 40;
    if (model.camera) {
        const auto& c = *model.camera;
        Vec d{float(c.direction[0]), float(c.direction[1]), float(c.direction[2])};
        if (c.look_at)
            d = Vec{float((*c.look_at)[0] - c.eye[0]), float((*c.look_at)[1] - c.eye[1]),
                    float((*c.look_at)[2] - c.eye[2])};
        if (dot(d, d) > 0 && std::isfinite(dot(d, d))) dir = d;
        Vec u{float(c.up[0]), float(c.up[1]), float(c.up[2])};
        if (dot(u, u) > 0 && std::isfinite(dot(u, u))) up = u;
        if (c.fov && *c.fov > 1 && *c.fov < 170) fov = *c.fov;
    }
    dir = normalised(dir);
    Vec right = normalised(cross(dir, up));
    if (dot(right, right) < 0.5f || !std::isfinite(right[0]))
        right = normalised(cross(dir, {1, 0, 0}));
    Vec cam_up = cross(right, dir);
    if (!(w.min[0] <= w.max[0])) w.min = w.max = {0, 0, 0};  // nothing placed
    Vec centre = (w.min + w.max) * 0.5f;
    float radius = std::max(1e-6f, std::sqrt(dot(w.max - w.min, w.max - w.min)) * 0.5f);
    float aspect = float(width) / float(height);
    float tan_half = std::tan(fov * 3.14159265f / 360.0f);
    float fit = std::min(tan_half, tan_half * aspect);
    Vec eye = centre - dir * (radius / std::sin(std::atan(fit)) * 1.05f);

    Device device;
    if (!device.device) {
        err << program << ": Embree device could not be created\n";
        return 1;
    }
    Scene rt(device.device);
    rtcSetSceneBuildQuality(rt.scene, build_quality(triangles + w.instances.size()));
    // The ground: a square far larger than the scene, just under it along the up axis.
    Vec ground_up = normalised(up);
    float lowest = 1e30f;
    for (int corner = 0; corner < 8; ++corner) {
        Vec p{corner & 1 ? w.max[0] : w.min[0], corner & 2 ? w.max[1] : w.min[1],
              corner & 4 ? w.max[2] : w.min[2]};
        lowest = std::min(lowest, dot(p, ground_up));
    }
    Vec g0 = ground_up * (lowest - radius * 0.002f) + (centre - ground_up * dot(centre, ground_up));
    Vec ga =
        normalised(cross(ground_up, std::fabs(ground_up[0]) < 0.9f ? Vec{1, 0, 0} : Vec{0, 1, 0}));
    Vec gb = cross(ground_up, ga);
    float extent = radius * 20;
    Vec quad[4] = {g0 - ga * extent - gb * extent, g0 + ga * extent - gb * extent,
                   g0 + ga * extent + gb * extent, g0 - ga * extent + gb * extent};
    std::uint32_t ground_id = 0;
    {
        RTCGeometry g = rtcNewGeometry(device.device, RTC_GEOMETRY_TYPE_TRIANGLE);
        float* v = static_cast<float*>(
            rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, 4));
        for (int i = 0; i < 4; ++i)
            for (int d = 0; d < 3; ++d) v[i * 3 + d] = quad[i][std::size_t(d)];
        unsigned* t = static_cast<unsigned*>(
            rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, 2));
        unsigned idx[6] = {0, 1, 2, 0, 2, 3};
        std::copy(idx, idx + 6, t);
        rtcCommitGeometry(g);
        ground_id = rtcAttachGeometry(rt.scene, g);
        rtcReleaseGeometry(g);
    }
    std::vector<std::uint32_t> indices(triangles * 3);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = std::uint32_t(i);
    const std::uint32_t world_id = ground_id + 1;
    if (triangles > 0)
        attach_triangles(device.device, rt.scene, w.positions.data(), triangles * 3, indices.data(),
                         triangles);
    // Each shared mesh in a scene of its own, placed by an instance per placement; the
    // instances' ids follow on from the world list's, in the placements' order.
    std::vector<std::unique_ptr<Scene>> definitions(model.meshes.size());
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        if (!w.shared[m]) continue;
        const ModelMesh& mesh = model.meshes[m];
        definitions[m] = std::make_unique<Scene>(device.device);
        attach_triangles(device.device, definitions[m]->scene, mesh.positions.data(),
                         mesh.positions.size() / 3, mesh.indices.data(), mesh.indices.size() / 3);
        rtcCommitScene(definitions[m]->scene);
    }
    const std::uint32_t first_instance = world_id + (triangles > 0 ? 1 : 0);
    for (const World::Instance& in : w.instances) {
        RTCGeometry g = rtcNewGeometry(device.device, RTC_GEOMETRY_TYPE_INSTANCE);
        rtcSetGeometryInstancedScene(g, definitions[std::size_t(in.mesh)]->scene);
        float rows[12];
        for (int k = 0; k < 12; ++k) rows[k] = float(in.world[std::size_t(k)]);
        rtcSetGeometryTransform(g, 0, RTC_FORMAT_FLOAT3X4_ROW_MAJOR, rows);
        rtcCommitGeometry(g);
        rtcAttachGeometry(rt.scene, g);
        rtcReleaseGeometry(g);
    }
    rtcCommitScene(rt.scene);

    Vec key = normalised(dir * -1.0f + cam_up * 1.2f + right * -0.6f);
    if (dot(key, ground_up) < 0.3f) key = normalised(key + ground_up);
    std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
    float shadow_bias = radius * 1e-4f;
    // A band of rows at a time through Embree's stream interface, flagged coherent, in blocks of
    // kBlock x kBlock pixels, so that the rays it traces together are close neighbours; then one
    // stream of shadow rays towards the key light.
    constexpr int kBlock = 4;
    struct Surface {
        Vec p, n, base;
        bool hit = false, back = false, ground = false;
    };
    struct Band {
        std::vector<std::pair<int, int>> pixels;  // x, y of each ray
        std::vector<RTCRay> rays;
        std::vector<Crossing> crossings;
        std::vector<RTCRay> shadows;
        std::vector<Surface> surfaces;
        std::size_t bounded = 0;  // rays that spent their budget
    };
    auto shade_band = [&](int top, Band& band) {
        band.pixels.clear();
        for (int left = 0; left < width; left += kBlock)
            for (int y = top; y < std::min(top + kBlock, height); ++y)
                for (int x = left; x < std::min(left + kBlock, width); ++x)
                    band.pixels.push_back({x, y});
        std::size_t count = band.pixels.size();
        band.rays.resize(count);
        band.crossings.assign(count, Crossing());
        band.shadows.resize(count);
        band.surfaces.resize(count);
        CrossingContext probe;
        rtcInitIntersectContext(&probe.context);
        probe.context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        probe.context.filter = &count_crossing;
        probe.rays = band.crossings.data();
        for (std::size_t k = 0; k < count; ++k) {
            auto [x, y] = band.pixels[k];
            float sx = (2 * (x + 0.5f) / float(width) - 1) * tan_half * aspect;
            float sy = (1 - 2 * (y + 0.5f) / float(height)) * tan_half;
            Vec d = normalised(dir + right * sx + cam_up * sy);
            RTCRay& ray = band.rays[k];
            ray = RTCRay{};
            ray.org_x = eye[0], ray.org_y = eye[1], ray.org_z = eye[2];
            ray.dir_x = d[0], ray.dir_y = d[1], ray.dir_z = d[2];
            ray.tnear = 0;
            ray.tfar = 1e30f;
            ray.mask = 0xffffffff;
            ray.id = unsigned(k);
        }
        rtcOccluded1M(rt.scene, &probe.context, band.rays.data(), unsigned(count), sizeof(RTCRay));
        for (std::size_t k = 0; k < count; ++k) {
            const Crossing& hit = band.crossings[k];
            const RTCRay& ray = band.rays[k];
            if (hit.crossed >= kCrossingBudget) ++band.bounded;
            Surface& s = band.surfaces[k];
            RTCRay& shadow = band.shadows[k];
            shadow = RTCRay{};
            shadow.tnear = 0;
            shadow.tfar = -1;  // no shadow ray unless set below
            shadow.mask = 0xffffffff;
            s = Surface();
            if (hit.geometry == RTC_INVALID_GEOMETRY_ID) continue;
            Vec d{ray.dir_x, ray.dir_y, ray.dir_z};
            s.hit = true;
            s.p = eye + d * hit.t;
            const float u = hit.u, v = hit.v;
            std::uint32_t m = 0;
            if (hit.instance != RTC_INVALID_GEOMETRY_ID) {
                // A placement of a shared mesh: its corners and normals placed as the world
                // list's are.
                const World::Instance& in = w.instances[hit.instance - first_instance];
                const ModelMesh& mesh = model.meshes[std::size_t(in.mesh)];
                const std::uint32_t* corner = &mesh.indices[3 * std::size_t(hit.triangle)];
                Vec n[3];
                if (mesh.normals.empty()) {
                    Vec p[3];
                    for (int c = 0; c < 3; ++c)
                        p[c] = placed_point(in.world, &mesh.positions[3 * std::size_t(corner[c])]);
                    n[0] = n[1] = n[2] = normalised(cross(p[1] - p[0], p[2] - p[0]));
                } else {
                    for (int c = 0; c < 3; ++c)
                        n[c] = placed_normal(in.world, &mesh.normals[3 * std::size_t(corner[c])]);
                }
                s.n = normalised(n[0] * (1 - u - v) + n[1] * u + n[2] * v);
                m = in.colour;
            } else if (hit.geometry == world_id) {
                const float* nn = &w.normals[std::size_t(hit.triangle) * 9];
                s.n = normalised(Vec{nn[0], nn[1], nn[2]} * (1 - u - v) +
                                 Vec{nn[3], nn[4], nn[5]} * u + Vec{nn[6], nn[7], nn[8]} * v);
                m = w.material[hit.triangle];
            } else {
                s.ground = true;
                s.base = {0.82f, 0.82f, 0.80f};
                s.n = ground_up;
            }
            if (!s.ground) {
                s.base = w.colours[m];
                if (w.glass[m]) s.base = s.base * 0.6f + Vec{0.3f, 0.35f, 0.4f};
                s.back = dot(s.n, d) > 0;
            }
            if (s.back || dot(s.n, key) <= 0) continue;  // unlit by the key light anyway
            Vec o = s.p + s.n * shadow_bias;
            shadow.org_x = o[0], shadow.org_y = o[1], shadow.org_z = o[2];
            shadow.dir_x = key[0], shadow.dir_y = key[1], shadow.dir_z = key[2];
            shadow.tfar = 1e30f;
        }
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        rtcOccluded1M(rt.scene, &context, band.shadows.data(), unsigned(count), sizeof(RTCRay));
        for (std::size_t k = 0; k < count; ++k) {
            auto [x, y] = band.pixels[k];
            float t = 0.5f + 0.5f * float(y) / float(height);
            Vec background{0.93f - 0.15f * t, 0.95f - 0.15f * t, 0.98f - 0.12f * t};
            const Surface& s = band.surfaces[k];
            Vec colour = background;
            if (s.hit) {
                Vec base = s.base;
                float light = 0.28f;
                if (s.back) {
                    base = {0.55f, 0.08f, 0.08f};
                    light = 0.5f;
                } else {
                    // A shadow ray that was cast and not blocked keeps its tfar.
                    if (band.shadows[k].tfar > 0) light += 0.72f * dot(s.n, key);
                    for (const auto& [lp, lc] : w.lights) {
                        Vec to = normalised(lp - s.p);
                        light += 0.12f * std::max(0.0f, dot(s.n, to)) * (lc[0] + lc[1] + lc[2]) / 3;
                    }
                }
                colour = base * std::min(light, 1.2f);
                if (s.ground) {  // the floor fades into the background
                    float fade =
                        std::min(1.0f, std::sqrt(dot(s.p - centre, s.p - centre)) / (radius * 4));
                    colour = colour * (1 - fade) + background * fade;
                }
            }
            unsigned char* px = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            for (int c = 0; c < 3; ++c)
                px[c] = static_cast<unsigned char>(
                    std::clamp(colour[std::size_t(c)], 0.0f, 1.0f) * 255 + 0.5f);
        }
    };
    // Every core, each taking the next band when done: bands through a dense part of the scene
    // cost far more than bands of background.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<int> next_band{0};
    std::atomic<std::size_t> bounded{0};
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k)
        pool.emplace_back([&] {
            Band band;
            for (int top = kBlock * next_band++; top < height; top = kBlock * next_band++)
                shade_band(top, band);
            bounded += band.bounded;
        });
    for (std::thread& t : pool) t.join();
    if (!write_png(output, width, height, rgb, error)) {
        err << program << ": " << error << "\n";
        return 1;
    }
    out << program << ": wrote " << output << ": " << width << "x" << height << ", " << w.placed
        << " triangles (" << held << " held), " << w.lights.size() << " lights\n";
    if (bounded > 0)
        out << program << ": note: " << bounded << " of "
            << std::size_t(width) * std::size_t(height) << " rays crossed more than "
            << kCrossingBudget << " surfaces; their pixels show the nearest of the first "
            << kCrossingBudget << " they met, which need not be the nearest of all\n";
    return 0;
}

}  // namespace inspect
