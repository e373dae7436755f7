/*
 * Exercises the begin, add and end calls that build meshes, trimmed surfaces, instances and
 * groups. Meshes, surfaces and trims are built up in holders in the global sceneapi::host() and
 * written when their end call finds an open scene, while group, flag, transform and attribute
 * calls go directly to the scene. RecordedHost logs the resulting scene calls, and HostScene
 * writes a real file whose text is compared. A node is begun first, filled next and ended last; a
 * trim must be ended while its surface is still open.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_scene.h"
#include "recorded_host.h"
#include "sceneapi_wrapper.h"

using host_tests::HostScene;
using host_tests::RecordedHost;
using host_tests::Wide;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

namespace {

// A start value for identifiers, distinct from the small numbers handed out, so that a call that
// must not write one can be told apart.
constexpr unsigned kUntouched = 0xDEADBEEF;

// Leaves the mesh under construction; the caller may add flags or a material before ending it with
// endTriangleObject.
void triangle_mesh(const std::string& name) {
    beginTriangleObject(Wide(name));
    addVertex(0, 0, 0);
    addVertex(1, 0, 0);
    addVertex(0, 1, 0);
    addTriangle(0, 1, 2);
}

void unit_surface(const std::string& name) {
    beginNURBSObject(Wide(name));
    setKnotDomain(0, 1, 0, 1);
    setOrderUV(2, 2);
    // Order 2 with two control points per direction needs 2 + 2 = 4 knots, here clamped at both
    // ends.
    for (double k : {0.0, 0.0, 1.0, 1.0}) addUKnot(k);
    for (double k : {0.0, 0.0, 1.0, 1.0}) addVKnot(k);
    // i % 2 and i / 2 place the points at (0,0), (1,0), (0,1) and (1,1), with x varying fastest,
    // each with weight 1.
    for (int i = 0; i < 4; ++i) addControlPoint(i % 2, i / 2, 0, 1);
}

// One trim loop per entry, each of that many linear edges.
void trim_loops(const std::vector<unsigned>& edges_per_loop) {
    // Needs a surface under construction, as endTrim hands the finished trim over to it. Each edge
    // gets its domain, order and knot count before its knots and two control points.
    beginTrim();
    for (unsigned edges : edges_per_loop) {
        addTrimCurve(edges, 1);
        for (unsigned e = 0; e < edges; ++e) {
            setTrimDomain(0, 1);
            setTrimOrder(2);
            addTrimNumKnots(4);
            for (double k : {0.0, 0.0, 1.0, 1.0}) addTrimKnot(k);
            addTrimControlPoint(0, 0, 1);
            addTrimControlPoint(1, 1, 1);
        }
    }
    endTrim();
}

// Compares whole lines, so "begin_object(a, 0)" does not match a longer line that contains it.
bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST(GeometryCalls, MeshesAndSurfacesShareOneIdentifierCount) {
    RecordedHost host;
    unsigned first = kUntouched, second = kUntouched, third = kUntouched;
    triangle_mesh("a");
    // With false the node is only defined, which the log shows as a second argument of 0 in
    // begin_object; a placed node also gets a line ending in 1.
    endTriangleObject(&first, false);
    triangle_mesh("b");
    endTriangleObject(&second, false);
    unit_surface("c");
    endNURBSObject(&third, false);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(third, 3u);

    // Not placed: definitions only.
    const Lines lines = host.take();
    EXPECT_TRUE(contains(lines, "begin_object(a, 0)"));
    EXPECT_FALSE(contains(lines, "begin_object(a, 1)"));
    EXPECT_FALSE(contains(lines, "begin_object(c, 1)"));
    // Ending a node empties its holder, so the next begin starts afresh.
    EXPECT_EQ(sceneapi::host().mesh, nullptr);
    EXPECT_EQ(sceneapi::host().surface, nullptr);
}

TEST(GeometryCalls, DefinitionPlacedLaterThroughAnInstance) {
    RecordedHost host;
    setPlastic(7, Wide("Red"), 1, 0, 0);
    unsigned id = 0;
    triangle_mesh("part");
    endTriangleObject(&id, false);
    // take() hands over the log and starts a new one, so the definition's lines do not appear in
    // the comparison below.
    host.take();

    beginInstanceObject(Wide("copy"));
    // The identifier turns the object into a reference to the mesh defined above, and setMaterial
    // then gives this placement its own material.
    setInstanceId(static_cast<int>(id));
    setMaterial(7);
    endInstanceObject();
    EXPECT_THAT(host.take(), ElementsAre("begin_object(copy, 1)", "flags(0)",
                                         "begin_geometry(instance)", "set_parameter(id, 6, 1)",
                                         "end_geometry", "use_material(Red)", "end_object"));
    EXPECT_EQ(sceneapi::host().mesh, nullptr);
}

TEST(GeometryCalls, InstanceWritesOnlyTheReference) {
    HostScene scene;
    beginInstanceObject(Wide("inst"));
    setInstanceId(5);
    endInstanceObject();
    // Without setMaterial the object still carries an inline default material, but no vertices or
    // identifier of its own.
    EXPECT_EQ(scene.close_and_read(),
              "object \"inst\" {\n"
              " flags 0\n"
              " geometry \"instance\" {\n"
              "  \"id\" 5,\n"
              " }\n"
              " material \"default\" {\n"
              "  surface   \"kiv_diffuse\" {\n"
              "   \"diffuse\" 0.75 0.5 0.5,\n"
              "  }  \n"
              "  flags 4096\n"
              " }\n"
              "}\n");
}

TEST(GeometryCalls, InstanceWithoutIdentifierIsAPlacedMesh) {
    RecordedHost host;
    beginInstanceObject(Wide("loose"));
    addVertex(0, 0, 0);
    // A degenerate triangle that uses the single vertex three times is enough for the mesh not to
    // count as empty.
    addTriangle(0, 0, 0);
    endInstanceObject();
    // An instance object is built in the same holder as a mesh, so vertices can be added to it.
    // Without setInstanceId it is written as placed triangles, with no definition and no id line.
    const Lines lines = host.take();
    EXPECT_EQ(lines[0], "begin_object(loose, 1)");
    EXPECT_EQ(lines[2], "begin_geometry(triangles)");
    EXPECT_FALSE(contains(lines, "id(1)"));
}

TEST(GeometryCalls, PlacedMeshFileText) {
    HostScene scene;
    unsigned id = 0;
    triangle_mesh("m");
    setTriangleObjectFlags(2);
    // Placing writes two blocks: a "#define" with the identifier and geometry, then an object that
    // refers to it by that identifier. The flags appear on both, the material only on the second.
    endTriangleObject(&id, true);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(scene.close_and_read(),
              "#define object \"m\" {\n"
              " id 1\n"
              " flags 2\n"
              " geometry \"triangles\" {\n"
              "  \"vertices\" [ 0 0 0,1 0 0,0 1 0 ] ,\n"
              "  \"triangles\" [ 0,1,2 ] ,\n"
              " }\n"
              "}\n"
              "object \"m\" {\n"
              " flags 2\n"
              " geometry \"instance\" {\n"
              "  \"id\" 1,\n"
              " }\n"
              " material \"default\" {\n"
              "  surface   \"kiv_diffuse\" {\n"
              "   \"diffuse\" 0.75 0.5 0.5,\n"
              "  }  \n"
              "  flags 4096\n"
              " }\n"
              "}\n");
}

TEST(GeometryCalls, NullIdentifierPointerStillWritesTheNode) {
    RecordedHost host;
    triangle_mesh("m");
    endTriangleObject(nullptr, true);
    unit_surface("s");
    endNURBSObject(nullptr, true);
    const Lines lines = host.take();
    // The identifiers are still counted although the host did not ask for them: the mesh takes 1,
    // so the surface is written with id(2).
    for (const char* line : {"begin_object(m, 0)", "begin_object(m, 1)", "begin_object(s, 0)",
                             "begin_object(s, 1)", "id(2)"})
        EXPECT_TRUE(contains(lines, line)) << line;
    EXPECT_EQ(sceneapi::host().mesh, nullptr);
}

TEST(GeometryCalls, TrimmedSurfaceWithTwoLoops) {
    RecordedHost host;
    unit_surface("face");
    // Overrides the order 2, 2 set by unit_surface; the log must show 3 for u and 4 for v.
    setOrderUV(3, 4);
    trim_loops({4, 1});
    EXPECT_EQ(sceneapi::host().trim, nullptr);  // the surface keeps it now
    unsigned id = 0;
    endNURBSObject(&id, true);
    EXPECT_EQ(id, 1u);

    const Lines lines = host.take();
    EXPECT_THAT(Lines(lines.begin(), lines.begin() + 9),
                ElementsAre("begin_object(face, 0)", "id(1)", "begin_geometry(nurbs)",
                            "set_parameter(umin, 4, 0)", "set_parameter(umax, 4, 1)",
                            "set_parameter(vmin, 4, 0)", "set_parameter(vmax, 4, 1)",
                            "set_parameter(uorder, 4, 3)", "set_parameter(vorder, 4, 4)"));
    EXPECT_EQ(lines[12], "set_parameter(trim_nedges, 32774, [2])");
    // Four edges and one edge make five, each with two control points of three values: 5 * 2 * 3 =
    // 30.
    EXPECT_EQ(lines[19], "set_parameter(edge_uvw, 32772, [30])");
    EXPECT_EQ(host.api.array<int>("trim_nedges"), (std::vector<int>{4, 1}));
    // One entry per edge across both loops, not one per loop.
    EXPECT_EQ(host.api.array<int>("edge_order"), (std::vector<int>{2, 2, 2, 2, 2}));
    EXPECT_TRUE(contains(lines, "begin_object(face, 1)"));
}

TEST(GeometryCalls, SecondTrimReplacesTheFirst) {
    RecordedHost host;
    unit_surface("face");
    trim_loops({4});
    // Each of the three loops has one edge, so a trim that was appended instead of replaced would
    // show up as {4, 1, 1, 1}.
    trim_loops({1, 1, 1});
    endNURBSObject(nullptr, false);
    host.take();
    EXPECT_EQ(host.api.array<int>("trim_nedges"), (std::vector<int>{1, 1, 1}));
}

TEST(GeometryCalls, GroupsFlagsAttributesAndTransformsGoStraightToTheScene) {
    RecordedHost host;
    double translation[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    beginGroup(Wide("Assembly"));
    setFlags(7);
    // The identity matrix is written too and not skipped as having no effect.
    transform(identity);
    transform(translation);
    // Quotes, line breaks and UTF-8 bytes reach the scene call unchanged; the text is not escaped
    // at this level.
    setAttribute("caf\xc3\xa9 \"x\"", "line\nbreak");
    // Null texts become empty ones and the attribute is still written, whereas the null matrix
    // below writes nothing.
    setAttribute(nullptr, nullptr);
    transform(nullptr);
    endGroup();
    EXPECT_THAT(host.take(), ElementsAre("begin_group(Assembly, 1)", "flags(7)",
                                         "transform(1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1)",
                                         "transform(1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1)",
                                         "set_attribute(caf\xc3\xa9 \"x\", line\nbreak)",
                                         "set_attribute(, )", "end_group"));
}

TEST(GeometryCalls, MaterialGoesToTheMeshAndTheSurfaceUnderConstruction) {
    RecordedHost host;
    setMetal(2, Wide("Steel"), 0.5f, 0.5f, 0.5f);
    triangle_mesh("m");
    unit_surface("s");
    // Both nodes are open at this point, and a single call sets the material on both.
    setMaterial(2);
    setMaterial(99);  // not in the table: nothing changes
    endTriangleObject(nullptr, true);
    endNURBSObject(nullptr, true);
    const Lines lines = host.take();
    // One use per placed object; the definitions carry no material.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "use_material(Steel)"), 2);
    EXPECT_FALSE(contains(lines, "begin_material(default, 1)"));
}

TEST(GeometryCalls, UnknownMaterialKeepsTheDefault) {
    RecordedHost host;
    triangle_mesh("m");
    setMaterial(99);
    endTriangleObject(nullptr, true);
    EXPECT_TRUE(contains(host.take(), "begin_material(default, 1)"));
}

// Every call that needs a node is made without its begin call. None may crash, log a line or write
// an identifier.
TEST(GeometryCalls, CallsOnEmptyHoldersChangeNothing) {
    RecordedHost host;
    unsigned id = kUntouched;
    addVertex(1, 2, 3);
    addNormal(0, 0, 1);
    addUV(0, 0);
    addTriangle(0, 1, 2);
    addNormalIndex(0, 1, 2);
    addUVIndex(0, 1, 2);
    setTriangleObjectFlags(1);
    endTriangleObject(&id, true);
    setKnotDomain(0, 1, 0, 1);
    setOrderUV(2, 2);
    addUKnot(0);
    addVKnot(0);
    addControlPoint(0, 0, 0, 1);
    endNURBSObject(&id, true);
    addTrimCurve(1, 1);
    setTrimDomain(0, 1);
    setTrimOrder(2);
    addTrimNumKnots(2);
    addTrimKnot(0);
    addTrimControlPoint(0, 0, 1);
    endTrim();
    setInstanceId(3);
    endInstanceObject();
    setMaterial(1);
    EXPECT_TRUE(host.take().empty());
    EXPECT_EQ(id, kUntouched);

    beginTrim();
    endTrim();  // no surface to take it: the trim stays in its holder
    EXPECT_NE(sceneapi::host().trim, nullptr);
}

TEST(GeometryCalls, WithoutAnOpenSceneNodesWaitInTheirHolders) {
    // Clears holders that an earlier test may have left filled, as the scene below is a HostScene
    // and the test checks the mesh holder itself.
    RecordedHost::drop_nodes();
    HostScene scene("first.rds");
    beginTriangleObject(Wide("late"));
    addVertex(0, 0, 0);
    closeFile();

    unsigned id = kUntouched;
    addVertex(1, 0, 0);            // the holders do not belong to a scene
    endTriangleObject(&id, true);  // nothing to write into: the mesh stays
    // Group, flag and attribute calls have no holder to wait in, so without a scene they are
    // dropped: the second file below starts directly with the mesh.
    beginGroup(Wide("g"));
    setFlags(1);
    setAttribute("a", "b");
    EXPECT_EQ(id, kUntouched);
    ASSERT_NE(sceneapi::host().mesh, nullptr);

    ASSERT_EQ(scene.open("second.rds"), 0);
    addVertex(0, 1, 0);
    addTriangle(0, 1, 2);
    endTriangleObject(&id, true);
    // The vertex added before the first close, the one added with no scene open and the one added
    // now end up together in a single mesh.
    EXPECT_EQ(id, 1u);
    closeFile();

    // The mesh was begun while this file was open but not ended, so nothing of it was written
    // there.
    EXPECT_EQ(HostScene::body(scene.path("first.rds")), "");
    const std::string second = HostScene::body(scene.path("second.rds"));
    // Only the beginning is compared, up to the vertices; position 0 makes rfind a prefix test.
    EXPECT_EQ(second.rfind("#define object \"late\" {\n id 1\n flags 0\n geometry \"triangles\" {\n"
                           "  \"vertices\" [ 0 0 0,1 0 0,0 1 0 ] ,\n",
                           0),
              0u)
        << second;
}

// What one test leaves under construction must not reach the next test's scene.
TEST(RecordedHostHelper, LeavesNoNodeUnderConstructionBehind) {
    {
        // The inner block destroys the host while one node of each kind is still open, and the
        // state is examined after that.
        RecordedHost host;
        triangle_mesh("mesh");
        unit_surface("surface");
        beginTrim();
        beginCamera(Wide("camera"));
        beginAnimation(Wide("swing"), 0, 1, false);
        const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const unsigned triangles[3] = {0, 1, 2};
        addFrameDeformable(0, vertices, 9, triangles, 3, nullptr, 0, nullptr, 0, nullptr, 0,
                           nullptr, 0, 0, 0);
    }
    // The state is global and still valid after the host is gone, which is why leftovers could
    // reach a later test. The waiting deformable frames must be dropped as well.
    const sceneapi::HostState& state = sceneapi::host();
    EXPECT_FALSE(state.mesh);
    EXPECT_FALSE(state.surface);
    EXPECT_FALSE(state.trim);
    EXPECT_FALSE(state.camera);
    EXPECT_FALSE(state.animation);
    EXPECT_TRUE(state.deformable_frames.empty());
}
