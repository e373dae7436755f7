// The check mode: with SCENEAPI_CHECK=1 at loading (or the installation's registry value "Check"
// at the first scene opening), every exported call is compared with what the host promised
// before the library acts on it, and each problem is reported once, naming the call and its
// ordinal in the scene. The checks keep a shadow of the host's state of their own and never
// touch the scene: a scene is the same byte for byte with checks on and off.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host_report.h"
#include "host_state.h"
#include "host_text.h"
#include "host_trace.h"
#include "trace_format.h"

namespace sceneapi::trace {
namespace {

constexpr unsigned kShownPerKind = 3;

// A function's index, known when compiling: the checks of a call compare numbers, not names.
template <std::size_t Index>
constexpr std::size_t kIndex = Index;
#define SCENEAPI_FN_INDEX(name) kIndex<index_of(name)>

// A number as the host would write it: 0.001, -1, nan.
std::string num(double v) {
    std::ostringstream out;
    out << std::setprecision(9) << v;
    return out.str();
}

struct Index {
    std::uint64_t count = 0;  // triples given
    std::uint32_t max = 0;    // the largest index
    std::uint64_t where = 0;  // the first triple (from 0) that uses it
    void add(unsigned a, unsigned b, unsigned c) {
        const unsigned m = a > b ? (a > c ? a : c) : (b > c ? b : c);
        if (count == 0 || m > max) {
            max = m;
            where = count;
        }
        ++count;
    }
};

struct Edge {
    unsigned order = 0, knots_declared = 0, knots = 0, points = 0;
    bool decreasing_seen = false;
    double last_knot = 0;
};

struct Checker {
    // The scene
    std::string scene;
    std::uint64_t ordinal = 0;
    std::uint64_t problems = 0;
    std::string first;
    std::map<std::string, std::uint64_t> kinds;
    std::set<unsigned> materials;
    std::set<std::uint32_t> ids;
    unsigned groups = 0;
    // The call being checked
    std::size_t call = kFunctionCount;
    // The name of the node it is about, when there is one (a view: set on every element call).
    std::string_view object;
    // Mesh or instance
    bool mesh = false, instance = false, instance_id = false;
    std::string mesh_name;
    std::uint64_t vertices = 0, normals = 0, uvs = 0;
    Index triangles, normal_indices, uv_indices;
    // Surface
    bool surface = false;
    std::string surface_name;
    int order_u = 0, order_v = 0;
    std::uint64_t uknots = 0, vknots = 0, points = 0;
    double last_u = 0, last_v = 0;
    bool domain_set = false;
    // Trim
    bool trim = false;
    std::vector<unsigned> loop_edges;  // edges each loop announced
    std::vector<Edge> edges;
    // Camera and animation
    bool camera = false, animation = false;
    bool animation_in_camera = false;  // an ended camera carries it: replacing it drops nothing
    // Threads
    std::map<std::thread::id, unsigned> threads;  // numbered from 1 as their calls come
    bool at_once = false;                         // the call being checked came while `running` ran
    RunningCall running;

    unsigned thread_number(std::thread::id thread) {
        return threads.emplace(thread, static_cast<unsigned>(threads.size() + 1)).first->second;
    }
    void report_at_once() {
        at_once = false;
        const std::string name = running.function < kFunctionCount
                                     ? std::string(kFunctions[running.function].name)
                                     : std::string("?");
        report("threads", "called while thread " + std::to_string(thread_number(running.thread)) +
                              "'s call #" + std::to_string(running.ordinal) + " (" + name +
                              ") is running");
    }

    void report(const std::string& kind, const std::string& what) {
        ++problems;
        std::string text = std::string(kFunctions[call].name) + " #" + std::to_string(ordinal);
        if (!object.empty()) text += " \"" + std::string(object) + "\"";
        text += ": " + what;
        if (first.empty()) first = text;
        const std::uint64_t seen = ++kinds[kind];
        if (seen <= kShownPerKind) {
            if (seen == kShownPerKind) text += " (further problems of this kind are counted)";
            report_to_developer(text, true);
        }
    }

    void finite(const char* what, std::initializer_list<double> values) {
        for (const double v : values) {
            if (!std::isfinite(v)) {
                report(std::string("finite ") + what, std::string(what) + " not finite");
                return;
            }
        }
    }
    void finite_array(const char* what, const double* m, std::size_t n) {
        if (!m) return;
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(m[i])) {
                report(std::string("finite ") + what,
                       std::string(what) + " element " + std::to_string(i) + " not finite");
                return;
            }
    }

    void need_scene() {
        if (!front_end()) report("scene", "no scene is open");
    }
    bool need(bool open, const char* begin) {
        if (__builtin_expect(open, 1)) return true;
        missing(begin);
        return false;
    }
    [[gnu::noinline, gnu::cold]] void missing(const char* begin) {
        report(std::string("begin ") + begin, std::string("no ") + begin + " before it");
    }

    void reset_mesh() {
        mesh = instance = instance_id = false;
        mesh_name.clear();
        vertices = normals = uvs = 0;
        triangles = normal_indices = uv_indices = Index{};
    }
    void reset_surface() {
        surface = domain_set = false;
        surface_name.clear();
        order_u = order_v = 0;
        uknots = vknots = points = 0;
    }

    void open_scene(const std::string& name) {
        scene = name;
        ordinal = 1;
        problems = 0;
        first.clear();
        kinds.clear();
        materials.clear();
        ids.clear();
        groups = 0;
    }

    void close_scene() {
        if (!front_end()) return;
        if (groups > 0)
            report("open groups", count_text(groups, "group", "groups") + " still open");
        if (mesh) report("left open", "mesh \"" + mesh_name + "\" never ended");
        if (surface) report("left open", "surface \"" + surface_name + "\" never ended");
        if (problems > 0) {
            std::string text = "scene \"" + scene + "\": " + std::to_string(problems) +
                               (problems == 1 ? " problem" : " problems") + ", first: " + first;
            report_to_developer(text, true);
        }
        problems = 0;
        first.clear();
        kinds.clear();
    }

    static std::string count_text(std::uint64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    }

    void index_check(const Index& index, const char* kind, const char* element,
                     std::uint64_t available, const char* one, const char* many) {
        if (index.count > 0 && index.max >= available)
            report(std::string("index ") + kind,
                   std::string(kind) + " " + std::to_string(index.where) + " uses " + element +
                       " " + std::to_string(index.max) + ", only " +
                       count_text(available, one, many) + " added");
    }

    void end_mesh() {
        index_check(triangles, "triangle", "vertex", vertices, "vertex", "vertices");
        if (normal_indices.count > 0) {
            if (normal_indices.count != triangles.count)
                report("count normal indices",
                       count_text(normal_indices.count, "normal index", "normal indices") +
                           " for " + count_text(triangles.count, "triangle", "triangles"));
            index_check(normal_indices, "normal index", "normal", normals, "normal", "normals");
        } else if (normals > 0 && normals != vertices) {
            report("count normals", count_text(normals, "normal", "normals") + " for " +
                                        count_text(vertices, "vertex", "vertices") +
                                        " and no normal indices");
        }
        if (uv_indices.count > 0) {
            if (uv_indices.count != triangles.count)
                report("count uv indices",
                       count_text(uv_indices.count, "UV index", "UV indices") + " for " +
                           count_text(triangles.count, "triangle", "triangles"));
            index_check(uv_indices, "UV index", "UV", uvs, "UV", "UVs");
        } else if (uvs > 0 && uvs != vertices) {
            report("count uvs", count_text(uvs, "UV", "UVs") + " for " +
                                    count_text(vertices, "vertex", "vertices") +
                                    " and no UV indices");
        }
    }

    void end_surface() {
        if (!domain_set) report("surface domain", "no setKnotDomain");
        if (order_u < 1 || order_v < 1) {
            report("surface orders", "orders " + std::to_string(order_u) + " and " +
                                         std::to_string(order_v) + ", expected 1 or more");
            return;
        }
        const std::uint64_t nu = uknots > std::uint64_t(order_u) ? uknots - order_u : 0;
        const std::uint64_t nv = vknots > std::uint64_t(order_v) ? vknots - order_v : 0;
        if (nu == 0 || nv == 0)
            report("surface knots", count_text(uknots, "u knot", "u knots") + " and " +
                                        count_text(vknots, "v knot", "v knots") + " for orders " +
                                        std::to_string(order_u) + " and " +
                                        std::to_string(order_v) +
                                        ", expected more knots than the order");
        else if (points != nu * nv)
            report("surface points", count_text(points, "control point", "control points") +
                                         ", the knots and orders give " + std::to_string(nu) +
                                         " x " + std::to_string(nv) + " = " +
                                         std::to_string(nu * nv));
    }

    void end_trim() {
        std::uint64_t announced = 0;
        for (const unsigned n : loop_edges) announced += n;
        if (loop_edges.empty()) report("trim loops", "no addTrimCurve in the trim");
        if (announced != edges.size())
            report("trim edges", "the loops announce " + count_text(announced, "edge", "edges") +
                                     ", " + std::to_string(edges.size()) + " given");
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const Edge& e = edges[i];
            const std::string edge = "edge " + std::to_string(i) + ": ";
            if (e.knots != e.knots_declared)
                report("trim knots", edge + count_text(e.knots, "knot", "knots") + " given, " +
                                         std::to_string(e.knots_declared) + " announced");
            if (e.order < 1)
                report("trim order",
                       edge + "order " + std::to_string(e.order) + ", expected 1 or more");
            else if (e.knots < e.order || e.points != e.knots - e.order)
                report("trim points", edge +
                                          count_text(e.points, "control point", "control points") +
                                          " for " + count_text(e.knots, "knot", "knots") +
                                          " of order " + std::to_string(e.order));
        }
        loop_edges.clear();
        edges.clear();
    }

    Edge* current_edge() {
        if (edges.empty()) {
            report("trim edge", "no setTrimDomain before it (each edge starts with one)");
            edges.emplace_back();
        }
        return &edges.back();
    }

    void material(unsigned n) {
        if (!materials.count(n))
            report("material", "material " + std::to_string(n) + " is not defined in this scene");
    }

    void before(std::size_t f, const Arg* a);
    void returned(std::size_t f, const Arg* a, int result);
};

// Never destroyed: a host may call the library from its own static destructors. In static
// storage, not on the heap, so that a library unloaded for good leaves nothing behind when it
// did not check.
alignas(Checker) unsigned char checker_storage[sizeof(Checker)];
Checker& checker() {
    static Checker* c = new (checker_storage) Checker;
    return *c;
}

// The library is being unloaded: what the checks keep is given back (a call that comes later
// starts afresh).
struct ReleaseAtUnload {
    ~ReleaseAtUnload() {
        checker().~Checker();
        new (checker_storage) Checker;
    }
} release_at_unload;

void Checker::before(std::size_t f, const Arg* a) {
    call = f;
    object = {};
    ++ordinal;
#define IS_CALL(name) (f == SCENEAPI_FN_INDEX(name))

    // The element calls of a mesh first: they are most of the calls.
    if (IS_CALL("addVertex") || IS_CALL("addNormal") || IS_CALL("addUV") ||
        IS_CALL("addTriangle") || IS_CALL("addNormalIndex") || IS_CALL("addUVIndex") ||
        IS_CALL("setTriangleObjectFlags")) {
        if (!need(mesh, "beginTriangleObject")) return;
        object = mesh_name;
        if (IS_CALL("addVertex")) {
            ++vertices;
            finite("vertex", {a[0].f32, a[1].f32, a[2].f32});
        } else if (IS_CALL("addNormal")) {
            ++normals;
            finite("normal", {a[0].f32, a[1].f32, a[2].f32});
        } else if (IS_CALL("addUV")) {
            ++uvs;
            finite("UV", {a[0].f32, a[1].f32});
        } else if (IS_CALL("addTriangle")) {
            triangles.add(a[0].u32, a[1].u32, a[2].u32);
        } else if (IS_CALL("addNormalIndex")) {
            normal_indices.add(a[0].u32, a[1].u32, a[2].u32);
        } else if (IS_CALL("addUVIndex")) {
            uv_indices.add(a[0].u32, a[1].u32, a[2].u32);
        }
        return;
    }

    if (IS_CALL("openFile")) {
        open_scene(host_text(a[0].wide));
        if (a[2].u32 > 1)
            report("up", "up code " + std::to_string(a[2].u32) +
                             ", the format knows 0 (y up) and 1 (z up)");
        if (!(a[3].f32 > 0) || !std::isfinite(a[3].f32))
            report("scale", "scale " + num(a[3].f32) + ", expected a finite number above 0");
        return;
    }
    if (IS_CALL("connectToRaydeck")) {
        open_scene(host_text(a[0].wide));
        if (a[3].u32 > 1)
            report("up", "up code " + std::to_string(a[3].u32) +
                             ", the format knows 0 (y up) and 1 (z up)");
        if (!(a[4].f32 > 0) || !std::isfinite(a[4].f32))
            report("scale", "scale " + num(a[4].f32) + ", expected a finite number above 0");
        return;
    }
    if (IS_CALL("closeFile") || IS_CALL("disconnect")) {
        close_scene();
        return;
    }
    if (IS_CALL("getVersion") || IS_CALL("freeMemory") || IS_CALL("probeRayDeck") ||
        IS_CALL("findResourcePath"))
        return;

    // Meshes
    if (IS_CALL("beginTriangleObject") || IS_CALL("beginInstanceObject")) {
        if (mesh) report("dropped", "mesh \"" + mesh_name + "\" begun before was never ended");
        reset_mesh();
        mesh = true;
        instance = IS_CALL("beginInstanceObject");
        mesh_name = host_text(a[0].wide);
        return;
    }
    if (IS_CALL("endTriangleObject")) {
        need_scene();
        if (!need(mesh && !instance, "beginTriangleObject")) return;
        object = mesh_name;
        end_mesh();
        return;
    }
    if (IS_CALL("setInstanceId")) {
        if (!need(mesh && instance, "beginInstanceObject")) return;
        object = mesh_name;
        instance_id = true;
        if (a[0].i32 < 0 || !ids.count(static_cast<std::uint32_t>(a[0].i32)))
            report("instance id",
                   "identifier " + std::to_string(a[0].i32) + " was not handed out in this scene");
        return;
    }
    if (IS_CALL("endInstanceObject")) {
        need_scene();
        if (!need(mesh && instance, "beginInstanceObject")) return;
        object = mesh_name;
        if (!instance_id) report("instance id", "no setInstanceId before it");
        reset_mesh();
        return;
    }

    // Surfaces and trims
    if (IS_CALL("beginNURBSObject")) {
        if (surface)
            report("dropped", "surface \"" + surface_name + "\" begun before was never ended");
        reset_surface();
        surface = true;
        surface_name = host_text(a[0].wide);
        return;
    }
    if (IS_CALL("setKnotDomain") || IS_CALL("setOrderUV") || IS_CALL("addUKnot") ||
        IS_CALL("addVKnot") || IS_CALL("addControlPoint")) {
        if (!need(surface, "beginNURBSObject")) return;
        object = surface_name;
        if (IS_CALL("setKnotDomain")) {
            domain_set = true;
            finite("domain", {a[0].f64, a[1].f64, a[2].f64, a[3].f64});
            if (!(a[0].f64 < a[1].f64) || !(a[2].f64 < a[3].f64))
                report("domain", "the domain is empty, expected umin < umax and vmin < vmax");
        } else if (IS_CALL("setOrderUV")) {
            order_u = a[0].i32;
            order_v = a[1].i32;
        } else if (IS_CALL("addUKnot") || IS_CALL("addVKnot")) {
            const bool u = IS_CALL("addUKnot");
            std::uint64_t& n = u ? uknots : vknots;
            double& last = u ? last_u : last_v;
            finite("knot", {a[0].f64});
            if (n > 0 && a[0].f64 < last)
                report("knots decreasing", std::string(u ? "u" : "v") + " knot " +
                                               std::to_string(n) + " is below the one before");
            last = a[0].f64;
            ++n;
        } else {
            ++points;
            finite("control point", {a[0].f64, a[1].f64, a[2].f64, a[3].f64});
        }
        return;
    }
    if (IS_CALL("endNURBSObject")) {
        need_scene();
        if (!need(surface, "beginNURBSObject")) return;
        object = surface_name;
        if (trim) report("open trim", "the trim begun in it was never ended");
        end_surface();
        return;
    }
    if (IS_CALL("beginTrim")) {
        if (!need(surface, "beginNURBSObject")) return;
        object = surface_name;
        if (trim) report("dropped", "the trim begun before was never ended");
        trim = true;
        loop_edges.clear();
        edges.clear();
        return;
    }
    if (IS_CALL("addTrimCurve") || IS_CALL("setTrimDomain") || IS_CALL("setTrimOrder") ||
        IS_CALL("addTrimNumKnots") || IS_CALL("addTrimKnot") || IS_CALL("addTrimControlPoint") ||
        IS_CALL("endTrim")) {
        if (!need(trim, "beginTrim")) return;
        object = surface_name;
        if (IS_CALL("addTrimCurve")) {
            loop_edges.push_back(a[0].u32);
        } else if (IS_CALL("setTrimDomain")) {
            edges.emplace_back();
            finite("trim domain", {a[0].f64, a[1].f64});
            if (!(a[0].f64 < a[1].f64))
                report("trim domain", "the domain is empty, expected min < max");
        } else if (IS_CALL("setTrimOrder")) {
            current_edge()->order = a[0].u32;
        } else if (IS_CALL("addTrimNumKnots")) {
            current_edge()->knots_declared = a[0].u32;
        } else if (IS_CALL("addTrimKnot")) {
            Edge& e = *current_edge();
            finite("trim knot", {a[0].f64});
            if (e.knots > 0 && a[0].f64 < e.last_knot)
                report("knots decreasing",
                       "trim knot " + std::to_string(e.knots) + " is below the one before");
            e.last_knot = a[0].f64;
            ++e.knots;
        } else if (IS_CALL("addTrimControlPoint")) {
            ++current_edge()->points;
            finite("trim control point", {a[0].f64, a[1].f64, a[2].f64});
        } else {
            if (!surface) report("begin beginNURBSObject", "no surface to take the trim");
            end_trim();
            trim = false;
        }
        return;
    }

    // Groups and scene operations
    if (IS_CALL("beginGroup")) {
        need_scene();
        ++groups;
        return;
    }
    if (IS_CALL("endGroup")) {
        need_scene();
        if (groups == 0)
            report("groups", "no group is open");
        else
            --groups;
        return;
    }
    if (IS_CALL("setFlags") || IS_CALL("setAttribute") || IS_CALL("setProgress") ||
        IS_CALL("addIesLight") || IS_CALL("addLineLight") || IS_CALL("addPointLight") ||
        IS_CALL("transform")) {
        need_scene();
        if (IS_CALL("transform")) finite_array("matrix", a[0].doubles, 16);
        if (IS_CALL("addPointLight") && a[2].floats)
            finite("colour", {a[2].floats[0], a[2].floats[1], a[2].floats[2]});
        if (IS_CALL("addLineLight")) finite("size", {a[1].f32, a[2].f32, a[3].f32});
        return;
    }

    // Camera and animation
    if (IS_CALL("beginCamera")) {
        if (camera) report("dropped", "the camera begun before was never ended");
        camera = true;
        return;
    }
    if (IS_CALL("setCamera")) {
        if (!need(camera, "beginCamera")) return;
        finite("camera", {a[0].f32, a[1].f32, a[2].f32, a[3].f32, a[4].f32, a[5].f32, a[6].f32,
                          a[7].f32, a[8].f32, a[10].f32});
        return;
    }
    if (IS_CALL("endCamera")) {
        need_scene();
        need(camera, "beginCamera");
        camera = false;
        if (animation) animation_in_camera = true;
        return;
    }
    if (IS_CALL("beginAnimation")) {
        if (animation && !animation_in_camera)
            report("dropped", "the animation begun before was never ended");
        animation = true;
        animation_in_camera = false;
        finite("time", {a[1].f32, a[2].f32});
        return;
    }
    if (IS_CALL("setFolder") || IS_CALL("addFrame")) {
        if (!need(animation, "beginAnimation")) return;
        if (IS_CALL("addFrame")) finite_array("matrix", a[1].doubles, 16);
        return;
    }
    if (IS_CALL("endAnimation")) {
        need_scene();
        need(animation, "beginAnimation");
        animation = animation_in_camera = false;
        return;
    }
    if (IS_CALL("addFrameDeformable")) {
        const int nv = a[2].i32, nt = a[4].i32, nn = a[6].i32, nni = a[8].i32, nuv = a[10].i32,
                  nuvi = a[12].i32;
        if (nv % 3 || nt % 3 || nn % 3 || nni % 3 || nuv % 2 || nuvi % 3)
            report("deformable counts", "counts " + std::to_string(nv) + ", " + std::to_string(nt) +
                                            ", " + std::to_string(nn) + ", " + std::to_string(nni) +
                                            ", " + std::to_string(nuv) + ", " +
                                            std::to_string(nuvi) +
                                            ", expected vertices, triangles and normals in "
                                            "threes, UVs in twos");
        if (a[3].uints && a[1].floats)
            for (int i = 0; i < nt; ++i)
                if (a[3].uints[i] >= static_cast<unsigned>(nv / 3)) {
                    report("index triangle",
                           "triangle " + std::to_string(i / 3) + " uses vertex " +
                               std::to_string(a[3].uints[i]) + ", only " +
                               count_text(nv > 0 ? nv / 3 : 0, "vertex", "vertices") + " given");
                    break;
                }
        if (a[1].floats)
            for (int i = 0; i < nv; ++i)
                if (!std::isfinite(a[1].floats[i])) {
                    report("finite vertex", "vertex not finite");
                    break;
                }
        material(a[13].u32);
        return;
    }
    if (IS_CALL("insertDeformableAnimation")) {
        need_scene();
        return;
    }

    // Materials
    if (IS_CALL("setDiffuse") || IS_CALL("setPlastic") || IS_CALL("setMetal") ||
        IS_CALL("setGlass") || IS_CALL("setEmissive") || IS_CALL("setGeneric")) {
        need_scene();
        materials.insert(a[0].u32);
        if (IS_CALL("setGeneric"))
            finite("colour", {a[5].f32, a[6].f32, a[7].f32});
        else if (!IS_CALL("setEmissive"))
            finite("colour", {a[2].f32, a[3].f32, a[4].f32});
        return;
    }
    if (IS_CALL("setMaterial")) {
        need_scene();
        material(a[0].u32);
        return;
    }
}

#undef IS_CALL

void Checker::returned(std::size_t f, const Arg* a, int result) {
    if (f == SCENEAPI_FN_INDEX("endTriangleObject") || f == SCENEAPI_FN_INDEX("endNURBSObject")) {
        if (a[0].uint_out && front_end()) ids.insert(*a[0].uint_out);
        if (f == SCENEAPI_FN_INDEX("endTriangleObject"))
            reset_mesh();
        else
            reset_surface();
        return;
    }
    if ((f == SCENEAPI_FN_INDEX("openFile") || f == SCENEAPI_FN_INDEX("connectToRaydeck")) &&
        result == -1) {
        call = f;
        // The failure itself is reported by the call; nothing was opened.
        ordinal = 0;
    }
}

// The call being checked, for a call of another thread that comes meanwhile.
std::atomic<std::thread::id> running_thread{};
std::atomic<std::uint64_t> running_ordinal{0};
std::atomic<std::size_t> running_function{kFunctionCount};

}  // namespace

RunningCall running_call() noexcept {
    RunningCall running;
    running.thread = running_thread.load(std::memory_order_relaxed);
    running.ordinal = running_ordinal.load(std::memory_order_relaxed);
    running.function = running_function.load(std::memory_order_relaxed);
    return running;
}

void note_call_at_once(const RunningCall& running) noexcept {
    Checker& c = checker();
    c.at_once = true;
    c.running = running;
}

void check_call(std::size_t function, const Arg* args, std::size_t) noexcept {
    try {
        Checker& c = checker();
        const std::thread::id self = std::this_thread::get_id();
        c.thread_number(self);
        // Told first, for a call of another thread that comes meanwhile: the ordinal this call
        // gets (an opening call begins the scene's count).
        const bool opens = function == SCENEAPI_FN_INDEX("openFile") ||
                           function == SCENEAPI_FN_INDEX("connectToRaydeck");
        running_thread.store(self, std::memory_order_relaxed);
        running_ordinal.store(opens ? 1 : c.ordinal + 1, std::memory_order_relaxed);
        running_function.store(function, std::memory_order_relaxed);
        c.before(function, args);
        if (c.at_once) c.report_at_once();
    } catch (...) {
        // Out of memory: the check is given up, the call goes on.
    }
}

void check_returned(std::size_t function, const Arg* args, std::size_t, int result) noexcept {
    try {
        checker().returned(function, args, result);
    } catch (...) {
    }
}

}  // namespace sceneapi::trace
