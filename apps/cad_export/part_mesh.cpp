/*
 * Meshing runs in two steps: mesh_shapes stores triangulations on the faces themselves, then
 * gather_chunks copies them into flat arrays, one chunk per material. The steps are linked only
 * through those stored triangulations, so meshing must come first; a face without one is reported
 * as a problem. The mesher and each face's copy run inside occ_guarded, so one failing face does
 * not stop the rest.
 */
#include "part_mesh.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS_Compound.hxx>

#include <map>

#include "occ_guard.h"

namespace cad {

namespace {

// Hands the mesher's progress on (OpenCASCADE calls Show under its own lock).
class MeshProgress : public Message_ProgressIndicator {
  public:
    explicit MeshProgress(std::function<void(double)> report) : report_(std::move(report)) {}
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {
        if (report_) report_(GetPosition());
    }

  private:
    std::function<void(double)> report_;
};

}  // namespace

bool mesh_shapes(const std::vector<TopoDS_Shape>& shapes, const MeshSettings& settings,
                 std::string& error) {
    // The compound refers to the same underlying faces as the shapes passed in, so the
    // triangulations end up on the caller's shapes although the compound itself is discarded.
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const TopoDS_Shape& shape : shapes) builder.Add(all, shape);
    return occ_guarded(error, [&] {
        // The mesher keeps a triangulation that is already fine enough: start from none.
        BRepTools::Clean(all);
        IMeshTools_Parameters parameters;
        parameters.Deflection = settings.linear_deflection;
        parameters.Angle = settings.angular_deflection;
        parameters.InParallel = settings.parallel;
        // The handle must outlive the mesher, which reports through the range that Start returns.
        const Handle(MeshProgress) progress = new MeshProgress(settings.progress);
        BRepMesh_IncrementalMesh mesher(all, parameters, progress->Start());
    });
}

namespace {

// Appends one face's triangles to its chunk; false with a reason when the face has none.
bool append_face(const StyledFace& styled, MeshChunk& chunk, std::string& reason) {
    TopLoc_Location location;
    // Nodes are stored in the face's own frame; location receives the placement that moves points
    // and normals into the model.
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(styled.face, location);
    if (mesh.IsNull() || mesh->NbTriangles() == 0)
        return reason = "the mesher made no triangles", false;
    if (!mesh->HasNormals()) mesh->ComputeNormals();
    const gp_Trsf& place = location.Transformation();
    const bool reversed = styled.face.Orientation() == TopAbs_REVERSED;

    Standard_Real u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    BRepTools::UVBounds(styled.face, u0, u1, v0, v1);
    // An empty range would divide by zero, so its width counts as 1.
    const double du = u1 > u0 ? u1 - u0 : 1, dv = v1 > v0 ? v1 - v0 : 1;

    // Node numbers start at 1 in every face, while chunk indices run on from 0: with 12 floats
    // already present, first is 4 and node 1 becomes index 4.
    const unsigned first = static_cast<unsigned>(chunk.vertices.size() / 3);
    for (Standard_Integer i = 1; i <= mesh->NbNodes(); ++i) {
        const gp_Pnt p = mesh->Node(i).Transformed(place);
        chunk.vertices.insert(chunk.vertices.end(), {float(p.X()), float(p.Y()), float(p.Z())});
        gp_Dir n = mesh->Normal(i).Transformed(place);
        if (reversed) n.Reverse();
        chunk.normals.insert(chunk.normals.end(), {float(n.X()), float(n.Y()), float(n.Z())});
        if (mesh->HasUVNodes()) {
            const gp_Pnt2d uv = mesh->UVNode(i);
            chunk.uvs.insert(chunk.uvs.end(),
                             {float((uv.X() - u0) / du), float((uv.Y() - v0) / dv)});
        } else {
            // Zeros keep uvs at two floats per vertex.
            chunk.uvs.insert(chunk.uvs.end(), {0.0f, 0.0f});
        }
    }
    for (Standard_Integer t = 1; t <= mesh->NbTriangles(); ++t) {
        Standard_Integer a = 0, b = 0, c = 0;
        mesh->Triangle(t).Get(a, b, c);
        // The normals of a reversed face were flipped above, so the winding flips too: 1, 2, 3
        // becomes 1, 3, 2.
        if (reversed) std::swap(b, c);
        chunk.triangles.insert(
            chunk.triangles.end(),
            {first + unsigned(a - 1), first + unsigned(b - 1), first + unsigned(c - 1)});
    }
    return true;
}

}  // namespace

std::vector<MeshChunk> gather_chunks(const std::vector<StyledFace>& faces,
                                     const std::vector<unsigned>& materials,
                                     const std::vector<int>& which,
                                     std::vector<FaceProblem>& problems) {
    // Sorted by material number, so chunks come out in ascending order whatever the order of
    // which.
    std::map<unsigned, MeshChunk> by_material;
    for (const int index : which) {
        MeshChunk& chunk = by_material[materials[index]];
        chunk.material = materials[index];
        std::string reason;
        const std::size_t vertices = chunk.vertices.size(), uvs = chunk.uvs.size(),
                          triangles = chunk.triangles.size();
        bool appended = false;
        const bool ran =
            occ_guarded(reason, [&] { appended = append_face(faces[index], chunk, reason); });
        if (!ran || !appended) {
            // Nothing of a face that failed half way stays in the chunk.
            chunk.vertices.resize(vertices);
            // Normals hold three floats per vertex just as vertices do, so one saved size fits
            // both.
            chunk.normals.resize(vertices);
            chunk.uvs.resize(uvs);
            chunk.triangles.resize(triangles);
            problems.push_back({index + 1, reason});
        }
    }
    std::vector<MeshChunk> chunks;
    // A material whose faces all failed leaves an entry without triangles, which is dropped.
    for (auto& entry : by_material)
        if (!entry.second.triangles.empty()) chunks.push_back(std::move(entry.second));
    return chunks;
}

}  // namespace cad
