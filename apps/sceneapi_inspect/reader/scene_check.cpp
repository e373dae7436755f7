/*
 * Checks a scene in one walk and lists what is wrong with it, each problem with its position in
 * the text. walk_scene hands each record to a Checker, which tests it on the spot against the
 * names and numbers gathered from the records before it, so a use that comes ahead of its
 * definition is a problem. Meshes, surfaces and trim loops are tested from the array counts
 * outward: a count must hold before the values it leads to are read. check_scene_file wraps
 * check_scene_with_header, which wraps check_scene, and each layer adds its own kind of problem,
 * an unreadable file or a wrong header. Problems are collected, not thrown, and one faulty record
 * does not end the walk.
 */
#include "scene_check.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "nurbs_eval.h"

namespace scene_reader {
namespace {

std::string num(double v) {
    // Whole values below 1e15 print without decimals, so 12.0 gives "12" and 0.5 gives "0.500000".
    // NaN fails the first test and infinity the second, so neither reaches the cast to long long,
    // which would be undefined for them.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    return std::to_string(v);
}

// Finite, but beyond what a 32-bit float holds: the renderer and glTF take these as float.
bool beyond_float(const ArrayData& a) {
    const double largest = std::numeric_limits<float>::max();
    // Asks for finite first, so an array holding NaN or infinity gets the message about finite
    // numbers and not this one too. A value such as 1e39 is finite as a double but above the float
    // limit of about 3.4e38.
    return a.finite && (a.max > largest || a.min < -largest);
}

bool finite_matrix(const Matrix& m) {
    for (double v : m)
        if (!std::isfinite(v)) return false;
    return true;
}

// Holds the state of one walk: the three sets grow as definitions go by, and the order of the
// scene decides what they hold when a use is tested. Use a new Checker for each scene, since
// nothing here clears the sets or the problems.
class Checker : public SceneVisitor {
  public:
    std::vector<Problem> problems;

    void problem(Position at, const std::string& message) override { add(at, message); }
    void directive(const std::string& name, const std::string& text, Position at) override {
        if (name == "#error") add(at, "#error \"" + text + "\"");
    }
    void material(const MaterialRecord& m) override {
        check_material(m);
        // Recorded even when check_material has found fault with it, so that one bad material does
        // not also make each object using it report an undefined material.
        materials_.insert(m.name);
    }
    void shader(const ShaderRecord& s) override {
        if (shaders_.count(s.number)) add(s.position, "shader " + num(s.number) + " defined twice");
        shaders_.insert(s.number);
    }
    void shader_reference(double number, Position at) override {
        // The sign and the fraction are tested before the conversion to 32 bits, so a reference to
        // 2.5 is reported and cannot pass as shader 2. NaN is caught here as well, being unequal
        // to its own floor.
        if (number < 0 || number != std::floor(number) || !shaders_.count(to_u32(number)))
            add(at, "shader " + num(number) + " is not defined before its use");
    }
    void transform(const Matrix& m, bool, Position at) override {
        if (!finite_matrix(m)) add(at, "transform with a number that is not finite");
    }
    void module(const ModuleRecord& m) override {
        for (const Param& p : m.params)
            if (p.name == "meter_scale" &&
                (!p.numbers(1) || !std::isfinite(p.number(0)) || p.number(0) <= 0))
                add(p.position, "meter_scale is not a positive number");
    }
    void camera(const CameraRecord& c) override {
        for (const Param& p : c.params)
            for (const Token& t : p.values)
                if (t.kind == TokenKind::Number && !std::isfinite(t.number)) {
                    add(p.position, "camera \"" + p.name + "\" is not finite");
                    // Leaves only the loop over this parameter's values: one message per
                    // parameter, however many of its numbers are bad.
                    break;
                }
        double d =
            std::fabs(c.direction[0]) + std::fabs(c.direction[1]) + std::fabs(c.direction[2]);
        // The sum of absolute values is zero only when all three components are, so (1, -1, 0)
        // passes although its plain sum is zero.
        if (d == 0) add(c.position, "camera direction is zero");
    }
    void animation(const AnimationRecord& a) override {
        // Other types need one matrix per timestamp; a "deformable" animation is exempt from the
        // comparison.
        if (a.type != "deformable" && a.timestamps != a.matrices)
            add(a.position, "animation \"" + a.name + "\": " + num(double(a.timestamps)) +
                                " timestamps but " + num(double(a.matrices)) + " matrices");
    }
    void object(const ObjectRecord& o) override;

  private:
    void add(Position at, std::string message) { problems.push_back({at, std::move(message)}); }
    void check_material(const MaterialRecord& m) {
        // A material of no known kind is accepted as long as a surface was given for it.
        if (m.kind == MaterialKind::None && !m.surface_given)
            add(m.position, "material \"" + m.name + "\" has no surface shader");
        for (float c : m.color)
            if (!std::isfinite(c)) {
                add(m.position, "material \"" + m.name + "\" has a colour that is not finite");
                break;
            }
    }
    void check_triangles(const ObjectRecord& o);
    void check_nurbs(const ObjectRecord& o);
    void check_trims(const GeometryRecord& g, double umin, double umax, double vmin, double vmax);

    std::set<std::string> materials_;
    std::set<std::uint32_t> shaders_;
    std::set<std::uint32_t> definitions_;
};

// Tests the identity of the object, then its geometry by type, then its material, and records its
// id last. Definitions and placed objects have opposite rules: a definition must have an id, while
// a placed object must have none but needs a material.
void Checker::object(const ObjectRecord& o) {
    std::string what = "object \"" + o.name + "\"";
    if (o.definition && !o.id) add(o.position, "definition " + what + " has no id");
    if (o.id) {
        if (definitions_.count(*o.id))
            add(o.position, what + ": id " + num(*o.id) + " defined twice");
        if (!o.definition) add(o.position, "placed " + what + " has an id");
    }
    if (!finite_matrix(o.transform)) add(o.position, what + ": transform is not finite");
    if (!o.has_geometry) {
        add(o.position, what + " has no geometry");
    } else if (o.geometry.type == "triangles") {
        check_triangles(o);
    } else if (o.geometry.type == "nurbs") {
        check_nurbs(o);
    } else if (o.geometry.type == "instance") {
        const Param* id = o.geometry.param("id");
        if (!id || !id->numbers(1))
            add(o.geometry.position, what + ": instance without a numeric \"id\"");
        else if (!definitions_.count(to_u32(id->number(0))) ||
                 id->number(0) != std::floor(id->number(0)) || id->number(0) < 0)
            add(id->position, what + ": instance of id " + num(id->number(0)) +
                                  ", which no definition before it has");
    } else {
        add(o.geometry.position, what + ": unknown geometry \"" + o.geometry.type + "\"");
    }
    // Only placed objects are held to a material; a definition without one passes. A material
    // named by use must come earlier in the scene, while an inline one is checked here, with the
    // object that carries it.
    if (!o.definition) {
        if (!o.material_use.empty() && !materials_.count(o.material_use))
            add(o.material_position,
                what + ": material \"" + o.material_use + "\" is not defined before its use");
        if (o.material_use.empty() && !o.inline_material)
            add(o.position, "placed " + what + " has no material");
        if (o.inline_material) check_material(*o.inline_material);
    }
    // Done last so that an object's own id is not yet known while its geometry is tested: a
    // definition with id 5 whose geometry is an instance of id 5 is reported, not accepted as a
    // reference to itself.
    if (o.id) definitions_.insert(*o.id);
}

void Checker::check_triangles(const ObjectRecord& o) {
    const GeometryRecord& g = o.geometry;
    std::string what = "object \"" + o.name + "\": ";
    static const std::set<std::string> known = {
        "vertices", "triangles", "triangles_uv", "uv_tex", "triangles_norm", "normals", "vcolors"};
    for (const auto& [name, a] : g.arrays)
        if (!known.count(name)) add(a.position, what + "unknown array \"" + name + "\"");
    // A parameter that shares its name with an array was judged by the loop above; anything else
    // has no place in a mesh.
    for (const auto& [name, p] : g.params)
        if (!g.arrays.count(name)) add(p.position, what + "unexpected \"" + name + "\" in a mesh");
    const ArrayData* v = g.array("vertices");
    const ArrayData* t = g.array("triangles");
    // The tests below compare against the vertex count and the triangle index count, so without
    // both arrays there is nothing to measure by.
    if (!v || !t) {
        add(g.position, what + "mesh without \"vertices\" or \"triangles\"");
        return;
    }
    // Expects grouped entries: 4 points are 4 elements and 12 values. The total alone would pass
    // one entry of two numbers beside one of four, since 6 is 3 * 2, so uniform is asked for as
    // well.
    auto triples = [&](const ArrayData& a) {
        if (a.shape.values != 3 * a.shape.elements || !a.shape.uniform)
            add(a.position, what + "\"" + a.name + "\" entries are not x y z triples");
        if (!a.finite)
            add(a.position, what + "\"" + a.name + "\" holds numbers that are not finite");
        if (beyond_float(a))
            add(a.position, what + "\"" + a.name + "\" holds numbers a 32-bit float cannot hold");
    };
    // Expects a flat list, where each element is one value, in threes. The limit is exclusive:
    // with 8 vertices a largest index of 7 passes and 8 is reported. An empty list passes, and the
    // range is tested only when the values are whole numbers.
    auto indices = [&](const ArrayData& a, std::uint64_t limit, const char* of) {
        if (a.shape.values != a.shape.elements || a.shape.values % 3 != 0)
            add(a.position, what + "\"" + a.name + "\" is not three indices per triangle");
        if (!a.whole_numbers)
            add(a.position, what + "\"" + a.name + "\" holds values that are not indices");
        else if (a.shape.values > 0 && a.max >= static_cast<double>(limit))
            add(a.position, what + "\"" + a.name + "\" index " + num(a.max) + " is outside the " +
                                num(double(limit)) + " " + of);
    };
    triples(*v);
    std::uint64_t vertices = v->shape.elements;
    indices(*t, vertices, "vertices");
    const ArrayData* ti = g.array("triangles_uv");
    const ArrayData* uv = g.array("uv_tex");
    if (uv) {
        // Coordinates are stored flat, not as grouped pairs, so their number is values / 2 here
        // and below, unlike the vertices and normals, which are counted by elements.
        if (uv->shape.values % 2 != 0 || uv->shape.values != uv->shape.elements)
            add(uv->position, what + "\"uv_tex\" is not u v pairs");
        if (!uv->finite) add(uv->position, what + "\"uv_tex\" holds numbers that are not finite");
        if (beyond_float(*uv))
            add(uv->position, what + "\"uv_tex\" holds numbers a 32-bit float cannot hold");
    }
    if (ti) {
        if (!uv) add(ti->position, what + "\"triangles_uv\" without \"uv_tex\"");
        // Both index lists are read corner by corner, so they must be equally long; they may point
        // at different entries.
        if (ti->shape.values != t->shape.values)
            add(ti->position, what + "\"triangles_uv\" has " + num(double(ti->shape.values)) +
                                  " indices for " + num(double(t->shape.values)) +
                                  " triangle indices");
        // Without "uv_tex" the limit is 0, so any index at all is out of range and is reported
        // beside the missing array. When there is no "triangles_uv", the coordinates go with the
        // vertices instead and must match them in number.
        indices(*ti, uv ? uv->shape.values / 2 : 0, "texture coordinates");
    } else if (uv && uv->shape.values / 2 != vertices) {
        add(uv->position, what + num(double(uv->shape.values / 2)) + " texture coordinates for " +
                              num(double(vertices)) + " vertices");
    }
    const ArrayData* ni = g.array("triangles_norm");
    const ArrayData* n = g.array("normals");
    if (n) triples(*n);
    // The same two layouts as for texture coordinates: through an index list of their own, or one
    // normal per vertex.
    if (ni) {
        if (!n) add(ni->position, what + "\"triangles_norm\" without \"normals\"");
        if (ni->shape.values != t->shape.values)
            add(ni->position, what + "\"triangles_norm\" has " + num(double(ni->shape.values)) +
                                  " indices for " + num(double(t->shape.values)) +
                                  " triangle indices");
        indices(*ni, n ? n->shape.elements : 0, "normals");
    } else if (n && n->shape.elements != vertices) {
        add(n->position, what + num(double(n->shape.elements)) + " normals for " +
                             num(double(vertices)) + " vertices");
    }
    if (const ArrayData* c = g.array("vcolors")) {
        triples(*c);
        // Vertex colours have no index list, so one per vertex is the only layout accepted.
        if (c->shape.elements != vertices)
            add(c->position, what + num(double(c->shape.elements)) + " vertex colours for " +
                                 num(double(vertices)) + " vertices");
    }
}

// Reads the six numbers first, then tests the knots and the control points against them, and
// leaves the trim to check_trims. Only a missing number or array ends the check early; other
// problems are noted and the checks go on.
void Checker::check_nurbs(const ObjectRecord& o) {
    const GeometryRecord& g = o.geometry;
    std::string what = "object \"" + o.name + "\": ";
    // Slots 0 to 3 hold the domain and slots 4 and 5 the u and v orders; the code below relies on
    // this order of names.
    double values[6];
    const char* names[6] = {"umin", "umax", "vmin", "vmax", "uorder", "vorder"};
    for (int i = 0; i < 6; ++i) {
        const Param* p = g.param(names[i]);
        if (!p || !p->numbers(1) || !std::isfinite(p->number(0))) {
            add(p ? p->position : g.position,
                what + "\"" + names[i] + "\" missing or not a finite number");
            return;
        }
        values[i] = p->number(0);
    }
    // Equal bounds count as an empty domain and are reported like reversed ones.
    if (!(values[0] < values[1]) || !(values[2] < values[3]))
        add(g.position, what + "empty or reversed domain u " + num(values[0]) + ".." +
                            num(values[1]) + ", v " + num(values[2]) + ".." + num(values[3]));
    for (int i = 4; i < 6; ++i)
        if (values[i] < 1 || values[i] != std::floor(values[i]))
            add(g.param(names[i])->position,
                what + "\"" + names[i] + "\" is not a whole number >= 1");
    const ArrayData* uk = g.array("uknot");
    const ArrayData* vk = g.array("vknot");
    const ArrayData* pw = g.array("Pw");
    if (!uk || !vk || !pw) {
        add(g.position, what + "NURBS surface without \"uknot\", \"vknot\" or \"Pw\"");
        return;
    }
    for (const ArrayData* k : {uk, vk}) {
        if (!k->finite)
            add(k->position, what + "\"" + k->name + "\" holds numbers that are not finite");
        if (!k->non_decreasing) add(k->position, what + "\"" + k->name + "\" decreases");
    }
    // A spline has as many knots as control points plus its order, so 8 knots of order 4 give 4
    // points. Worked out in double so that too few knots give a negative number and not a huge
    // unsigned one.
    double nu = double(uk->shape.values) - values[4];
    double nv = double(vk->shape.values) - values[5];
    // A curve of order 4 needs at least 4 control points in its direction, which means at least 8
    // knots.
    if (nu < values[4] || nv < values[5])
        add(g.position, what + "fewer control points than the order (" +
                            num(double(uk->shape.values)) + " u knots for order " + num(values[4]) +
                            ", " + num(double(vk->shape.values)) + " v knots for order " +
                            num(values[5]) + ")");
    // Four values per point, in a grid of nu by nv: 8 u knots of order 4 and 6 v knots of order 3
    // give 4 x 3 points, so 48 values. The grid is compared only when both counts are positive,
    // because two negative ones would multiply to a plausible number.
    if (pw->shape.values % 4 != 0)
        add(pw->position, what + "\"Pw\" is not x y z w per control point");
    else if (nu > 0 && nv > 0 && double(pw->shape.values / 4) != nu * nv)
        add(pw->position, what + num(double(pw->shape.values / 4)) +
                              " control points where the knots and orders give " + num(nu) + " x " +
                              num(nv));
    if (!pw->finite)
        add(pw->position, what + "\"Pw\" holds numbers that are not finite");
    else if (beyond_float(*pw))
        add(pw->position, what + "\"Pw\" holds numbers a 32-bit float cannot hold");
    else if (pw->shape.values >= 4 && !(pw->component_min[3] > 0))
        add(pw->position, what + "\"Pw\" has a weight that is not positive");
    static const std::set<std::string> known = {
        "uknot",       "vknot",    "Pw",       "trim_nedges", "trim_inside", "edge_order",
        "edge_nknots", "edge_min", "edge_max", "edge_knot",   "edge_uvw"};
    for (const auto& [name, a] : g.arrays)
        if (!known.count(name)) add(a.position, what + "unknown array \"" + name + "\"");
    check_trims(g, values[0], values[1], values[2], values[3]);
}

// Takes the trim apart level by level: loops, edges per loop, then the knots and points of all
// edges laid end to end in "edge_knot" and "edge_uvw". Each count is proved against the array it
// describes, and a mismatch returns at once, since the later loops index by these counts without
// testing bounds. The domain is used only at the end, to see whether the curves stay inside it.
void Checker::check_trims(const GeometryRecord& g, double umin, double umax, double vmin,
                          double vmax) {
    static const char* names[8] = {"trim_nedges", "trim_inside", "edge_order", "edge_nknots",
                                   "edge_min",    "edge_max",    "edge_knot",  "edge_uvw"};
    const ArrayData* a[8];
    int present = 0;
    // Fills the table and counts the arrays in one go. None at all means an untrimmed surface,
    // which is fine; a partial set is not.
    for (int i = 0; i < 8; ++i) present += (a[i] = g.array(names[i])) != nullptr;
    if (present == 0) return;
    if (present != 8) {
        add(g.position, "trim without all of its eight arrays");
        return;
    }
    const ArrayData &nedges = *a[0], &inside = *a[1], &order = *a[2], &nknots = *a[3],
                    &emin = *a[4], &emax = *a[5], &knots = *a[6], &uvw = *a[7];
    auto size = [](const ArrayData& x) { return x.values.size(); };
    // These values serve as counts and are cast to integers further down, so a fraction here ends
    // the check.
    for (const ArrayData* x : {&nedges, &order, &nknots})
        if (!x->whole_numbers) {
            add(x->position, "\"" + x->name + "\" holds values that are not counts");
            return;
        }
    for (const ArrayData* x : {&emin, &emax, &knots, &uvw})
        if (!x->finite) add(x->position, "\"" + x->name + "\" holds numbers that are not finite");
    if (size(inside) != size(nedges))
        add(inside.position, num(double(size(inside))) + " inside flags for " +
                                 num(double(size(nedges))) + " trim loops");
    // The loops together own all edges: loops of 1 and 4 edges need 5 entries in each per-edge
    // array. Summed in double, so large counts do not wrap around.
    double edges = 0;
    for (double n : nedges.values) edges += n;
    for (const ArrayData* x : {&order, &nknots, &emin, &emax})
        if (double(size(*x)) != edges) {
            add(x->position, "\"" + x->name + "\" has " + num(double(size(*x))) + " entries for " +
                                 num(edges) + " trim edges");
            return;
        }
    // Each edge adds its knots, and its knots less its order as points: order 3 with 7 knots adds
    // 7 knots and 4 points.
    double total_knots = 0, total_points = 0;
    for (std::size_t e = 0; e < size(order); ++e) {
        total_knots += nknots.values[e];
        total_points += nknots.values[e] - order.values[e];
        // At least twice the order in knots means at least as many points as the order. This also
        // keeps the knots that the sampling below reads, at order - 1 and at the point count,
        // within the edge.
        if (order.values[e] < 1 || nknots.values[e] < 2 * order.values[e]) {
            add(order.position, "trim edge " + num(double(e)) + ": " + num(nknots.values[e]) +
                                    " knots for order " + num(order.values[e]));
            return;
        }
        if (emin.values[e] > emax.values[e])
            add(emin.position, "trim edge " + num(double(e)) + ": range reversed");
    }
    // Must hold before the next loop, which walks this array by the counts alone.
    if (double(size(knots)) != total_knots) {
        add(knots.position, "\"edge_knot\" has " + num(double(size(knots))) +
                                " knots where the counts give " + num(total_knots));
        return;
    }
    // k is the first knot of the current edge. Comparison starts at the second knot of each edge,
    // because the knots of a new edge may begin lower than the last ones ended.
    std::size_t k = 0;
    for (std::size_t e = 0; e < size(order); ++e) {
        std::size_t n = static_cast<std::size_t>(nknots.values[e]);
        for (std::size_t i = 1; i < n; ++i)
            if (knots.values[k + i] < knots.values[k + i - 1]) {
                add(knots.position, "trim edge " + num(double(e)) + ": knots decrease");
                break;
            }
        k += n;
    }
    // Three values per point, u, v and weight; the sampling below relies on the total to stay
    // within the array.
    if (size(uvw) % 3 != 0 || double(size(uvw) / 3) != total_points) {
        add(uvw.position, "\"edge_uvw\" has " + num(double(size(uvw))) +
                              " values where the knots and orders give " + num(total_points) +
                              " points of three");
        return;
    }
    // The curves, not their control polygons, must stay inside: a circle of a rational curve
    // has control points beyond the domain that it touches. Each edge is sampled over its range.
    double tu = 1e-6 * (umax - umin) + 1e-9, tv = 1e-6 * (vmax - vmin) + 1e-9;
    std::size_t outside = 0, bad_weight = 0;
    // Written as not greater than zero so that NaN counts as bad too.
    for (std::size_t i = 0; i + 2 < size(uvw); i += 3)
        if (!(uvw.values[i + 2] > 0)) ++bad_weight;
    std::size_t first_knot = 0, first_point = 0;
    // Sampling waits for all weights to be positive: a rational point is divided by its summed
    // weight, which other weights could bring to zero. With a bad weight the loop is skipped and
    // only the weights are reported.
    for (std::size_t e = 0; e < size(order) && bad_weight == 0; ++e) {
        int o = static_cast<int>(order.values[e]);
        std::size_t n = static_cast<std::size_t>(nknots.values[e]);
        std::size_t points = n - static_cast<std::size_t>(o);
        const double* kn = knots.values.data() + first_knot;
        // An edge of higher order is not sampled, but its knots and points are still stepped over
        // below so that the next edge starts in the right place.
        if (o <= 32) {
            // A curve is defined only between the knots at order - 1 and at the point count, so
            // the edge's own range is clipped to that: for order 3 with 7 knots, between knots 2
            // and 4. If the two ranges do not meet, t0 exceeds t1 and nothing is sampled.
            double t0 = std::max(emin.values[e], kn[o - 1]),
                   t1 = std::min(emax.values[e], kn[points]);
            const int samples = 16;
            // Sixteen steps make 17 points, both ends included.
            for (int s = 0; s <= samples && t0 <= t1; ++s) {
                double t = t0 + (t1 - t0) * s / samples;
                auto p = curve_point(kn, o, uvw.values.data() + 3 * first_point, points, t);
                // The margins let a curve that runs along the border stray by rounding: for a
                // domain 0..1 they are 1.001e-6. The constant part keeps a very small domain from
                // having almost no margin.
                if (p[0] < umin - tu || p[0] > umax + tu || p[1] < vmin - tv || p[1] > vmax + tv) {
                    ++outside;
                    // One point outside is enough, so the total counts curves and not samples.
                    break;
                }
            }
        }
        first_knot += n;
        first_point += points;
    }
    if (outside)
        add(uvw.position, num(double(outside)) + " trim curves leave the domain u " + num(umin) +
                              ".." + num(umax) + ", v " + num(vmin) + ".." + num(vmax));
    if (bad_weight) add(uvw.position, num(double(bad_weight)) + " trim weights not positive");
}

}  // namespace

// Keeps the problems found before a syntax error and puts the error after them, flagged as syntax
// so that format_problem can mark it. An empty list means that no problem was found.
std::vector<Problem> check_scene(Input& input) {
    Checker checker;
    SyntaxError error;
    if (!walk_scene(input, checker, WalkOptions(), error))
        checker.problems.push_back({error.position, error.message, true});
    return checker.problems;
}

namespace {

// Passes the bytes through and keeps the first few, where the header is.
class HeaderWatch : public Input {
  public:
    // Keeps only a reference, so the inner input must outlive the watch.
    explicit HeaderWatch(Input& inner) : inner_(inner) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t got = inner_.read(buffer, size);
        // Adds up over several reads until 256 bytes are kept, as a caller may ask for the header
        // in small pieces.
        if (first_.size() < kKept) first_.append(buffer, std::min(got, kKept - first_.size()));
        return got;
    }
    std::string read_error() const override { return inner_.read_error(); }
    const std::string& first() const { return first_; }

  private:
    static constexpr std::size_t kKept = 256;
    Input& inner_;
    std::string first_;
};

bool id_line(const std::string& line) {
    const std::string start = "//---id:", end = "---";
    // A length of 11 would be the two markers with nothing between, so at least one digit is
    // required: "//---id:42---" leaves "42".
    if (line.size() <= start.size() + end.size() || line.compare(0, start.size(), start) != 0 ||
        line.compare(line.size() - end.size(), end.size(), end) != 0)
        return false;
    const std::string digits = line.substr(start.size(), line.size() - start.size() - end.size());
    // At most ten characters, all digits, is settled before stoull runs, so it can neither throw
    // nor overflow. The largest id taken is that of a signed 32-bit integer.
    return digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string::npos &&
           std::stoull(digits) <= 2147483647ull;
}

// The first header line that is not what the library writes, as a problem; none when all are.
std::optional<Problem> header_problem(const std::string& first) {
    if (first.empty()) return Problem{{1, 1}, "empty file: no scene in it", false};
    const char* lines[4] = {"//---quorin:dal:7---", "//---import:dal:1---", nullptr,
                            "// This is a RayDeck scene file"};
    std::size_t at = 0;
    for (std::uint64_t n = 0; n < 4; ++n) {
        const std::size_t end = first.find('\n', at);
        const std::string line =
            first.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const bool fits = lines[n] ? line == lines[n] : id_line(line);
        // A line must also end in a newline: a header that stops short at the end of the kept
        // bytes is refused even when its text fits.
        if (!fits || end == std::string::npos) {
            if (n == 0)
                return Problem{{1, 1},
                               std::string("no scene header: the file does not begin with \"") +
                                   lines[0] + "\"",
                               false};
            return Problem{{n + 1, 1},
                           "the scene header's line " + std::to_string(n + 1) + " is not \"" +
                               (lines[n] ? lines[n] : "//---id:N---") + "\"",
                           false};
        }
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::vector<Problem> check_scene_with_header(Input& input) {
    HeaderWatch watch(input);
    // The walk must run before watch.first() is looked at, because its reads are what fill the
    // watch. The header problem then goes to the front, ahead of what the walk found.
    std::vector<Problem> problems = check_scene(watch);
    if (const std::optional<Problem> header = header_problem(watch.first()))
        problems.insert(problems.begin(), *header);
    return problems;
}

std::vector<Problem> check_scene_file(const std::string& path) {
    FileInput input(path);
    if (!input.ok()) return {{Position(), "cannot read " + path + ": " + input.error(), false}};
    std::vector<Problem> problems = check_scene_with_header(input);
    // A read can fail midway, so this is asked after the walk. The list is then replaced by the
    // read error alone, since the other problems would describe a scene cut short.
    if (!input.read_error().empty())
        return {{Position(), "cannot read " + path + ": " + input.read_error(), false}};
    return problems;
}

std::string format_problem(const Problem& p) {
    return "line " + std::to_string(p.position.line) + ", column " +
           std::to_string(p.position.column) + (p.syntax ? ": syntax error: " : ": ") + p.message;
}

}  // namespace scene_reader
