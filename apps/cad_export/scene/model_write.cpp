#include "model_write.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "host_calls.h"
#include "host_text.h"
#include "material_table.h"

namespace cad {

const char* const kCameraName = "cad_export view";

namespace {

bool is_identity(const gp_Trsf& t) {
    for (int row = 1; row <= 3; ++row)
        for (int column = 1; column <= 4; ++column)
            if (t.Value(row, column) != (row == column ? 1.0 : 0.0)) return false;
    return true;
}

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
            if (part.occurrences > part.mirrored)
                defined_[p][0] = write_part(part, false, std::nullopt, false);
            if (part.mirrored > 0) defined_[p][1] = write_part(part, true, std::nullopt, false);
        }
        for (const TreeNode& root : prepared_.tree.roots) write_node(root, false, std::nullopt);
    }

  private:
    // One mesh or surface the library defined, and the material it is placed with.
    struct Written {
        unsigned id, material;
        bool takes_placement_colour;
    };

    // The material of a mesh or surface in a placement with the given colour.
    unsigned material(unsigned style, bool takes_placement_colour,
                      const std::optional<Rgba>& colour) const {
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

    void write_node(const TreeNode& node, bool mirrored, std::optional<Rgba> colour) {
        mirrored = mirrored != mirrors(node.location);
        if (node.colour) colour = node.colour;
        beginGroup(HostText(node.name));
        if (!is_identity(node.location)) write_transform(node.location);
        if (node.part >= 0) {
            const PreparedPart& part = prepared_.parts[node.part];
            if (part.occurrences > 1) {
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
            if (options_.progress) options_.progress(Stage::Writing, fraction);
        }
        for (const TreeNode& child : node.children) write_node(child, mirrored, colour);
        endGroup();
    }

    const PreparedModel& prepared_;
    const ExportOptions& options_;
    // Of the parts placed by instance: the definitions as they are and turned round.
    std::vector<std::array<std::vector<Written>, 2>> defined_;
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
