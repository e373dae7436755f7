/*
 * Turns a loaded model into what an export needs: the tree of placements and, for each part, NURBS
 * surfaces, triangle meshes or both, with counts and problems gathered in the stats. The order in
 * prepare_model is fixed by what each step feeds the next: reading the parts gives boxes and
 * faces, walking the placements gives occurrence counts and bounds, the bounds give the model's
 * size, and the size sets the tolerances for converting and meshing. The tree's parts, the records
 * and the prepared parts share one index throughout. Trouble with a single part or face is noted
 * and the work goes on, while an unreadable structure, a model without faces or too high a
 * triangle estimate ends it with an error.
 */
#include "model_prepare.h"

#include <BRepBndLib.hxx>
#include <OSD_Parallel.hxx>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>

#include "face_styles.h"
#include "occ_guard.h"

namespace cad {

namespace {

// What preparing learns about one part of the tree.
struct PartRecord {
    Bnd_Box box;                    // of the part's shape, in its own frame
    std::vector<MeshFace> faces;    // every face, with its style
    std::vector<MeshFace> to_mesh;  // the faces to triangulate
    bool recolourable = false;      // some face takes the colour of an occurrence
};

std::string face_label(const Part& part, int face) {
    return "part \"" + part.name + "\" face " + std::to_string(face);
}

// Checks the three rows of four that gp_Trsf exposes, counted from 1, with the translation in
// column 4; a single infinite or NaN entry is enough to fail.
bool finite(const gp_Trsf& t) {
    for (int row = 1; row <= 3; ++row)
        for (int column = 1; column <= 4; ++column)
            if (!std::isfinite(t.Value(row, column))) return false;
    return true;
}

// The box lies within the coordinates a scene can hold.
bool within_range(const Bnd_Box& box) {
    // Bnd_Box::Get raises an exception on a void box, so the caller has to test for that first.
    // The negated comparison below also makes a NaN fail.
    Standard_Real x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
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

    // Goes depth first, handing down the placement, mirroring and colour gathered from the
    // ancestors. It adds to the counts it finds, so it may run only once on a prepared model.
    void walk(std::vector<TreeNode>& nodes, const gp_Trsf& parent, bool mirrored,
              const std::optional<Rgba>& colour) {
        for (auto node = nodes.begin(); node != nodes.end();) {
            // The parent stands on the left, so a point is moved by the node's own location first
            // and by the ancestors' after that.
            const gp_Trsf placed = parent * node->location;
            // Two mirrorings cancel out: a mirroring node below a mirrored parent gives true !=
            // true, which is false.
            const bool placed_mirrored = mirrored != mirrors(node->location);
            // The colour nearest to the part wins; a node without one passes on what it inherited.
            const std::optional<Rgba> placed_colour = node->colour ? node->colour : colour;
            std::string why;
            if (!finite(placed)) {
                why = "its placement is not finite";
            } else if (node->part >= 0 && !records_[node->part].box.IsVoid()) {
                // The result is again parallel to the axes and encloses the turned box, so the
                // bounds can come out larger than the shape. A part with a void box skips this
                // test and adds nothing to the bounds.
                const Bnd_Box box = records_[node->part].box.Transformed(placed);
                if (!within_range(box))
                    why = "it lies beyond the coordinates a scene holds (1e30)";
                else
                    prepared_.bounds.Add(box);
            }
            if (!why.empty()) {
                // Counted before the erase, and for the whole subtree, because the children vanish
                // with the node without being walked.
                const int faces = faces_below(*node);
                stats_.problems.push_back("placement \"" + node->name + "\": " + why + "; " +
                                          std::to_string(faces) + " faces left out");
                stats_.faces_left_out += faces;
                // Erasing gives back the iterator to the next sibling, so the loop goes on without
                // the increment at its end.
                node = nodes.erase(node);
                continue;
            }
            if (node->part >= 0) {
                PreparedPart& part = prepared_.parts[node->part];
                ++part.occurrences;
                if (placed_mirrored) ++part.mirrored;
                // Called for its side effect of registering the colour; the index is not needed
                // here. A part none of whose faces takes the occurrence's colour registers
                // nothing, which keeps unused colours out of the materials.
                if (placed_colour && records_[node->part].recolourable)
                    prepared_.styles.index(placed_colour);
            }
            walk(node->children, placed, placed_mirrored, placed_colour);
            ++node;
        }
    }

  private:
    // A part counts once for each placement: one with 6 faces placed twice below the node adds 12.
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
    // Points into a record's list of faces, so that list must not grow or move while conversions
    // exist; convert_faces appends to to_mesh only.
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
    std::vector<Conversion> conversions;
    for (std::size_t p = 0; p < records.size(); ++p) {
        // A part whose placements were all taken out of the tree, or that never had one, is
        // neither converted nor marked for meshing.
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
    // Mesh mode always ends here; the stage is still reported as finished, so that a progress
    // display does not wait for it.
    if (conversions.empty()) {
        if (options.progress) options.progress(Stage::Converting, 1.0);
        return;
    }
    // A ten-thousandth of the model's size does not show.
    const double unseen = 1e-4 * stats.model_size;
    std::atomic<std::size_t> done{0};
    const std::size_t total = conversions.size();
    // 1000 faces give a step of 5 and so 200 reports. Below 200 faces the quotient is 0, and
    // raising it to 1 keeps the modulo below from dividing by zero.
    const std::size_t step = std::max<std::size_t>(1, total / 200);  // a few hundred reports
    OSD_Parallel::For(
        0, static_cast<int>(total),
        [&](int index) {
            // Each index writes to its own conversion alone and only reads the prepared parts; the
            // counter is the one variable the threads change together.
            Conversion& c = conversions[static_cast<std::size_t>(index)];
            const bool mirrored = prepared.parts[c.part].mirrored != 0;
            // The turned version is made only if some placement of the part is mirrored. The face
            // counts as converted only when both versions succeed; otherwise it is meshed for all
            // placements, plain ones included.
            c.converted = face_to_nurbs(c.face->face, c.surface.face, c.reason, false, unseen) &&
                          (!mirrored ||
                           face_to_nurbs(c.face->face, c.surface.turned, c.reason, true, unseen));
            // No two threads get the same count, so the final report is made exactly once. The
            // callback can run on several threads at the same time, and the fractions may arrive
            // out of order.
            const std::size_t finished = ++done;
            if (options.progress && (finished % step == 0 || finished == total))
                options.progress(Stage::Converting, double(finished) / double(total));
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
            // The counts here and below look at the plain version only, so a face that also has a
            // turned one is not counted twice.
            ++stats.surfaces;
            for (const TrimLoop& loop : surface.face.loops)
                stats.trim_curves += static_cast<int>(loop.edges.size());
            stats.clamped_trim_poles += surface.face.clamped_poles;
            part.surfaces.push_back(std::move(surface));
        } else {
            stats.problems.push_back(face_label(tree.parts[c.part], face.number) + ": " + c.reason +
                                     "; meshed instead");
            ++stats.faces_meshed;
            records[c.part].to_mesh.push_back(face);
        }
    }
}

// The triangles meshing the parts' faces will make, estimated; faces OpenCASCADE cannot
// measure count as one.
double estimated_triangles(const std::vector<PartRecord>& records, const MeshSettings& settings) {
    double triangles = 0;
    std::string failure;
    for (const PartRecord& record : records) {
        // A face counts once however often its part is placed, because a mesh is made for the part
        // and shared by its placements.
        for (const MeshFace& face : record.to_mesh) {
            double estimate = 1;
            occ_guarded(failure, [&] {
                estimate = estimate_triangles(face.face, settings.linear_deflection,
                                              settings.angular_deflection);
            });
            triangles += estimate;
        }
    }
    return triangles;
}

// The format has to take exactly one double. Text beyond 63 characters is cut off, still properly
// terminated.
std::string shown(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Hands the faces of all parts to the mesher in one batch, then gathers the triangles part by
// part.
void prepare_meshes(const std::vector<PartRecord>& records, const ModelTree& tree,
                    const MeshSettings& settings, PreparedModel& prepared, ExportStats& stats) {
    std::vector<TopoDS_Shape> shapes;
    for (const PartRecord& record : records)
        for (const MeshFace& face : record.to_mesh) shapes.push_back(face.face);
    if (shapes.empty()) return;
    std::string error;
    if (!mesh_shapes(shapes, settings, error)) {
        // Meshing the faces again, finer, would only run out sooner: the input fails.
        if (error == kOutOfMemory) throw std::bad_alloc();
        // Any other failure is only noted: gathering still goes ahead and reports its own problems
        // face by face.
        stats.problems.push_back("meshing failed: " + error);
    }
    for (std::size_t p = 0; p < records.size(); ++p) {
        PreparedPart& part = prepared.parts[p];
        std::vector<FaceProblem> problems;
        part.meshes = gather_chunks(records[p].to_mesh, settings, problems);
        for (const FaceProblem& problem : problems)
            stats.problems.push_back(face_label(tree.parts[p], problem.face) + ": " +
                                     problem.reason +
                                     (problem.written ? "; counted as left out" : "; left out"));
        stats.faces_left_out += static_cast<int>(problems.size());
        for (const MeshChunk& chunk : part.meshes) {
            // The list holds three entries for each triangle, so 36 entries make 12; with the part
            // placed 5 times, triangles grows by 12 and placed_triangles by 60.
            const auto triangles = static_cast<long long>(chunk.triangles.size() / 3);
            stats.triangles += triangles;
            stats.placed_triangles += triangles * part.occurrences;
        }
    }
}

}  // namespace

bool prepare_model(const CadModel& model, const ExportOptions& options, PreparedModel& prepared,
                   ExportStats& stats, std::string& error) {
    std::string failure;
    const bool ran = occ_guarded(failure, [&] {
        prepared.tree = collect_tree(model.doc, model.title);
        prepared.meter_scale = model.meter_scale;
    });
    // The comma operator stores the message and then yields false as the return value; the other
    // early returns below use the same form.
    if (!ran) return error = "the assembly structure could not be read: " + failure, false;
    // A reference, so nodes removed by the walk are gone here too. The walk takes nodes from the
    // roots and leaves the list of parts alone, which keeps the part indices valid.
    const ModelTree& tree = prepared.tree;

    std::vector<PartRecord> records(tree.parts.size());
    prepared.parts.resize(tree.parts.size());
    for (std::size_t p = 0; p < tree.parts.size(); ++p) {
        const Part& part = tree.parts[p];
        PartRecord& record = records[p];
        prepared.parts[p].name = part.name;
        std::vector<StyledFace> faces;
        if (!occ_guarded(failure, [&] {
                // Standard_False keeps the box to the geometry, ignoring a triangulation the shape
                // may already carry.
                BRepBndLib::Add(part.shape, record.box, Standard_False);
                faces = styled_faces(model.doc, part);
            })) {
            stats.problems.push_back("part \"" + part.name + "\": " + failure + "; left out");
            // The part keeps its place with no faces instead of being removed, since nodes refer
            // to parts by index.
            faces.clear();
        }
        for (std::size_t i = 0; i < faces.size(); ++i) {
            record.faces.push_back({faces[i].face, prepared.styles.index(faces[i].colour),
                                    faces[i].from_part, static_cast<int>(i) + 1});
            record.recolourable = record.recolourable || faces[i].from_part;
        }
        stats.faces += static_cast<int>(faces.size());
    }
    // Has to come before the conversion, which needs the occurrence and mirror counts and, through
    // the bounds, the model's size.
    PlacementWalk(records, prepared, stats)
        .walk(prepared.tree.roots, gp_Trsf(), false, std::nullopt);
    for (const PreparedPart& part : prepared.parts) stats.placements += part.occurrences;
    // The bounds stay void when no placement with a usable box is left, even if the parts
    // themselves hold faces.
    if (prepared.bounds.IsVoid() || stats.faces == 0)
        return error = "the model holds no faces", false;
    stats.parts = static_cast<int>(tree.parts.size());
    // The diagonal of the bounds: a box of 3 by 4 by 12 without a gap gives the root of 169, which
    // is 13.
    stats.model_size = std::sqrt(prepared.bounds.SquareExtent());

    convert_faces(records, tree, options, prepared, stats);
    MeshSettings settings;
    // A deflection given outright goes before the relative one: with none given, 0.001 on a model
    // of size 500 comes to 0.5.
    settings.linear_deflection = options.linear_deflection > 0
                                     ? options.linear_deflection
                                     : options.relative_deflection * stats.model_size;
    settings.angular_deflection = options.angular_deflection;
    settings.parallel = options.parallel;
    if (options.progress)
        settings.progress = [&options](double fraction) {
            options.progress(Stage::Meshing, fraction);
        };
    // Placed between converting and meshing: only now is it known which faces are left to mesh,
    // and the mesher has not yet taken any memory. An estimate equal to the limit still passes.
    const double estimate = estimated_triangles(records, settings);
    if (estimate > options.max_triangles)
        return error = "meshing at linear deflection " + shown(settings.linear_deflection, "%g") +
                       " and angular deflection " + shown(settings.angular_deflection, "%g") +
                       " would make about " + shown(estimate, "%.3g") +
                       " triangles, more than the " + shown(options.max_triangles, "%.0f") +
                       " allowed (--max-triangles; a coarser setting makes fewer)",
               false;
    prepare_meshes(records, tree, settings, prepared, stats);
    stats.materials = static_cast<int>(prepared.styles.styles().size());
    return true;
}

}  // namespace cad
