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

#include <cmath>

#include "cad_files.h"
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

}  // namespace
}  // namespace cad_test
