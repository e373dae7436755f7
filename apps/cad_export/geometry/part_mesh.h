// Triangle meshes of parts: BRepMesh over every part at once, each face's triangles checked against
// its exact area (and meshed again, healed, where the mesher failed it), then each part's triangles
// gathered per material, with the surface's normal and a texture coordinate per vertex.
#pragma once

#include <Poly_Triangulation.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <functional>
#include <string>
#include <vector>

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

// One face of a part to be gathered into a mesh.
struct MeshFace {
    TopoDS_Face face;  // oriented and located as in the part's shape
    unsigned material = 0;
    bool takes_placement_colour = false;  // coloured by the part, so an occurrence may recolour it
    int number = 0;                       // 1-based, in the order of the part's shape
};

// The triangles of some faces of a part that share one material.
struct MeshChunk {
    unsigned material = 0;
    bool takes_placement_colour = false;
    std::vector<float> vertices;  // x, y, z per vertex
    std::vector<float> normals;   // x, y, z per vertex
    std::vector<float> uvs;       // u, v per vertex, the face's parameter range mapped to 0..1
    std::vector<unsigned> triangles;
};

struct FaceProblem {
    int face = 0;  // 1-based, in the order of the part's shape
    std::string reason;
    bool written = false;  // its closest mesh is in the chunk all the same
};

// How far a face's triangles may exceed its exact area, and fall short of it, before the face is
// meshed again. Chords cut curved faces short, by a few percent on small round faces at the default
// deflection; more area than the surface has means wrong triangles.
constexpr double kFaceAreaExcess = 0.01;
constexpr double kFaceAreaShortfall = 0.05;
// A face whose triangles miss its area by more than this share either way is reported, unless
// what they miss is less than the square of the linear deflection.
constexpr double kFaceAreaReported = 0.05;
// Meshing a face again takes at most this many times the triangles of its first mesh; where that
// misses the area by more than kFaceAreaReported, the larger multiple (none without a first mesh).
constexpr double kBudget = 4;
constexpr double kFarOffBudget = 32;

// One face's triangles as gather_chunks takes them, with the figures behind the choice.
struct FaceMesh {
    Handle(Poly_Triangulation) mesh;  // in the frame of the face's shape; null: none usable
    double exact = 0;                 // the face's exact area
    double area = 0;                  // the chosen triangles' area
    double first_area = 0;            // of the triangulation the face carried
    int first_triangles = 0;
    std::string problem;  // why the face is reported, or empty
};

// The face's triangulation (from mesh_shapes) checked against its exact area, and meshed again
// where it misses it.
FaceMesh mesh_face(const TopoDS_Face& face, const MeshSettings& settings);

// Gathers the triangulated faces into one chunk per material. A face whose triangulation is missing
// or misses its exact area by more than those shares is meshed again (finer, then healed, then by
// our own triangulator) within the budget; faces that still have no usable triangles are reported
// and left out, those whose closest mesh misses their area by more than kFaceAreaReported are
// written and reported. Triangles whose corners
// coincide in the scene's six significant digits are dropped.
std::vector<MeshChunk> gather_chunks(const std::vector<MeshFace>& faces,
                                     const MeshSettings& settings,
                                     std::vector<FaceProblem>& problems);

// The face's exact area: from its corners for a plane face with straight edges, else integrated
// by BRepGProp.
double face_area(const TopoDS_Face& face);

// The chunk with every triangle turned round, for placements that mirror.
MeshChunk turned(const MeshChunk& chunk);

}  // namespace cad
