#include "part_mesh.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomLib.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <Poly_Triangulation.hxx>
#include <ShapeFix_Face.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "cad_model.h"
#include "face_triangulator.h"
#include "occ_guard.h"
#include "one_turn.h"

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

IMeshTools_Parameters parameters_of(const MeshSettings& settings) {
    IMeshTools_Parameters parameters;
    parameters.Deflection = settings.linear_deflection;
    parameters.Angle = settings.angular_deflection;
    parameters.InParallel = settings.parallel;
    return parameters;
}

}  // namespace

bool mesh_shapes(const std::vector<TopoDS_Shape>& shapes, const MeshSettings& settings,
                 std::string& error) {
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const TopoDS_Shape& shape : shapes) builder.Add(all, shape);
    return occ_guarded(error, [&] {
        // The mesher keeps a triangulation that is already fine enough: start from none.
        BRepTools::Clean(all);
        const Handle(MeshProgress) progress = new MeshProgress(settings.progress);
        BRepMesh_IncrementalMesh mesher(all, parameters_of(settings), progress->Start());
    });
}

namespace {

// The area of the triangulation, which lies in the frame of the face's own shape.
double triangle_area(const Handle(Poly_Triangulation)& mesh) {
    double area = 0;
    for (Standard_Integer t = 1; t <= mesh->NbTriangles(); ++t) {
        Standard_Integer a = 0, b = 0, c = 0;
        mesh->Triangle(t).Get(a, b, c);
        const gp_Pnt pa = mesh->Node(a), pb = mesh->Node(b), pc = mesh->Node(c);
        area += 0.5 * gp_Vec(pa, pb).Crossed(gp_Vec(pa, pc)).Magnitude();
    }
    return area;
}

// The area of a plane face bounded by straight edges from its corners alone (the sum over its
// edges of u dv, in the plane's frame, which is Green's theorem for a polygon); negative for any
// other face, or where a wire does not close (files lose edges: its area is then the integral's).
// Most faces of real parts are such, and integrating them is the costly way.
double polygon_area(const TopoDS_Face& face) {
    TopLoc_Location location;
    const auto plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face, location));
    if (plane.IsNull()) return -1;
    const gp_Ax3 frame = plane->Position().Transformed(location.Transformation());
    const auto uv = [&](const gp_Pnt& p) {
        const gp_Vec d(frame.Location(), p);
        return gp_XY(d.Dot(gp_Vec(frame.XDirection())), d.Dot(gp_Vec(frame.YDirection())));
    };
    double sum = 0;
    for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
        gp_XY round(0, 0);  // the edges' steps add up to nothing round a closed wire
        double length = 0;
        for (TopExp_Explorer edges(wires.Current(), TopAbs_EDGE); edges.More(); edges.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
            // An edge inside the face is passed both ways round, but listed once.
            if (edge.Orientation() != TopAbs_FORWARD && edge.Orientation() != TopAbs_REVERSED)
                return -1;
            Standard_Real first = 0, last = 0;
            TopLoc_Location edge_location;
            const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, edge_location, first, last);
            if (curve.IsNull() || !curve->IsKind(STANDARD_TYPE(Geom_Line))) return -1;
            // The line's own ends, in the edge's direction in the wire: where a file's vertices
            // lie off its edges, these are what the face's area integrates.
            const gp_Trsf place = edge_location.Transformation();
            gp_XY a = uv(curve->Value(first).Transformed(place));
            gp_XY b = uv(curve->Value(last).Transformed(place));
            if (edge.Orientation() == TopAbs_REVERSED) std::swap(a, b);
            sum += 0.5 * (a.X() + b.X()) * (b.Y() - a.Y());
            round += b - a;
            length += (b - a).Modulus();
        }
        if (round.Modulus() > 1e-9 * length) return -1;
    }
    return std::fabs(sum);
}

}  // namespace

double face_area(const TopoDS_Face& face) {
    const double polygon = polygon_area(face);
    if (polygon >= 0) return polygon;
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(face, properties);
    return properties.Mass();
}

namespace {

// One more way to mesh a face: finer by the factor, and healed first or not.
struct Attempt {
    double finer;
    bool heal;
};
constexpr Attempt kAttempts[] = {{4, false}, {1, true}, {4, true}, {16, true}};

// The face meshed on its own (a copy, so that the part's edges keep their discretisation).
Handle(Poly_Triangulation) mesh_again(const TopoDS_Face& face, const MeshSettings& settings,
                                      const Attempt& attempt) {
    TopoDS_Face copy = TopoDS::Face(
        BRepBuilderAPI_Copy(face.Located(TopLoc_Location()), Standard_True, Standard_False)
            .Shape());
    if (attempt.heal) {
        ShapeFix_Face fix(copy);
        fix.Perform();
        copy = fix.Face();
    }
    IMeshTools_Parameters parameters = parameters_of(settings);
    parameters.Deflection /= attempt.finer;
    parameters.Angle /= std::sqrt(attempt.finer);
    parameters.InParallel = Standard_False;
    BRepMesh_IncrementalMesh mesher(copy, parameters);
    TopLoc_Location location;
    return BRep_Tool::Triangulation(copy, location);
}

}  // namespace

namespace {

// A triangulation and how far its area is off the face's exact area (a share of it, signed).
struct Candidate {
    Handle(Poly_Triangulation) mesh;
    double off = HUGE_VAL;
    int triangles = 0;
};

Candidate candidate(const Handle(Poly_Triangulation)& mesh, double exact) {
    Candidate c;
    if (mesh.IsNull() || mesh->NbTriangles() == 0) return c;
    c.mesh = mesh;
    c.triangles = mesh->NbTriangles();
    c.off = exact > 0 ? (triangle_area(mesh) - exact) / exact : 0;
    return c;
}

bool within_limits(const Candidate& c) {
    return c.off >= -kFaceAreaShortfall && c.off <= kFaceAreaExcess;
}

std::string figures(const Candidate& c, double exact) {
    char text[160];
    std::snprintf(text, sizeof text, "its %d triangles cover %.1f %% of its area (%.4g of %.4g)",
                  c.triangles, 100 * (1 + c.off), (1 + c.off) * exact, exact);
    return text;
}

}  // namespace

FaceMesh mesh_face(const TopoDS_Face& face, const MeshSettings& settings) {
    FaceMesh result;
    TopLoc_Location location;
    const Handle(Poly_Triangulation) given = BRep_Tool::Triangulation(face, location);
    // A face past one turn is meshed as the one turn it shows: the mesher's own mesh of it covers
    // a region of its own.
    TopoDS_Face reduced;
    const bool one_turn = reduced_to_one_turn(face, reduced);
    const TopoDS_Face& target = one_turn ? reduced : face;
    const double exact = face_area(TopoDS::Face(target.Located(TopLoc_Location())));
    result.exact = exact;
    if (!given.IsNull()) {
        result.first_area = triangle_area(given);
        result.first_triangles = given->NbTriangles();
    }
    const auto own = [&] {
        Candidate c;
        std::string failure;
        occ_guarded(failure, [&] {
            c = candidate(
                triangulate_face(target, settings.linear_deflection, settings.angular_deflection),
                exact);
        });
        return c;
    };
    Candidate first;
    if (one_turn) {
        std::string failure;
        occ_guarded(failure, [&] {
            first = candidate(mesh_again(target, settings, {1, false}), exact);
        });
    }
    if (first.mesh.IsNull()) first = candidate(given, exact);
    Candidate best = first;
    if (!within_limits(first)) {
        // Meshing again may take a few times the first mesh's triangles, more where that is far
        // off; it is kept once it meets the limits, else the closest one is.
        const double budget = first.mesh.IsNull() ? HUGE_VAL
                              : std::fabs(first.off) <= kFaceAreaReported
                                  ? kBudget * first.triangles
                                  : kFarOffBudget * first.triangles;
        const auto consider = [&](const Candidate& c) {
            if (c.mesh.IsNull() || c.triangles > budget) return false;
            if (std::fabs(c.off) < std::fabs(best.off)) best = c;
            return within_limits(c);
        };
        bool done = false;
        for (const Attempt& attempt : kAttempts) {
            std::string failure;
            Handle(Poly_Triangulation) again;
            if (!occ_guarded(failure, [&] { again = mesh_again(target, settings, attempt); }))
                continue;
            if ((done = consider(candidate(again, exact)))) break;
        }
        // Wires the mesher refuses (touching, or running the wrong way round): our own.
        if (!done) consider(own());
    }
    if (best.mesh.IsNull()) {
        result.problem = "the mesher made no triangles, also healed and finer";
        return result;
    }
    result.mesh = best.mesh;
    result.area = (1 + best.off) * exact;
    // Below the square of the deflection a miss does not show (slivers, faces of no size).
    const double unseen = settings.linear_deflection * settings.linear_deflection;
    if (std::fabs(best.off) > kFaceAreaReported && std::fabs(best.off) * exact > unseen)
        result.problem = figures(best, exact) + ", also meshed again";
    return result;
}

namespace {

// A coordinate as the scene writes it: six significant digits.
double as_written(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return std::strtod(text, nullptr);
}

using Written = std::array<double, 3>;

// The triangle has no area once its corners are written.
bool vanishes(const Written& a, const Written& b, const Written& c) {
    if (a == b || b == c || a == c) return true;
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return u[1] * v[2] - u[2] * v[1] == 0 && u[2] * v[0] - u[0] * v[2] == 0 &&
           u[0] * v[1] - u[1] * v[0] == 0;
}

// Per node, the normal the triangles around it give (area-weighted), for where the surface has
// none.
std::vector<gp_XYZ> averaged_normals(const Handle(Poly_Triangulation)& mesh) {
    std::vector<gp_XYZ> sums(static_cast<std::size_t>(mesh->NbNodes()) + 1, gp_XYZ(0, 0, 0));
    for (Standard_Integer t = 1; t <= mesh->NbTriangles(); ++t) {
        Standard_Integer a = 0, b = 0, c = 0;
        mesh->Triangle(t).Get(a, b, c);
        const gp_Pnt pa = mesh->Node(a), pb = mesh->Node(b), pc = mesh->Node(c);
        const gp_XYZ n = gp_Vec(pa, pb).Crossed(gp_Vec(pa, pc)).XYZ();
        sums[a] += n, sums[b] += n, sums[c] += n;
    }
    return sums;
}

// Appends the face's triangles to its chunk: normals from the surface at each node where it has
// one, triangles turned round where the face is reversed or its location mirrors.
void append_face(const TopoDS_Face& face, const Handle(Poly_Triangulation)& mesh,
                 MeshChunk& chunk) {
    const gp_Trsf place = face.Location().Transformation();
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    const bool turn = reversed != mirrors(place);
    TopLoc_Location surface_location;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, surface_location);
    const gp_Trsf surface_place = surface_location.Transformation();

    Standard_Real u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    const double du = u1 > u0 ? u1 - u0 : 1, dv = v1 > v0 ? v1 - v0 : 1;

    std::vector<gp_XYZ> averaged;
    std::vector<Written> written;
    const unsigned first = static_cast<unsigned>(chunk.vertices.size() / 3);
    for (Standard_Integer i = 1; i <= mesh->NbNodes(); ++i) {
        const gp_Pnt p = mesh->Node(i).Transformed(place);
        const float xyz[3] = {float(p.X()), float(p.Y()), float(p.Z())};
        chunk.vertices.insert(chunk.vertices.end(), xyz, xyz + 3);
        written.push_back({as_written(xyz[0]), as_written(xyz[1]), as_written(xyz[2])});
        gp_Dir n;
        const bool from_surface = mesh->HasUVNodes() && !surface.IsNull() &&
                                  GeomLib::NormEstim(surface, mesh->UVNode(i), 1e-7, n) <= 1;
        if (from_surface) {
            n.Transform(surface_place);
        } else {
            if (averaged.empty()) averaged = averaged_normals(mesh);
            const gp_XYZ& sum = averaged[static_cast<std::size_t>(i)];
            n = sum.Modulus() > 0 ? gp_Dir(sum) : gp_Dir(0, 0, 1);
            n.Transform(place);
        }
        if (reversed) n.Reverse();
        chunk.normals.insert(chunk.normals.end(), {float(n.X()), float(n.Y()), float(n.Z())});
        if (mesh->HasUVNodes()) {
            const gp_Pnt2d uv = mesh->UVNode(i);
            chunk.uvs.insert(chunk.uvs.end(),
                             {float((uv.X() - u0) / du), float((uv.Y() - v0) / dv)});
        } else {
            chunk.uvs.insert(chunk.uvs.end(), {0.0f, 0.0f});
        }
    }
    for (Standard_Integer t = 1; t <= mesh->NbTriangles(); ++t) {
        Standard_Integer a = 0, b = 0, c = 0;
        mesh->Triangle(t).Get(a, b, c);
        if (vanishes(written[a - 1], written[b - 1], written[c - 1])) continue;
        if (turn) std::swap(b, c);
        chunk.triangles.insert(
            chunk.triangles.end(),
            {first + unsigned(a - 1), first + unsigned(b - 1), first + unsigned(c - 1)});
    }
}

}  // namespace

std::vector<MeshChunk> gather_chunks(const std::vector<MeshFace>& faces,
                                     const MeshSettings& settings,
                                     std::vector<FaceProblem>& problems) {
    std::map<std::pair<unsigned, bool>, MeshChunk> by_material;
    for (const MeshFace& face : faces) {
        MeshChunk& chunk = by_material[{face.material, face.takes_placement_colour}];
        chunk.material = face.material;
        chunk.takes_placement_colour = face.takes_placement_colour;
        std::string reason;
        const std::size_t vertices = chunk.vertices.size(), uvs = chunk.uvs.size(),
                          triangles = chunk.triangles.size();
        bool appended = false;
        const bool ran = occ_guarded(reason, [&] {
            const FaceMesh mesh = mesh_face(face.face, settings);
            reason = mesh.problem;
            if (mesh.mesh.IsNull()) return;
            append_face(face.face, mesh.mesh, chunk);
            appended = true;
            // Written, as the closest mesh found, but counted with the faces left out.
            if (!mesh.problem.empty()) problems.push_back({face.number, mesh.problem, true});
        });
        if (!ran || !appended) {
            // Nothing of a face that failed half way stays in the chunk.
            chunk.vertices.resize(vertices);
            chunk.normals.resize(vertices);
            chunk.uvs.resize(uvs);
            chunk.triangles.resize(triangles);
            problems.push_back({face.number, reason});
        }
    }
    std::vector<MeshChunk> chunks;
    for (auto& entry : by_material)
        if (!entry.second.triangles.empty()) chunks.push_back(std::move(entry.second));
    return chunks;
}

MeshChunk turned(const MeshChunk& chunk) {
    MeshChunk result = chunk;
    for (std::size_t t = 0; t + 2 < result.triangles.size(); t += 3)
        std::swap(result.triangles[t + 1], result.triangles[t + 2]);
    return result;
}

}  // namespace cad
