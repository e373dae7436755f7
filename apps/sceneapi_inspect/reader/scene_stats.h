// What a scene holds, counted: meshes, triangles, NURBS surfaces and trims, instances, groups,
// materials by kind, lights, animations, cameras and the bounding box of what is placed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scene_records.h"

namespace scene_reader {

struct SceneStats {
    std::uint64_t meshes = 0;            // triangle geometries written in the file
    std::uint64_t triangles = 0;         // their triangles, each counted once
    std::uint64_t placed_triangles = 0;  // triangles of every placed object, instances resolved
    std::uint64_t nurbs_surfaces = 0;
    std::uint64_t placed_nurbs = 0;
    std::uint64_t trim_loops = 0;
    std::uint64_t trim_curves = 0;
    std::uint64_t definitions = 0;     // #define object
    std::uint64_t placed_objects = 0;  // lights excluded
    std::uint64_t instances = 0;       // placed objects that refer to a definition
    std::uint64_t groups = 0;
    std::uint64_t group_depth = 0;
    std::map<std::string, std::uint64_t> materials;  // defined materials by kind
    std::uint64_t inline_materials = 0;
    std::map<std::string, std::uint64_t> lights;  // point, ies, line
    std::uint64_t animations = 0;                 // rigid-body
    std::uint64_t deformable_animations = 0;
    std::vector<std::string> cameras;
    double meter_scale = 1;
    bool has_bounds = false;
    std::array<double, 3> min{}, max{};  // in metres, of placed geometry (lights left out)
    std::uint64_t errors = 0;            // #error lines
};

// False with the syntax error when the scene is not well formed; stats then hold what came
// before it.
bool scene_stats(Input& input, SceneStats& stats, SyntaxError& error);

}  // namespace scene_reader
