// A scene read whole for a conversion: meshes (NURBS faces tessellated), materials, the node
// tree of groups and placed objects with their transforms, point lights and the camera.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "nurbs_tessellate.h"
#include "scene_records.h"

namespace inspect {

using ModelMesh = scene_reader::SurfaceMesh;

struct ModelMaterial {
    std::string name;
    scene_reader::MaterialKind kind = scene_reader::MaterialKind::Diffuse;
    std::array<float, 3> color{0.75f, 0.5f, 0.5f};
};

struct ModelLight {
    std::string name;
    std::string type;  // point, ies, line
    float power = 0;
    std::array<float, 3> color{1, 1, 1};
};

struct ModelNode {
    std::string name;
    scene_reader::Matrix local = scene_reader::identity_matrix();
    int mesh = -1;
    int material = -1;
    int light = -1;
    std::vector<int> children;
};

struct SceneModel {
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<ModelNode> nodes;  // nodes[0] is the scene's root
    std::vector<ModelLight> lights;
    std::optional<scene_reader::CameraRecord> camera;
    double meter_scale = 1;
    int up_vector = 0;
    // NURBS faces: all read, those whose description is broken, and those that gave no
    // triangles (their trim leaves nothing), named.
    std::uint64_t surfaces = 0, surfaces_left_out = 0;
    std::vector<std::string> surfaces_empty;
    std::uint64_t triangles_left_out = 0;  // indices outside their arrays, vertices not finite
};

// How finely NURBS faces become triangles: chord, the largest distance from the surface in the
// scene's units, or when 0 that share of the size of the part (the group holding the face);
// angle, the largest turn across one triangle, in radians.
struct TessellationOptions {
    double chord = 0;
    double relative_chord = 1e-3;
    double angle = 0.5;
};

// False with the reason when the file cannot be read or is not well formed; "-" reads the
// standard input.
bool load_scene_model(const std::string& path, SceneModel& model, std::string& error,
                      const TessellationOptions& options = TessellationOptions());

// "N NURBS surfaces: T tessellated[, E gave no triangles][, L left out]".
std::string surface_summary(const SceneModel& model);

// One line on err for each NURBS surface that gave no triangles, naming it.
void report_empty_surfaces(const SceneModel& model, std::ostream& err, const std::string& program);

}  // namespace inspect
