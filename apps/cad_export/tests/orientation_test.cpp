// Which way the written surfaces face: normals from the exact surface, and parts that a location
// mirrors still facing out of their material, in both surface modes. The shapes are made here and
// written as BREP files.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TDataStd_Name.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <cmath>
#include <map>

#include "cad_files.h"
#include "host_text.h"
#include "model_prepare.h"
#include "model_write.h"
#include "scene_geometry.h"
#include "scene_text.h"

namespace cad_test {
namespace {

std::string write_brep(const ScratchDir& dir, const std::string& name, const TopoDS_Shape& shape) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(BRepTools::Write(shape, path.c_str()));
    return path;
}

gp_Pnt vertex(const std::vector<double>& v, double index) {
    const auto i = static_cast<std::size_t>(3 * index);
    return gp_Pnt(v.at(i), v.at(i + 1), v.at(i + 2));
}

TEST(CadOrientation, NormalsAreTheSurfacesAtEachVertexEvenOnACoarseMesh) {
    ScratchDir dir;
    const double radius = 10;
    const std::string path =
        write_brep(dir, "sphere.brep", BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), radius).Shape());
    const std::string scene_path = dir.file("sphere.rdscene");
    // Coarse: normals averaged over the triangles around a vertex would be degrees off.
    ASSERT_EQ(cad_export({path, "-o", scene_path, "--linear-deflection", "1",
                          "--angular-deflection", "1"}),
              0);
    const SceneText scene = read_scene(scene_path);
    ASSERT_EQ(scene.definitions.size(), 1u);
    const Definition& d = scene.definitions.front();
    const std::vector<double>& v = d.values.at("vertices");
    const std::vector<double>& n = d.values.at("normals");
    double worst = 0;
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
        const gp_Vec outward = gp_Vec(gp_Pnt(0, 0, 0), vertex(v, double(i / 3))) / radius;
        const gp_Vec normal(n[i], n[i + 1], n[i + 2]);
        worst = std::max(worst, (normal - outward).Magnitude());
    }
    EXPECT_LT(worst, 1e-3);
}

// A box and its mirror image, side by side in one part: a mirror in a face's location.
TopoDS_Shape box_and_mirror_image() {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(1, 0, 0), 2, 3, 4).Shape();
    gp_Trsf mirror;
    mirror.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)));
    TopoDS_Compound both;
    BRep_Builder builder;
    builder.MakeCompound(both);
    builder.Add(both, box);
    builder.Add(both, box.Moved(TopLoc_Location(mirror), Standard_False));
    return both;
}

TEST(CadOrientation, MirroredFacesStillFaceOutOfTheirMaterial) {
    ScratchDir dir;
    const std::string path = write_brep(dir, "mirrored.brep", box_and_mirror_image());
    const std::string scene_path = dir.file("mirrored.rdscene");
    ASSERT_EQ(cad_export({path, "-o", scene_path}), 0);
    const SceneText scene = read_scene(scene_path);
    // Per box (x > 0 and x < 0): the volume its triangles enclose, positive when they face out,
    // and the vertex normals agreeing with the triangles.
    double volume[2] = {0, 0};
    std::size_t triangles = 0, agreeing = 0;
    for (const Definition& d : scene.definitions) {
        const std::vector<double>& v = d.values.at("vertices");
        const std::vector<double>& n = d.values.at("normals");
        const std::vector<double>& t = d.values.at("triangles");
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
            const gp_Pnt a = vertex(v, t[i]), b = vertex(v, t[i + 1]), c = vertex(v, t[i + 2]);
            const gp_Vec facing = gp_Vec(a, b).Crossed(gp_Vec(a, c));
            volume[a.X() > 0 ? 0 : 1] +=
                gp_Vec(a.XYZ()).Dot(gp_Vec(b.XYZ()).Crossed(gp_Vec(c.XYZ()))) / 6;
            const auto k = static_cast<std::size_t>(3 * t[i]);
            ++triangles;
            if (facing.Dot(gp_Vec(n[k], n[k + 1], n[k + 2])) > 0) ++agreeing;
        }
    }
    EXPECT_NEAR(volume[0], 24, 1e-3);
    EXPECT_NEAR(volume[1], 24, 1e-3);
    EXPECT_EQ(agreeing, triangles);
}

// A box placed twice in an assembly, as it is ("plain") and mirrored in the plane x = 0
// ("mirrored"), exported through the host functions in the given surface mode.
SceneText export_mirrored_assembly(const ScratchDir& dir, cad::SurfaceMode mode) {
    cad::CadModel model;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", model.doc);
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(model.doc->Main());
    const TDF_Label part =
        shapes->AddShape(BRepPrimAPI_MakeBox(gp_Pnt(1, 0, 0), 2, 3, 4).Shape(), Standard_False);
    TDataStd_Name::Set(part, "box");
    const TDF_Label assembly = shapes->NewShape();
    TDataStd_Name::Set(assembly, "assembly");
    gp_Trsf mirror;
    mirror.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)));
    TDataStd_Name::Set(shapes->AddComponent(assembly, part, TopLoc_Location()), "plain");
    TDataStd_Name::Set(shapes->AddComponent(assembly, part, TopLoc_Location(mirror)), "mirrored");
    shapes->UpdateAssemblies();

    cad::ExportOptions options;
    options.surfaces = mode;
    cad::PreparedModel prepared;
    cad::ExportStats stats;
    std::string error;
    EXPECT_TRUE(cad::prepare_model(model, options, prepared, stats, error)) << error;
    EXPECT_EQ(stats.faces_meshed, 0);
    const std::string path = dir.file("mirrored.rdscene");
    EXPECT_EQ(openFile(cad::HostText(path), nullptr, 1, 0.001f, cad::HostText(""), 1), 0);
    cad::write_model(prepared, options);
    closeFile();
    return read_scene(path);
}

// The definitions each placement (by the name of its group) is made of.
std::map<std::string, std::vector<const Definition*>> definitions_by_placement(
    const SceneText& scene) {
    std::map<unsigned, const Definition*> by_id;
    for (const Definition& d : scene.definitions) by_id[d.id] = &d;
    std::map<std::string, std::vector<const Definition*>> placed;
    for (const Placement& p : scene.placements)
        placed[p.groups.back()].push_back(by_id.at(p.instance_of));
    return placed;
}

// The volume the definition's triangles enclose: positive when they face out.
double enclosed_volume(const Definition& d) {
    const std::vector<double>& v = d.values.at("vertices");
    const std::vector<double>& t = d.values.at("triangles");
    double volume = 0;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3)
        volume +=
            gp_Vec(vertex(v, t[i]).XYZ())
                .Dot(gp_Vec(vertex(v, t[i + 1]).XYZ()).Crossed(gp_Vec(vertex(v, t[i + 2]).XYZ()))) /
            6;
    return volume;
}

// Which way the surface faces at the middle of its domain, seen from the box's centre: +1 out.
int facing_of_surface(const Definition& d, const gp_Pnt& centre) {
    const Handle(Geom_BSplineSurface) surface = surface_of(d);
    const double u = (d.values.at("umin")[0] + d.values.at("umax")[0]) / 2;
    const double v = (d.values.at("vmin")[0] + d.values.at("vmax")[0]) / 2;
    gp_Pnt p;
    gp_Vec du, dv;
    surface->D1(u, v, p, du, dv);
    return du.Crossed(dv).Dot(gp_Vec(centre, p)) > 0 ? 1 : -1;
}

class CadMirroredOccurrence : public testing::TestWithParam<cad::SurfaceMode> {};

TEST_P(CadMirroredOccurrence, IsTurnedRoundSoThatTheMirrorFacesItOut) {
    ScratchDir dir;
    const SceneText scene = export_mirrored_assembly(dir, GetParam());
    const auto placed = definitions_by_placement(scene);
    ASSERT_EQ(placed.size(), 2u);
    // In the part's frame: the plain placement faces out, the mirrored one in (its placement's
    // mirror turns it out again).
    for (const auto& [name, definitions] : placed) {
        const int expected = name == "plain" ? 1 : -1;
        if (GetParam() == cad::SurfaceMode::Mesh) {
            double volume = 0;
            for (const Definition* d : definitions) volume += enclosed_volume(*d);
            EXPECT_NEAR(volume, expected * 24, 1e-3) << name;
        } else {
            ASSERT_EQ(definitions.size(), 6u) << name;
            for (const Definition* d : definitions)
                EXPECT_EQ(facing_of_surface(*d, gp_Pnt(2, 1.5, 2)), expected)
                    << name << " " << d->name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, CadMirroredOccurrence,
                         testing::Values(cad::SurfaceMode::Mesh, cad::SurfaceMode::Nurbs),
                         [](const testing::TestParamInfo<cad::SurfaceMode>& info) {
                             return std::string(info.param == cad::SurfaceMode::Mesh ? "Mesh"
                                                                                     : "Nurbs");
                         });

}  // namespace
}  // namespace cad_test
