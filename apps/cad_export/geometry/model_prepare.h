// The export of a model in two steps: preparing (assembly tree, colours, meshing or conversion to
// NURBS, all in memory), here, and writing (the host calls into the scene that is open), in
// model_write.h.
#pragma once

#include <Bnd_Box.hxx>

#include <functional>
#include <string>
#include <vector>

#include "cad_model.h"
#include "mesh_estimate.h"
#include "part_mesh.h"
#include "part_nurbs.h"
#include "progress_stage.h"
#include "style_list.h"

namespace cad {

enum class SurfaceMode { Mesh, Nurbs };

struct ExportOptions {
    SurfaceMode surfaces = SurfaceMode::Mesh;
    double linear_deflection = 0;        // model units; 0: relative_deflection of the model's size
    double relative_deflection = 0.001;  // share of the model's bounding-box diagonal
    double angular_deflection = 0.5;     // radians
    bool parallel = true;
    bool camera = true;
    double max_triangles = kDefaultMaxTriangles;  // estimated before meshing; refused above
    std::function<void(Stage stage, double fraction)> progress;  // may be empty
};

struct ExportStats {
    int parts = 0, placements = 0, faces = 0, materials = 0;
    long long triangles = 0;         // of the definitions
    long long placed_triangles = 0;  // of every placement
    int surfaces = 0, trim_curves = 0, clamped_trim_poles = 0;
    int faces_meshed = 0;  // in NURBS mode: faces that fell back to a mesh
    int faces_left_out = 0;
    std::vector<std::string> problems;  // one line per face that was meshed instead or left out
    double model_size = 0;              // bounding-box diagonal, model units
};

struct NurbsPart {
    NurbsFace face;
    NurbsFace turned;  // for placements that mirror; only when the part has such placements
    unsigned style = 0;
    bool takes_placement_colour = false;
    // 1-based, in the order of the part's shape; the surface is named after it.
    int face_number = 0;
};

struct PreparedPart {
    std::string name;
    int occurrences = 0;            // placements left in the tree
    int mirrored = 0;               // of them, those whose placement mirrors
    std::vector<MeshChunk> meshes;  // MeshChunk::material holds a style index here
    std::vector<NurbsPart> surfaces;
};

struct PreparedModel {
    ModelTree tree;  // without the placements that could not be placed (reported as left out)
    std::vector<PreparedPart> parts;
    StyleList styles;
    Bnd_Box bounds;  // of the whole placed model
    double meter_scale = 0.001;
};

bool prepare_model(const CadModel& model, const ExportOptions& options, PreparedModel& prepared,
                   ExportStats& stats, std::string& error);

// Coordinates (model units) beyond which a placement is refused: a scene holds single-precision
// numbers, and the camera must stay finite.
constexpr double kLargestCoordinate = 1e30;

}  // namespace cad
