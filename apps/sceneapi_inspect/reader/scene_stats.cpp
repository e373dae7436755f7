/*
 * Fills a SceneStats by walking the scene once with a visitor that adds to the counts as records
 * arrive. Group and transform calls keep a stack of accumulated matrices, and a placed object is
 * positioned with the matrix on top. Defined objects are reduced to a triangle count, a NURBS flag
 * and a local box, kept by id, so an instance costs one lookup and finds only definitions that
 * came before it. The bounds gather in scene units and are scaled in finish(), which has to run
 * after the walk.
 */
#include "scene_stats.h"

#include <cmath>

#include "nurbs_tessellate.h"

namespace scene_reader {
namespace {

struct Box {
    bool empty = true;
    std::array<double, 3> min{}, max{};
    void add(const std::array<double, 3>& p) {
        for (int i = 0; i < 3; ++i) {
            // A point with a NaN or infinite coordinate is dropped whole, before any axis is
            // touched, so one such value cannot spoil the bounds.
            if (!std::isfinite(p[i])) return;
        }
        for (int i = 0; i < 3; ++i) {
            min[i] = empty ? p[i] : std::min(min[i], p[i]);
            max[i] = empty ? p[i] : std::max(max[i], p[i]);
        }
        empty = false;
    }
};

struct Definition {
    std::uint64_t triangles = 0;
    bool nurbs = false;
    Box box;
};

class Counter : public SceneVisitor {
  public:
    explicit Counter(SceneStats& s) : s_(s) { transforms_.push_back(identity_matrix()); }

    void module(const ModuleRecord& m) override {
        for (const Param& p : m.params)
            if (p.name == "meter_scale" && p.numbers(1) && std::isfinite(p.number(0)))
                s_.meter_scale = p.number(0);
    }
    void material(const MaterialRecord& m) override { ++s_.materials[material_kind_name(m.kind)]; }
    void begin_group(const std::string&, bool, Position) override {
        ++s_.groups;
        // A group starts from its parent's accumulated matrix. The identity at the bottom stands
        // for the scene itself, so two nested groups give three entries and a depth of 2.
        transforms_.push_back(transforms_.back());
        s_.group_depth = std::max<std::uint64_t>(s_.group_depth, transforms_.size() - 1);
    }
    void end_group(Position) override {
        if (transforms_.size() > 1) transforms_.pop_back();
    }
    void transform(const Matrix& m, bool replace, Position) override {
        // Replacing drops only the group's own transforms: the entry below still holds those of
        // the enclosing groups. At scene level there is no entry below and the identity takes its
        // place.
        Matrix parent =
            transforms_.size() > 1 ? transforms_[transforms_.size() - 2] : identity_matrix();
        transforms_.back() = replace ? multiply(parent, m) : multiply(transforms_.back(), m);
    }
    void camera(const CameraRecord& c) override { s_.cameras.push_back(c.name); }
    void animation(const AnimationRecord& a) override {
        if (a.type == "deformable")
            ++s_.deformable_animations;
        else
            ++s_.animations;
    }
    void directive(const std::string& name, const std::string&, Position) override {
        if (name == "#error") ++s_.errors;
    }
    void object(const ObjectRecord& o) override;
    void finish() {
        if (bounds_.empty) return;
        s_.has_bounds = true;
        for (int i = 0; i < 3; ++i) {
            s_.min[i] = bounds_.min[i] * s_.meter_scale;
            s_.max[i] = bounds_.max[i] * s_.meter_scale;
        }
    }

  private:
    SceneStats& s_;
    std::vector<Matrix> transforms_;
    std::map<std::uint32_t, Definition> definitions_;
    Box bounds_;
};

void Counter::object(const ObjectRecord& o) {
    // A light is written as a placed object with a token mesh: it counts as a light only.
    if (!o.definition && o.inline_material && o.inline_material->kind == MaterialKind::Light) {
        ++s_.lights[o.inline_material->light_type];
        return;
    }
    Definition d;
    const GeometryRecord& g = o.geometry;
    if (g.type == "triangles") {
        ++s_.meshes;
        if (const ArrayData* t = g.array("triangles")) d.triangles = t->shape.values / 3;
        s_.triangles += d.triangles;
        // The extents per component are gathered while the array streams by, so the box does not
        // need the vertices to be stored.
        if (const ArrayData* v = g.array("vertices"); v && v->shape.values > 0) {
            d.box.add({v->component_min[0], v->component_min[1], v->component_min[2]});
            d.box.add({v->component_max[0], v->component_max[1], v->component_max[2]});
        }
    } else if (g.type == "nurbs") {
        ++s_.nurbs_surfaces;
        d.nurbs = true;
        if (const ArrayData* a = g.array("trim_nedges")) s_.trim_loops += a->shape.values;
        if (const ArrayData* a = g.array("edge_order")) s_.trim_curves += a->shape.values;
        // The trimmed face, tessellated: the control points' hull is that of the whole
        // surface, which a trim may cut down to a small part.
        SurfaceMesh mesh;
        if (tessellate_nurbs(g, mesh))
            for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
                d.box.add({mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]});
    } else if (g.type == "instance") {
        const Param* id = g.param("id");
        if (id && id->numbers(1)) {
            // The copy brings the definition's triangles, flag and box. An unknown id leaves d
            // empty, and the object still counts as placed.
            auto it = definitions_.find(to_u32(id->number(0)));
            if (it != definitions_.end()) d = it->second;
        }
    }
    if (o.definition) {
        ++s_.definitions;
        if (o.id) definitions_[*o.id] = d;
        return;
    }
    if (o.inline_material) ++s_.inline_materials;
    ++s_.placed_objects;
    if (g.type == "instance") ++s_.instances;
    s_.placed_triangles += d.triangles;
    if (d.nurbs) ++s_.placed_nurbs;
    if (d.box.empty) return;
    Matrix world = multiply(transforms_.back(), o.transform);
    // All eight corners are needed because a rotation can make any of them the extreme one. The
    // bits pick max or min per axis: corner 5 (binary 101) takes max x, min y, max z.
    for (int corner = 0; corner < 8; ++corner) {
        std::array<double, 3> p{corner & 1 ? d.box.max[0] : d.box.min[0],
                                corner & 2 ? d.box.max[1] : d.box.min[1],
                                corner & 4 ? d.box.max[2] : d.box.min[2]};
        bounds_.add(transform_point(world, p));
    }
}

}  // namespace

bool scene_stats(Input& input, SceneStats& stats, SyntaxError& error) {
    stats = SceneStats();
    Counter counter(stats);
    bool ok = walk_scene(input, counter, WalkOptions(), error);
    // Also run after a failed walk, so the bounds cover what was placed before the error.
    counter.finish();
    return ok;
}

}  // namespace scene_reader
