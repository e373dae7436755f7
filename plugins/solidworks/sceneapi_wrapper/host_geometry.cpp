// The geometry calls: meshes, surfaces with their trims and instances are built in the node
// holders between a begin and an end call; groups, flags, attributes and transforms go straight
// to the scene. Holder calls on an empty holder, and calls that write while no scene is open,
// change nothing.
#include <cstdint>
#include <memory>
#include <utility>

#include "SimpleNurbsSurface.h"
#include "TriangleObject.h"
#include "host_guard.h"
#include "host_state.h"
#include "host_text.h"
#include "host_trace.h"
#include "sceneapi_wrapper.h"

using namespace sceneapi;

namespace {

// Turns a flat series of host calls into scene nodes. A begin call for a mesh, surface, trim or
// instance puts a fresh node in a holder of the shared host state, later calls change whatever
// node is there through a null check, and the end call takes it out. Meshes and instances use the
// same holder, so one must be ended before the other begins. A trim is built beside its surface
// and must be ended before it. Group, flag, attribute and transform calls bypass the holders, so
// they reach the scene ahead of a node still being built.
template <typename Node, typename Body>
void on_node(const std::shared_ptr<Node>& node, Body&& body) {
    if (node) body(*node);
}

// Defines the node, places it when asked, hands its identifier to the host and empties the
// holder. Without an open scene the node stays where it is.
template <typename Node>
void end_geometry(std::shared_ptr<Node>& holder, unsigned* id, bool place) {
    take_and_write(holder, [&](Node& node, kiv::kivSceneapi_oo& fe) {
        // The definition comes before the placement, which refers to it. With place false only the
        // definition is written, and an instance can place it later through the identifier.
        node.define(fe);
        if (place) node.emit(fe);
        // The identifier is narrowed to the host's unsigned type. When no node is written this
        // step does not run, and the host's variable keeps its old value.
        if (id) *id = static_cast<unsigned>(node.get_instance_id());
    });
}

}  // namespace

// ---- triangle meshes ----

SCENEAPI_FN(void) beginTriangleObject(const kiv_wchar* name) {
    SCENEAPI_TRACE(beginTriangleObject, (name));
    // A mesh or instance that was begun but not ended is dropped from the holder here. The new
    // node is built before the assignment, so if that throws, the old one stays.
    guarded("beginTriangleObject",
            [&] { host().mesh = std::make_shared<kiv::TriangleObject>(host_text(name)); });
}

SCENEAPI_FN(void) addVertex(float x, float y, float z) {
    SCENEAPI_TRACE(addVertex, (x, y, z));
    guarded("addVertex", [&] { on_node(host().mesh, [&](auto& m) { m.add_vertex(x, y, z); }); });
}

SCENEAPI_FN(void) addNormal(float x, float y, float z) {
    SCENEAPI_TRACE(addNormal, (x, y, z));
    guarded("addNormal", [&] { on_node(host().mesh, [&](auto& m) { m.add_normal(x, y, z); }); });
}

SCENEAPI_FN(void) addUV(float u, float v) {
    SCENEAPI_TRACE(addUV, (u, v));
    guarded("addUV", [&] { on_node(host().mesh, [&](auto& m) { m.add_uv(u, v); }); });
}

SCENEAPI_FN(void) addTriangle(unsigned a, unsigned b, unsigned c) {
    // The three indices go to the mesh as given, with no offset added.
    SCENEAPI_TRACE(addTriangle, (a, b, c));
    guarded("addTriangle",
            [&] { on_node(host().mesh, [&](auto& m) { m.add_triangle(a, b, c); }); });
}

SCENEAPI_FN(void) addNormalIndex(unsigned a, unsigned b, unsigned c) {
    // Normals have an index list of their own, so a triangle corner may use vertex 7 and normal 2.
    // Texture coordinates work the same way through addUVIndex.
    SCENEAPI_TRACE(addNormalIndex, (a, b, c));
    guarded("addNormalIndex",
            [&] { on_node(host().mesh, [&](auto& m) { m.add_normal_index(a, b, c); }); });
}

SCENEAPI_FN(void) addUVIndex(unsigned a, unsigned b, unsigned c) {
    SCENEAPI_TRACE(addUVIndex, (a, b, c));
    guarded("addUVIndex", [&] { on_node(host().mesh, [&](auto& m) { m.add_uv_index(a, b, c); }); });
}

SCENEAPI_FN(void) setTriangleObjectFlags(unsigned flags) {
    SCENEAPI_TRACE(setTriangleObjectFlags, (flags));
    // This reaches the node in the mesh holder, so it also applies to an instance that has been
    // begun, and has no effect once the end call has emptied the holder.
    guarded("setTriangleObjectFlags",
            [&] { on_node(host().mesh, [&](auto& m) { m.set_object_flags(flags); }); });
}

SCENEAPI_FN(void) endTriangleObject(unsigned* id, bool place) {
    // The named trace object lives until the function returns, so it still exists after the
    // identifier has been written.
    auto trace = SCENEAPI_TRACE_STEP(endTriangleObject, (id, place));
    guarded("endTriangleObject", [&] { end_geometry(host().mesh, id, place); });
}

// ---- NURBS surfaces ----

SCENEAPI_FN(void) beginNURBSObject(const kiv_wchar* name) {
    SCENEAPI_TRACE(beginNURBSObject, (name));
    guarded("beginNURBSObject",
            [&] { host().surface = std::make_shared<kiv::SimpleNurbsSurface>(host_text(name)); });
}

SCENEAPI_FN(void) setKnotDomain(double umin, double umax, double vmin, double vmax) {
    SCENEAPI_TRACE(setKnotDomain, (umin, umax, vmin, vmax));
    guarded("setKnotDomain", [&] {
        on_node(host().surface, [&](auto& s) { s.set_knot_domain(umin, umax, vmin, vmax); });
    });
}

SCENEAPI_FN(void) setOrderUV(int u, int v) {
    SCENEAPI_TRACE(setOrderUV, (u, v));
    // The surface takes its orders as doubles; the conversion from int is exact, so order 4
    // arrives as 4.0.
    guarded("setOrderUV",
            [&] { on_node(host().surface, [&](auto& s) { s.set_orders(double(u), double(v)); }); });
}

SCENEAPI_FN(void) addUKnot(double k) {
    SCENEAPI_TRACE(addUKnot, (k));
    // One call adds one knot. A NURBS direction needs as many knots as control points plus order:
    // 5 points at order 4 take 9 calls. The totals are not compared here.
    guarded("addUKnot", [&] { on_node(host().surface, [&](auto& s) { s.add_uknot(k); }); });
}

SCENEAPI_FN(void) addVKnot(double k) {
    SCENEAPI_TRACE(addVKnot, (k));
    guarded("addVKnot", [&] { on_node(host().surface, [&](auto& s) { s.add_vknot(k); }); });
}

SCENEAPI_FN(void) addControlPoint(double x, double y, double z, double w) {
    SCENEAPI_TRACE(addControlPoint, (x, y, z, w));
    guarded("addControlPoint",
            [&] { on_node(host().surface, [&](auto& s) { s.add_control_point(x, y, z, w); }); });
}

SCENEAPI_FN(void) endNURBSObject(unsigned* id, bool place) {
    auto trace = SCENEAPI_TRACE_STEP(endNURBSObject, (id, place));
    // This empties the surface holder, so a trim ended afterwards finds no surface to join.
    guarded("endNURBSObject", [&] { end_geometry(host().surface, id, place); });
}

// ---- trim loops ----

SCENEAPI_FN(void) beginTrim(void) {
    SCENEAPI_TRACE(beginTrim, ());
    // One curve object collects the loops and edges of the whole trim; beginning again discards
    // what was collected but not yet handed over.
    guarded("beginTrim", [] { host().trim = std::make_shared<kiv::NurbsCurve>(); });
}

SCENEAPI_FN(void) addTrimCurve(unsigned edge_count, unsigned inside) {
    SCENEAPI_TRACE(addTrimCurve, (edge_count, inside));
    // The loop states how many edges it has, and the edges are described by the calls below. A
    // loop of 4 edges needs four domains, four orders and four knot counts.
    guarded("addTrimCurve",
            [&] { on_node(host().trim, [&](auto& t) { t.add_trim_loop(edge_count, inside); }); });
}

SCENEAPI_FN(void) setTrimDomain(double min, double max) {
    SCENEAPI_TRACE(setTrimDomain, (min, max));
    // Despite the host call's name this adds a domain for one more edge and does not replace the
    // previous one; setTrimOrder adds in the same way.
    guarded("setTrimDomain",
            [&] { on_node(host().trim, [&](auto& t) { t.add_edge_domain(min, max); }); });
}

SCENEAPI_FN(void) setTrimOrder(unsigned order) {
    SCENEAPI_TRACE(setTrimOrder, (order));
    guarded("setTrimOrder",
            [&] { on_node(host().trim, [&](auto& t) { t.add_edge_order(order); }); });
}

SCENEAPI_FN(void) addTrimNumKnots(unsigned count) {
    SCENEAPI_TRACE(addTrimNumKnots, (count));
    // The count is passed apart from the knots themselves. An edge of order 4 with 4 control
    // points has 8 knots, so a count of 8 goes with eight addTrimKnot calls.
    guarded("addTrimNumKnots",
            [&] { on_node(host().trim, [&](auto& t) { t.add_edge_knot_count(count); }); });
}

SCENEAPI_FN(void) addTrimKnot(double k) {
    SCENEAPI_TRACE(addTrimKnot, (k));
    guarded("addTrimKnot", [&] { on_node(host().trim, [&](auto& t) { t.add_edge_knot(k); }); });
}

SCENEAPI_FN(void) addTrimControlPoint(double u, double v, double w) {
    SCENEAPI_TRACE(addTrimControlPoint, (u, v, w));
    // No call states the number of control points for an edge; it follows from knot count minus
    // order, for example 8 - 4 = 4.
    guarded("addTrimControlPoint",
            [&] { on_node(host().trim, [&](auto& t) { t.add_edge_control_point(u, v, w); }); });
}

// The trim goes to the surface under construction, which keeps it alive.
SCENEAPI_FN(void) endTrim(void) {
    SCENEAPI_TRACE(endTrim, ());
    guarded("endTrim", [] {
        HostState& state = host();
        // Both holders are checked before anything moves. Without a surface the trim stays in its
        // holder, and a later endTrim can still attach it.
        if (!state.surface || !state.trim) return;
        state.surface->set_trim(std::move(state.trim));
        // Guarantees an empty holder however set_trim takes its argument, so a repeated endTrim
        // does nothing.
        state.trim.reset();
    });
}

// ---- instances ----

SCENEAPI_FN(void) beginInstanceObject(const kiv_wchar* name) {
    SCENEAPI_TRACE(beginInstanceObject, (name));
    // An instance is a mesh node that is given an identifier in place of geometry.
    guarded("beginInstanceObject",
            [&] { host().mesh = std::make_shared<kiv::TriangleObject>(host_text(name)); });
}

SCENEAPI_FN(void) setInstanceId(int id) {
    SCENEAPI_TRACE(setInstanceId, (id));
    guarded("setInstanceId", [&] {
        // Widening goes through the signed type first, so the sign is extended: 5 stays 5, while
        // -1 becomes 64 set bits and not 4294967295.
        const auto widened = static_cast<std::uint64_t>(static_cast<std::int64_t>(id));
        on_node(host().mesh, [&](auto& m) { m.set_instance_id(widened); });
    });
}

SCENEAPI_FN(void) endInstanceObject(void) {
    SCENEAPI_TRACE(endInstanceObject, ());
    guarded("endInstanceObject", [] {
        // Only the placement is written, with no definition, so setInstanceId has to come before
        // this call to choose what is placed.
        take_and_write(host().mesh,
                       [](kiv::TriangleObject& mesh, kiv::kivSceneapi_oo& fe) { mesh.emit(fe); });
    });
}

// ---- structure and state ----

SCENEAPI_FN(void) beginGroup(const kiv_wchar* name) {
    SCENEAPI_TRACE(beginGroup, (name));
    guarded("beginGroup", [&] {
        if (kiv::kivSceneapi_oo* fe = open_front_end()) {
            fe->begin_group(host_text(name));
            // Counted only after begin_group has returned, so a begin that throws leaves the
            // number of open groups unchanged.
            ++host().open_groups;
        }
    });
}

SCENEAPI_FN(void) endGroup(void) {
    SCENEAPI_TRACE(endGroup, ());
    guarded("endGroup", [] {
        if (kiv::kivSceneapi_oo* fe = open_front_end()) {
            fe->end_group();
            // An end without a begin is written all the same, and leaves nothing to end.
            if (host().open_groups > 0) --host().open_groups;
        }
    });
}

SCENEAPI_FN(void) setFlags(unsigned flags) {
    SCENEAPI_TRACE(setFlags, (flags));
    guarded("setFlags", [&] {
        // These flags go to the scene at once, unlike setTriangleObjectFlags, which stores them in
        // the mesh being built.
        if (kiv::kivSceneapi_oo* fe = open_front_end()) fe->scene_api()->flags(flags);
    });
}

// Both texts pass byte for byte; a null text is sent as an empty one.
SCENEAPI_FN(void) setAttribute(const char* name, const char* value) {
    SCENEAPI_TRACE(setAttribute, (name, value));
    guarded("setAttribute", [&] {
        // Sent immediately: an attribute set between beginTriangleObject and endTriangleObject
        // comes before that mesh in the scene.
        if (kiv::kivSceneapi_oo* fe = open_front_end())
            fe->scene_api()->set_attribute(name ? name : "", value ? value : "");
    });
}

SCENEAPI_FN(void) transform(const double* m16) {
    SCENEAPI_TRACE(transform, (m16));
    guarded("transform", [&] {
        kiv::kivSceneapi_oo* fe = open_front_end();
        // A null matrix writes nothing, not even an identity transform.
        if (!fe || !m16) return;
        fe->scene_api()->transform(kivMatrix::from_row_major(m16));
    });
}
