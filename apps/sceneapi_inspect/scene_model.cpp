#include "scene_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

#include "scene_source.h"
#include "terminal_text.h"

namespace inspect {
namespace {

using namespace scene_reader;

const std::vector<double>* values(const GeometryRecord& g, const char* name) {
    const ArrayData* a = g.array(name);
    return a ? &a->values : nullptr;
}

// A mesh of the scene to one with a single index: corners are split where the normal or
// texture-coordinate index differs from the vertex index.
bool convert_triangles(const GeometryRecord& g, ModelMesh& m, std::uint64_t& left_out) {
    const auto* v = values(g, "vertices");
    const auto* t = values(g, "triangles");
    // False means vertices or triangles are missing. True can still leave an empty mesh, which
    // geometry_mesh turns away.
    if (!v || !t) return false;
    const auto* n = values(g, "normals");
    const auto* ni = values(g, "triangles_norm");
    const auto* uv = values(g, "uv_tex");
    const auto* ti = values(g, "triangles_uv");
    std::size_t nv = v->size() / 3, nn = n ? n->size() / 3 : 0, nuv = uv ? uv->size() / 2 : 0;
    // An index array counts only if it matches the triangle array in length. If it is present with
    // another length, the by-vertex case is ruled out too and the attribute is dropped.
    bool normals_by_index = n && ni && ni->size() == t->size();
    bool normals_by_vertex = n && !ni && nn == nv;
    bool uvs_by_index = uv && ti && ti->size() == t->size();
    bool uvs_by_vertex = uv && !ti && nuv == nv;
    bool split = normals_by_index || uvs_by_index;
    // NaN fails the first comparison, so an accepted value can be cast to an integer.
    auto index_ok = [](double i, std::size_t limit) { return i >= 0 && i < double(limit); };
    // With shared indices the vertex arrays are copied whole, unused and non-finite vertices
    // included, so vertex numbers stay the same.
    if (!split) {
        for (double x : *v) m.positions.push_back(float(x));
        if (normals_by_vertex)
            for (std::size_t i = 0; i < 3 * nv; ++i) m.normals.push_back(float((*n)[i]));
        if (uvs_by_vertex)
            for (std::size_t i = 0; i < 2 * nv; ++i) m.uvs.push_back(float((*uv)[i]));
    }
    for (std::size_t k = 0; k + 2 < t->size(); k += 3) {
        bool ok = true;
        for (std::size_t c = 0; c < 3; ++c) {
            ok = ok && index_ok((*t)[k + c], nv);
            // The vertex is read only once its index has passed the range check.
            if (ok) {
                std::size_t vi = static_cast<std::size_t>((*t)[k + c]);
                ok = std::isfinite((*v)[3 * vi]) && std::isfinite((*v)[3 * vi + 1]) &&
                     std::isfinite((*v)[3 * vi + 2]);
            }
            if (normals_by_index) ok = ok && index_ok((*ni)[k + c], nn);
            if (uvs_by_index) ok = ok && index_ok((*ti)[k + c], nuv);
        }
        // All three corners are checked before anything is written, so a bad triangle leaves no
        // partial data, only a higher count.
        if (!ok) {
            ++left_out;
            continue;
        }
        for (std::size_t c = 0; c < 3; ++c) {
            std::size_t vi = static_cast<std::size_t>((*t)[k + c]);
            if (!split) {
                m.indices.push_back(static_cast<std::uint32_t>(vi));
                continue;
            }
            // Taken before the position is pushed: with 9 floats stored, the next corner gets
            // index 3. Corners are not merged, so two triangles give six vertices even if they
            // share an edge.
            m.indices.push_back(static_cast<std::uint32_t>(m.positions.size() / 3));
            for (int d = 0; d < 3; ++d) m.positions.push_back(float((*v)[3 * vi + d]));
            if (normals_by_index || normals_by_vertex) {
                // When only the texture coordinates have their own indices, normals still follow
                // the vertex index.
                std::size_t i = normals_by_index ? static_cast<std::size_t>((*ni)[k + c]) : vi;
                for (int d = 0; d < 3; ++d) m.normals.push_back(float((*n)[3 * i + d]));
            }
            if (uvs_by_index || uvs_by_vertex) {
                std::size_t i = uvs_by_index ? static_cast<std::size_t>((*ti)[k + c]) : vi;
                for (int d = 0; d < 2; ++d) m.uvs.push_back(float((*uv)[2 * i + d]));
            }
        }
    }
    if (!m.normals.empty() && m.normals.size() != m.positions.size()) m.normals.clear();
    // glTF wants unit normals; the scene's are taken as directions.
    for (std::size_t i = 0; i + 2 < m.normals.size(); i += 3) {
        float* n = &m.normals[i];
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero or non-finite length has no
        // usable direction and gets +Z.
        if (length > 0 && std::isfinite(length)) {
            n[0] /= length, n[1] /= length, n[2] /= length;
        } else {
            n[0] = 0, n[1] = 0, n[2] = 1;
        }
    }
    if (!m.uvs.empty() && m.uvs.size() / 2 != m.positions.size() / 3) m.uvs.clear();
    return true;
}

// A NURBS face's record held until the whole file is read, in the least room: its arrays and
// one-number parameters as runs of one vector, named. The reader's record spends far more on
// the map nodes, tokens and statistics of its many small arrays than on their numbers, and a
// board holds thousands of faces at once. Only what the tessellator reads is kept.
class PackedGeometry {
  public:
    explicit PackedGeometry(const GeometryRecord& g) : type_(g.type) {
        for (const auto& a : g.arrays)
            add(a.first, a.second.values, a.second.finite ? kArray : kBroken);
        for (const auto& p : g.params) {
            if (p.second.numbers(1))
                add(p.first, {p.second.number(0)}, kNumber);
            else
                add(p.first, {}, kNotNumber);
        }
        numbers_.shrink_to_fit();
        entries_.shrink_to_fit();
    }
    GeometryRecord unpack() const {
        GeometryRecord g;
        g.type = type_;
        std::size_t at = 0;
        for (const Entry& e : entries_) {
            auto first = numbers_.begin() + std::ptrdiff_t(at);
            auto last = first + std::ptrdiff_t(e.count);
            at += e.count;
            if (e.kind == kArray || e.kind == kBroken) {
                ArrayData& a = g.arrays[e.name];
                a.name = e.name;
                a.finite = e.kind == kArray;
                a.kept = true;
                a.values.assign(first, last);
                continue;
            }
            Param& p = g.params[e.name];
            p.name = e.name;
            Token t;
            t.kind = e.kind == kNumber ? TokenKind::Number : TokenKind::Word;
            if (e.kind == kNumber) t.number = *first;
            p.values.push_back(t);
        }
        return g;
    }
    void clear() { *this = PackedGeometry(); }

  private:
    PackedGeometry() = default;
    enum Kind : unsigned char { kArray, kBroken, kNumber, kNotNumber };
    struct Entry {
        std::string name;
        std::size_t count;
        Kind kind;
    };
    void add(const std::string& name, const std::vector<double>& values, Kind kind) {
        entries_.push_back({name, values.size(), kind});
        numbers_.insert(numbers_.end(), values.begin(), values.end());
    }
    std::string type_;
    std::vector<Entry> entries_;
    std::vector<double> numbers_;
};

class Collector : public SceneVisitor {
  public:
    explicit Collector(SceneModel& m) : m_(m) {
        // Node 0 is the root. It goes on the stack at once because the callbacks read open_.back()
        // unchecked.
        m_.nodes.emplace_back();
        m_.nodes[0].name = "scene";
        open_.push_back({0, false, 0});
    }

    void module(const ModuleRecord& r) override {
        for (const Param& p : r.params) {
            if (p.name == "meter_scale" && p.numbers(1) && std::isfinite(p.number(0)) &&
                p.number(0) > 0)
                m_.meter_scale = p.number(0);
            if (p.name == "import_up_vector" && p.numbers(1)) m_.up_vector = to_int(p.number(0));
        }
    }
    void material(const MaterialRecord& r) override { named_[r.name] = add_material(r); }
    void begin_group(const std::string& name, bool, Position) override {
        int node = add_node(name);
        open_.push_back({node, false, 0});
    }
    void end_group(Position) override {
        if (open_.size() > 1) open_.pop_back();
    }
    void transform(const Matrix& t, bool replace, Position) override {
        ModelNode& n = m_.nodes[static_cast<std::size_t>(open_.back().node)];
        n.local = replace ? t : multiply(n.local, t);
    }
    void animation(const AnimationRecord& a) override {
        if (a.type == "deformable") open_.back().deformable = true;
    }
    void camera(const CameraRecord& c) override {
        if (!m_.camera) m_.camera = c;
    }
    void object(const ObjectRecord& o) override;
    void tessellate(const TessellationOptions& options);

  private:
    struct Part {
        std::array<double, 3> min{1e300, 1e300, 1e300}, max{-1e300, -1e300, -1e300};
    };
    struct Pending {
        PackedGeometry geometry;
        std::string name;
        int part;                 // the group it is written in
        std::vector<int> placed;  // the groups that place it by instances, if any
        int mesh;
    };
    struct Open {
        int node;
        bool deformable;  // a group of frame meshes: only the first frame is shown
        int frames;
    };
    int add_node(const std::string& name) {
        int index = static_cast<int>(m_.nodes.size());
        m_.nodes.emplace_back();
        m_.nodes.back().name = name;
        m_.nodes[static_cast<std::size_t>(open_.back().node)].children.push_back(index);
        return index;
    }
    int add_material(const MaterialRecord& r) {
        ModelMaterial mm;
        mm.name = r.name;
        mm.kind = r.kind == MaterialKind::None ? MaterialKind::Other : r.kind;
        mm.color = r.color;
        for (float& c : mm.color)
            if (!std::isfinite(c)) c = 0.5f;
        m_.materials.push_back(mm);
        return static_cast<int>(m_.materials.size()) - 1;
    }
    int geometry_mesh(const GeometryRecord& g, const std::string& name) {
        ModelMesh mesh;
        if (g.type == "instance") {
            const Param* id = g.param("id");
            if (!id || !id->numbers(1)) return -1;
            auto it = definitions_.find(id->number(0));
            return it == definitions_.end() ? -1 : it->second;
        }
        if (g.type == "triangles") {
            if (!convert_triangles(g, mesh, m_.triangles_left_out)) return -1;
        } else if (g.type == "nurbs") {
            // Tessellated once the whole file is read, when the size of its part is known.
            ++m_.surfaces;
            parts_[open_.back().node];
            m_.meshes.emplace_back();
            pending_.push_back(
                {PackedGeometry(g), name, open_.back().node, {}, int(m_.meshes.size()) - 1});
            pending_of_mesh_[pending_.back().mesh] = pending_.size() - 1;
            return pending_.back().mesh;
        } else {
            return -1;
        }
        if (mesh.indices.empty()) return -1;
        m_.meshes.push_back(std::move(mesh));
        return static_cast<int>(m_.meshes.size()) - 1;
    }
    // An instance of a NURBS face makes the open group one of the face's parts.
    void placed(int mesh) {
        auto it = pending_of_mesh_.find(mesh);
        if (it == pending_of_mesh_.end()) return;
        std::vector<int>& groups = pending_[it->second].placed;
        if (groups.empty() || groups.back() != open_.back().node)
            groups.push_back(open_.back().node);
        parts_[open_.back().node];
    }

    SceneModel& m_;
    std::vector<Open> open_;
    std::map<std::string, int> named_;
    std::map<double, int> definitions_;
    std::map<int, Part> parts_;
    std::vector<Pending> pending_;
    std::map<int, std::size_t> pending_of_mesh_;
};

ModelMesh compact(const ModelMesh& m) {
    ModelMesh c;
    c.positions.assign(m.positions.begin(), m.positions.end());
    c.normals.assign(m.normals.begin(), m.normals.end());
    c.uvs.assign(m.uvs.begin(), m.uvs.end());
    c.indices.assign(m.indices.begin(), m.indices.end());
    return c;
}

// Runs work(k) for k in [0, count) on every core.
template <typename Work>
void on_every_core(std::size_t count, const Work& work) {
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t k = next++; k < count; k = next++) work(k);
    };
    unsigned threads =
        std::max(1u, std::min(std::thread::hardware_concurrency(), unsigned(count / 16 + 1)));
    std::vector<std::thread> pool;
    for (unsigned k = 1; k < threads; ++k) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}

// The faces on every core, each into its own mesh; then the nodes of faces that gave no
// triangles lose their mesh. A tolerance relative to the part's size takes that size from a
// coarse first tessellation of its faces: a face's control points may reach far beyond its
// trim (a plane is often a large square cut down to its outline). A face defined once and
// placed by instances, as an assembly's are, belongs to the groups that place it, measured in
// its own units as a face written in its group is; if several place it, the smallest sets its
// tolerance, so that no placement is coarser than its own part asks.
void Collector::tessellate(const TessellationOptions& options) {
    std::vector<char> failed(pending_.size(), 0);
    for (Pending& p : pending_)
        if (p.placed.empty()) p.placed.push_back(p.part);
    if (!(options.chord > 0)) {
        std::vector<Part> boxes(pending_.size());
        on_every_core(pending_.size(), [&](std::size_t k) {
            Tolerance coarse;
            coarse.chord = 1e300;  // the angle alone
            coarse.angle = 1;
            ModelMesh mesh;
            if (!tessellate_nurbs(pending_[k].geometry.unpack(), mesh, coarse)) return;
            for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
                for (std::size_t d = 0; d < 3; ++d) {
                    boxes[k].min[d] = std::min(boxes[k].min[d], double(mesh.positions[i + d]));
                    boxes[k].max[d] = std::max(boxes[k].max[d], double(mesh.positions[i + d]));
                }
        });
        for (std::size_t k = 0; k < pending_.size(); ++k)
            for (int group : pending_[k].placed) {
                Part& part = parts_.at(group);
                for (std::size_t d = 0; d < 3; ++d) {
                    part.min[d] = std::min(part.min[d], boxes[k].min[d]);
                    part.max[d] = std::max(part.max[d], boxes[k].max[d]);
                }
            }
    }
    // parts_ is only read from here on: every part was made while reading.
    on_every_core(pending_.size(), [&](std::size_t k) {
        Pending& p = pending_[k];
        Tolerance tolerance;
        tolerance.angle = options.angle;
        tolerance.chord = options.chord;
        if (!(tolerance.chord > 0)) {
            double size = 0;
            for (int group : p.placed) {
                const Part& part = parts_.at(group);
                double d2 = 0;
                for (std::size_t i = 0; i < 3; ++i)
                    d2 += (part.max[i] - part.min[i]) * (part.max[i] - part.min[i]);
                double s = std::sqrt(d2);
                if (std::isfinite(s) && s > 0 && (size == 0 || s < size)) size = s;
            }
            if (size > 0) tolerance.chord = options.relative_chord * size;
        }
        ModelMesh& mesh = m_.meshes[std::size_t(p.mesh)];
        failed[k] = !tessellate_nurbs(p.geometry.unpack(), mesh, tolerance);
        p.geometry.clear();  // its mesh made, the face's record is no longer needed
    });
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        ModelMesh& mesh = m_.meshes[std::size_t(pending_[k].mesh)];
        // Copied here, at their size, the meshes leave the workers' heaps, which held them
        // scattered among their freed working storage and grown by doubling; emptied, those
        // heaps go back to the system before the preview builds its ray structure.
        mesh = compact(mesh);
        if (failed[k]) {
            ++m_.surfaces_left_out;
            mesh = ModelMesh();
        } else if (mesh.indices.empty()) {
            m_.surfaces_empty.push_back(pending_[k].name);
        }
    }
    for (ModelNode& n : m_.nodes)
        if (n.mesh >= 0 && m_.meshes[std::size_t(n.mesh)].indices.empty()) n.mesh = -1;
    pending_.clear();
}

void Collector::object(const ObjectRecord& o) {
    if (o.definition) {
        int mesh = geometry_mesh(o.geometry, o.name);
        if (o.id) definitions_[double(*o.id)] = mesh;
        return;
    }
    if (o.inline_material && o.inline_material->kind == MaterialKind::Light) {
        ModelLight light;
        light.name = o.name;
        light.type = o.inline_material->light_type;
        light.power = o.inline_material->power;
        light.color = o.inline_material->color;
        m_.lights.push_back(light);
        int node = add_node(o.name);
        m_.nodes[static_cast<std::size_t>(node)].local = o.transform;
        m_.nodes[static_cast<std::size_t>(node)].light = static_cast<int>(m_.lights.size()) - 1;
        return;
    }
    Open& group = open_.back();
    if (group.deformable && group.frames++ > 0) return;
    int mesh = geometry_mesh(o.geometry, o.name);
    if (mesh < 0) return;
    if (o.geometry.type == "instance") placed(mesh);
    int material = -1;
    if (o.inline_material) {
        material = add_material(*o.inline_material);
    } else {
        auto it = named_.find(o.material_use);
        if (it != named_.end()) material = it->second;
    }
    int node = add_node(o.name);
    ModelNode& n = m_.nodes[static_cast<std::size_t>(node)];
    n.local = o.transform;
    n.mesh = mesh;
    n.material = material;
}

}  // namespace

bool load_scene_model(const std::string& path, SceneModel& model, std::string& error,
                      const TessellationOptions& tessellation) {
    SceneSource source(path);
    if (!source.ok()) {
        error = source.error();
        return false;
    }
    model = SceneModel();
    Collector collector(model);
    WalkOptions options;
    options.keep_geometry = true;
    SyntaxError syntax;
    const bool read = walk_scene(source.input(), collector, options, syntax);
    if (!source.read_error().empty()) {
        error = source.read_error();
        return false;
    }
    if (source.empty()) {
        error = source.name() + ": empty file: no scene in it";
        return false;
    }
    if (!read) {
        error = source.name() + ": line " + std::to_string(syntax.position.line) + ", column " +
                std::to_string(syntax.position.column) + ": " + syntax.message;
        return false;
    }
    collector.tessellate(tessellation);
    return true;
}

std::string surface_summary(const SceneModel& model) {
    std::uint64_t empty = model.surfaces_empty.size();
    std::string s = std::to_string(model.surfaces) + " NURBS surfaces: " +
                    std::to_string(model.surfaces - empty - model.surfaces_left_out) +
                    " tessellated";
    if (empty) s += ", " + std::to_string(empty) + " gave no triangles";
    if (model.surfaces_left_out) s += ", " + std::to_string(model.surfaces_left_out) + " left out";
    return s;
}

void report_empty_surfaces(const SceneModel& model, std::ostream& err, const std::string& program) {
    for (const std::string& name : model.surfaces_empty) {
        const std::string shown = terminal_text::printable(name);
        err << program << ": NURBS surface \"" << shown
            << "\" gave no triangles: its trim loops enclose none of its domain\n";
    }
}

}  // namespace inspect
