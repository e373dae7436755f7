/*
 * Checks how a NURBS surface, with or without trim curves, is written to the scene API. The
 * helpers build a small valid patch and simple trim loops, and the shared line lists are joined
 * into expected sequences. Defining writes the geometry once under an id and empties the arrays,
 * after which emit writes only an instance of that id; emitting an undefined surface writes the
 * geometry inline. The later tests cover the knot domain check, which reports a bad domain but
 * does not stop the output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SimpleNurbsSurface.h"
#include "node_scene.h"

using node_tests::concat;
using node_tests::RecordedScene;
using node_tests::WrittenScene;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

namespace {

// The material block written when a surface has none of its own, inline because it stands inside
// an object. The handle h1 limits this list to scenes where no shader was captured earlier.
const Lines kInlineDefault = {"begin_material(default, 1)",
                              "begin_shader((null), kiv_diffuse)",
                              "set_parameter(diffuse, 1, 0.75 0.5 0.5)",
                              "get_shader -> h1",
                              "end_shader",
                              "set_shader(0, h1)",
                              "flags(4096)",
                              "end_material"};

// A bilinear patch over [0, 1] x [0, 2].
kiv::SimpleNurbsSurface patch(const std::string& name = "face") {
    kiv::SimpleNurbsSurface s(name);
    s.set_knot_domain(0, 1, 0, 2);
    // Order 2 is linear. Each direction has 2 control points, and points plus order gives the 4
    // knots added below.
    s.set_orders(2, 2);
    for (double k : {0.0, 0.0, 1.0, 1.0}) s.add_uknot(k);
    for (double k : {0.0, 0.0, 2.0, 2.0}) s.add_vknot(k);
    // Points are homogeneous, x y z w, with u running fastest: the first two share v = 0 and the
    // next two v = 1.
    s.add_control_point(0, 0, 0, 1);
    s.add_control_point(1, 0, 0, 1);
    s.add_control_point(0, 1, 0, 1);
    s.add_control_point(1, 1, 0, 1);
    return s;
}

// One loop of `edges` linear edges.
std::shared_ptr<kiv::NurbsCurve> loop(unsigned edges) {
    auto trim = std::make_shared<kiv::NurbsCurve>();
    trim->add_trim_loop(edges, 1);
    for (unsigned e = 0; e < edges; ++e) {
        // The per-edge values go into flat lists with no link back to the loop, so as many edges
        // must be added here as the loop announced.
        trim->add_edge_domain(0, 1);
        trim->add_edge_order(2);
        // Two control points plus order 2 make 4 knots, and exactly that many must follow.
        trim->add_edge_knot_count(4);
        for (double k : {0.0, 0.0, 1.0, 1.0}) trim->add_edge_knot(k);
        trim->add_edge_control_point(0, 0, 1);
        trim->add_edge_control_point(1, 0, 1);
    }
    return trim;
}

// All nine lines are written whether or not there is a trim. The orders carry the double code 4,
// like the domain limits, and Pw holds 4 points of 4 numbers, hence 16.
const Lines kSurfaceParameters = {
    "set_parameter(umin, 4, 0)",        "set_parameter(umax, 4, 1)",
    "set_parameter(vmin, 4, 0)",        "set_parameter(vmax, 4, 2)",
    "set_parameter(uorder, 4, 2)",      "set_parameter(vorder, 4, 2)",
    "set_parameter(uknot, 32772, [4])", "set_parameter(vknot, 32772, [4])",
    "set_parameter(Pw, 32772, [16])"};

}  // namespace

TEST(SimpleNurbsSurface, TrimmedSurfaceDefinedThenPlaced) {
    RecordedScene scene;
    kiv::SimpleNurbsSurface surface = patch();
    auto trim = std::make_shared<kiv::NurbsCurve>();
    trim->add_trim_loop(1, 1);  // outer loop, one edge
    trim->add_trim_loop(2, 0);  // hole, two edges
    // Three edges in all: one for the outer loop and two for the hole, in the order the loops were
    // added.
    for (int e = 0; e < 3; ++e) {
        trim->add_edge_domain(0, 1);
        trim->add_edge_order(2);
        trim->add_edge_knot_count(4);
        for (double k : {0.0, 0.0, 1.0, 1.0}) trim->add_edge_knot(k);
        trim->add_edge_control_point(0.1 * e, 0.5, 1);
        trim->add_edge_control_point(0.9, 0.1 * e, 1);
    }
    surface.set_trim(trim);
    // The surface holds 4 + 4 + 16 doubles. The trim adds 2 + 3 + 3 + 2 four-byte integers, then
    // 12 knots, 3 lower and 3 upper limits and 18 coordinates as doubles: 192 + 40 + 288 = 520
    // bytes.
    EXPECT_EQ(surface.data_size(),
              8u * (4 + 4 + 16) + 4u * (2 + 3 + 3 + 2) + 8u * (12 + 3 + 3 + 18));

    surface.define(scene.fe);
    // The surface is defined by now, so this adds a second object that holds only the id of the
    // first, plus a material.
    surface.emit(scene.fe);

    const Lines expected =
        concat({{"begin_object(face, 0)", "id(1)", "begin_geometry(nurbs)"},
                kSurfaceParameters,
                {"set_parameter(trim_nedges, 32774, [2])", "set_parameter(trim_inside, 32774, [2])",
                 "set_parameter(edge_order, 32774, [3])", "set_parameter(edge_nknots, 32774, [3])",
                 "set_parameter(edge_min, 32772, [3])", "set_parameter(edge_max, 32772, [3])",
                 "set_parameter(edge_knot, 32772, [12])", "set_parameter(edge_uvw, 32772, [18])",
                 "end_geometry", "end_object", "begin_object(face, 1)", "begin_geometry(instance)",
                 "set_parameter(id, 6, 1)", "end_geometry"},
                kInlineDefault,
                {"end_object"}});
    EXPECT_EQ(scene.take(), expected);
    // The recorded lines show only array lengths, so the contents are compared separately.
    EXPECT_EQ(scene.api.array<double>("Pw"),
              (std::vector<double>{0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1}));
    // Every edge point takes three numbers, so index 3 is the first coordinate of edge 0's second
    // point.
    EXPECT_EQ(scene.api.array<double>("edge_uvw")[3], 0.9);

    // Defining emptied the arrays; the trim node stays attached, empty.
    EXPECT_TRUE(surface.is_defined());
    EXPECT_EQ(surface.get_instance_id(), 1u);
    // The arrays have already been handed over, so the surface can no longer write its geometry
    // again, only refer to it by id.
    EXPECT_EQ(surface.data_size(), 0u);
    EXPECT_EQ(surface.get_trim(), trim);
}

// Emitting without defining puts the geometry straight into the object, with no id line. A missing
// trim leaves out the trim parameters altogether instead of writing them empty.
TEST(SimpleNurbsSurface, UntrimmedSurfaceWritesNoTrimArrays) {
    RecordedScene scene;
    kiv::SimpleNurbsSurface surface = patch();
    surface.emit(scene.fe);
    EXPECT_EQ(scene.take(), concat({{"begin_object(face, 1)", "begin_geometry(nurbs)"},
                                    kSurfaceParameters,
                                    {"end_geometry"},
                                    kInlineDefault,
                                    {"end_object"}}));
}

TEST(SimpleNurbsSurface, LastTrimWinsAndEmptyEdgeArraysAreWritten) {
    RecordedScene scene;
    kiv::SimpleNurbsSurface surface = patch();
    // Replaced below before anything is written; if the two trims were merged, the edge arrays
    // would have length 3 and the loop arrays length 2.
    surface.set_trim(loop(3));
    auto edgeless = std::make_shared<kiv::NurbsCurve>();
    // A loop with no edges still counts as a loop, so the loop arrays have length 1 while the edge
    // arrays are written with length 0.
    edgeless->add_trim_loop(0, 1);
    surface.set_trim(edgeless);
    surface.emit(scene.fe);
    const Lines lines = scene.take();
    // Skips begin_object, begin_geometry and the nine surface parameters, 11 lines in all, then
    // takes the eight trim arrays.
    const Lines trim_lines(lines.begin() + 11, lines.begin() + 19);
    EXPECT_THAT(
        trim_lines,
        ElementsAre(
            "set_parameter(trim_nedges, 32774, [1])", "set_parameter(trim_inside, 32774, [1])",
            "set_parameter(edge_order, 32774, [0])", "set_parameter(edge_nknots, 32774, [0])",
            "set_parameter(edge_min, 32772, [0])", "set_parameter(edge_max, 32772, [0])",
            "set_parameter(edge_knot, 32772, [0])", "set_parameter(edge_uvw, 32772, [0])"));
}

// Both ranges must be strictly increasing. A failed check adds one error line with all four
// limits, and everything else is written as usual.
TEST(SimpleNurbsSurface, BadDomainIsReportedAndTheSurfaceStillWritten) {
    struct Case {
        const char* label;
        double umin, umax, vmin, vmax;
        bool set;  // false: the domain is never set
        std::string report;
    };
    const double nan = std::nan("");
    // An unset domain fails by itself, because its initial lower limits lie far above its upper
    // ones. NaN must fail too, although every comparison with it is false, so the check has to ask
    // whether the order holds, not whether it is broken. The last case has the smallest step above
    // 1 and must pass: there is no tolerance.
    const std::vector<Case> cases = {
        {"never set", 0, 0, 0, 0, false,
         "NURBS knot domain needs umin < umax and vmin < vmax: umin 3.4028234663852886e+38, "
         "umax 1.1754943508222875e-38, vmin 3.4028234663852886e+38, vmax "
         "1.1754943508222875e-38"},
        {"empty u range", 1, 1, 0, 1, true,
         "NURBS knot domain needs umin < umax and vmin < vmax: umin 1, umax 1, vmin 0, vmax 1"},
        {"reversed v range", 0, 1, 0.5, 0.25, true,
         "NURBS knot domain needs umin < umax and vmin < vmax: umin 0, umax 1, vmin 0.5, vmax "
         "0.25"},
        {"NaN", nan, 1, 0, 1, true,
         "NURBS knot domain needs umin < umax and vmin < vmax: umin nan, umax 1, vmin 0, vmax 1"},
        {"barely ordered", 1, std::nextafter(1.0, 2.0), -1e-300, 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordedScene scene;
        kiv::SimpleNurbsSurface surface("s");
        if (c.set) surface.set_knot_domain(c.umin, c.umax, c.vmin, c.vmax);
        surface.define(scene.fe);
        const Lines lines = scene.take();
        // Stops the test before the fixed indices below could run past the end.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2], "begin_geometry(nurbs)");
        // The object line, the id and the geometry line come first, so parameters start at index
        // 3, or at 4 when a report is put in between.
        const std::size_t first_parameter = c.report.empty() ? 3 : 4;
        if (!c.report.empty()) {
            EXPECT_EQ(lines[3], "error(" + c.report + ")");
        }
        EXPECT_EQ(lines[first_parameter].rfind("set_parameter(umin, 4, ", 0), 0u);
        // Nine parameters, end_geometry and end_object make 11, so a valid domain gives 14 lines
        // and a reported one 15.
        EXPECT_EQ(lines.size(), first_parameter + 11);  // every parameter, both ends
        EXPECT_EQ(lines.back(), "end_object");
    }
}

TEST(SimpleNurbsSurface, DefinedSurfaceSkipsTheDomainCheck) {
    RecordedScene scene;
    kiv::SimpleNurbsSurface surface("s");  // domain never set
    // Giving the surface an id is enough to make it count as defined. Emit then writes only the
    // instance, so the unset domain is neither checked nor reported.
    surface.set_instance_id(3);
    surface.emit(scene.fe);
    EXPECT_EQ(scene.take(), concat({{"begin_object(s, 1)", "begin_geometry(instance)",
                                     "set_parameter(id, 6, 3)", "end_geometry"},
                                    kInlineDefault,
                                    {"end_object"}}));
}

// The report stands inside the geometry block, where the check runs.
TEST(SimpleNurbsSurface, DomainReportInTheFile) {
    WrittenScene scene;
    kiv::SimpleNurbsSurface surface("s");
    // Only the v range is reversed, yet the report lists all four limits.
    surface.set_knot_domain(0, 1, 1, 0);
    surface.set_orders(3, 4);
    surface.define(scene.fe);
    // The orders appear with decimals because they are written as doubles, and the knot and point
    // arrays, never filled, appear as empty brackets.
    EXPECT_EQ(scene.text(),
              "#define object \"s\" {\n"
              " id 1\n"
              " geometry \"nurbs\" {\n"
              "  #error \"  NURBS knot domain needs umin < umax and vmin < vmax: umin 0, umax 1, "
              "vmin 1, vmax 0\"\n"
              "  \"umin\" 0.0000000000000000,\n"
              "  \"umax\" 1.0000000000000000,\n"
              "  \"vmin\" 1.0000000000000000,\n"
              "  \"vmax\" 0.0000000000000000,\n"
              "  \"uorder\" 3.0000000000000000,\n"
              "  \"vorder\" 4.0000000000000000,\n"
              "  \"uknot\" [ ] ,\n"
              "  \"vknot\" [ ] ,\n"
              "  \"Pw\" [ ] ,\n"
              " }\n"
              "}\n");
}
