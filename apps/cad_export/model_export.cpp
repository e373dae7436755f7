#include "model_export.h"

#include <BRepBndLib.hxx>

#include <cmath>

#include "host_calls.h"
#include "host_text.h"
#include "occ_guard.h"

namespace cad {

const char* const kCameraName = "cad_export view";

namespace {

// The bounding box of every placement, each part's box moved to where the tree puts it.
void add_placed_bounds(const std::vector<TreeNode>& nodes, const gp_Trsf& parent,
                       const std::vector<Bnd_Box>& part_boxes, Bnd_Box& bounds) {
    for (const TreeNode& node : nodes) {
        const gp_Trsf placed = parent * node.location;
        if (node.part >= 0 && !part_boxes[node.part].IsVoid())
            bounds.Add(part_boxes[node.part].Transformed(placed));
        add_placed_bounds(node.children, placed, part_boxes, bounds);
    }
}

bool is_identity(const gp_Trsf& t) {
    for (int row = 1; row <= 3; ++row)
        for (int column = 1; column <= 4; ++column)
            if (t.Value(row, column) != (row == column ? 1.0 : 0.0)) return false;
    return true;
}

std::string face_label(const Part& part, int face) {
    return "part \"" + part.name + "\" face " + std::to_string(face);
}

void prepare_meshes(const std::vector<std::vector<StyledFace>>& faces,
                    const std::vector<std::vector<unsigned>>& styles,
                    const std::vector<std::vector<int>>& to_mesh, const ModelTree& tree,
                    const MeshSettings& settings, PreparedModel& prepared, ExportStats& stats) {
    std::vector<TopoDS_Shape> shapes;
    for (std::size_t p = 0; p < faces.size(); ++p)
        for (int index : to_mesh[p]) shapes.push_back(faces[p][index].face);
    if (shapes.empty()) return;
    std::string error;
    if (!mesh_shapes(shapes, settings, error)) stats.problems.push_back("meshing failed: " + error);
    for (std::size_t p = 0; p < faces.size(); ++p) {
        std::vector<FaceProblem> problems;
        prepared.parts[p].meshes = gather_chunks(faces[p], styles[p], to_mesh[p], problems);
        for (const FaceProblem& problem : problems)
            stats.problems.push_back(face_label(tree.parts[p], problem.face) + ": " +
                                     problem.reason + "; left out");
        stats.faces_left_out += static_cast<int>(problems.size());
        for (const MeshChunk& chunk : prepared.parts[p].meshes) {
            const auto triangles = static_cast<long long>(chunk.triangles.size() / 3);
            stats.triangles += triangles;
            stats.placed_triangles += triangles * tree.parts[p].occurrences;
        }
    }
}

// In NURBS mode converts every face it can; the faces to mesh (all of them in mesh mode, else
// those the NURBS path cannot represent), per part.
std::vector<std::vector<int>> convert_faces(const std::vector<std::vector<StyledFace>>& faces,
                                            const std::vector<std::vector<unsigned>>& styles,
                                            const ModelTree& tree, const ExportOptions& options,
                                            PreparedModel& prepared, ExportStats& stats) {
    std::vector<std::vector<int>> to_mesh(faces.size());
    for (std::size_t p = 0; p < faces.size(); ++p) {
        for (int i = 0; i < static_cast<int>(faces[p].size()); ++i) {
            if (options.surfaces == SurfaceMode::Mesh) {
                to_mesh[p].push_back(i);
                continue;
            }
            NurbsPart surface;
            std::string reason;
            if (face_to_nurbs(faces[p][i].face, surface.face, reason)) {
                surface.style = styles[p][i];
                surface.face_number = i + 1;
                ++stats.surfaces;
                for (const TrimLoop& loop : surface.face.loops)
                    stats.trim_curves += static_cast<int>(loop.edges.size());
                stats.clamped_trim_poles += surface.face.clamped_poles;
                prepared.parts[p].surfaces.push_back(std::move(surface));
            } else {
                stats.problems.push_back(face_label(tree.parts[p], i + 1) + ": " + reason +
                                         "; meshed instead");
                ++stats.faces_meshed;
                to_mesh[p].push_back(i);
            }
        }
        if (options.progress) options.progress("converting", double(p + 1) / double(faces.size()));
    }
    return to_mesh;
}

}  // namespace

bool prepare_model(const CadModel& model, const ExportOptions& options, PreparedModel& prepared,
                   ExportStats& stats, std::string& error) {
    std::string failure;
    const bool ran = occ_guarded(failure, [&] {
        prepared.tree = collect_tree(model.doc, model.title);
        prepared.meter_scale = model.meter_scale;
    });
    if (!ran) return error = "the assembly structure could not be read: " + failure, false;
    const ModelTree& tree = prepared.tree;

    std::vector<Bnd_Box> part_boxes(tree.parts.size());
    std::vector<std::vector<StyledFace>> faces(tree.parts.size());
    std::vector<std::vector<unsigned>> styles(tree.parts.size());
    prepared.parts.resize(tree.parts.size());
    for (std::size_t p = 0; p < tree.parts.size(); ++p) {
        const Part& part = tree.parts[p];
        prepared.parts[p].name = part.name;
        prepared.parts[p].occurrences = part.occurrences;
        if (!occ_guarded(failure, [&] {
                BRepBndLib::Add(part.shape, part_boxes[p], Standard_False);
                faces[p] = styled_faces(model.doc, part);
            })) {
            stats.problems.push_back("part \"" + part.name + "\": " + failure + "; left out");
            faces[p].clear();
        }
        for (const StyledFace& face : faces[p])
            styles[p].push_back(prepared.styles.index(face.colour));
        stats.faces += static_cast<int>(faces[p].size());
        stats.placements += part.occurrences;
    }
    add_placed_bounds(tree.roots, gp_Trsf(), part_boxes, prepared.bounds);
    if (prepared.bounds.IsVoid() || stats.faces == 0)
        return error = "the model holds no faces", false;
    stats.parts = static_cast<int>(tree.parts.size());
    stats.model_size = std::sqrt(prepared.bounds.SquareExtent());

    const std::vector<std::vector<int>> to_mesh =
        convert_faces(faces, styles, tree, options, prepared, stats);
    MeshSettings settings;
    settings.linear_deflection = options.linear_deflection > 0
                                     ? options.linear_deflection
                                     : options.relative_deflection * stats.model_size;
    settings.angular_deflection = options.angular_deflection;
    settings.parallel = options.parallel;
    if (options.progress)
        settings.progress = [&options](double fraction) { options.progress("meshing", fraction); };
    prepare_meshes(faces, styles, to_mesh, tree, settings, prepared, stats);
    stats.materials = static_cast<int>(prepared.styles.styles().size());
    return true;
}

namespace {

class SceneWriter {
  public:
    SceneWriter(const PreparedModel& prepared, const ExportOptions& options)
        : prepared_(prepared), options_(options), defined_(prepared.parts.size()) {
        for (const PreparedPart& part : prepared.parts) placements_ += part.occurrences;
    }

    void write() {
        define_materials(prepared_.styles.styles());
        // Parts placed more than once are defined up front and placed by instance.
        for (std::size_t p = 0; p < prepared_.parts.size(); ++p)
            if (prepared_.parts[p].occurrences > 1)
                defined_[p] = write_part(prepared_.parts[p], false);
        for (const TreeNode& root : prepared_.tree.roots) write_node(root);
    }

  private:
    // One mesh or surface the library defined, and the material it is placed with.
    struct Written {
        unsigned id, material;
    };

    // The part's meshes and surfaces, in the order written.
    std::vector<Written> write_part(const PreparedPart& part, bool place) {
        std::vector<Written> written;
        for (const MeshChunk& chunk : part.meshes) {
            const unsigned material = chunk.material + 1;
            written.push_back({write_mesh(part.name, chunk, material, place), material});
        }
        for (const NurbsPart& surface : part.surfaces) {
            const unsigned material = surface.style + 1;
            written.push_back(
                {write_nurbs(part.name + " face " + std::to_string(surface.face_number),
                             surface.face, material, place),
                 material});
        }
        return written;
    }

    void write_node(const TreeNode& node) {
        beginGroup(HostText(node.name));
        if (!is_identity(node.location)) write_transform(node.location);
        if (node.part >= 0) {
            const PreparedPart& part = prepared_.parts[node.part];
            if (part.occurrences > 1) {
                for (const Written& definition : defined_[node.part])
                    write_instance(part.name, definition.id, definition.material);
            } else {
                write_part(part, true);
            }
            ++placed_;
            const float fraction =
                static_cast<float>(placed_) / static_cast<float>(std::max(1, placements_));
            // At most a hundred progress statements, however many placements the model has.
            const int percent = static_cast<int>(fraction * 100);
            if (percent > reported_percent_) {
                reported_percent_ = percent;
                setProgress(HostText("geometry"), fraction);
            }
            if (options_.progress) options_.progress("writing", fraction);
        }
        for (const TreeNode& child : node.children) write_node(child);
        endGroup();
    }

    const PreparedModel& prepared_;
    const ExportOptions& options_;
    std::vector<std::vector<Written>> defined_;  // of the parts placed by instance
    int placed_ = 0;
    int reported_percent_ = -1;
    int placements_ = 0;
};

// Looks at the model's bounding sphere from the isometric direction (1, -1, 1), z up.
CameraView isometric_view(const Bnd_Box& bounds) {
    Standard_Real x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    const gp_Pnt centre((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    const double radius = std::max(0.5 * std::sqrt(bounds.SquareExtent()), 1e-6);
    CameraView view{};
    view.fov_degrees = 40;
    const double distance = radius / std::sin(0.5 * view.fov_degrees * M_PI / 180.0) * 1.05;
    const gp_Dir towards(1, -1, 1);
    const gp_Pnt eye = centre.Translated(gp_Vec(towards) * distance);
    const gp_Dir look = towards.Reversed();
    const gp_Dir up = look.Crossed(gp::DZ()).Crossed(look);  // z projected onto the view plane
    const double values[3][3] = {
        {eye.X(), eye.Y(), eye.Z()}, {look.X(), look.Y(), look.Z()}, {up.X(), up.Y(), up.Z()}};
    for (int i = 0; i < 3; ++i) {
        view.position[i] = values[0][i];
        view.direction[i] = values[1][i];
        view.up[i] = values[2][i];
    }
    return view;
}

}  // namespace

void write_model(const PreparedModel& prepared, const ExportOptions& options) {
    SceneWriter(prepared, options).write();
    if (options.camera) write_camera(kCameraName, isometric_view(prepared.bounds));
}

}  // namespace cad
