// sceneapi_inspect preview: a shaded picture of the scene, ray cast with Embree and written as
// PNG with libpng. The view is the scene's camera direction (an isometric one without camera),
// moved back to frame everything placed, as the renderer does for import_adjust_camera. Surfaces
// take their material's colour, are lit by a key light from over the viewer's shoulder (with
// shadows, also on a ground plane under the scene) and by the scene's point lights. A face whose
// normals point away from the viewer is drawn dark red, so that reversed faces show.
#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "png_output.h"
#include "preview.h"
#include "preview_coverage.h"
#include "scene_model.h"
#include "terminal_text.h"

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

// A bounding-volume hierarchy cannot keep apart triangles whose boxes overlap in one place: a
// ray through them tests them all, however early its nearest surface comes or if it meets none.
// The preview counts, for every cell of a grid over the picture and over the key light's view,
// the boxes that cover it, and draws the cells covered more than this many times from a sample
// of the triangles there (and of the placements), so that no ray tests many more.
constexpr std::int64_t kCoverBudget = 1024;

std::int64_t pile(const ModelMesh& m);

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
        w.shared[m] = uses[m] > 1 && model.meshes[m].indices.size() / 3 >= kShareTriangles &&
                      pile(model.meshes[m]) <= kCoverBudget;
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

struct Device {
    RTCDevice device = rtcNewDevice(nullptr);
    ~Device() {
        if (device) rtcReleaseDevice(device);
    }
};
struct Scene {
    RTCScene scene;
    explicit Scene(RTCDevice d) : scene(rtcNewScene(d)) {}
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

// The ray structure: the ground (id 0), the world list's triangles, or a sample of them, and
// the instances; and the way back from Embree's ids to the world list and the instances.
struct Tracer {
    explicit Tracer(RTCDevice d) : rt(d) {}
    Scene rt;
    std::uint32_t world = RTC_INVALID_GEOMETRY_ID;
    std::vector<std::uint32_t> indices;    // corners of the triangles it holds
    std::vector<std::uint32_t> triangles;  // the world list's index of each, when a sample
    std::vector<std::int64_t> instance;    // by geometry id: the instance, or -1
};

RTCGeometry new_ground(RTCDevice device, const Vec (&quad)[4]) {
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* v = static_cast<float*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, 4));
    for (int i = 0; i < 4; ++i)
        for (int d = 0; d < 3; ++d) v[i * 3 + d] = quad[i][std::size_t(d)];
    unsigned* t = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, 2));
    unsigned idx[6] = {0, 1, 2, 0, 2, 3};
    std::copy(idx, idx + 6, t);
    rtcCommitGeometry(g);
    return g;
}

// keep_triangle and keep_instance say what a sample holds; both null for the whole scene.
void build_tracer(RTCDevice device, Tracer& tracer, const World& w, const Vec (&ground)[4],
                  const std::vector<std::unique_ptr<Scene>>& definitions,
                  const std::vector<char>* keep_triangle, const std::vector<char>* keep_instance) {
    std::size_t triangles = w.material.size();
    rtcSetSceneBuildQuality(tracer.rt.scene, build_quality(triangles + w.instances.size()));
    RTCGeometry g = new_ground(device, ground);
    rtcAttachGeometry(tracer.rt.scene, g);
    rtcReleaseGeometry(g);
    for (std::size_t t = 0; t < triangles; ++t) {
        if (keep_triangle && !(*keep_triangle)[t]) continue;
        if (keep_triangle) tracer.triangles.push_back(std::uint32_t(t));
        for (std::uint32_t c = 0; c < 3; ++c) tracer.indices.push_back(std::uint32_t(3 * t + c));
    }
    tracer.instance.assign(1, -1);
    if (!tracer.indices.empty()) {
        attach_triangles(device, tracer.rt.scene, w.positions.data(), triangles * 3,
                         tracer.indices.data(), tracer.indices.size() / 3);
        tracer.world = 1;
        tracer.instance.push_back(-1);
    }
    for (std::size_t k = 0; k < w.instances.size(); ++k) {
        if (keep_instance && !(*keep_instance)[k]) continue;
        const World::Instance& in = w.instances[k];
        RTCGeometry i = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
        rtcSetGeometryInstancedScene(i, definitions[std::size_t(in.mesh)]->scene);
        float rows[12];
        for (int r = 0; r < 12; ++r) rows[r] = float(in.world[std::size_t(r)]);
        rtcSetGeometryTransform(i, 0, RTC_FORMAT_FLOAT3X4_ROW_MAJOR, rows);
        rtcCommitGeometry(i);
        rtcAttachGeometry(tracer.rt.scene, i);
        rtcReleaseGeometry(i);
        tracer.instance.push_back(std::int64_t(k));
    }
    rtcCommitScene(tracer.rt.scene);
}

// A number in [0, 1) that stands for a coin toss on k (splitmix64).
double toss(std::uint64_t k) {
    k += 0x9e3779b97f4a7c15ull;
    k = (k ^ (k >> 30)) * 0xbf58476d1ce4e5b9ull;
    k = (k ^ (k >> 27)) * 0x94d049bb133111ebull;
    k ^= k >> 31;
    return double(k >> 11) / double(1ull << 53);
}

// The greatest number of a mesh's triangles' boxes over one point, seen along the axis where it
// is least: a mesh that piles triangles up, so that they overlap from every side, is not shared,
// and the sampling of the world list covers it. (Rows of pins seen end on overlap from one side
// only; a view along them is rare, and costs no more than it did as a copy.)
std::int64_t pile(const ModelMesh& m) {
    constexpr int kCells = 64;
    Vec lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i + 2 < m.positions.size(); i += 3)
        for (std::size_t d = 0; d < 3; ++d) {
            lo[d] = std::min(lo[d], m.positions[i + d]);
            hi[d] = std::max(hi[d], m.positions[i + d]);
        }
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    for (std::size_t axis = 0; axis < 3; ++axis) {
        std::size_t a = (axis + 1) % 3, b = (axis + 2) % 3;
        float sa = hi[a] > lo[a] ? kCells / (hi[a] - lo[a]) : 0;
        float sb = hi[b] > lo[b] ? kCells / (hi[b] - lo[b]) : 0;
        Coverage grid(kCells, kCells);
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            float a0 = 1e30f, a1 = -1e30f, b0 = 1e30f, b1 = -1e30f;
            for (std::size_t c = 0; c < 3; ++c) {
                const float* p = &m.positions[3 * std::size_t(m.indices[t + c])];
                a0 = std::min(a0, (p[a] - lo[a]) * sa), a1 = std::max(a1, (p[a] - lo[a]) * sa);
                b0 = std::min(b0, (p[b] - lo[b]) * sb), b1 = std::max(b1, (p[b] - lo[b]) * sb);
            }
            grid.add(a0, b0, a1, b1);
        }
        grid.finish(kCoverBudget);
        least = std::min(least, grid.most());
    }
    return least;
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
        err << program << ": " << terminal_text::printable(error) << "\n";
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
    Vec key = normalised(dir * -1.0f + cam_up * 1.2f + right * -0.6f);
    if (dot(key, ground_up) < 0.3f) key = normalised(key + ground_up);

    // How many boxes cover each cell: of the picture (a cell a pixel, up to 1024 across) and of
    // the key light's view of the scene, which its shadow rays take.
    Coverage view(std::min(width, 1024), std::min(height, 1024));
    const float view_x = float(view.columns()) / float(width);
    const float view_y = float(view.rows()) / float(height);
    Vec la = normalised(cross(key, std::fabs(key[0]) < 0.9f ? Vec{1, 0, 0} : Vec{0, 1, 0}));
    Vec lb = cross(key, la);
    Coverage light(512, 512);
    const float light_scale = 512 / (2 * radius * 1.001f);
    // A box's cells in each grid: the picture's by the perspective of its eight corners.
    auto cover = [&](const Vec& lo, const Vec& hi, float(&v)[4], float(&l)[4]) {
        v[0] = v[1] = 1e30f, v[2] = v[3] = -1e30f;
        for (int corner = 0; corner < 8; ++corner) {
            Vec p{corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1],
                  corner & 4 ? hi[2] : lo[2]};
            Vec q = p - eye;
            float z = dot(q, dir);
            if (!(z > radius * 1e-3f)) {  // at the eye: it may cover the whole picture
                v[0] = v[1] = 0, v[2] = 1e30f, v[3] = 1e30f;
                break;
            }
            float sx = dot(q, right) / z / (tan_half * aspect), sy = dot(q, cam_up) / z / tan_half;
            float px = (sx + 1) * 0.5f * float(width) * view_x;
            float py = (1 - sy) * 0.5f * float(height) * view_y;
            v[0] = std::min(v[0], px), v[2] = std::max(v[2], px);
            v[1] = std::min(v[1], py), v[3] = std::max(v[3], py);
        }
        Vec mid = (lo + hi) * 0.5f - centre, half = (hi - lo) * 0.5f;
        float ea =
            std::fabs(la[0]) * half[0] + std::fabs(la[1]) * half[1] + std::fabs(la[2]) * half[2];
        float eb =
            std::fabs(lb[0]) * half[0] + std::fabs(lb[1]) * half[1] + std::fabs(lb[2]) * half[2];
        float ca = (dot(mid, la) + radius) * light_scale,
              cb = (dot(mid, lb) + radius) * light_scale;
        l[0] = ca - ea * light_scale, l[2] = ca + ea * light_scale;
        l[1] = cb - eb * light_scale, l[3] = cb + eb * light_scale;
    };
    auto triangle_box = [&](std::size_t t, Vec& lo, Vec& hi) {
        const float* p = &w.positions[9 * t];
        lo = hi = {p[0], p[1], p[2]};
        for (int c = 1; c < 3; ++c)
            for (std::size_t d = 0; d < 3; ++d) {
                lo[d] = std::min(lo[d], p[3 * c + int(d)]);
                hi[d] = std::max(hi[d], p[3 * c + int(d)]);
            }
    };
    // An instance's box: its mesh's box, placed.
    std::vector<std::pair<Vec, Vec>> mesh_box(model.meshes.size());
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        if (!w.shared[m]) continue;
        Vec lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        const ModelMesh& mesh = model.meshes[m];
        for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
            for (std::size_t d = 0; d < 3; ++d) {
                lo[d] = std::min(lo[d], mesh.positions[i + d]);
                hi[d] = std::max(hi[d], mesh.positions[i + d]);
            }
        mesh_box[m] = {lo, hi};
    }
    auto instance_box = [&](std::size_t k, Vec& lo, Vec& hi) {
        const World::Instance& in = w.instances[k];
        const auto& [mlo, mhi] = mesh_box[std::size_t(in.mesh)];
        lo = {1e30f, 1e30f, 1e30f}, hi = {-1e30f, -1e30f, -1e30f};
        for (int corner = 0; corner < 8; ++corner) {
            float p[3] = {corner & 1 ? mhi[0] : mlo[0], corner & 2 ? mhi[1] : mlo[1],
                          corner & 4 ? mhi[2] : mlo[2]};
            Vec q = placed_point(in.world, p);
            for (std::size_t d = 0; d < 3; ++d) {
                lo[d] = std::min(lo[d], q[d]);
                hi[d] = std::max(hi[d], q[d]);
            }
        }
    };
    {
        // On up to four cores, each into grids of its own, added up after.
        constexpr std::size_t kChunk = 1 << 16;
        const std::size_t boxes = triangles + w.instances.size();
        std::atomic<std::size_t> next_chunk{0};
        auto count_boxes = [&](Coverage& v_grid, Coverage& l_grid) {
            Vec lo, hi;
            float v[4], l[4];
            for (std::size_t first = kChunk * next_chunk++; first < boxes;
                 first = kChunk * next_chunk++)
                for (std::size_t k = first; k < std::min(first + kChunk, boxes); ++k) {
                    if (k < triangles)
                        triangle_box(k, lo, hi);
                    else
                        instance_box(k - triangles, lo, hi);
                    cover(lo, hi, v, l);
                    v_grid.add(v[0], v[1], v[2], v[3]);
                    l_grid.add(l[0], l[1], l[2], l[3]);
                }
        };
        unsigned helpers = unsigned(std::min<std::size_t>(
            std::min(3u, std::max(1u, std::thread::hardware_concurrency()) - 1), boxes / kChunk));
        std::vector<Coverage> views(helpers, Coverage(view.columns(), view.rows()));
        std::vector<Coverage> lights(helpers, Coverage(light.columns(), light.rows()));
        std::vector<std::thread> pool;
        for (unsigned k = 0; k < helpers; ++k)
            pool.emplace_back(count_boxes, std::ref(views[k]), std::ref(lights[k]));
        count_boxes(view, light);
        for (std::thread& t : pool) t.join();
        for (unsigned k = 0; k < helpers; ++k) {
            view.merge(views[k]);
            light.merge(lights[k]);
        }
    }
    view.finish(kCoverBudget);
    light.finish(kCoverBudget);
    const std::int64_t most = std::max(view.most(), light.most());

    Tracer whole(device.device);
    std::unique_ptr<Tracer> sample;  // where cells are covered more than the budget
    std::vector<std::unique_ptr<Scene>> definitions(model.meshes.size());
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        if (!w.shared[m]) continue;
        const ModelMesh& mesh = model.meshes[m];
        definitions[m] = std::make_unique<Scene>(device.device);
        attach_triangles(device.device, definitions[m]->scene, mesh.positions.data(),
                         mesh.positions.size() / 3, mesh.indices.data(), mesh.indices.size() / 3);
        rtcCommitScene(definitions[m]->scene);
    }
    build_tracer(device.device, whole, w, quad, definitions, nullptr, nullptr);
    double kept_share = 1;
    if (most > kCoverBudget) {
        // What touches a deep cell is kept by a toss at the rate that brings the deepest cell
        // down to the budget; the rest is kept whole.
        kept_share = double(kCoverBudget) / double(most);
        std::vector<char> keep_triangle(triangles), keep_instance(w.instances.size());
        Vec lo, hi;
        float v[4], l[4];
        for (std::size_t t = 0; t < triangles; ++t) {
            triangle_box(t, lo, hi);
            cover(lo, hi, v, l);
            bool deep = view.deep(v[0], v[1], v[2], v[3]) || light.deep(l[0], l[1], l[2], l[3]);
            keep_triangle[t] = !deep || toss(t) < kept_share;
        }
        for (std::size_t k = 0; k < w.instances.size(); ++k) {
            instance_box(k, lo, hi);
            cover(lo, hi, v, l);
            bool deep = view.deep(v[0], v[1], v[2], v[3]) || light.deep(l[0], l[1], l[2], l[3]);
            keep_instance[k] = !deep || toss(k + (std::uint64_t(1) << 40)) < kept_share;
        }
        sample = std::make_unique<Tracer>(device.device);
        build_tracer(device.device, *sample, w, quad, definitions, &keep_triangle, &keep_instance);
    }
    auto light_deep = [&](const Vec& p) {
        Vec q = p - centre;
        int i = int((dot(q, la) + radius) * light_scale),
            j = int((dot(q, lb) + radius) * light_scale);
        return i >= 0 && j >= 0 && i < light.columns() && j < light.rows() && light.deep(i, j);
    };

    std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
    float shadow_bias = radius * 1e-4f;
    // A band of rows at a time through Embree's stream interface, flagged coherent, in blocks of
    // kBlock x kBlock pixels, so that the rays it traces together are close neighbours; then one
    // stream of shadow rays towards the key light.
    constexpr int kBlock = 4;
    struct Surface {
        Vec p, n, base;
        bool hit = false, back = false, ground = false, sampled = false, lit = false;
    };
    struct Band {
        std::vector<std::pair<int, int>> pixels;  // x, y of each ray
        std::vector<RTCRayHit> hits;              // those of the whole scene, then the sample's
        std::vector<RTCRay> shadows;              // likewise
        std::vector<std::size_t> shadow_of;       // the shadow ray of each pixel, or count
        std::vector<Surface> surfaces;
        std::size_t sampled = 0;  // pixels drawn from the sample
    };
    auto shade_band = [&](int top, Band& band) {
        // The pixels that the whole scene draws first, then those drawn from the sample.
        band.pixels.clear();
        for (int pass = 0; pass < 2; ++pass)
            for (int left = 0; left < width; left += kBlock)
                for (int y = top; y < std::min(top + kBlock, height); ++y)
                    for (int x = left; x < std::min(left + kBlock, width); ++x) {
                        bool deep =
                            sample && view.deep(int(float(x) * view_x), int(float(y) * view_y));
                        if (deep == (pass == 1)) band.pixels.push_back({x, y});
                    }
        std::size_t count = band.pixels.size();
        std::size_t whole_rays = count;
        if (sample)
            for (std::size_t k = 0; k < count; ++k)
                if (view.deep(int(float(band.pixels[k].first) * view_x),
                              int(float(band.pixels[k].second) * view_y))) {
                    whole_rays = k;
                    break;
                }
        band.sampled += count - whole_rays;
        band.hits.resize(count);
        band.surfaces.resize(count);
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        for (std::size_t k = 0; k < count; ++k) {
            auto [x, y] = band.pixels[k];
            float sx = (2 * (x + 0.5f) / float(width) - 1) * tan_half * aspect;
            float sy = (1 - 2 * (y + 0.5f) / float(height)) * tan_half;
            Vec d = normalised(dir + right * sx + cam_up * sy);
            RTCRayHit& hit = band.hits[k];
            hit = RTCRayHit{};
            hit.ray.org_x = eye[0], hit.ray.org_y = eye[1], hit.ray.org_z = eye[2];
            hit.ray.dir_x = d[0], hit.ray.dir_y = d[1], hit.ray.dir_z = d[2];
            hit.ray.tnear = 0;
            hit.ray.tfar = 1e30f;
            hit.ray.mask = 0xffffffff;
            hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        }
        rtcIntersect1M(whole.rt.scene, &context, band.hits.data(), unsigned(whole_rays),
                       sizeof(RTCRayHit));
        if (count > whole_rays)
            rtcIntersect1M(sample->rt.scene, &context, band.hits.data() + whole_rays,
                           unsigned(count - whole_rays), sizeof(RTCRayHit));
        for (std::size_t k = 0; k < count; ++k) {
            const RTCRayHit& hit = band.hits[k];
            const Tracer& tracer = k < whole_rays ? whole : *sample;
            Surface& s = band.surfaces[k];
            s = Surface();
            s.sampled = k >= whole_rays;
            if (hit.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
            Vec d{hit.ray.dir_x, hit.ray.dir_y, hit.ray.dir_z};
            s.hit = true;
            s.p = eye + d * hit.ray.tfar;
            const float u = hit.hit.u, v = hit.hit.v;
            std::uint32_t m = 0;
            if (hit.hit.instID[0] != RTC_INVALID_GEOMETRY_ID) {
                // A placement of a shared mesh: its corners and normals placed as the world
                // list's are.
                const World::Instance& in =
                    w.instances[std::size_t(tracer.instance[hit.hit.instID[0]])];
                const ModelMesh& mesh = model.meshes[std::size_t(in.mesh)];
                const std::uint32_t* corner = &mesh.indices[3 * std::size_t(hit.hit.primID)];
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
            } else if (hit.hit.geomID == tracer.world) {
                std::size_t tri =
                    tracer.triangles.empty() ? hit.hit.primID : tracer.triangles[hit.hit.primID];
                const float* nn = &w.normals[tri * 9];
                s.n = normalised(Vec{nn[0], nn[1], nn[2]} * (1 - u - v) +
                                 Vec{nn[3], nn[4], nn[5]} * u + Vec{nn[6], nn[7], nn[8]} * v);
                m = w.material[tri];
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
        }
        // Shadow rays from the lit surfaces, those in deep cells of the light's view (or of a
        // pixel drawn from the sample) traced against the sample.
        band.shadows.clear();
        band.shadow_of.assign(count, count);
        std::size_t whole_shadows = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < count; ++k) {
                const Surface& s = band.surfaces[k];
                if (!s.hit || s.back || dot(s.n, key) <= 0) continue;  // unlit by the key light
                bool sampled = sample && (s.sampled || light_deep(s.p));
                if (sampled != (pass == 1)) continue;
                RTCRay shadow{};
                Vec o = s.p + s.n * shadow_bias;
                shadow.org_x = o[0], shadow.org_y = o[1], shadow.org_z = o[2];
                shadow.dir_x = key[0], shadow.dir_y = key[1], shadow.dir_z = key[2];
                shadow.tnear = 0;
                shadow.tfar = 1e30f;
                shadow.mask = 0xffffffff;
                band.shadow_of[k] = band.shadows.size();
                band.shadows.push_back(shadow);
            }
            if (pass == 0) whole_shadows = band.shadows.size();
        }
        rtcOccluded1M(whole.rt.scene, &context, band.shadows.data(), unsigned(whole_shadows),
                      sizeof(RTCRay));
        if (band.shadows.size() > whole_shadows)
            rtcOccluded1M(sample->rt.scene, &context, band.shadows.data() + whole_shadows,
                          unsigned(band.shadows.size() - whole_shadows), sizeof(RTCRay));
        for (std::size_t k = 0; k < count; ++k) {
            auto [x, y] = band.pixels[k];
            float t = 0.5f + 0.5f * float(y) / float(height);
            Vec background{0.93f - 0.15f * t, 0.95f - 0.15f * t, 0.98f - 0.12f * t};
            const Surface& s = band.surfaces[k];
            Vec colour = background;
            if (s.hit) {
                Vec base = s.base;
                float light_amount = 0.28f;
                if (s.back) {
                    base = {0.55f, 0.08f, 0.08f};
                    light_amount = 0.5f;
                } else {
                    // A shadow ray that was cast and not blocked keeps its tfar.
                    std::size_t shadow = band.shadow_of[k];
                    if (shadow < band.shadows.size() && band.shadows[shadow].tfar > 0)
                        light_amount += 0.72f * dot(s.n, key);
                    for (const auto& [lp, lc] : w.lights) {
                        Vec to = normalised(lp - s.p);
                        light_amount +=
                            0.12f * std::max(0.0f, dot(s.n, to)) * (lc[0] + lc[1] + lc[2]) / 3;
                    }
                }
                colour = base * std::min(light_amount, 1.2f);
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
    std::atomic<std::size_t> sampled{0};
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k)
        pool.emplace_back([&] {
            Band band;
            for (int top = kBlock * next_band++; top < height; top = kBlock * next_band++)
                shade_band(top, band);
            sampled += band.sampled;
        });
    for (std::thread& t : pool) t.join();
    std::string note;
    const bool saved = save_png(output, scene, out, width, height, rgb, error, note);
    if (!note.empty()) err << program << ": " << terminal_text::printable(note) << "\n";
    if (!saved) {
        err << program << ": " << terminal_text::printable(error) << "\n";
        return 1;
    }
    // A picture on the standard output leaves it to the picture alone.
    std::ostream& said = output == "-" ? err : out;
    said << program << ": wrote "
         << (output == "-" ? "the standard output" : terminal_text::printable(output)) << ": "
         << width << "x" << height << ", " << w.placed << " triangles (" << held << " held), "
         << w.lights.size() << " lights\n";
    if (sample)
        said << program << ": note: where more than " << kCoverBudget
             << " triangles overlap, the picture was drawn from a sample of them (1 in "
             << std::llround(1 / kept_share) << "): " << sampled << " of "
             << std::size_t(width) * std::size_t(height) << " pixels"
             << (sampled ? "" : ", and shadows") << "\n";
    return 0;
}

}  // namespace inspect
