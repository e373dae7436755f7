/*
 * Drives a triangle mesh through a recording scene and a writing scene, then compares the calls or
 * the text that come out. The two paths are define, which writes the mesh under an id, and emit,
 * which places it either with its data or as an instance of an id it already has. Both scenes take
 * the mesh through their fe member. The recorder is emptied with take, so a test that looks at one
 * step first discards what earlier steps left. Findings from validate travel in error_text and
 * come out as an error line after the object.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TriangleObject.h"
#include "kivmaterial.h"
#include "node_scene.h"

using node_tests::concat;
using node_tests::RecordedScene;
using node_tests::WrittenScene;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

namespace {

// The inline form of a mesh's own material, the h-th captured shader of the recorder.
Lines inline_default(int h) {
    // With h = 1 the handle is "h1". It has to appear twice, where the shader is captured and
    // where the material sets it, so a mismatch between the two calls breaks the comparison.
    const std::string handle = "h" + std::to_string(h);
    return {"begin_material(default, 1)",
            "begin_shader((null), kiv_diffuse)",
            "set_parameter(diffuse, 1, 0.75 0.5 0.5)",
            "get_shader -> " + handle,
            "end_shader",
            "set_shader(0, " + handle + ")",
            "flags(4096)",
            "end_material"};
}

// One triangle over three vertices.
kiv::TriangleObject triangle(const std::string& name = "tri") {
    // Later counts rest on this mesh: three vertices are 9 floats and one triangle is 3 indices.
    // It has no uvs, normals or colours, and it passes validation as it stands.
    kiv::TriangleObject mesh(name);
    mesh.add_vertex(0, 0, 0);
    mesh.add_vertex(1, 0, 0);
    mesh.add_vertex(0, 1, 0);
    mesh.add_triangle(0, 1, 2);
    return mesh;
}

}  // namespace

TEST(TriangleObject, DefinedThenPlacedWritesTheFullSequence) {
    RecordedScene scene;
    kiv::TriangleObject mesh = triangle("part");
    mesh.add_uv(0, 0);
    mesh.add_uv(1, 0);
    mesh.add_uv(0, 1);
    // One normal and one uv per vertex, so no index arrays are needed. The uvs show up as [6]
    // because that array is counted in floats, while vertices and normals are counted in points.
    for (int i = 0; i < 3; ++i) mesh.add_normal(0, 0, 1);
    mesh.set_object_flags(12);

    // The order matters: define writes the arrays and gives the mesh its id, so the emit that
    // follows only refers to id 1. The material belongs to the placement and is absent from the
    // definition.
    mesh.define(scene.fe);
    mesh.emit(scene.fe);

    const Lines expected =
        concat({{"begin_object(part, 0)", "id(1)", "flags(12)", "begin_geometry(triangles)",
                 "set_parameter(vertices, 32769, [3])", "set_parameter(triangles, 32774, [3])",
                 "set_parameter(uv_tex, 32771, [6])", "set_parameter(normals, 32769, [3])",
                 "end_geometry", "end_object", "begin_object(part, 1)", "flags(12)",
                 "begin_geometry(instance)", "set_parameter(id, 6, 1)", "end_geometry"},
                inline_default(1),
                {"end_object"}});
    EXPECT_EQ(scene.take(), expected);
    EXPECT_TRUE(mesh.is_defined());
    EXPECT_EQ(mesh.get_instance_id(), 1u);
    // The mesh drops its arrays once they are defined, since later placements need only the id.
    EXPECT_EQ(mesh.data_size(), 0u);
    EXPECT_EQ(mesh.error_text(), "");

    // The contents come from what the recorder kept of the define call; the mesh itself no longer
    // holds them.
    EXPECT_EQ(scene.api.array<float>("vertices"), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(scene.api.array<std::uint32_t>("triangles"), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(TriangleObject, IndexArraysComeBeforeTheirDataAndVertexColoursLast) {
    RecordedScene scene;
    kiv::TriangleObject mesh = triangle();
    mesh.add_uv(0, 0);
    mesh.add_uv_index(0, 0, 0);
    mesh.add_normal(0, 0, 1);
    mesh.add_normal_index(0, 0, 0);
    for (int i = 0; i < 3; ++i) mesh.add_vertex_color(1, 0, 0);
    // The size is in bytes, four per element: 9 vertex floats, 3 triangle indices, 2 uv floats, 3
    // uv indices, 3 normal floats, 3 normal indices and 9 colour floats make 32 elements, or 128
    // bytes.
    EXPECT_EQ(mesh.data_size(), 4u * (9 + 3 + 2 + 3 + 3 + 3 + 9));

    mesh.emit(scene.fe);
    const Lines lines = scene.take();
    // Skips the first two lines, the object's opening and its flags, and takes the nine geometry
    // lines. The material after them is left out.
    EXPECT_EQ(
        Lines(lines.begin() + 2, lines.begin() + 11),
        (Lines{"begin_geometry(triangles)", "set_parameter(vertices, 32769, [3])",
               "set_parameter(triangles, 32774, [3])", "set_parameter(triangles_uv, 32774, [3])",
               "set_parameter(uv_tex, 32771, [2])", "set_parameter(triangles_norm, 32774, [3])",
               "set_parameter(normals, 32769, [1])", "set_parameter(vcolors, 32769, [3])",
               "end_geometry"}));
    EXPECT_EQ(lines.back(), "end_object");  // consistent: no report
}

TEST(TriangleObject, BulkSettersReplaceTheArrays) {
    RecordedScene scene;
    kiv::TriangleObject mesh = triangle();
    const float vertices[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::uint32_t tris[] = {0, 1, 2, 0, 2, 3};
    const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
    const float normals[] = {0, 0, 1};
    const std::uint32_t normal_indices[] = {0, 0, 0, 0, 0, 0};
    // Counts are given in array elements, not in points or triangles: 12 floats are four vertices
    // and 6 indices are two triangles. The old triangle's data must be gone, or the arrays
    // compared below would be longer.
    mesh.set_vertices(vertices, 12);
    mesh.set_triangles(tris, 6);
    mesh.set_uvs(uvs, 8);
    mesh.set_uv_indices({0, 1, 2, 0, 2, 3});
    mesh.set_normals(normals, 3);
    mesh.set_normal_indices(normal_indices, 6);
    mesh.emit(scene.fe);

    EXPECT_EQ(scene.api.array<float>("vertices"), std::vector<float>(vertices, vertices + 12));
    EXPECT_EQ(scene.api.array<std::uint32_t>("triangles"),
              std::vector<std::uint32_t>(tris, tris + 6));
    EXPECT_EQ(scene.api.array<std::uint32_t>("triangles_uv"),
              (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(scene.api.array<float>("uv_tex"), std::vector<float>(uvs, uvs + 8));
    // No error line follows the object, because the six uv indices and six normal indices match
    // the six triangle indices.
    EXPECT_EQ(scene.api.lines.back(), "end_object");

    mesh.set_vertices(nullptr, 5);  // no data: an empty array, not a read
    EXPECT_TRUE(mesh.vertices().empty());
}

TEST(TriangleObject, ValidationMessages) {
    // Each case starts from the consistent one-triangle mesh and changes it through fill, so a
    // report can only stem from that change.
    struct Case {
        const char* label;
        std::function<void(kiv::TriangleObject&)> fill;
        std::string report;  // empty: no report
        // What validate returns: false only for a mesh without triangles, which is then not
        // written. Other findings are reported, but the object is still written.
        bool written;
    };
    const std::vector<Case> cases = {
        {"consistent", [](kiv::TriangleObject&) {}, "", true},
        {"uvs without indices, wrong count",
         [](kiv::TriangleObject& m) {
             // Two uvs are 4 floats and three vertices are 9 floats. The message prints these raw
             // float counts, although the check compares two uvs with three vertices.
             m.add_uv(0, 0);
             m.add_uv(1, 1);
         },
         "Number of uvs(4)  does not match vertex count(9)", true},
        {"uvs without indices, one per vertex",
         [](kiv::TriangleObject& m) {
             // Three uvs make 6 floats against 9 vertex floats, and this passes: the rule is one
             // uv per vertex, not equal array lengths.
             for (int i = 0; i < 3; ++i) m.add_uv(0, 0);
         },
         "", true},
        {"uv indices without uvs", [](kiv::TriangleObject& m) { m.add_uv_index(0, 0, 0); },
         "No uvs defined for index", true},
        {"uv index count",
         [](kiv::TriangleObject& m) {
             // A single uv is enough once indices exist. The finding comes from the indices, six
             // of them against the three of the triangle.
             m.add_uv(0, 0);
             m.add_uv_index(0, 0, 0);
             m.add_uv_index(0, 0, 0);
         },
         "UV index count does not match triangle count", true},
        {"normals without indices, wrong count",
         [](kiv::TriangleObject& m) { m.add_normal(0, 0, 1); },
         "Number of normals does not equal number of vertices", true},
        {"normal indices without normals",
         [](kiv::TriangleObject& m) { m.add_normal_index(0, 0, 0); },
         "No normals defined for index", true},
        {"normal index count",
         [](kiv::TriangleObject& m) {
             // The second triangle raises the triangle indices to 6 while the normal indices stay
             // at 3, hence "3 vs 6" in the message.
             m.add_triangle(0, 2, 1);
             m.add_normal(0, 0, 1);
             m.add_normal_index(0, 0, 0);
         },
         "Normals count does not match number of triangles 3 vs 6", true},
        {"vertex colours", [](kiv::TriangleObject& m) { m.add_vertex_color(1, 1, 1); },
         "VetexColor count does not match number of vertices", true},
        {"several at once",
         [](kiv::TriangleObject& m) {
             // Findings are joined without a separator, normals first, then uvs, then vertex
             // colours.
             m.add_normal(0, 0, 1);
             m.add_uv_index(0, 0, 0);
             m.add_vertex_color(1, 1, 1);
         },
         "Number of normals does not equal number of verticesNo uvs defined for index"
         "VetexColor count does not match number of vertices",
         true},
        {"no triangles", [](kiv::TriangleObject& m) { m.set_triangles(nullptr, 0); },
         "No triangles defined", false},
        {"normals and no triangles",
         [](kiv::TriangleObject& m) {
             // Clearing the triangles does not end the check early: the normals are still compared
             // with the vertices, and their finding stands before the one about triangles.
             m.set_triangles(nullptr, 0);
             m.add_normal(0, 0, 1);
         },
         "Number of normals does not equal number of verticesNo triangles defined", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordedScene scene;
        kiv::TriangleObject mesh = triangle();
        c.fill(mesh);
        // Validates once by hand before emit. The error line checked further down holds the report
        // a single time, so findings must not pile up when a mesh is checked again.
        EXPECT_EQ(mesh.validate(scene.fe), c.written);
        EXPECT_EQ(mesh.error_text(), c.report);
        EXPECT_TRUE(scene.take().empty());  // validate itself writes nothing

        mesh.emit(scene.fe);
        const Lines lines = scene.take();
        // An assertion that ends the test, because front() and back() on an empty vector are
        // undefined.
        ASSERT_FALSE(lines.empty());
        if (c.written) {
            EXPECT_EQ(lines.front(), "begin_object(tri, 1)");
        } else {
            // The single line is the error report, as the check of the last line below confirms.
            EXPECT_EQ(lines.size(), 1u);
        }
        if (c.report.empty()) {
            EXPECT_EQ(lines.back(), "end_object");
        } else {
            EXPECT_EQ(lines.back(), "error(" + c.report + ")");
        }
    }
}

TEST(TriangleObject, DefinedMeshRunsNoCheckButRepeatsTheLastReport) {
    RecordedScene scene;
    kiv::TriangleObject mesh = triangle();
    mesh.add_normal(0, 0, 1);
    // This emit makes the report, one normal against three vertices. The define after it gives the
    // mesh an id, and take then clears the recorder so that only the last emit is looked at.
    mesh.emit(scene.fe);
    mesh.define(scene.fe);
    scene.take();

    mesh.add_uv_index(1, 2, 3);  // would be a finding, but a defined mesh is not checked
    mesh.emit(scene.fe);
    EXPECT_EQ(scene.take().back(), "error(Number of normals does not equal number of vertices)");
}

TEST(TriangleObject, DefineWritesEmptyArraysWithoutChecks) {
    RecordedScene scene;
    kiv::TriangleObject mesh("empty");
    // Vertices and triangles are written even with length zero, while the optional arrays are left
    // out. The exact match also shows that no error line is added and that an empty mesh still
    // gets an id.
    mesh.define(scene.fe);
    EXPECT_THAT(scene.take(),
                ElementsAre("begin_object(empty, 0)", "id(1)", "flags(0)",
                            "begin_geometry(triangles)", "set_parameter(vertices, 32769, [0])",
                            "set_parameter(triangles, 32774, [0])", "end_geometry", "end_object"));
}

TEST(TriangleObject, SecondDefineIsAnInstanceOfTheFirst) {
    RecordedScene scene;
    kiv::TriangleObject mesh = triangle();
    mesh.define(scene.fe);
    scene.take();
    // The data went out with the first define, so the second writes an object with the new id 2
    // whose geometry is an instance of id 1. The mesh answers with the newest id from then on.
    mesh.define(scene.fe);
    EXPECT_THAT(scene.take(),
                ElementsAre("begin_object(tri, 0)", "id(2)", "flags(0)", "begin_geometry(instance)",
                            "set_parameter(id, 6, 1)", "end_geometry", "end_object"));
    EXPECT_EQ(mesh.get_instance_id(), 2u);
}

TEST(TriangleObject, InstanceOfAnEarlierDefinitionWritesNoData) {
    RecordedScene scene;
    kiv::TriangleObject instance("copy");
    EXPECT_FALSE(instance.is_defined());
    EXPECT_EQ(instance.get_instance_id(), 0u);
    // Id 0 stands for "not defined", so setting another id is enough to make the mesh count as
    // defined. Nothing in this scene has id 5; emit writes the reference all the same.
    instance.set_instance_id(5);
    EXPECT_TRUE(instance.is_defined());

    auto red = std::make_shared<kiv::PlasticMaterial>("Red");
    // Defined before use, so the placement names the material with use_material instead of writing
    // it inline. The lines of this definition are dropped by the take below.
    red->define(scene.fe);
    instance.set_material(red);
    scene.take();
    instance.emit(scene.fe);
    EXPECT_THAT(scene.take(), ElementsAre("begin_object(copy, 1)", "flags(0)",
                                          "begin_geometry(instance)", "set_parameter(id, 6, 5)",
                                          "end_geometry", "use_material(Red)", "end_object"));
}

TEST(TriangleObject, CopiesShareTheMaterialButNotTheArrays) {
    kiv::TriangleObject a = triangle();
    kiv::TriangleObject b = a;
    // Adds 3 floats to the copy's 9. The original must stay at 9, or the two would share one
    // array.
    b.add_vertex(5, 5, 5);
    b.set_name("b");
    EXPECT_EQ(a.vertices().size(), 9u);
    EXPECT_EQ(b.vertices().size(), 12u);
    EXPECT_EQ(a.get_name(), "tri");
    EXPECT_EQ(a.get_material(), b.get_material());

    kiv::TriangleObject c("c");
    EXPECT_NE(c.get_material(), a.get_material());  // each mesh starts with its own default
    c.set_material(a.get_material());
    EXPECT_EQ(c.get_material(), a.get_material());
}

// The captured shader is re-indented at the level where it is used (two, inside material and
// object), which gives the three blanks after "surface" and the blanks before the line end.
TEST(TriangleObject, PlacedMeshTextWithItsDefaultMaterial) {
    WrittenScene scene;
    kiv::TriangleObject mesh = triangle("Bracket");
    mesh.set_object_flags(3);
    mesh.emit(scene.fe);
    // There is no id line, as the mesh was never defined and emit writes the geometry in place.
    // Vertices are grouped by threes between commas, whereas each index stands alone.
    EXPECT_EQ(scene.text(),
              "object \"Bracket\" {\n"
              " flags 3\n"
              " geometry \"triangles\" {\n"
              "  \"vertices\" [ 0 0 0,1 0 0,0 1 0 ] ,\n"
              "  \"triangles\" [ 0,1,2 ] ,\n"
              " }\n"
              " material \"default\" {\n"
              "  surface   \"kiv_diffuse\" {\n"
              "   \"diffuse\" 0.75 0.5 0.5,\n"
              "  }  \n"
              "  flags 4096\n"
              " }\n"
              "}\n");
}

// The report is the last line, right after the object's closing brace, worded as validate made it.
TEST(TriangleObject, ReportFollowsTheObjectInTheFile) {
    struct Case {
        const char* label;
        std::function<void(kiv::TriangleObject&)> fill;
        std::string tail;  // the file after the object's last "}\n"
    };
    const std::vector<Case> cases = {
        {"one finding",
         [](kiv::TriangleObject& m) {
             m.add_uv(0, 0);
             m.add_uv(1, 1);
         },
         "#error \"Number of uvs(4)  does not match vertex count(9)\"\n"},
        {"several findings",
         [](kiv::TriangleObject& m) {
             // Two triangles need six normal indices and six uv indices, but only three of each
             // are added. The single normal and single uv are no finding, because arrays with
             // indices need not match the vertex count.
             m.add_triangle(0, 2, 1);
             m.add_normal(0, 0, 1);
             m.add_normal_index(0, 0, 0);
             m.add_uv(0, 0);
             m.add_uv_index(0, 0, 0);
         },
         "#error \"Normals count does not match number of triangles 3 vs 6"
         "UV index count does not match triangle count\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WrittenScene scene;
        kiv::TriangleObject mesh = triangle("m");
        c.fill(mesh);
        mesh.emit(scene.fe);
        const std::string text = scene.text();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(text.rfind("object \"m\" {\n", 0), 0u);
        // Cuts behind the last closing brace and its line end, two characters. Neither report
        // contains a brace, so the last match is the end of the object.
        EXPECT_EQ(text.substr(text.rfind("}\n") + 2), c.tail);
    }
}

TEST(TriangleObject, WithoutTrianglesTheReportIsAllThatIsWritten) {
    WrittenScene scene;
    kiv::TriangleObject mesh("m");
    // There are no vertices either, so one normal against none gives the first finding and the
    // missing triangles give the second. No object is opened, not even an empty one.
    mesh.add_normal(0, 0, 1);
    mesh.emit(scene.fe);
    EXPECT_EQ(
        scene.text(),
        "#error \"Number of normals does not equal number of verticesNo triangles defined\"\n");
}
