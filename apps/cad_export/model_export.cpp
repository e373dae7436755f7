/*
 * Turns a CadModel into a PreparedModel and then writes that as scene statements. prepare_model
 * collects the tree, gives each face its style, walks the placements, converts faces to NURBS and
 * meshes the rest; write_model only reads the result. The walk must come before the conversion,
 * since its counts decide which parts are converted and whether turned-round surfaces are needed.
 * It also registers the occurrence colours, so the list of materials is complete before the first
 * one is defined. A part's index is the same in the tree, the records and the prepared parts.
 */
#include "model_export.h"

#include <BRepBndLib.hxx>
#include <OSD_Parallel.hxx>

#include <array>
#include <atomic>
#include <cmath>
#include <optional>

#include "host_calls.h"
#include "host_text.h"
#include "occ_guard.h"

namespace cad {

const char* const kCameraName = "cad_export view";

namespace {

// What preparing learns about one part of the tree.
struct PartRecord {
    // May be void, as for a part without geometry; its placements then skip the range test and add
    // nothing to the bounds.
    Bnd_Box box;                    // of the part's shape, in its own frame
    std::vector<MeshFace> faces;    // every face, with its style
    std::vector<MeshFace> to_mesh;  // the faces to triangulate
    bool recolourable = false;      // some face takes the colour of an occurrence
};

std::string face_label(const Part& part, int face) {
    return "part \"" + part.name + "\" face " + std::to_string(face);
}

// Columns 1 to 3 are the linear part and column 4 is the translation, so an infinite offset is
// caught as well as a broken rotation.
bool finite(const gp_Trsf& t) {
    for (int row = 1; row <= 3; ++row)
        for (int column = 1; column <= 4; ++column)
            if (!std::isfinite(t.Value(row, column))) return false;
    return true;
}

// The box lies within the coordinates a scene can hold.
bool within_range(const Bnd_Box& box) {
    // Get throws on a void box, so callers test IsVoid first.
    Standard_Real x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    // Written as a negated <= so that NaN, which fails every comparison, is refused too.
    for (double v : {x0, y0, z0, x1, y1, z1})
        if (!(std::fabs(v) <= kLargestCoordinate)) return false;
    return true;
}

// Walks the placements: counts each part's plain and mirrored ones, registers the colours of
// occurrences, adds the placed boxes to the bounds, and takes out of the tree (reporting their
// faces as left out) the placements that are not finite or lie beyond the scene's range.
class PlacementWalk {
  public:
    PlacementWalk(const std::vector<PartRecord>& records, PreparedModel& prepared,
                  ExportStats& stats)
        : records_(records), prepared_(prepared), stats_(stats) {}

    // The arguments carry what the ancestors add up to: parent is their combined placement,
    // mirrored tells whether an odd number of them mirror, and colour is the nearest one set above
    // these nodes.
    void walk(std::vector<TreeNode>& nodes, const gp_Trsf& parent, bool mirrored,
              const std::optional<Rgba>& colour) {
        for (auto node = nodes.begin(); node != nodes.end();) {
            // The node's own location applies first, then its parent's.
            const gp_Trsf placed = parent * node->location;
            // Two mirrors cancel out: a mirroring node below a mirrored parent gives false.
            // write_node repeats this rule and must agree with it, because the counts made here
            // decide which definitions exist.
            const bool placed_mirrored = mirrored != mirrors(node->location);
            // The colour set closest to the part wins over those of the groups around it.
            const std::optional<Rgba> placed_colour = node->colour ? node->colour : colour;
            std::string why;
            if (!finite(placed)) {
                why = "its placement is not finite";
            } else if (node->part >= 0 && !records_[node->part].box.IsVoid()) {
                const Bnd_Box box = records_[node->part].box.Transformed(placed);
                if (!within_range(box))
                    why = "it lies beyond the coordinates a scene holds (1e30)";
                else
                    prepared_.bounds.Add(box);
            }
            if (!why.empty()) {
                const int faces = faces_below(*node);
                stats_.problems.push_back("placement \"" + node->name + "\": " + why + "; " +
                                          std::to_string(faces) + " faces left out");
                stats_.faces_left_out += faces;
                // erase returns the next node, so the loop must not step on. The children go with
                // the node and are not walked, so nothing below it is counted or coloured.
                node = nodes.erase(node);
                continue;
            }
            if (node->part >= 0) {
                PreparedPart& part = prepared_.parts[node->part];
                ++part.occurrences;
                if (placed_mirrored) ++part.mirrored;
                // Registered only when some face would take it, which avoids a material that
                // nothing uses. The writer looks these colours up with find, so each one it needs
                // must be added here.
                if (placed_colour && records_[node->part].recolourable)
                    prepared_.styles.index(placed_colour);
            }
            walk(node->children, placed, placed_mirrored, placed_colour);
            ++node;
        }
    }

  private:
    // Counts a part's faces once for each placement: a group that places a 6-face part twice gives
    // 12, though stats.faces counts those faces once.
    int faces_below(const TreeNode& node) const {
        int faces = node.part >= 0 ? static_cast<int>(records_[node.part].faces.size()) : 0;
        for (const TreeNode& child : node.children) faces += faces_below(child);
        return faces;
    }

    const std::vector<PartRecord>& records_;
    PreparedModel& prepared_;
    ExportStats& stats_;
};

// One face's conversion, made on whichever thread takes it.
struct Conversion {
    std::size_t part = 0;
    // Points into PartRecord::faces, which must not grow or move while conversions exist; to_mesh
    // is a separate vector and may.
    const MeshFace* face = nullptr;
    NurbsPart surface;
    std::string reason;
    bool converted = false;
};

// Below this many faces the conversion (tens of microseconds a face) takes less than starting
// the thread pool.
constexpr std::size_t kParallelFaces = 64;

// In NURBS mode converts every face it can, the faces spread over OpenCASCADE's thread pool
// unless meshing is serial or the faces are few; marks the faces to mesh (all of them in mesh mode,
// else those the NURBS path cannot represent). The results are gathered in the faces' order
// whatever thread made them, so the scene does not depend on the threads.
void convert_faces(std::vector<PartRecord>& records, const ModelTree& tree,
                   const ExportOptions& options, PreparedModel& prepared, ExportStats& stats) {
    // Filled completely before the parallel loop starts. Each index then writes to its own
    // element, so the results need no lock.
    std::vector<Conversion> conversions;
    for (std::size_t p = 0; p < records.size(); ++p) {
        // The walk may have taken out every placement of a part; converting its faces would be
        // wasted work.
        if (prepared.parts[p].occurrences == 0) continue;
        for (const MeshFace& face : records[p].faces) {
            if (options.surfaces == SurfaceMode::Mesh) {
                records[p].to_mesh.push_back(face);
                continue;
            }
            Conversion conversion;
            conversion.part = p;
            conversion.face = &face;
            conversions.push_back(std::move(conversion));
        }
    }
    // Mesh mode ends up here too; the stage still reports itself finished, so that the overall
    // progress moves on.
    if (conversions.empty()) {
        if (options.progress) options.progress("converting", 1.0);
        return;
    }
    // A ten-thousandth of the model's size does not show.
    const double unseen = 1e-4 * stats.model_size;
    std::atomic<std::size_t> done{0};
    const std::size_t total = conversions.size();
    // 1000 faces give a step of 5 and so 200 reports. With 50 faces the division gives 0, which
    // max raises to 1 so that the remainder below is defined.
    const std::size_t step = std::max<std::size_t>(1, total / 200);  // a few hundred reports
    // The last argument forces a single thread. Otherwise options.progress is called from
    // whichever thread finishes a face, so it must stand concurrent calls and fractions that
    // arrive out of order.
    OSD_Parallel::For(
        0, static_cast<int>(total),
        [&](int index) {
            Conversion& c = conversions[static_cast<std::size_t>(index)];
            const bool mirrored = prepared.parts[c.part].mirrored != 0;
            // The turned-round form is made only for parts with a mirrored placement. Both forms
            // must succeed, or the face is meshed for all placements; the && stops at the first
            // failure, so the reason is that of the attempt that failed.
            c.converted = face_to_nurbs(c.face->face, c.surface.face, c.reason, false, unseen) &&
                          (!mirrored ||
                           face_to_nurbs(c.face->face, c.surface.turned, c.reason, true, unseen));
            // The atomic increment gives each face a different number, so exactly one of them sees
            // the total and reports 1.0.
            const std::size_t finished = ++done;
            if (options.progress && (finished % step == 0 || finished == total))
                options.progress("converting", double(finished) / double(total));
        },
        !options.parallel || total < kParallelFaces);
    for (Conversion& c : conversions) {
        PreparedPart& part = prepared.parts[c.part];
        const MeshFace& face = *c.face;
        if (c.converted) {
            NurbsPart& surface = c.surface;
            surface.style = face.material;
            surface.takes_placement_colour = face.takes_placement_colour;
            surface.face_number = face.number;
            ++stats.surfaces;
            for (const TrimLoop& loop : surface.face.loops)
                stats.trim_curves += static_cast<int>(loop.edges.size());
            stats.clamped_trim_poles += surface.face.clamped_poles;
            // Comes last, because the move empties the surface that the statistics above read.
            part.surfaces.push_back(std::move(surface));
        } else {
            stats.problems.push_back(face_label(tree.parts[c.part], face.number) + ": " + c.reason +
                                     "; meshed instead");
            ++stats.faces_meshed;
            // Joins the faces that prepare_meshes triangulates, which is why meshing has to run
            // after this function.
            records[c.part].to_mesh.push_back(face);
        }
    }
}

void prepare_meshes(const std::vector<PartRecord>& records, const ModelTree& tree,
                    const MeshSettings& settings, PreparedModel& prepared, ExportStats& stats) {
    std::vector<TopoDS_Shape> shapes;
    for (const PartRecord& record : records)
        for (const MeshFace& face : record.to_mesh) shapes.push_back(face.face);
    if (shapes.empty()) return;
    std::string error;
    // A failure is recorded but does not end the export; the gathering below still runs and
    // reports face by face.
    if (!mesh_shapes(shapes, settings, error)) stats.problems.push_back("meshing failed: " + error);
    for (std::size_t p = 0; p < records.size(); ++p) {
        PreparedPart& part = prepared.parts[p];
        std::vector<FaceProblem> problems;
        part.meshes = gather_chunks(records[p].to_mesh, settings, problems);
        for (const FaceProblem& problem : problems)
            stats.problems.push_back(face_label(tree.parts[p], problem.face) + ": " +
                                     problem.reason +
                                     (problem.written ? "; counted as left out" : "; left out"));
        // Counts the problem faces that were written as well as those that were not.
        stats.faces_left_out += static_cast<int>(problems.size());
        for (const MeshChunk& chunk : part.meshes) {
            // Three indices make a triangle: 36 indices are 12 triangles, and a part placed 4
            // times adds 48 to placed_triangles. The wide type keeps that product from overflowing
            // an int.
            const auto triangles = static_cast<long long>(chunk.triangles.size() / 3);
            stats.triangles += triangles;
            stats.placed_triangles += triangles * part.occurrences;
        }
    }
}

}  // namespace

// Fails only when the tree cannot be read or nothing is left to show; trouble with a single part
// or face goes into stats.problems and the rest goes on. The counters in stats are added to, so
// the caller passes fresh ones.
bool prepare_model(const CadModel& model, const ExportOptions& options, PreparedModel& prepared,
                   ExportStats& stats, std::string& error) {
    std::string failure;
    const bool ran = occ_guarded(failure, [&] {
        prepared.tree = collect_tree(model.doc, model.title);
        prepared.meter_scale = model.meter_scale;
    });
    // The comma operator stores the message and then returns false.
    if (!ran) return error = "the assembly structure could not be read: " + failure, false;
    const ModelTree& tree = prepared.tree;

    std::vector<PartRecord> records(tree.parts.size());
    prepared.parts.resize(tree.parts.size());
    for (std::size_t p = 0; p < tree.parts.size(); ++p) {
        const Part& part = tree.parts[p];
        PartRecord& record = records[p];
        prepared.parts[p].name = part.name;
        std::vector<StyledFace> faces;
        if (!occ_guarded(failure, [&] {
                // Standard_False measures the geometry itself, so a triangulation that the shape
                // already carries does not change the box.
                BRepBndLib::Add(part.shape, record.box, Standard_False);
                faces = styled_faces(model.doc, part);
            })) {
            stats.problems.push_back("part \"" + part.name + "\": " + failure + "; left out");
            faces.clear();
        }
        for (std::size_t i = 0; i < faces.size(); ++i) {
            // Faces are numbered from 1 in the order of the shape, and messages and surface names
            // use that number. A face without a colour gets the index of the default style.
            record.faces.push_back({faces[i].face, prepared.styles.index(faces[i].colour),
                                    faces[i].from_part, static_cast<int>(i) + 1});
            record.recolourable = record.recolourable || faces[i].from_part;
        }
        stats.faces += static_cast<int>(faces.size());
    }
    // Works on prepared.tree itself, so what it takes out is gone for the writer too. The roots
    // start from the identity, not mirrored and without a colour.
    PlacementWalk(records, prepared, stats)
        .walk(prepared.tree.roots, gp_Trsf(), false, std::nullopt);
    for (const PreparedPart& part : prepared.parts) stats.placements += part.occurrences;
    // Both tests are needed: a model of loose edges has a box but no faces, and one whose
    // placements were all taken out has faces but no box.
    if (prepared.bounds.IsVoid() || stats.faces == 0)
        return error = "the model holds no faces", false;
    stats.parts = static_cast<int>(tree.parts.size());
    // The diagonal of the box round all placements: sides of 3, 4 and 12 give 13. The tolerances
    // below scale with it.
    stats.model_size = std::sqrt(prepared.bounds.SquareExtent());

    convert_faces(records, tree, options, prepared, stats);
    MeshSettings settings;
    // A positive absolute deflection wins. Otherwise a relative one of 0.001 on a model of size
    // 500 gives 0.5 model units.
    settings.linear_deflection = options.linear_deflection > 0
                                     ? options.linear_deflection
                                     : options.relative_deflection * stats.model_size;
    settings.angular_deflection = options.angular_deflection;
    settings.parallel = options.parallel;
    if (options.progress)
        settings.progress = [&options](double fraction) { options.progress("meshing", fraction); };
    prepare_meshes(records, tree, settings, prepared, stats);
    stats.materials = static_cast<int>(prepared.styles.styles().size());
    return true;
}

namespace {

// Compares exactly: a location that is off by a rounding error is still written as a transform.
bool is_identity(const gp_Trsf& t) {
    for (int row = 1; row <= 3; ++row)
        for (int column = 1; column <= 4; ++column)
            if (t.Value(row, column) != (row == column ? 1.0 : 0.0)) return false;
    return true;
}

// Writes the prepared tree as nested groups. A part placed once is written inside its group; one
// placed more often is defined beforehand and its groups hold instances, so the definitions must
// be complete before the first node is written.
class SceneWriter {
  public:
    SceneWriter(const PreparedModel& prepared, const ExportOptions& options)
        : prepared_(prepared), options_(options), defined_(prepared.parts.size()) {
        for (const PreparedPart& part : prepared.parts) placements_ += part.occurrences;
    }

    void write() {
        define_materials(prepared_.styles.styles());
        // Parts placed more than once are defined up front and placed by instance: as they are,
        // and turned round for the placements that mirror.
        for (std::size_t p = 0; p < prepared_.parts.size(); ++p) {
            const PreparedPart& part = prepared_.parts[p];
            if (part.occurrences <= 1) continue;
            // A part whose placements all mirror gets no plain definition, and one with none that
            // mirror gets no turned one.
            if (part.occurrences > part.mirrored)
                defined_[p][0] = write_part(part, false, std::nullopt, false);
            if (part.mirrored > 0) defined_[p][1] = write_part(part, true, std::nullopt, false);
        }
        for (const TreeNode& root : prepared_.tree.roots) write_node(root, false, std::nullopt);
    }

  private:
    // One mesh or surface the library defined, and the material it is placed with.
    struct Written {
        // For a definition, material is the one without a placement's colour; write_node picks
        // again for each instance.
        unsigned id, material;
        bool takes_placement_colour;
    };

    // The material of a mesh or surface in a placement with the given colour.
    unsigned material(unsigned style, bool takes_placement_colour,
                      const std::optional<Rgba>& colour) const {
        // Material numbers start at 1 and style indices at 0. The lookup relies on the walk having
        // registered the colour.
        if (takes_placement_colour && colour) return prepared_.styles.find(colour) + 1;
        return style + 1;
    }

    // The part's meshes and surfaces, in the order written; turned round when the placement
    // mirrors.
    std::vector<Written> write_part(const PreparedPart& part, bool turn,
                                    const std::optional<Rgba>& colour, bool place) {
        std::vector<Written> written;
        for (const MeshChunk& chunk : part.meshes) {
            const unsigned m = material(chunk.material, chunk.takes_placement_colour, colour);
            const unsigned id = turn ? write_mesh(part.name, turned(chunk), m, place)
                                     : write_mesh(part.name, chunk, m, place);
            // Keeps the chunk's own material, not m, so that a placement's colour does not stick
            // to the definition.
            written.push_back({id, chunk.material + 1, chunk.takes_placement_colour});
        }
        for (const NurbsPart& surface : part.surfaces) {
            const unsigned m = material(surface.style, surface.takes_placement_colour, colour);
            written.push_back(
                {write_nurbs(part.name + " face " + std::to_string(surface.face_number),
                             turn ? surface.turned : surface.face, m, place),
                 surface.style + 1, surface.takes_placement_colour});
        }
        return written;
    }

    // mirrored and colour are copies, so a change made for this node reaches its children but not
    // its siblings.
    void write_node(const TreeNode& node, bool mirrored, std::optional<Rgba> colour) {
        mirrored = mirrored != mirrors(node.location);
        if (node.colour) colour = node.colour;
        beginGroup(HostText(node.name));
        // Relative to the parent, as the enclosing groups already carry theirs. It comes before
        // the geometry and the children that it places.
        if (!is_identity(node.location)) write_transform(node.location);
        if (node.part >= 0) {
            const PreparedPart& part = prepared_.parts[node.part];
            if (part.occurrences > 1) {
                // The flag follows the same rule as in the walk, so the set it selects was defined
                // for this very placement.
                for (const Written& definition : defined_[node.part][mirrored ? 1 : 0]) {
                    const unsigned m = definition.takes_placement_colour && colour
                                           ? prepared_.styles.find(colour) + 1
                                           : definition.material;
                    write_instance(part.name, definition.id, m);
                }
            } else {
                write_part(part, mirrored, colour, true);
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
        for (const TreeNode& child : node.children) write_node(child, mirrored, colour);
        // Closed after the children, so that they stay inside this node's transform.
        endGroup();
    }

    const PreparedModel& prepared_;
    const ExportOptions& options_;
    // Of the parts placed by instance: the definitions as they are and turned round.
    std::vector<std::array<std::vector<Written>, 2>> defined_;
    int placed_ = 0;
    // Below zero, so that the first placement reports even when it is less than one percent of the
    // whole.
    int reported_percent_ = -1;
    int placements_ = 0;
};

// Looks at the model's bounding sphere from the isometric direction (1, -1, 1), z up.
CameraView isometric_view(const Bnd_Box& bounds) {
    Standard_Real x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    const gp_Pnt centre((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    // The floor keeps the eye away from the centre when the model has next to no extent.
    const double radius = std::max(0.5 * std::sqrt(bounds.SquareExtent()), 1e-6);
    CameraView view{};
    view.fov_degrees = 40;
    // The sphere touches the view cone at radius / sin(half the angle), and 5 percent is added as
    // a margin. For 40 degrees and a radius of 100 that is about 307.
    const double distance = radius / std::sin(0.5 * view.fov_degrees * M_PI / 180.0) * 1.05;
    const gp_Dir towards(1, -1, 1);
    const gp_Pnt eye = centre.Translated(gp_Vec(towards) * distance);
    const gp_Dir look = towards.Reversed();
    // The cross products need look not to be parallel to z. With look along (-1, 1, -1) they give
    // up along (-1, 1, 2), which points upwards.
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

// Call only after prepare_model has returned true: the camera needs bounds that are not void, and
// the writer needs each placement's colour registered.
void write_model(const PreparedModel& prepared, const ExportOptions& options) {
    SceneWriter(prepared, options).write();
    if (options.camera) write_camera(kCameraName, isometric_view(prepared.bounds));
}

}  // namespace cad
