// NURBS faces tessellated to a tolerance: a flat trimmed face as few triangles as its outline
// needs and all of its area, a curved one within the chord everywhere, knot spans cut only
// where they bend, and a face its trim leaves nothing of named apart in the tool's message.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "commands.h"
#include "scene_model.h"

namespace {

std::string scratch(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / "sceneapi_inspect_tests";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// One face: its surface arrays and an optional single trim loop of straight edges through
// the given (u, v) corners.
std::string face(const std::string& name, const std::string& surface,
                 const std::vector<std::array<double, 2>>& loop) {
    std::ostringstream s;
    s << "object \"" << name << "\" {\n geometry \"nurbs\" {\n" << surface;
    if (!loop.empty()) {
        std::size_t n = loop.size();
        s << "  \"trim_nedges\" [ 1 ] ,\n  \"trim_inside\" [ 1 ] ,\n  \"edge_order\" [ 2 ] ,\n"
          << "  \"edge_nknots\" [ " << n + 3 << " ] ,\n  \"edge_min\" [ 0 ] ,\n"
          << "  \"edge_max\" [ " << n << " ] ,\n  \"edge_knot\" [ 0";
        for (std::size_t k = 0; k <= n; ++k) s << "," << k;
        s << "," << n << " ] ,\n  \"edge_uvw\" [ ";
        for (std::size_t k = 0; k <= n; ++k)
            s << (k ? "," : "") << loop[k % n][0] << "," << loop[k % n][1] << ",1";
        s << " ] ,\n";
    }
    s << " }\n}\n";
    return s.str();
}

// The unit square in z = 0, shifted by dx along x.
std::string plane(double dx) {
    std::ostringstream s;
    s << "  \"umin\" 0,\n  \"umax\" 1,\n  \"vmin\" 0,\n  \"vmax\" 1,\n  \"uorder\" 2,\n"
      << "  \"vorder\" 2,\n  \"uknot\" [ 0,0,1,1 ] ,\n  \"vknot\" [ 0,0,1,1 ] ,\n  \"Pw\" [ " << dx
      << ",0,0,1," << dx + 1 << ",0,0,1," << dx << ",1,0,1," << dx + 1 << ",1,0,1 ] ,\n";
    return s.str();
}

// A quarter of the cylinder of radius 1 about z, 1 high: a rational quadratic in u.
const char* kQuarterCylinder =
    "  \"umin\" 0,\n  \"umax\" 1,\n  \"vmin\" 0,\n  \"vmax\" 1,\n  \"uorder\" 3,\n"
    "  \"vorder\" 2,\n  \"uknot\" [ 0,0,0,1,1,1 ] ,\n  \"vknot\" [ 0,0,1,1 ] ,\n"
    "  \"Pw\" [ 1,0,0,1,1,1,0,0.70710678118654752,0,1,0,1,"
    "1,0,1,1,1,1,1,0.70710678118654752,0,1,1,1 ] ,\n";

// A quadratic in u over two spans: straight over the first (collinear control points), bent
// over the second; straight along v.
const char* kStraightThenBent =
    "  \"umin\" 0,\n  \"umax\" 2,\n  \"vmin\" 0,\n  \"vmax\" 1,\n  \"uorder\" 3,\n"
    "  \"vorder\" 2,\n  \"uknot\" [ 0,0,0,1,2,2,2 ] ,\n  \"vknot\" [ 0,0,1,1 ] ,\n"
    "  \"Pw\" [ 0,0,0,1,1,0,0,1,2,0,0,1,2,0,1,1,0,1,0,1,1,1,0,1,2,1,0,1,2,1,1,1 ] ,\n";

// An eighth of the unit sphere, from the equator up to the pole at (0, 0, 1), where a whole row
// of control points meets: a surface of revolution of rational quarter circles.
std::string octant() {
    const double h = std::sqrt(0.5);
    const double cu[3][3] = {{1, 0, 1}, {1, 1, h}, {0, 1, 1}};       // x, y, weight
    const double profile[3][3] = {{1, 0, 1}, {1, 1, h}, {0, 1, 1}};  // radius, z, weight
    std::ostringstream s;
    s.precision(17);
    s << "  \"umin\" 0,\n  \"umax\" 1,\n  \"vmin\" 0,\n  \"vmax\" 1,\n  \"uorder\" 3,\n"
      << "  \"vorder\" 3,\n  \"uknot\" [ 0,0,0,1,1,1 ] ,\n  \"vknot\" [ 0,0,0,1,1,1 ] ,\n"
      << "  \"Pw\" [ ";
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            s << (i || j ? "," : "") << cu[i][0] * profile[j][0] << "," << cu[i][1] * profile[j][0]
              << "," << profile[j][1] << "," << cu[i][2] * profile[j][2];
    s << " ] ,\n";
    return s.str();
}

std::string write_faces() {
    std::string text = "group \"part\" {\n" +
                       face("Holed", plane(0),
                            {{0, 0},
                             {1, 0},
                             {1, 1},
                             {0, 1},
                             {0, 0},
                             {0.25, 0.25},
                             {0.25, 0.75},
                             {0.75, 0.75},
                             {0.75, 0.25},
                             {0.25, 0.25}}) +
                       face("Curved", kQuarterCylinder, {}) + face("Bent", kStraightThenBent, {}) +
                       face("Dome", octant(), {}) +
                       face("Gone", plane(3), {{2, 2}, {3, 2}, {3, 3}, {2, 3}}) + "}\n";
    // A file of each test's own: CTest runs the tests at once.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string path = scratch(test + ".faces.rdscene");
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

double area(const inspect::ModelMesh& m) {
    double a = 0;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const float* p = &m.positions[3 * m.indices[t]];
        const float* q = &m.positions[3 * m.indices[t + 1]];
        const float* r = &m.positions[3 * m.indices[t + 2]];
        a += 0.5 * ((q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]));
    }
    return a;
}

const inspect::ModelMesh& mesh_named(const inspect::SceneModel& model, const std::string& name) {
    for (const inspect::ModelNode& n : model.nodes)
        if (n.name == name && n.mesh >= 0) return model.meshes[std::size_t(n.mesh)];
    static const inspect::ModelMesh none;
    ADD_FAILURE() << "no mesh for " << name;
    return none;
}

TEST(InspectTessellation, FollowsTheToleranceAndKeepsTrimmedFacesWhole) {
    std::string path = write_faces();
    inspect::SceneModel model;
    std::string error;
    inspect::TessellationOptions options;
    options.chord = 2e-3;
    ASSERT_TRUE(inspect::load_scene_model(path, model, error, options)) << error;

    // The holed square is flat: its outline's corners are all the triangles need.
    const inspect::ModelMesh& holed = mesh_named(model, "Holed");
    EXPECT_NEAR(area(holed), 0.75, 1e-6);
    EXPECT_LE(holed.indices.size() / 3, 8u);

    // Every edge's middle of the cylinder and of the sphere lies within the chord of the
    // surface, and neither needs many triangles for it: the sphere's pole, where the grid's
    // last line is one point, does not count as a turn.
    struct Round {
        const char* name;
        bool sphere;
        std::size_t most;
    };
    for (Round round : {Round{"Curved", false, 64}, Round{"Dome", true, 800}}) {
        SCOPED_TRACE(round.name);
        const inspect::ModelMesh& m = mesh_named(model, round.name);
        ASSERT_FALSE(m.indices.empty());
        double worst = 0;
        for (std::size_t t = 0; t < m.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                const float* a = &m.positions[3 * m.indices[t + std::size_t(e)]];
                const float* b = &m.positions[3 * m.indices[t + std::size_t(e + 1) % 3]];
                double x = 0.5 * (a[0] + b[0]), y = 0.5 * (a[1] + b[1]);
                double z = round.sphere ? 0.5 * (a[2] + b[2]) : 0;
                worst = std::max(worst, 1 - std::sqrt(x * x + y * y + z * z));
            }
        EXPECT_LE(worst, options.chord * 1.01);
        EXPECT_LE(m.indices.size() / 3, round.most);
    }
    const inspect::ModelMesh& curved = mesh_named(model, "Curved");

    // The straight span is one piece; the bent one is cut.
    const inspect::ModelMesh& bent = mesh_named(model, "Bent");
    std::set<float> straight, bending;
    for (std::size_t i = 0; i < bent.positions.size(); i += 3)
        (bent.positions[i] < 1.51f ? straight : bending).insert(bent.positions[i]);
    EXPECT_EQ(straight.size(), 2u);  // x = 0 and 1.5, the ends of the first span
    EXPECT_GE(bending.size(), 4u);   // it turns a quarter: four pieces of 0.5 radians at least

    // A finer chord, more triangles, still within it.
    inspect::SceneModel fine;
    options.chord = 2e-4;
    ASSERT_TRUE(inspect::load_scene_model(path, fine, error, options)) << error;
    EXPECT_GT(mesh_named(fine, "Curved").indices.size(), curved.indices.size());
}

TEST(InspectTessellation, NamesAndCountsAFaceThatGivesNoTriangles) {
    std::string path = write_faces();
    std::ostringstream out, err;
    ASSERT_EQ(inspect::run_inspect({"gltf", path, "-o", scratch("named_faces.glb")}, out, err), 0)
        << err.str();
    EXPECT_NE(out.str().find("5 NURBS surfaces: 4 tessellated, 1 gave no triangles"),
              std::string::npos)
        << out.str();
    EXPECT_NE(err.str().find("NURBS surface \"Gone\" gave no triangles"), std::string::npos)
        << err.str();
}

// A part's size is that of the group that holds its faces, whether they are written in it or
// defined at the top and placed in it by instances, as an assembly's faces are: a small part
// beside a large one gets the triangles its own size asks for either way.
TEST(InspectTessellation, MeasuresAPlacedFaceByThePartThatPlacesIt) {
    std::string large = plane(0);  // a square a thousand times the cylinder's size
    large.replace(large.find("\"Pw\""), std::string::npos,
                  "\"Pw\" [ 0,0,0,1,1000,0,0,1,0,1000,0,1,1000,1000,0,1 ] ,\n");
    auto defined = [](std::string object, int id) {
        return "#define " + object.insert(object.find('{') + 1, "\n id " + std::to_string(id));
    };
    auto placed = [](const std::string& name, int id) {
        return "object \"" + name + "\" {\n geometry \"instance\" {\n  \"id\" " +
               std::to_string(id) + ",\n }\n}\n";
    };
    const std::string written = scratch("parts_written.rdscene");
    const std::string by_instances = scratch("parts_placed.rdscene");
    std::ofstream(written) << "group \"small\" {\n"
                           << face("Curved", kQuarterCylinder, {}) << "}\ngroup \"large\" {\n"
                           << face("Floor", large, {}) << "}\n";
    std::ofstream(by_instances) << defined(face("Curved", kQuarterCylinder, {}), 1)
                                << defined(face("Floor", large, {}), 2) << "group \"small\" {\n"
                                << placed("Curved", 1) << "}\ngroup \"large\" {\n"
                                << placed("Floor", 2) << "}\n";
    std::size_t triangles[2];
    for (int k = 0; k < 2; ++k) {
        inspect::SceneModel model;
        std::string error;
        ASSERT_TRUE(inspect::load_scene_model(k ? by_instances : written, model, error)) << error;
        triangles[k] = mesh_named(model, "Curved").indices.size() / 3;
    }
    EXPECT_GT(triangles[0], 8u);  // a chord of 0.001 of its own size bends it
    EXPECT_EQ(triangles[1], triangles[0]);
}

// Faces whose description is broken are counted left out, each on its own, and leave the faces
// read with them as they are: a control point not finite, an order that is no number, knots
// missing, an order given twice over as two numbers.
TEST(InspectTessellation, LeavesOutEachBrokenFaceAndKeepsTheOthers) {
    std::string good = plane(0);
    auto broken = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const std::string path = scratch("broken_faces.rdscene");
    {
        std::ofstream f(path);
        f << face("Good", good, {}) << face("NotFinite", broken("\"Pw\" [ 0,", "\"Pw\" [ nan,"), {})
          << face("Word", broken("\"uorder\" 2", "\"uorder\" two"), {})
          << face("NoKnots", broken("  \"uknot\" [ 0,0,1,1 ] ,\n", ""), {})
          << face("Two", broken("\"vorder\" 2", "\"vorder\" 2 2"), {})
          << face("Good2", plane(2), {});
    }
    inspect::SceneModel model;
    std::string error;
    ASSERT_TRUE(inspect::load_scene_model(path, model, error)) << error;
    EXPECT_EQ(inspect::surface_summary(model), "6 NURBS surfaces: 2 tessellated, 4 left out");
    std::vector<std::size_t> triangles;
    for (const inspect::ModelMesh& m : model.meshes)
        if (!m.indices.empty()) triangles.push_back(m.indices.size() / 3);
    EXPECT_EQ(triangles, (std::vector<std::size_t>{2, 2}));
}

}  // namespace
