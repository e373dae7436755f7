// Each face of real part-library models meshed to its own area or reported, within a triangle
// budget against OpenCASCADE's own mesh, and faces past one turn of a surface of revolution written
// as the one turn they show in both modes.
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Poly_Triangulation.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <vector>

#include "cad_files.h"
#include "cad_reader.h"
#include "model_prepare.h"
#include "part_library.h"
#include "part_mesh.h"
#include "part_nurbs.h"
#include "scene_geometry.h"

namespace cad_test {
namespace {

struct FaceCase {
    const char* model;
    // How many times OpenCASCADE's placed triangles the model may take, and why where above 1.5.
    double triangle_limit;
};

const FaceCase kModels[] = {
    {"Inductor_THT.3dshapes/L_Radial_D29.8mm_P28.30mm_muRATA_1400series.step", 1.5},
    {"LED_THT.3dshapes/LED_D10.0mm-3.step", 1.5},
    {"Connector_Dsub.3dshapes/DSUB-15_Male_Vertical_P2.77x2.84mm.step", 1.5},
    {"Inductor_THT.3dshapes/"
     "L_CommonMode_Toroid_Vertical_L19.3mm_W10.8mm_Px6.35mm_Py15.24mm_Bourns_8100.step",
     1.5},
    {"Inductor_THT.3dshapes/"
     "L_CommonMode_Toroid_Vertical_L39.4mm_W20.3mm_Px15.24mm_Py22.86mm_Bourns_8100.step",
     1.5},
    // Revolved fillets whose trims run from -2 pi to 2 pi (or 4 pi).
    {"Transformer_THT.3dshapes/Transformer_CHK_EI54-12VA_2xSec.step", 1.5},
    {"Potentiometer_THT.3dshapes/Potentiometer_Bourns_3299X_Horizontal.step", 1.5},
    // Faces 132 and 138: both loops lack the edge they would share.
    {"Fuse.3dshapes/Fuseholder_Schurter_0031.7701.xx.step", 1.5},
    // Faces 3 and 14, B-spline strips of 0.44 mm² that OpenCASCADE meshes 9 % too large, take
    // the mesh four times finer (15 times the triangles) to come within 5 %.
    {"Capacitor_SMD.3dshapes/CP_Elec_6.3x3.step", 3.5},
};

// The face's exact area as BRepGProp integrates it over the parameter region its trims bound; a
// face past one turn covers its surface once for each turn of that region, and shows one.
double shown_area(const TopoDS_Face& face) {
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(face, properties);
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface);
    if (!trimmed.IsNull()) surface = trimmed->BasisSurface();
    Standard_Real u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    double share = 1;
    if (surface->IsUPeriodic() && u1 - u0 > surface->UPeriod() * (1 + 1e-6))
        share = surface->UPeriod() / (u1 - u0);
    return properties.Mass() * share;
}

double area_of(const Handle(Poly_Triangulation)& mesh) {
    double area = 0;
    for (Standard_Integer t = 1; !mesh.IsNull() && t <= mesh->NbTriangles(); ++t) {
        Standard_Integer a = 0, b = 0, c = 0;
        mesh->Triangle(t).Get(a, b, c);
        area += 0.5 * gp_Vec(mesh->Node(a), mesh->Node(b))
                          .Crossed(gp_Vec(mesh->Node(a), mesh->Node(c)))
                          .Magnitude();
    }
    return area;
}

struct Prepared {
    cad::CadModel model;
    cad::PreparedModel prepared;
    cad::ExportStats stats;
    cad::MeshSettings settings;
};

// The model prepared in mesh mode as cad_export prepares it: every face still carries
// OpenCASCADE's own triangulation, the one the mesh check starts from.
void prepare(const std::string& path, Prepared& p) {
    std::string error;
    ASSERT_TRUE(cad::read_cad_file(path, p.model, error)) << error;
    cad::ExportOptions options;
    ASSERT_TRUE(cad::prepare_model(p.model, options, p.prepared, p.stats, error)) << error;
    p.settings.linear_deflection = options.relative_deflection * p.stats.model_size;
    p.settings.angular_deflection = options.angular_deflection;
}

class FaceMeshing : public testing::TestWithParam<FaceCase> {};

TEST_P(FaceMeshing, EveryFaceWithinFivePercentOfItsAreaOrReported) {
    const std::string path = part_library_model(GetParam().model);
    SKIP_WITHOUT_PART_LIBRARY(path, GetParam().model);
    Prepared p;
    ASSERT_NO_FATAL_FAILURE(prepare(path, p));
    const double unseen = p.settings.linear_deflection * p.settings.linear_deflection;
    for (const cad::Part& part : p.prepared.tree.parts) {
        int number = 0;
        for (TopExp_Explorer it(part.shape, TopAbs_FACE); it.More(); it.Next()) {
            const TopoDS_Face face = TopoDS::Face(it.Current());
            ++number;
            const cad::FaceMesh ours = cad::mesh_face(face, p.settings);
            const double exact = shown_area(face), area = area_of(ours.mesh);
            const bool close =
                std::fabs(area - exact) <= 0.05 * exact || std::fabs(area - exact) <= unseen;
            EXPECT_TRUE(close || !ours.problem.empty())
                << part.name << " face " << number << ": " << area << " of " << exact << " from "
                << (ours.mesh.IsNull() ? 0 : ours.mesh->NbTriangles()) << " triangles";
        }
    }
}

TEST_P(FaceMeshing, PlacedTrianglesWithinTheLimitOfOpenCascadesMesh) {
    const std::string path = part_library_model(GetParam().model);
    SKIP_WITHOUT_PART_LIBRARY(path, GetParam().model);
    Prepared p;
    ASSERT_NO_FATAL_FAILURE(prepare(path, p));
    long long occ = 0;
    for (std::size_t i = 0; i < p.prepared.tree.parts.size(); ++i)
        for (TopExp_Explorer it(p.prepared.tree.parts[i].shape, TopAbs_FACE); it.More();
             it.Next()) {
            TopLoc_Location location;
            const Handle(Poly_Triangulation) mesh =
                BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location);
            if (!mesh.IsNull())
                occ +=
                    static_cast<long long>(mesh->NbTriangles()) * p.prepared.parts[i].occurrences;
        }
    ASSERT_GT(occ, 0);
    EXPECT_LE(double(p.stats.placed_triangles), GetParam().triangle_limit * double(occ))
        << p.stats.placed_triangles << " triangles against OpenCASCADE's " << occ;
}

INSTANTIATE_TEST_SUITE_P(Kicad, FaceMeshing, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<FaceCase>& info) {
                             return test_name(info.param.model);
                         });

// The area on the surface of the region a NURBS face's trims bound: the midpoints of a grid over
// the domain inside the outer loop and outside the others, each weighted by its patch's area.
double trimmed_area(const cad::NurbsFace& f) {
    const KnotVector u = distinct_knots(f.uknots), v = distinct_knots(f.vknots);
    const int nu = int(f.uknots.size()) - f.uorder, nv = int(f.vknots.size()) - f.vorder;
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    TColStd_Array2OfReal weights(1, nu, 1, nv);
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const std::size_t k = std::size_t(4 * (j * nu + i));
            poles(i + 1, j + 1) = gp_Pnt(f.points[k], f.points[k + 1], f.points[k + 2]);
            weights(i + 1, j + 1) = f.points[k + 3];
        }
    const Handle(Geom_BSplineSurface) surface =
        new Geom_BSplineSurface(poles, weights, u.values, v.values, u.multiplicities,
                                v.multiplicities, f.uorder - 1, f.vorder - 1);
    std::vector<std::vector<gp_Pnt2d>> loops;
    for (const cad::TrimLoop& loop : f.loops) {
        std::vector<gp_Pnt2d> points;
        for (const cad::TrimEdge& e : loop.edges) {
            const KnotVector k = distinct_knots(e.knots);
            const int n = int(e.uvw.size() / 3);
            TColgp_Array1OfPnt2d cp(1, n);
            TColStd_Array1OfReal w(1, n);
            for (int i = 0; i < n; ++i) {
                cp(i + 1) = gp_Pnt2d(e.uvw[std::size_t(3 * i)], e.uvw[std::size_t(3 * i + 1)]);
                w(i + 1) = e.uvw[std::size_t(3 * i + 2)];
            }
            const Geom2d_BSplineCurve curve(cp, w, k.values, k.multiplicities, e.order - 1);
            for (int s = 0; s < 64; ++s)
                points.push_back(curve.Value(e.min + (e.max - e.min) * s / 64));
        }
        loops.push_back(std::move(points));
    }
    const auto inside = [](const std::vector<gp_Pnt2d>& loop, double x, double y) {
        bool in = false;
        for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
            if ((loop[i].Y() > y) != (loop[j].Y() > y) &&
                x < loop[j].X() + (y - loop[j].Y()) * (loop[i].X() - loop[j].X()) /
                                      (loop[i].Y() - loop[j].Y()))
                in = !in;
        return in;
    };
    constexpr int kGrid = 400;
    const double du = (f.umax - f.umin) / kGrid, dv = (f.vmax - f.vmin) / kGrid;
    double area = 0;
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j) {
            const double x = f.umin + (i + 0.5) * du, y = f.vmin + (j + 0.5) * dv;
            bool in = false;
            for (std::size_t l = 0; l < loops.size(); ++l)
                if (inside(loops[l], x, y)) in = f.loops[l].outer ? true : false;
            if (!in) continue;
            gp_Pnt point;
            gp_Vec su, sv;
            surface->D1(x, y, point, su, sv);
            area += su.Crossed(sv).Magnitude() * du * dv;
        }
    return area;
}

struct TurnCase {
    const char* model;
    int face;  // 1-based, in the order of the first part's shape
};

class PastOneTurn : public testing::TestWithParam<TurnCase> {};

// The face's trims run from -2 pi to 2 pi: both modes write the one turn the face shows, once.
TEST_P(PastOneTurn, BothModesWriteTheOneTurnTheFaceShows) {
    const std::string path = part_library_model(GetParam().model);
    SKIP_WITHOUT_PART_LIBRARY(path, GetParam().model);
    Prepared p;
    ASSERT_NO_FATAL_FAILURE(prepare(path, p));
    int number = 0;
    for (TopExp_Explorer it(p.prepared.tree.parts.at(0).shape, TopAbs_FACE); it.More(); it.Next()) {
        if (++number != GetParam().face) continue;
        const TopoDS_Face face = TopoDS::Face(it.Current());
        const double exact = shown_area(face);
        const cad::FaceMesh mesh = cad::mesh_face(face, p.settings);
        EXPECT_NEAR(area_of(mesh.mesh) / exact, 1, 0.05) << area_of(mesh.mesh) << " of " << exact;
        EXPECT_EQ(mesh.problem, "");
        cad::NurbsFace nurbs;
        std::string reason;
        ASSERT_TRUE(cad::face_to_nurbs(face, nurbs, reason)) << reason;
        EXPECT_NEAR(trimmed_area(nurbs) / exact, 1, 0.01) << trimmed_area(nurbs) << " of " << exact;
    }
    EXPECT_GE(number, GetParam().face);
}

INSTANTIATE_TEST_SUITE_P(
    Kicad, PastOneTurn,
    testing::Values(
        TurnCase{"Transformer_THT.3dshapes/Transformer_CHK_EI54-12VA_2xSec.step", 22},
        TurnCase{"Transformer_THT.3dshapes/Transformer_CHK_EI54-12VA_2xSec.step", 10},
        TurnCase{"Potentiometer_THT.3dshapes/Potentiometer_Bourns_3299X_Horizontal.step", 46}),
    [](const testing::TestParamInfo<TurnCase>& info) {
        return test_name(info.param.model) + "Face" + std::to_string(info.param.face);
    });

// A face no mesh brings within 5 % of its area is named with its figures and counted as left
// out, in both modes.
TEST(FaceMeshReport, AFaceOffItsAreaIsNamedAndCountedInBothModes) {
    const std::string path =
        part_library_model("Fuse.3dshapes/Fuseholder_Schurter_0031.7701.xx.step");
    SKIP_WITHOUT_PART_LIBRARY(path, "Fuseholder_Schurter_0031.7701.xx.step");
    for (const char* mode : {"mesh", "nurbs"}) {
        ScratchDir dir;
        testing::internal::CaptureStderr();
        const int status = cad_export({path, "-o", dir.file("model.rdscene"), "--surfaces", mode});
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 3) << mode << ": " << messages;
        EXPECT_NE(messages.find("face 132: its "), std::string::npos) << mode << ": " << messages;
        EXPECT_NE(messages.find("% of its area"), std::string::npos) << mode << ": " << messages;
        EXPECT_NE(messages.find("counted as left out"), std::string::npos)
            << mode << ": " << messages;
    }
}

}  // namespace
}  // namespace cad_test
