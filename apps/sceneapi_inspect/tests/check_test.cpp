// `check` on a small clean scene and on copies of it with one fault each.
#include <gtest/gtest.h>

#include <string>

#include "scene_check.h"

namespace {

using namespace scene_reader;

// Written as the library writes: a material, a mesh with normals and texture coordinates by
// index, a trimmed NURBS face whose rational circle's control points lie beyond its domain,
// instances of both, and a numbered shader graph.
const std::string kClean = R"(version 9

#define material "Steel" {
 surface  "kiv_metal" {
  "color" 0.7 0.72 0.75,
 } 
 flags 4096
}
#define material "Oak" {
 #define shader 1 texture2_rgb {
  "texture" "oak.png",
 }
 #define shader 2 kiv_diffuse {
  "diffuse" ! 1,
  "diffuse" 0.55 0.4 0.25,
 }
 surface 2
 flags 4096
}
#define object "Tri" {
 id 1
 flags 0
 geometry "triangles" {
  "vertices" [ 0 0 0,1 0 0,0 1 0 ] ,
  "triangles" [ 0,1,2 ] ,
  "triangles_uv" [ 0,1,2 ] ,
  "uv_tex" [ 0,0,1,0,0,1 ] ,
  "triangles_norm" [ 0,0,0 ] ,
  "normals" [ 0 0 1 ] ,
 }
}
#define object "Disc" {
 id 2
 geometry "nurbs" {
  "umin" -8.0000000000000000,
  "umax" 8.0000000000000000,
  "vmin" -8.0000000000000000,
  "vmax" 8.0000000000000000,
  "uorder" 2.0000000000000000,
  "vorder" 2.0000000000000000,
  "uknot" [ -8,-8,8,8 ] ,
  "vknot" [ -8,-8,8,8 ] ,
  "Pw" [ -8,-8,0,1,8,-8,0,1,-8,8,0,1,8,8,0,1 ] ,
  "trim_nedges" [ 1 ] ,
  "trim_inside" [ 1 ] ,
  "edge_order" [ 3 ] ,
  "edge_nknots" [ 10 ] ,
  "edge_min" [ 0 ] ,
  "edge_max" [ 6.2831853071795862 ] ,
  "edge_knot" [ 0,0,0,2.0943951023931957,2.0943951023931957,4.1887902047863914,4.1887902047863914,6.2831853071795862,6.2831853071795862,
  6.2831853071795862 ] ,
  "edge_uvw" [ 8,0,1,8,13.856406460551021,0.5,-4,6.928203230275507,1,-16,0,0.5,-4,-6.928203230275507,1,8,-13.856406460551021,0.5,8,0,1 ] ,
 }
}
object "Tri" {
 flags 0
 geometry "instance" {
  "id" 1,
 }
 material "Oak"
}
object "Disc" {
 geometry "instance" {
  "id" 2,
 }
 material "Steel"
}
)";

// The text is passed as a pointer and a length, so its end comes from the size and not from a
// terminating zero.
std::vector<Problem> check(const std::string& text) {
    MemoryInput input(text.data(), text.size());
    return check_scene(input);
}

// Only the first match is changed, so `from` has to be long enough to hit the intended place.
// `"id" 2,` with its quotes finds the instance in the last object and not the definition's plain
// `id 2`, and `material "Steel"` followed by a newline and a brace skips the material's own
// definition.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    // A function that returns a value cannot use an ASSERT macro, so a missing pattern is recorded
    // as a failure here and the guard below keeps `replace` from throwing on `npos`.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(SceneCheck, FindsNothingInACleanScene) {
    auto problems = check(kClean);
    // The streamed part runs only when the expectation fails, so `at(0)` is not reached while the
    // list is empty.
    EXPECT_TRUE(problems.empty()) << format_problem(problems.at(0));
}

// The unreadable path comes back as an ordinary entry in the list, so a caller has one place to
// look for every outcome.
TEST(SceneCheck, AFileThatCannotBeReadIsAProblem) {
    auto problems = check_scene_file("/nonexistent/scene.rdscene");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].message.find("cannot read /nonexistent/scene.rdscene"),
              std::string::npos);
}

struct Fault {
    const char* name;
    std::string from, to;
    std::uint64_t line;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class SceneCheckFinds : public testing::TestWithParam<Fault> {};

// Exactly one problem is demanded, so a check that reports the right fault but also sets off
// follow-on reports fails too.
TEST_P(SceneCheckFinds, OneProblemOnItsLine) {
    const Fault& f = GetParam();
    auto problems = check(replaced(kClean, f.from, f.to));
    // When the size is not 1 and the list is not empty, it holds at least two entries, so index 1
    // exists and shows the first unexpected one. The ASSERT also guards the `problems[0]` reads
    // below.
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : format_problem(problems[1]));
    EXPECT_EQ(problems[0].position.line, f.line) << format_problem(problems[0]);
    EXPECT_NE(problems[0].message.find(f.message), std::string::npos)
        << format_problem(problems[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SceneCheckFinds,
    testing::Values(
        Fault{"undefined_material", "material \"Steel\"\n}", "material \"Iron\"\n}", 66,
              "material \"Iron\" is not defined before its use"},
        Fault{"undefined_instance", "\"id\" 2,", "\"id\" 7,", 64, "instance of id 7"},
        Fault{"undefined_shader", "surface 2", "surface 3", 17, "shader 3 is not defined"},
        // Found by the fuzz target: the number was cast to an identifier beyond its range.
        Fault{"shader_number_out_of_range", "surface 2", "surface 6.7e50", 17, "is not defined"},
        Fault{"index_outside", "\"triangles\" [ 0,1,2 ]", "\"triangles\" [ 0,1,3 ]", 25,
              "index 3 is outside the 3 vertices"},
        Fault{"normal_index_count", "\"triangles_norm\" [ 0,0,0 ]",
              "\"triangles_norm\" [ 0,0,0,0,0,0 ]", 28, "\"triangles_norm\" has 6 indices for 3"},
        Fault{"uv_outside", "\"triangles_uv\" [ 0,1,2 ]", "\"triangles_uv\" [ 0,1,5 ]", 26,
              "index 5 is outside the 3 texture coordinates"},
        Fault{"vertex_not_finite", "0 1 0 ] ,", "0 nan 0 ] ,", 24, "not finite"},
        Fault{"control_points", "\"Pw\" [ -8,-8,0,1,", "\"Pw\" [ ", 43, "3 control points where"},
        Fault{"knots_decrease", "\"vknot\" [ -8,-8,8,8 ]", "\"vknot\" [ -8,8,-8,8 ]", 42,
              "decreases"},
        Fault{"trim_leaves_domain", "\"umax\" 8.0000000000000000", "\"umax\" 4.0000000000000000",
              52, "trim curves leave the domain"},
        Fault{"trim_knot_count", "\"edge_nknots\" [ 10 ]", "\"edge_nknots\" [ 9 ]", 50,
              "knots where the counts give 9"},
        Fault{"error_line", "version 9\n", "version 9\n#error \"No triangles defined\"\n", 2,
              "#error \"No triangles defined\""},
        Fault{"unclosed_object", "material \"Steel\"\n}\n", "material \"Steel\"\n", 67,
              "inside the block opened at line 62"}),
    [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
