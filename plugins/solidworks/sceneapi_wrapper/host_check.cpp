// The check mode: with SCENEAPI_CHECK=1 at loading (or the installation's registry value "Check"
// at the first scene opening), every exported call is compared with what the host promised
// before the library acts on it, and each problem is reported once, naming the call and its
// ordinal in the scene. The checks keep a shadow of the host's state of their own and never
// touch the scene: a scene is the same byte for byte with checks on and off.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host_report.h"
#include "host_state.h"
#include "host_text.h"
#include "host_trace.h"
#include "trace_format.h"

namespace sceneapi::trace {
namespace {

// A kind is the key that report() counts under. With 5 problems of one kind in a scene, the first
// three are reported, the third saying that later ones are only counted, and the summary at
// closing still gives 5.
constexpr unsigned kShownPerKind = 3;

// A number as the host would write it: 0.001, -1, nan.
std::string num(double v) {
    std::ostringstream out;
    // Nine significant digits tell any two floats apart: the float just above 1 prints as
    // 1.00000012, where the stream's default of six digits would print 1.
    out << std::setprecision(9) << v;
    return out.str();
}

// A running summary of index triples, kept instead of the triples themselves. The comparison with
// the element count has to wait for the end call, because a mesh may give its triangles before its
// vertices.
struct Index {
    std::uint64_t count = 0;  // triples given
    std::uint32_t max = 0;    // the largest index
    std::uint64_t where = 0;  // the first triple (from 0) that uses it
    void add(unsigned a, unsigned b, unsigned c) {
        // Only a strictly larger index moves `where`, so ties keep the earliest triple. After
        // (0,1,2), (2,3,4), (4,1,0) the summary is max 4, where 1, count 3. The test for count 0
        // lets a first triple of zeros set the values too.
        const unsigned m = a > b ? (a > c ? a : c) : (b > c ? b : c);
        if (count == 0 || m > max) {
            max = m;
            where = count;
        }
        // Counted last, so that `where` above is the position of this triple from 0.
        ++count;
    }
};

// What one trim edge has received so far. The zeros matter: an edge whose order was never set
// still has order 0, which end_trim() reports.
struct Edge {
    unsigned order = 0, knots_declared = 0, knots = 0, points = 0;
    bool decreasing_seen = false;
    double last_knot = 0;
};

// Whether the function of that index is the one of that name; whether it has a field of that key.
constexpr bool is(std::size_t function, std::string_view name) {
    // Usable in `if constexpr`, so the checks of other functions are not compiled into the one at
    // hand. A misspelt name is no error by itself: it is merely false, and the static_assert in
    // the last branch of a family then fails.
    return kFunctions[function].name == name;
}

constexpr bool has_field(std::size_t function, std::string_view key) {
    // field_of() gives an index below the field count only for a key that the function has. Ask
    // this before FIELD where functions of one family differ in their arguments.
    return field_of(function, key) < kFunctions[function].field_count;
}

// The families of calls, each checked by a function of its own.
constexpr std::string_view kSceneCalls[] = {"openFile",   "connectToRaydeck", "closeFile",
                                            "disconnect", "getVersion",       "setProgress",
                                            "freeMemory", "probeRayDeck",     "findResourcePath"};
constexpr std::string_view kMeshCalls[] = {
    "beginTriangleObject", "addVertex",      "addNormal",  "addUV",
    "addTriangle",         "addNormalIndex", "addUVIndex", "setTriangleObjectFlags",
    "endTriangleObject"};
constexpr std::string_view kSurfaceCalls[] = {
    "beginNURBSObject", "setKnotDomain",       "setOrderUV",     "addUKnot",
    "addVKnot",         "addControlPoint",     "endNURBSObject", "beginTrim",
    "addTrimCurve",     "setTrimDomain",       "setTrimOrder",   "addTrimNumKnots",
    "addTrimKnot",      "addTrimControlPoint", "endTrim"};
constexpr std::string_view kStructureCalls[] = {
    "beginInstanceObject", "setInstanceId", "endInstanceObject",
    "beginGroup",          "endGroup",      "setFlags",
    "setAttribute",        "transform"};
constexpr std::string_view kLightCalls[] = {"addPointLight", "addIesLight", "addLineLight"};
constexpr std::string_view kCameraCalls[] = {"beginCamera",    "setCamera", "endCamera",
                                             "beginAnimation", "setFolder", "addFrame",
                                             "endAnimation"};
constexpr std::string_view kDeformableCalls[] = {"addFrameDeformable", "insertDeformableAnimation"};
constexpr std::string_view kMaterialCalls[] = {
    "setDiffuse", "setPlastic", "setMetal", "setGlass", "setEmissive", "setGeneric", "setMaterial"};

template <std::size_t N>
constexpr bool in(const std::string_view (&calls)[N], std::string_view name) {
    for (const std::string_view call : calls) {
        if (call == name) return true;
    }
    return false;
}

// Every function of the trace format is in exactly one family, and the families name no other.
constexpr bool families_cover_the_functions() {
    for (std::size_t f = 0; f < kFunctionCount; ++f) {
        const std::string_view name = kFunctions[f].name;
        // The bools add up as integers: 0 means a function without checks, 2 or more a function
        // listed in several families. Either makes the static_assert below fail.
        const int families = in(kSceneCalls, name) + in(kMeshCalls, name) +
                             in(kSurfaceCalls, name) + in(kStructureCalls, name) +
                             in(kLightCalls, name) + in(kCameraCalls, name) +
                             in(kDeformableCalls, name) + in(kMaterialCalls, name);
        if (families != 1) return false;
    }
    // The loop above looks only at names from the table, so it cannot see a family entry that the
    // table lacks, or one written twice in a family. The sum of the sizes catches both: the lists
    // hold 9 + 9 + 15 + 8 + 3 + 7 + 2 + 7 = 60 names, which must be the function count.
    return std::size(kSceneCalls) + std::size(kMeshCalls) + std::size(kSurfaceCalls) +
               std::size(kStructureCalls) + std::size(kLightCalls) + std::size(kCameraCalls) +
               std::size(kDeformableCalls) + std::size(kMaterialCalls) ==
           kFunctionCount;
}
static_assert(families_cover_the_functions(), "every function is in one family of checks");

// In the checks of function F, its argument named `key` in the trace format's table (a key the
// function does not have fails to compile).
#define FIELD(key) (field_value<F, field_of(F, key)>(args))

// The shadow state and the checks on it. before() runs ahead of the library's own work and goes
// through kChecks to check<F>(), which picks the family's function; returned() runs afterwards and
// goes through kAfter to after<F>(), for what is known only from results. Begin calls set the
// flags, element calls count, and end calls compare the counts.
struct Checker {
    // The scene
    std::string scene;
    // The opening call is number 1. before() advances it ahead of the checks, so a report carries
    // the number of the call being checked.
    std::uint64_t ordinal = 0;
    // Includes the problems that were counted but not shown.
    std::uint64_t problems = 0;
    std::string first;
    // Problems per kind in this scene, used to limit the reports. The key is a fixed phrase
    // without names or numbers from the call, otherwise each problem would be a kind of its own
    // and the limit would never apply.
    std::map<std::string, std::uint64_t> kinds;
    // Numbers defined since the scene was opened. Defining a number twice is accepted and changes
    // nothing here.
    std::set<unsigned> materials;
    // Identifiers the library handed out at the end of meshes and surfaces, the ones setInstanceId
    // may name.
    std::set<std::uint32_t> ids;
    unsigned groups = 0;
    // The call being checked
    std::size_t call = kFunctionCount;
    // The name of the node it is about, when there is one (a view: set on every element call).
    std::string_view object;
    // Mesh or instance
    bool mesh = false, instance = false, instance_id = false;
    std::string mesh_name;
    // Elements received since the last begin call, compared with the indices and with each other
    // in end_mesh().
    std::uint64_t vertices = 0, normals = 0, uvs = 0;
    Index triangles, normal_indices, uv_indices;
    // Surface
    bool surface = false;
    std::string surface_name;
    // Zero until setOrderUV comes, so a surface without orders is reported by the same test as one
    // with bad orders.
    int order_u = 0, order_v = 0;
    std::uint64_t uknots = 0, vknots = 0, points = 0;
    // The knot before, per direction. It has a meaning only once the direction's knot count is
    // above zero.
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
        // The number is worked out before the insertion, and emplace() leaves an existing entry
        // alone. The first thread gets 1, the second 2, and a later call of the first still finds
        // 1.
        return threads.emplace(thread, static_cast<unsigned>(threads.size() + 1)).first->second;
    }
    // Must run after before(), since report() names the current call and its ordinal. The flag is
    // cleared first, so one note gives one report.
    void report_at_once() {
        at_once = false;
        const std::string name = running.function < kFunctionCount
                                     ? std::string(kFunctions[running.function].name)
                                     : std::string("?");
        // The running thread normally has its number already, because check_call() registers a
        // thread before it publishes its call.
        report("threads", "called while thread " + std::to_string(thread_number(running.thread)) +
                              "'s call #" + std::to_string(running.ordinal) + " (" + name +
                              ") is running");
    }

    // Counts a problem and shows it while its kind is under the limit. `call` must be a valid
    // function index here, as it selects the name. `what` is free text, while `kind` groups
    // problems for the limit.
    void report(const std::string& kind, const std::string& what) {
        ++problems;
        std::string text = std::string(kFunctions[call].name) + " #" + std::to_string(ordinal);
        if (!object.empty()) text += " \"" + std::string(object) + "\"";
        text += ": " + what;
        // Kept before the remark about further problems is added, so the summary quotes the
        // problem alone. It is kept whether or not its text is also shown.
        if (first.empty()) first = text;
        const std::uint64_t seen = ++kinds[kind];
        if (seen <= kShownPerKind) {
            if (seen == kShownPerKind) text += " (further problems of this kind are counted)";
            report_to_developer(text, true);
        }
    }

    // Stops at the first bad value, so a vertex with three NaNs is one problem. The list holds
    // doubles; a float widens to a double without changing its value or its being finite.
    void finite(const char* what, std::initializer_list<double> values) {
        for (const double v : values) {
            if (!std::isfinite(v)) {
                report(std::string("finite ") + what, std::string(what) + " not finite");
                return;
            }
        }
    }
    void finite_array(const char* what, const double* m, std::size_t n) {
        // A null array has no elements to check and is not a problem here.
        if (!m) return;
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(m[i])) {
                report(std::string("finite ") + what,
                       std::string(what) + " element " + std::to_string(i) + " not finite");
                return;
            }
    }

    // Reports but does not stop the caller: the checks after it depend on the shadow state, not on
    // an open scene.
    void need_scene() {
        if (!front_end()) report("scene", "no scene is open");
    }
    // Tells the caller whether to go on. Most callers return on false, because counting elements
    // for an object that was never begun would only produce further reports. It is called before
    // `object` is set, so the report names no node.
    bool need(bool open, const char* begin) {
        if (__builtin_expect(open, 1)) return true;
        missing(begin);
        return false;
    }
    // Kept out of line so that building the strings does not swell the element calls, where `need`
    // nearly always succeeds.
    [[gnu::noinline, gnu::cold]] void missing(const char* begin) {
        report(std::string("begin ") + begin, std::string("no ") + begin + " before it");
    }

    // Meshes and instances share these fields, so at most one of the two is in progress at a time;
    // `instance` tells which.
    void reset_mesh() {
        mesh = instance = instance_id = false;
        mesh_name.clear();
        vertices = normals = uvs = 0;
        triangles = normal_indices = uv_indices = Index{};
    }
    // The last knots need no reset: the first knot of a direction is not compared, since its count
    // is zero again.
    void reset_surface() {
        surface = domain_set = false;
        surface_name.clear();
        order_u = order_v = 0;
        uknots = vknots = points = 0;
    }

    // Starts the count anew for a scene. The opening call has already advanced the ordinal of the
    // scene before, so it is set to 1 rather than to 0. Materials and identifiers of an earlier
    // scene become unknown here. Thread numbers carry on, and so does the state of objects begun
    // but not yet ended.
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
        // With no scene open there is nothing to sum up, so a second closing call in a row stays
        // silent. This relies on the check running before the library closes the scene.
        if (!front_end()) return;
        if (groups > 0)
            report("open groups", count_text(groups, "group", "groups") + " still open");
        // These reports come before the total below, so that what was left open is included in it.
        if (mesh) report("left open", "mesh \"" + mesh_name + "\" never ended");
        if (surface) report("left open", "surface \"" + surface_name + "\" never ended");
        if (problems > 0) {
            std::string text = "scene \"" + scene + "\": " + std::to_string(problems) +
                               (problems == 1 ? " problem" : " problems") + ", first: " + first;
            report_to_developer(text, true);
        }
        // The ordinal, materials and identifiers stay until the next opening, which clears them.
        problems = 0;
        first.clear();
        kinds.clear();
    }

    static std::string count_text(std::uint64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    }

    void index_check(const Index& index, const char* kind, const char* element,
                     std::uint64_t available, const char* one, const char* many) {
        // Indices count from 0, so the largest allowed is one below the number available. With 4
        // vertices and a largest index of 4 in the second triangle, the text is "triangle 1 uses
        // vertex 4, only 4 vertices added". Without triples there is no index to judge.
        if (index.count > 0 && index.max >= available)
            report(std::string("index ") + kind,
                   std::string(kind) + " " + std::to_string(index.where) + " uses " + element +
                       " " + std::to_string(index.max) + ", only " +
                       count_text(available, one, many) + " added");
    }

    void end_mesh() {
        index_check(triangles, "triangle", "vertex", vertices, "vertex", "vertices");
        // Normals come in one of two forms. With index triples there must be one per triangle, and
        // the indices must exist. Without them the normals belong to the vertices in order, so the
        // two counts must agree. A mesh without normals is accepted.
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
        // The same two forms as for normals; a mesh may index its normals and still give its UVs
        // per vertex.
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
            // Without valid orders the expected number of points has no meaning, and a negative
            // order would turn into a huge unsigned number in the lines below.
            return;
        }
        // A NURBS direction has as many control points as knots less the order. For 8 u knots of
        // order 4 and 6 v knots of order 3 that is 4 x 3 = 12 points. Too few knots give 0 instead
        // of an unsigned wrap, and are reported as a knot problem rather than a point problem.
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
        // The loops announce their edges ahead, and the edges then follow in one flat list. Loops
        // of 4 and 1 edges need 5 edges in total; which loop an edge falls into is not checked.
        for (const unsigned n : loop_edges) announced += n;
        if (loop_edges.empty()) report("trim loops", "no addTrimCurve in the trim");
        if (announced != edges.size())
            report("trim edges", "the loops announce " + count_text(announced, "edge", "edges") +
                                     ", " + std::to_string(edges.size()) + " given");
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const Edge& e = edges[i];
            const std::string edge = "edge " + std::to_string(i) + ": ";
            // The knot comparison does not stop the next test, which goes by the knots actually
            // given, so one edge can yield both reports.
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
        // Emptied for the next trim; beginTrim does the same for a trim that was never ended.
        loop_edges.clear();
        edges.clear();
    }

    Edge* current_edge() {
        if (edges.empty()) {
            // The placeholder edge added below gives the value a place to go, and lets the calls
            // that follow pass without repeating this report. It also counts as a given edge in
            // end_trim().
            report("trim edge", "no setTrimDomain before it (each edge starts with one)");
            edges.emplace_back();
        }
        // Valid only until the next edge is added, since the vector may then move its elements;
        // callers use it at once.
        return &edges.back();
    }

    void material(unsigned n) {
        // Only numbers defined earlier in the scene count, so the definition must come before the
        // use.
        if (!materials.count(n))
            report("material", "material " + std::to_string(n) + " is not defined in this scene");
    }

    void begin_mesh(const kiv_wchar* name, bool as_instance) {
        // Reported before the reset, which clears the name it quotes. An instance begun over an
        // open mesh is reported too, as both use this function and the same flag.
        if (mesh) report("dropped", "mesh \"" + mesh_name + "\" begun before was never ended");
        reset_mesh();
        mesh = true;
        instance = as_instance;
        mesh_name = host_text(name);
    }

    void before(std::size_t f, const Arg* a);
    void returned(std::size_t f, const Arg* a, int result);

    // ---- the calls, by family ----

    template <std::size_t F>
    void check(const Arg* args) {
        constexpr std::string_view name = kFunctions[F].name;
        // Decided at compile time, so a call reaches its own checks without comparing names. The
        // last branch takes what is left, which is exactly the material family because
        // families_cover_the_functions() holds.
        if constexpr (in(kSceneCalls, name)) {
            scene_call<F>(args);
        } else if constexpr (in(kMeshCalls, name)) {
            mesh_call<F>(args);
        } else if constexpr (in(kSurfaceCalls, name)) {
            surface_call<F>(args);
        } else if constexpr (in(kStructureCalls, name)) {
            structure_call<F>(args);
        } else if constexpr (in(kLightCalls, name)) {
            light_call<F>(args);
        } else if constexpr (in(kCameraCalls, name)) {
            camera_call<F>(args);
        } else if constexpr (in(kDeformableCalls, name)) {
            deformable_call<F>(args);
        } else {
            material_call<F>(args);
        }
    }

    // Opening and closing a scene, a file or a live one, and the calls of the frame around it.
    template <std::size_t F>
    void scene_call(const Arg* args) {
        if constexpr (is(F, "openFile") || is(F, "connectToRaydeck")) {
            // The two opening calls name the scene by different arguments. The scene is opened
            // first, because its reset would otherwise wipe the problems found in the arguments
            // below.
            if constexpr (is(F, "openFile"))
                open_scene(host_text(FIELD("path")));
            else
                open_scene(host_text(FIELD("model")));
            const unsigned up = FIELD("up");
            const float scale = FIELD("scale");
            if (up > 1)
                report("up", "up code " + std::to_string(up) +
                                 ", the format knows 0 (y up) and 1 (z up)");
            // Written as "not above 0" so that NaN, for which every ordering comparison is false,
            // is caught as well; the second test adds positive infinity.
            if (!(scale > 0) || !std::isfinite(scale))
                report("scale", "scale " + num(scale) + ", expected a finite number above 0");
        } else if constexpr (is(F, "closeFile") || is(F, "disconnect")) {
            close_scene();
        } else if constexpr (is(F, "setProgress")) {
            need_scene();
        } else {
            // Listing a new name in a family is not enough: until it has a branch or is named here
            // as needing no check, the build stops. The other families end in the same way.
            static_assert(is(F, "getVersion") || is(F, "freeMemory") || is(F, "probeRayDeck") ||
                              is(F, "findResourcePath"),
                          "a call of the family without its checks");
        }
    }

    // Meshes: the element calls are most of the calls.
    template <std::size_t F>
    void mesh_call(const Arg* args) {
        if constexpr (is(F, "beginTriangleObject")) {
            begin_mesh(FIELD("name"), false);
        } else if constexpr (is(F, "endTriangleObject")) {
            need_scene();
            // An open instance does not satisfy endTriangleObject; it is reported as a missing
            // begin.
            if (!need(mesh && !instance, "beginTriangleObject")) return;
            object = mesh_name;
            end_mesh();
        } else {
            // No scene is asked for here: elements may come before the opening, and only the end
            // call needs a scene.
            if (!need(mesh, "beginTriangleObject")) return;
            object = mesh_name;
            if constexpr (is(F, "addVertex")) {
                ++vertices;
                finite("vertex", {FIELD("x"), FIELD("y"), FIELD("z")});
            } else if constexpr (is(F, "addNormal")) {
                ++normals;
                finite("normal", {FIELD("x"), FIELD("y"), FIELD("z")});
            } else if constexpr (is(F, "addUV")) {
                ++uvs;
                finite("UV", {FIELD("u"), FIELD("v")});
            } else if constexpr (is(F, "addTriangle")) {
                triangles.add(FIELD("a"), FIELD("b"), FIELD("c"));
            } else if constexpr (is(F, "addNormalIndex")) {
                normal_indices.add(FIELD("a"), FIELD("b"), FIELD("c"));
            } else if constexpr (is(F, "addUVIndex")) {
                uv_indices.add(FIELD("a"), FIELD("b"), FIELD("c"));
            } else {
                static_assert(is(F, "setTriangleObjectFlags"),
                              "a call of the family without its checks");
            }
        }
    }

    // NURBS surfaces and their trims.
    template <std::size_t F>
    void surface_call(const Arg* args) {
        if constexpr (is(F, "beginNURBSObject")) {
            if (surface)
                report("dropped", "surface \"" + surface_name + "\" begun before was never ended");
            reset_surface();
            surface = true;
            surface_name = host_text(FIELD("name"));
        } else if constexpr (is(F, "endNURBSObject")) {
            need_scene();
            if (!need(surface, "beginNURBSObject")) return;
            // Set before the checks so that their reports carry the name. It is a view of
            // `surface_name`, which is cleared only in after(), once the library has returned.
            object = surface_name;
            if (trim) report("open trim", "the trim begun in it was never ended");
            end_surface();
        } else if constexpr (is(F, "beginTrim")) {
            if (!need(surface, "beginNURBSObject")) return;
            object = surface_name;
            if (trim) report("dropped", "the trim begun before was never ended");
            trim = true;
            // A trim that was never ended may have left loops and edges, which would otherwise be
            // added to this one's.
            loop_edges.clear();
            edges.clear();
        } else if constexpr (is(F, "setKnotDomain") || is(F, "setOrderUV") || is(F, "addUKnot") ||
                             is(F, "addVKnot") || is(F, "addControlPoint")) {
            if (!need(surface, "beginNURBSObject")) return;
            object = surface_name;
            if constexpr (is(F, "setKnotDomain")) {
                domain_set = true;
                const double umin = FIELD("umin"), umax = FIELD("umax");
                const double vmin = FIELD("vmin"), vmax = FIELD("vmax");
                finite("domain", {umin, umax, vmin, vmax});
                // The negated form also catches NaN, so such a domain is reported both as not
                // finite and as empty. Equal bounds count as empty.
                if (!(umin < umax) || !(vmin < vmax))
                    report("domain", "the domain is empty, expected umin < umax and vmin < vmax");
            } else if constexpr (is(F, "setOrderUV")) {
                order_u = FIELD("u");
                order_v = FIELD("v");
            } else if constexpr (is(F, "addUKnot") || is(F, "addVKnot")) {
                constexpr bool u = is(F, "addUKnot");
                std::uint64_t& n = u ? uknots : vknots;
                double& last = u ? last_u : last_v;
                const double k = FIELD("k");
                finite("knot", {k});
                // Equal neighbours are accepted, since repeated knots are normal in NURBS. For 0,
                // 0, 1, 0.5 the report names knot 3, counted from 0. A comparison with NaN is
                // false, so NaN appears only as not finite.
                if (n > 0 && k < last)
                    report("knots decreasing", std::string(u ? "u" : "v") + " knot " +
                                                   std::to_string(n) + " is below the one before");
                last = k;
                ++n;
            } else {
                ++points;
                finite("control point", {FIELD("x"), FIELD("y"), FIELD("z"), FIELD("w")});
            }
        } else {
            if (!need(trim, "beginTrim")) return;
            object = surface_name;
            if constexpr (is(F, "addTrimCurve")) {
                loop_edges.push_back(FIELD("edge_count"));
            } else if constexpr (is(F, "setTrimDomain")) {
                // This call is what starts an edge, so it must come before the edge's order, knots
                // and points.
                edges.emplace_back();
                const double min = FIELD("min"), max = FIELD("max");
                finite("trim domain", {min, max});
                if (!(min < max)) report("trim domain", "the domain is empty, expected min < max");
            } else if constexpr (is(F, "setTrimOrder")) {
                current_edge()->order = FIELD("order");
            } else if constexpr (is(F, "addTrimNumKnots")) {
                current_edge()->knots_declared = FIELD("count");
            } else if constexpr (is(F, "addTrimKnot")) {
                Edge& e = *current_edge();
                const double k = FIELD("k");
                finite("trim knot", {k});
                // `last_knot` belongs to the edge, so each edge may start again from a low value.
                if (e.knots > 0 && k < e.last_knot)
                    report("knots decreasing",
                           "trim knot " + std::to_string(e.knots) + " is below the one before");
                e.last_knot = k;
                ++e.knots;
            } else if constexpr (is(F, "addTrimControlPoint")) {
                ++current_edge()->points;
                finite("trim control point", {FIELD("u"), FIELD("v"), FIELD("w")});
            } else {
                static_assert(is(F, "endTrim"), "a call of the family without its checks");
                // Reached when endNURBSObject came between beginTrim and endTrim. The trim's own
                // counts are still checked.
                if (!surface) report("begin beginNURBSObject", "no surface to take the trim");
                end_trim();
                trim = false;
            }
        }
    }

    // Instances, groups, and what a node is given: flags, attributes, a transform.
    template <std::size_t F>
    void structure_call(const Arg* args) {
        if constexpr (is(F, "beginInstanceObject")) {
            begin_mesh(FIELD("name"), true);
        } else if constexpr (is(F, "setInstanceId")) {
            if (!need(mesh && instance, "beginInstanceObject")) return;
            object = mesh_name;
            // Set even when the identifier turns out to be unknown, so that endInstanceObject does
            // not also report it as missing.
            instance_id = true;
            const int id = FIELD("id");
            // The sign is tested first, because -1 converted to unsigned would be looked up as
            // 4294967295.
            if (id < 0 || !ids.count(static_cast<std::uint32_t>(id)))
                report("instance id",
                       "identifier " + std::to_string(id) + " was not handed out in this scene");
        } else if constexpr (is(F, "endInstanceObject")) {
            need_scene();
            if (!need(mesh && instance, "beginInstanceObject")) return;
            object = mesh_name;
            if (!instance_id) report("instance id", "no setInstanceId before it");
            reset_mesh();
        } else {
            need_scene();
            if constexpr (is(F, "beginGroup")) {
                ++groups;
            } else if constexpr (is(F, "endGroup")) {
                // `groups` is unsigned, so an endGroup too many must not lower it. It is reported,
                // and a group begun later is still counted correctly.
                if (groups == 0)
                    report("groups", "no group is open");
                else
                    --groups;
            } else if constexpr (is(F, "transform")) {
                finite_array("matrix", FIELD("m16"), 16);
            } else {
                static_assert(is(F, "setFlags") || is(F, "setAttribute"),
                              "a call of the family without its checks");
            }
        }
    }

    template <std::size_t F>
    void light_call(const Arg* args) {
        need_scene();
        if constexpr (is(F, "addPointLight")) {
            const float* rgb = FIELD("rgb");
            // A null colour is not a problem here and must not be read.
            if (rgb) finite("colour", {rgb[0], rgb[1], rgb[2]});
        } else if constexpr (is(F, "addLineLight")) {
            finite("size", {FIELD("power"), FIELD("width"), FIELD("height")});
        } else {
            static_assert(is(F, "addIesLight"), "a call of the family without its checks");
        }
    }

    // The camera and the animation, which an ended camera may carry.
    template <std::size_t F>
    void camera_call(const Arg* args) {
        if constexpr (is(F, "beginCamera")) {
            if (camera) report("dropped", "the camera begun before was never ended");
            camera = true;
        } else if constexpr (is(F, "setCamera")) {
            if (!need(camera, "beginCamera")) return;
            finite("camera", {FIELD("px"), FIELD("py"), FIELD("pz"), FIELD("dx"), FIELD("dy"),
                              FIELD("dz"), FIELD("ux"), FIELD("uy"), FIELD("uz"), FIELD("fov")});
        } else if constexpr (is(F, "endCamera")) {
            need_scene();
            need(camera, "beginCamera");
            camera = false;
            // The host's endCamera hands the current animation to the camera but leaves it
            // current. After beginAnimation, endCamera, a second beginAnimation therefore loses
            // nothing and is not reported, while endAnimation is still accepted.
            if (animation) animation_in_camera = true;
        } else if constexpr (is(F, "beginAnimation")) {
            if (animation && !animation_in_camera)
                report("dropped", "the animation begun before was never ended");
            animation = true;
            // The new animation is in no camera yet, so replacing it before an end call is
            // reported.
            animation_in_camera = false;
            finite("time", {FIELD("start"), FIELD("duration")});
        } else if constexpr (is(F, "setFolder") || is(F, "addFrame")) {
            if (!need(animation, "beginAnimation")) return;
            if constexpr (is(F, "addFrame")) finite_array("matrix", FIELD("m16"), 16);
        } else {
            static_assert(is(F, "endAnimation"), "a call of the family without its checks");
            need_scene();
            need(animation, "beginAnimation");
            animation = animation_in_camera = false;
        }
    }

    template <std::size_t F>
    void deformable_call(const Arg* args) {
        if constexpr (is(F, "addFrameDeformable")) {
            const int nv = FIELD("nv"), nt = FIELD("nt"), nn = FIELD("nn"), nni = FIELD("nni"),
                      nuv = FIELD("nuv"), nuvi = FIELD("nuvi");
            const float* vertices = FIELD("vertices");
            const unsigned* triangles = FIELD("triangles");
            // The counts are numbers of array elements, not of vertices or triangles: 4 vertices
            // are nv = 12, and 4 UVs are nuv = 8. Zero passes, so parts may be left out.
            if (nv % 3 || nt % 3 || nn % 3 || nni % 3 || nuv % 2 || nuvi % 3)
                report("deformable counts", "counts " + std::to_string(nv) + ", " +
                                                std::to_string(nt) + ", " + std::to_string(nn) +
                                                ", " + std::to_string(nni) + ", " +
                                                std::to_string(nuv) + ", " + std::to_string(nuvi) +
                                                ", expected vertices, triangles and normals in "
                                                "threes, UVs in twos");
            // `i` runs over single indices, so i / 3 is the triangle. With nv = 12 the indices 0
            // to 3 are valid, and a 4 at position 5 is reported as triangle 1. Only the first bad
            // index is reported, to keep it to one problem a frame.
            if (triangles && vertices)
                for (int i = 0; i < nt; ++i)
                    if (triangles[i] >= static_cast<unsigned>(nv / 3)) {
                        report("index triangle",
                               "triangle " + std::to_string(i / 3) + " uses vertex " +
                                   std::to_string(triangles[i]) + ", only " +
                                   count_text(nv > 0 ? nv / 3 : 0, "vertex", "vertices") +
                                   " given");
                        break;
                    }
            if (vertices)
                for (int i = 0; i < nv; ++i)
                    if (!std::isfinite(vertices[i])) {
                        report("finite vertex", "vertex not finite");
                        break;
                    }
            material(FIELD("material"));
        } else {
            static_assert(is(F, "insertDeformableAnimation"),
                          "a call of the family without its checks");
            need_scene();
        }
    }

    // Materials: a definition gives the scene its number; a coloured one has a colour to check.
    template <std::size_t F>
    void material_call(const Arg* args) {
        need_scene();
        if constexpr (is(F, "setMaterial")) {
            material(FIELD("n"));
        } else {
            // Counted as defined even if its colour is then reported, so that later uses of the
            // number do not add problems.
            materials.insert(FIELD("n"));
            // The definitions without a colour argument skip this; naming the missing key in FIELD
            // would not compile.
            if constexpr (has_field(F, "r")) finite("colour", {FIELD("r"), FIELD("g"), FIELD("b")});
        }
    }

    // An ended node's identifier is one an instance may use; a failed opening opened nothing.
    template <std::size_t F>
    void after(const Arg* args, int result) {
        if constexpr (is(F, "endTriangleObject") || is(F, "endNURBSObject")) {
            const unsigned* id = FIELD("id");
            // Read only now, because the library writes the identifier during the call. Without a
            // scene no node was written, so the value is not taken. The shadow is reset here and
            // not in the check, so that the name stays valid throughout the call's reports.
            if (id && front_end()) ids.insert(*id);
            if constexpr (is(F, "endTriangleObject"))
                reset_mesh();
            else
                reset_surface();
        } else if constexpr (is(F, "openFile") || is(F, "connectToRaydeck")) {
            // before() has already started the count at 1 for this opening. Setting it back to 0
            // makes the next call number 1.
            if (result == -1) {
                call = F;
                // The failure itself is reported by the call; nothing was opened.
                ordinal = 0;
            }
        }
    }
};

#undef FIELD

// Never destroyed: a host may call the library from its own static destructors. In static
// storage, not on the heap, so that a library unloaded for good leaves nothing behind when it
// did not check.
alignas(Checker) unsigned char checker_storage[sizeof(Checker)];
Checker& checker() {
    // The static is only a pointer, so no destructor is registered for the object behind it. Its
    // initialisation runs once, even when two threads make the first call together.
    static Checker* c = new (checker_storage) Checker;
    return *c;
}

// The library is being unloaded: what the checks keep is given back (a call that comes later
// starts afresh).
struct ReleaseAtUnload {
    ~ReleaseAtUnload() {
        // The pointer in checker() is not renewed, so a new object must be built in the same
        // storage at once; a later call would otherwise use a destroyed one.
        checker().~Checker();
        new (checker_storage) Checker;
    }
} release_at_unload;

// Each function's checks, in the order of the trace format's table.
using CheckFn = void (Checker::*)(const Arg*);
using AfterFn = void (Checker::*)(const Arg*, int);

template <std::size_t... F>
constexpr std::array<CheckFn, kFunctionCount> check_table(std::index_sequence<F...>) {
    // Expands to one entry per function index, so the position in the array is the function number
    // that callers pass. A function added to the trace format's table gets its entry by itself,
    // but needs a family to compile.
    return {&Checker::check<F>...};
}
template <std::size_t... F>
constexpr std::array<AfterFn, kFunctionCount> after_table(std::index_sequence<F...>) {
    return {&Checker::after<F>...};
}
constexpr auto kChecks = check_table(std::make_index_sequence<kFunctionCount>());
constexpr auto kAfter = after_table(std::make_index_sequence<kFunctionCount>());

void Checker::before(std::size_t f, const Arg* a) {
    // Set before any check runs, since report() reads them. The old name must go, because it may
    // be a view of a string that has since changed.
    call = f;
    object = {};
    ++ordinal;
    (this->*kChecks[f])(a);
}

// Leaves `call` and the ordinal as before() set them, so both halves of a call share one number.
void Checker::returned(std::size_t f, const Arg* a, int result) { (this->*kAfter[f])(a, result); }

// The call being checked, for a call of another thread that comes meanwhile.
std::atomic<std::thread::id> running_thread{};
// Atomic, like the thread and function beside it, because another thread may read them while a
// call is being checked. They are separate from the Checker so that running_call() need not touch
// it.
std::atomic<std::uint64_t> running_ordinal{0};
// The function count stands for "no call yet"; report_at_once() tests for it and prints "?"
// instead of reading past the table.
std::atomic<std::size_t> running_function{kFunctionCount};

}  // namespace

RunningCall running_call() noexcept {
    RunningCall running;
    running.thread = running_thread.load(std::memory_order_relaxed);
    running.ordinal = running_ordinal.load(std::memory_order_relaxed);
    running.function = running_function.load(std::memory_order_relaxed);
    return running;
}

// Only leaves a note: the report is made by the next check_call(), when the name and ordinal of
// the late call are known.
void note_call_at_once(const RunningCall& running) noexcept {
    Checker& c = checker();
    c.at_once = true;
    c.running = running;
}

void check_call(std::size_t function, const Arg* args, std::size_t) noexcept {
    // The function is noexcept and the checks build strings and grow containers, so an exception
    // leaving it would end the host's process.
    try {
        Checker& c = checker();
        const std::thread::id self = std::this_thread::get_id();
        // Called for its effect: it gives the thread its number now, so numbers follow the order
        // of first calls rather than of problems.
        c.thread_number(self);
        // Told first, for a call of another thread that comes meanwhile: the ordinal this call
        // gets (an opening call begins the scene's count).
        constexpr std::size_t open_file = index_of("openFile");
        constexpr std::size_t connect = index_of("connectToRaydeck");
        const bool opens = function == open_file || function == connect;
        running_thread.store(self, std::memory_order_relaxed);
        // Works out ahead what before() will arrive at: one more than the last call, or 1 where
        // open_scene() restarts the count.
        running_ordinal.store(opens ? 1 : c.ordinal + 1, std::memory_order_relaxed);
        running_function.store(function, std::memory_order_relaxed);
        c.before(function, args);
        // Must follow before(). Reported earlier, the problem would carry the call before's name
        // and number, and an opening call would clear it from the scene's count.
        if (c.at_once) c.report_at_once();
    } catch (...) {
        // Out of memory: the check is given up, the call goes on.
    }
}

// Runs after the library has acted, with the same arguments, so output arguments such as the
// identifier are filled in. `result` matters only to the opening calls.
void check_returned(std::size_t function, const Arg* args, std::size_t, int result) noexcept {
    try {
        checker().returned(function, args, result);
    } catch (...) {
    }
}

}  // namespace sceneapi::trace
