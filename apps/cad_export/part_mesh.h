// Triangle meshes of parts: BRepMesh over every part at once, then each part's triangles gathered
// per material, with one normal and one texture coordinate per vertex.
#pragma once

#include <TopoDS_Shape.hxx>

#include <functional>
#include <string>
#include <vector>

#include "face_styles.h"

namespace cad {

struct MeshSettings {
    double linear_deflection = 0;     // in model units
    double angular_deflection = 0.5;  // radians
    bool parallel = true;
    // May be empty; called from the mesher's threads.
    std::function<void(double fraction)> progress;
};

// Triangulates the shapes at the given deflection, replacing any triangulation they carry.
bool mesh_shapes(const std::vector<TopoDS_Shape>& shapes, const MeshSettings& settings,
                 std::string& error);

// The triangles of some faces of a part that share one material.
struct MeshChunk {
    unsigned material = 0;
    std::vector<float> vertices;  // x, y, z per vertex
    std::vector<float> normals;   // x, y, z per vertex
    std::vector<float> uvs;       // u, v per vertex, the face's parameter range mapped to 0..1
    std::vector<unsigned> triangles;
};

struct FaceProblem {
    int face = 0;  // 1-based, in the order of the part's shape
    std::string reason;
};

// Gathers the triangulated faces listed in which (indices into faces) into one chunk per material;
// faces without triangles are reported and left out.
std::vector<MeshChunk> gather_chunks(const std::vector<StyledFace>& faces,
                                     const std::vector<unsigned>& materials,
                                     const std::vector<int>& which,
                                     std::vector<FaceProblem>& problems);

}  // namespace cad
