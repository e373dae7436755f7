// NURBS faces read back from the scene text and evaluated against OpenCASCADE's faces: the
// surfaces through the trim curves trace the faces' edges, loops run outer counter-clockwise and
// holes clockwise, and the surface normal points out of the material.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp_Face.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <cmath>
#include <filesystem>
#include <map>

#include "cad_files.h"
#include "cad_reader.h"
#include "face_styles.h"
#include "scene_geometry.h"
#include "scene_text.h"

namespace cad_test {
namespace {

// The definition's surface, which must hold a weighted point per control point.
Handle(Geom_BSplineSurface) checked_surface_of(const Definition& d) {
    // A B-spline has as many knots as control points plus its order, so the count comes back by
    // subtraction: 8 knots of order 4 leave 4 control points in that direction.
    const int nu = int(d.values.at("uknot").size()) - int(d.values.at("uorder")[0]);
    const int nv = int(d.values.at("vknot").size()) - int(d.values.at("vorder")[0]);
    // Each control point takes four numbers, so a 4 by 3 net needs 48.
    EXPECT_EQ(d.values.at("Pw").size(), std::size_t(4 * nu * nv));
    return surface_of(d);
}

// One closed trim boundary in the surface's parameter plane, its curves kept in the order they
// were written; signed_area relies on each starting where the last one ended.
struct Loop {
    bool outer;
    std::vector<Handle(Geom2d_BSplineCurve)> edges;
};

// Rebuilds the trim loops from flat arrays. There is one edge count and one inside flag per loop,
// one order and one knot count per edge, while the knots and points of all edges follow each other
// without separators.
std::vector<Loop> loops_of(const Definition& d) {
    const auto& nedges = d.values.at("trim_nedges");
    const auto& inside = d.values.at("trim_inside");
    const auto& order = d.values.at("edge_order");
    const auto& nknots = d.values.at("edge_nknots");
    const auto& knots = d.values.at("edge_knot");
    const auto& uvw = d.values.at("edge_uvw");
    std::vector<Loop> loops;
    // These cursors run on across all loops. Starting them afresh for a loop would read the first
    // loop's edges again.
    std::size_t edge = 0, knot = 0, point = 0;
    for (std::size_t l = 0; l < nedges.size(); ++l) {
        Loop loop{inside[l] == 1, {}};
        for (int e = 0; e < int(nedges[l]); ++e, ++edge) {
            // An edge with 6 knots and order 3 has 3 poles and, as the constructor below takes a
            // degree, degree 2.
            const int n = int(nknots[edge]), o = int(order[edge]), poles = n - o;
            TColgp_Array1OfPnt2d p(1, poles);
            TColStd_Array1OfReal w(1, poles);
            // The point cursor moves in the loop header, three numbers per pole: u, v and weight.
            // The pair is used as the pole itself and is not divided by the weight.
            for (int i = 0; i < poles; ++i, point += 3)
                p.SetValue(i + 1, gp_Pnt2d(uvw[point], uvw[point + 1])),
                    w.SetValue(i + 1, uvw[point + 2]);
            // OpenCASCADE wants each knot once with its multiplicity, so 0 0 0 1 1 1 has to become
            // 0 1 with multiplicities 3 3.
            const KnotVector k = distinct_knots(
                std::vector<double>(knots.begin() + long(knot), knots.begin() + long(knot + n)));
            // Only now, after the slice has been copied, may the cursor pass this edge's knots.
            knot += std::size_t(n);
            loop.edges.push_back(new Geom2d_BSplineCurve(p, w, k.values, k.multiplicities, o - 1));
        }
        loops.push_back(loop);
    }
    return loops;
}

// Shoelace sum over 16 chords per curve: positive for counter-clockwise, negative for clockwise. A
// unit square run counter-clockwise adds 0, 1, 1 and 0 for its sides, and half of that is 1.
// Curved edges are only approximated, which is enough for the sign.
double signed_area(const Loop& loop) {
    double area = 0;
    for (const auto& c : loop.edges) {
        constexpr int kSteps = 16;
        for (int i = 0; i < kSteps; ++i) {
            // The product with the parameter range comes before the division, so this divides
            // doubles; i / kSteps on its own would be integer division and give 0 at every step.
            const double t0 =
                c->FirstParameter() + (c->LastParameter() - c->FirstParameter()) * i / kSteps;
            const double t1 =
                c->FirstParameter() + (c->LastParameter() - c->FirstParameter()) * (i + 1) / kSteps;
            const gp_Pnt2d a = c->Value(t0), b = c->Value(t1);
            area += a.X() * b.Y() - b.X() * a.Y();
        }
    }
    return area / 2;
}

// Distance from a point to the edges of a face.
double distance_to_edges(const gp_Pnt& point, const TopoDS_Shape& edges) {
    BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(point).Vertex(), edges);
    // A distance that could not be computed counts as huge, so the caller's tolerance check fails
    // instead of passing on a meaningless value.
    return distance.IsDone() ? distance.Value() : 1e300;
}

class CadNurbs : public testing::TestWithParam<std::string> {};

TEST_P(CadNurbs, SurfacesAndTrimCurvesTraceTheFaces) {
    const std::string file = GetParam();
    // A file that is not there skips the test instead of failing it, as the part library samples
    // have to be fetched separately.
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << file << " is missing: run tools/fetch-part-library-samples";
    ScratchDir dir;
    const std::string scene_path = dir.file("nurbs.rdscene");
    ASSERT_EQ(cad_export({file, "-o", scene_path, "--surfaces", "nurbs"}), 0);
    const SceneText scene = read_scene(scene_path);

    cad::CadModel model;
    std::string error;
    // The model is read a second time, in this process, to have the original faces to compare the
    // written ones with.
    ASSERT_TRUE(cad::read_cad_file(file, model, error)) << error;
    const cad::ModelTree tree = cad::collect_tree(model.doc, model.title);
    // Keyed by part name because that is what a definition's name begins with. If two parts shared
    // a name, only the faces of the later one would stay.
    std::map<std::string, std::vector<cad::StyledFace>> faces;
    double size = 0;
    for (const cad::Part& part : tree.parts) {
        faces[part.name] = cad::styled_faces(model.doc, part);
        Bnd_Box box;
        for (TopExp_Explorer v(part.shape, TopAbs_VERTEX); v.More(); v.Next())
            box.Add(BRep_Tool::Pnt(TopoDS::Vertex(v.Current())));
        // The largest part's diagonal, taken over its vertices only, sets the scale for the whole
        // model.
        size = std::max(size, std::sqrt(box.SquareExtent()));
    }
    // A thousandth of that diagonal: a part 200 across allows a deviation of 0.2.
    const double tolerance = 1e-3 * size;

    int surfaces = 0, normals_checked = 0;
    for (const Definition& d : scene.definitions) {
        if (d.geometry != "nurbs") continue;
        ++surfaces;
        // Searching from the end keeps a part name intact that itself contains the separator. The
        // separator is 6 characters long and faces are numbered from 1, so "bolt face 3" means
        // part "bolt", index 2.
        const auto at = d.name.rfind(" face ");
        ASSERT_NE(at, std::string::npos) << d.name;
        const TopoDS_Face& face =
            faces.at(d.name.substr(0, at)).at(std::stoul(d.name.substr(at + 6)) - 1).face;
        const Handle(Geom_BSplineSurface) surface = checked_surface_of(d);
        // With all edges in one compound, a single distance query finds the nearest of them.
        TopoDS_Compound edges;
        BRep_Builder builder;
        builder.MakeCompound(edges);
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
            builder.Add(edges, e.Current());

        const std::vector<Loop> loops = loops_of(d);
        ASSERT_FALSE(loops.empty()) << d.name;
        EXPECT_TRUE(loops[0].outer) << d.name;
        for (const Loop& loop : loops) {
            // Outer loops counter-clockwise, holes clockwise, in the written domain.
            const double area = signed_area(loop);
            // For a loop with next to no area the sign would be rounding noise, so its direction
            // is not judged. With a u range of 10 the limit is 1e-8.
            if (std::fabs(area) > 1e-9 * (d.values.at("umax")[0] - d.values.at("umin")[0])) {
                EXPECT_EQ(area > 0, loop.outer) << d.name << " area " << area;
            }
            // Three places inside each curve are taken through the surface into space, where they
            // must lie on an edge of the original face.
            for (const auto& curve : loop.edges)
                for (double share : {0.1, 0.5, 0.9}) {
                    const double t = curve->FirstParameter() +
                                     share * (curve->LastParameter() - curve->FirstParameter());
                    const gp_Pnt2d uv = curve->Value(t);
                    EXPECT_LE(distance_to_edges(surface->Value(uv.X(), uv.Y()), edges), tolerance)
                        << d.name << " at (" << uv.X() << ", " << uv.Y() << ")";
                }
        }
        // The written normal agrees with the face's outward normal where the surfaces meet.
        const gp_Pnt2d uv = loops[0].edges[0]->Value(
            0.5 * (loops[0].edges[0]->FirstParameter() + loops[0].edges[0]->LastParameter()));
        gp_Pnt point;
        gp_Vec du, dv;
        surface->D1(uv.X(), uv.Y(), point, du, dv);
        const gp_Vec written = du.Crossed(dv);
        // The written surface may be parametrised differently from the original, so its u and v
        // cannot be reused there. The point in space is projected onto the original surface to get
        // matching parameters.
        GeomAPI_ProjectPointOnSurf projection(point, BRep_Tool::Surface(face));
        // Where the derivatives vanish or are parallel, as at the pole of a sphere, there is no
        // normal to compare. Such a face is left out of normals_checked.
        if (written.Magnitude() < 1e-12 || !projection.IsDone() || projection.NbPoints() == 0)
            continue;
        Standard_Real u, v;
        projection.LowerDistanceParameters(u, v);
        gp_Pnt on_face;
        gp_Vec outward;
        // This normal takes the face's orientation into account, which the bare surface's normal
        // would not.
        BRepGProp_Face(face).Normal(u, v, on_face, outward);
        if (outward.Magnitude() < 1e-12) continue;
        // A cosine above 0.5 allows up to 60 degrees between the two: the check is about the side,
        // not about precision.
        EXPECT_GT(written.Normalized().Dot(outward.Normalized()), 0.5) << d.name;
        ++normals_checked;
    }
    EXPECT_GT(surfaces, 0);
    // Keeps the skipped faces from hollowing out the test. The division is between integers, so 7
    // surfaces need at least 4 checked normals.
    EXPECT_GT(normals_checked, surfaces / 2);
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, CadNurbs,
    testing::Values(gmsh_demo("as1-tu-203.stp.gz"), gmsh_demo("step_boundary_colors.stp.gz"),
                    occ_data("step/linkrods.step"), occ_data("step/screw.step"),
                    occ_data("iges/bearing.iges"), occ_data("occ/bottle.brep"),
                    occ_data("occ/Motor-c.brep"), occ_data("occ/Bottom.brep")),
    [](const testing::TestParamInfo<std::string>& info) { return test_name(info.param); });

// Wire wound round a toroidal core: trim curves that wind across the angles of tori and
// cylinders, fitted anew for the B-splines.
INSTANTIATE_TEST_SUITE_P(
    PartLibrary, CadNurbs,
    testing::Values(
        std::string(CAD_TEST_PART_LIBRARY) +
        "/Inductor_THT.3dshapes/"
        "L_CommonMode_Toroid_Vertical_L19.3mm_W10.8mm_Px6.35mm_Py15.24mm_Bourns_8100.step"),
    [](const testing::TestParamInfo<std::string>& info) { return test_name(info.param); });

}  // namespace
}  // namespace cad_test
