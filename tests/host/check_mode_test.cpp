// The check mode: one row per kind of misuse, the calls and the message they must give; the
// scene is the same with checks on and off; the messages reach the trace as check lines.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_scene.h"
#include "host_trace.h"
#include "sceneapi_wrapper.h"
#include "test_files.h"
#include "trace_reader.h"

namespace {

using host_tests::HostScene;
using testing_support::Wide;

// Drives the library's C API with wrong, careful and random call sequences and compares what it
// prints to standard error, or what it writes to the scene file, with what is expected. A table of
// misuses feeds one parameterized test, while the separate tests below cover silence, repeats,
// threads, unchanged output and the trace. Most of them go through messages(), which opens a
// scene, runs the calls, closes the scene and returns the library's lines. Checking is one
// process-wide switch, so a test turns it on before the scene opens and off again before the next
// test. The expected texts contain call numbers, so adding or removing a call in a helper shifts
// the numbers in the rows that use it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Checks on while it lives.
struct Checking {
    Checking() { sceneapi::trace::set_checking(true); }
    // Sets the switch to off and does not restore an earlier state, so a nested Checking would end
    // the checks for the outer one too.
    ~Checking() { sceneapi::trace::set_checking(false); }
};

// The library's messages while `calls` run in a scene of their own (opened as call #1 and
// closed afterwards, its total included), one a line, without the "sceneapi_wrapper: " prefix.
std::vector<std::string> messages(const std::function<void(HostScene&)>& calls) {
    // The capture starts before the scene is opened, so a message about the opening call is caught
    // as well.
    testing::internal::CaptureStderr();
    {
        // The inner block ends the scene's life before the captured text is fetched. Without it
        // the closing call, and with it the total, would come too late to be returned.
        HostScene scene;
        calls(scene);
    }
    std::istringstream in(testing::internal::GetCapturedStderr());
    std::vector<std::string> out;
    const std::string prefix = "sceneapi_wrapper: ";
    // Lines that do not begin with the prefix are dropped, so other output on standard error
    // cannot upset the comparisons.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

// Makes 1 + vertices calls and leaves the mesh open, so the caller adds triangles and ends it.
// After the opening call #1, mesh(u"M", 3) takes #2 to #5 and the next call is #6.
void mesh(const char16_t* name, int vertices) {
    beginTriangleObject(Wide(name));
    for (int i = 0; i < vertices; ++i) addVertex(float(i), 0, 0);
}

// Makes 11 calls, #2 to #12 when it comes first in a scene, and leaves the surface open. Four
// knots at order 2 ask for 4 - 2 = 2 control points in each direction, the four that four_points()
// supplies.
void surface_head(const char16_t* name) {
    beginNURBSObject(Wide(name));
    setKnotDomain(0, 1, 0, 1);
    setOrderUV(2, 2);
    for (double k : {0.0, 0.0, 1.0, 1.0}) addUKnot(k);
    for (double k : {0.0, 0.0, 1.0, 1.0}) addVKnot(k);
}

void four_points() {
    // Gives (0,0), (1,0), (0,1), (1,1), with the first coordinate running fastest. After
    // surface_head() these are calls #13 to #16.
    for (int i = 0; i < 4; ++i) addControlPoint(i % 2, i / 2, 0, 1);
}

// The announced knot count is passed apart from the knots themselves, so a row can make the two
// disagree. It makes three calls plus one for each knot and each point, and leaves the trim open
// for endTrim().
void trim_edge(unsigned knots_announced, std::initializer_list<double> knots, int points) {
    setTrimDomain(0, 1);
    setTrimOrder(2);
    addTrimNumKnots(knots_announced);
    for (double k : knots) addTrimKnot(k);
    for (int i = 0; i < points; ++i) addTrimControlPoint(i, 0, 1);
}

struct Misuse {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void(HostScene&)> calls;
    const char* message;   // the first message expected
    bool in_scene = true;  // the scene's total names it when the scene closes
};

// clang-format off
const Misuse kMisuses[] = {
    {"up_code", [](HostScene& s) {
         // The helper's own open was already call #1, yet this second openFile is expected as #1
         // too: opening a scene starts the numbering again.
         openFile(Wide(s.path("b.rds")), nullptr, 7, 0.001f, Wide(u""), 0); },
     "openFile #1: up code 7, the format knows 0 (y up) and 1 (z up)"},
    {"scale", [](HostScene& s) {
         openFile(Wide(s.path("b.rds")), nullptr, 1, -1.0f, Wide(u""), 0); },
     "openFile #1: scale -1, expected a finite number above 0"},
    {"no_scene", [](HostScene&) { closeFile(); beginGroup(Wide(u"G")); endGroup(); },
     "beginGroup #3: no scene is open", false},
    {"group_not_open", [](HostScene&) { endGroup(); }, "endGroup #2: no group is open"},
    {"group_left_open", [](HostScene&) { beginGroup(Wide(u"G")); },
     "closeFile #3: 1 group still open"},
    {"triangle_index", [](HostScene&) {
         // The first triangle is valid with a single vertex, so the message must name triangle 1,
         // counted from 0. Both 5 and 9 are out of range and 9 is the one named. The report comes
         // from the ending call, not from addTriangle.
         mesh(u"Bracket", 1); addTriangle(0, 0, 0); addTriangle(0, 5, 9);
         endTriangleObject(nullptr, true); },
     "endTriangleObject #6 \"Bracket\": triangle 1 uses vertex 9, only 1 vertex added"},
    {"normal_index", [](HostScene&) {
         mesh(u"M", 3); addTriangle(0, 1, 2); addNormal(0, 0, 1); addNormalIndex(0, 0, 3);
         endTriangleObject(nullptr, true); },
     "endTriangleObject #9 \"M\": normal index 0 uses normal 3, only 1 normal added"},
    {"uv_index", [](HostScene&) {
         mesh(u"M", 3); addTriangle(0, 1, 2); addUV(0, 0); addUVIndex(0, 1, 0);
         endTriangleObject(nullptr, true); },
     "endTriangleObject #9 \"M\": UV index 0 uses UV 1, only 1 UV added"},
    {"normal_index_count", [](HostScene&) {
         // The indices themselves are in range; only their number is wrong, one set for two
         // triangles.
         mesh(u"M", 3); addTriangle(0, 1, 2); addTriangle(2, 1, 0); addNormal(0, 0, 1);
         addNormalIndex(0, 0, 0); endTriangleObject(nullptr, true); },
     "endTriangleObject #10 \"M\": 1 normal index for 2 triangles"},
    {"normal_count", [](HostScene&) {
         // With no normal indices the normals are matched to the vertices, so one normal for three
         // vertices is a mismatch.
         mesh(u"M", 3); addTriangle(0, 1, 2); addNormal(0, 0, 1);
         endTriangleObject(nullptr, true); },
     "endTriangleObject #8 \"M\": 1 normal for 3 vertices and no normal indices"},
    {"uv_count", [](HostScene&) {
         mesh(u"M", 3); addTriangle(0, 1, 2); addUV(0, 0); addUV(1, 0);
         endTriangleObject(nullptr, true); },
     "endTriangleObject #9 \"M\": 2 UVs for 3 vertices and no UV indices"},
    {"vertex_without_mesh", [](HostScene&) { addVertex(0, 0, 0); },
     "addVertex #2: no beginTriangleObject before it"},
    {"mesh_dropped", [](HostScene&) {
         // The loss is reported by the second begin, call #3, and names the mesh that was dropped
         // rather than the new one.
         mesh(u"First", 0); mesh(u"Second", 0); endTriangleObject(nullptr, false); },
     "beginTriangleObject #3: mesh \"First\" begun before was never ended"},
    {"vertex_not_finite", [](HostScene&) {
         mesh(u"M", 0); addVertex(0, kNaN, 0); endTriangleObject(nullptr, false); },
     "addVertex #3 \"M\": vertex not finite"},
    {"material_undefined", [](HostScene&) {
         mesh(u"M", 0); setMaterial(42); endTriangleObject(nullptr, false); },
     "setMaterial #3: material 42 is not defined in this scene"},
    {"instance_unknown_id", [](HostScene&) {
         beginInstanceObject(Wide(u"I")); setInstanceId(7); endInstanceObject(); },
     "setInstanceId #3 \"I\": identifier 7 was not handed out in this scene"},
    {"instance_without_id", [](HostScene&) { beginInstanceObject(Wide(u"I")); endInstanceObject(); },
     "endInstanceObject #3 \"I\": no setInstanceId before it"},
    {"knots_decreasing", [](HostScene&) {
         // The "1" in "u knot 1" is the knot's position counted from 0, not its value: the values
         // are 1 and then 0.5. The second knot is call #4, and the message comes at once rather
         // than at the end of the surface.
         beginNURBSObject(Wide(u"S")); addUKnot(1); addUKnot(0.5); endNURBSObject(nullptr, false); },
     "addUKnot #4 \"S\": u knot 1 is below the one before"},
    {"control_points", [](HostScene&) {
         // One point is given where (4 - 2) x (4 - 2) = 4 are needed. The 11 calls of
         // surface_head() end at #12, the point is #13 and the end #14.
         surface_head(u"S"); addControlPoint(0, 0, 0, 1); endNURBSObject(nullptr, false); },
     "endNURBSObject #14 \"S\": 1 control point, the knots and orders give 2 x 2 = 4"},
    {"surface_knots", [](HostScene&) {
         beginNURBSObject(Wide(u"S")); setKnotDomain(0, 1, 0, 1); setOrderUV(2, 2);
         addUKnot(0); endNURBSObject(nullptr, false); },
     "endNURBSObject #6 \"S\": 1 u knot and 0 v knots for orders 2 and 2, expected more knots "
     "than the order"},
    {"empty_domain", [](HostScene&) {
         // Equal limits already count as empty; the domain need not be reversed.
         beginNURBSObject(Wide(u"S")); setKnotDomain(1, 1, 0, 1); endNURBSObject(nullptr, false); },
     "setKnotDomain #3 \"S\": the domain is empty, expected umin < umax and vmin < vmax"},
    {"trim_knot_count", [](HostScene&) {
         surface_head(u"S"); four_points(); beginTrim(); addTrimCurve(1, 1);
         // Three knots against four announced. The trim begins at #17 and its curve is #18;
         // trim_edge() then makes 3 + 3 + 1 = 7 calls, #19 to #25, which puts endTrim at #26.
         trim_edge(4, {0, 0, 1}, 1); endTrim(); endNURBSObject(nullptr, true); },
     "endTrim #26 \"S\": edge 0: 3 knots given, 4 announced"},
    {"trim_edges", [](HostScene&) {
         // The edge is sound in itself, so the only fault is that the curve announces two edges
         // and one follows.
         surface_head(u"S"); four_points(); beginTrim(); addTrimCurve(2, 1);
         trim_edge(4, {0, 0, 1, 1}, 2); endTrim(); endNURBSObject(nullptr, true); },
     "endTrim #28 \"S\": the loops announce 2 edges, 1 given"},
    {"trim_points", [](HostScene&) {
         surface_head(u"S"); four_points(); beginTrim(); addTrimCurve(1, 1);
         // Four knots at order 2 leave room for 4 - 2 = 2 points, and three are given.
         trim_edge(4, {0, 0, 1, 1}, 3); endTrim(); endNURBSObject(nullptr, true); },
     "endTrim #29 \"S\": edge 0: 3 control points for 4 knots of order 2"},
    {"trim_without_surface", [](HostScene&) { beginTrim(); },
     "beginTrim #2: no beginNURBSObject before it"},
    {"end_trim_without_trim", [](HostScene&) { endTrim(); }, "endTrim #2: no beginTrim before it"},
    {"camera_not_begun", [](HostScene&) { setCamera(0, 0, 0, 0, 0, 1, 0, 1, 0, false, 45); },
     "setCamera #2: no beginCamera before it"},
    {"animation_not_begun", [](HostScene&) {
         const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; addFrame(0, m); },
     "addFrame #2: no beginAnimation before it"},
    {"matrix_not_finite", [](HostScene&) {
         // The infinity stands at position 12 of the flat array, counted from 0, which is how the
         // message names it.
         const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, kInf, 0, 0, 1};
         beginGroup(Wide(u"G")); transform(m); endGroup(); },
     "transform #3: matrix element 12 not finite"},
    {"colour_not_finite", [](HostScene&) { setDiffuse(1, Wide(u"D"), 0.5f, kNaN, 0.5f); },
     "setDiffuse #2: colour not finite"},
    {"deformable_index", [](HostScene&) {
         // Nine floats make three vertices, 0 to 2, so index 3 is the first one out of range.
         const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0}; const unsigned t[] = {0, 1, 3};
         setDiffuse(1, Wide(u"D"), 1, 1, 1);
         addFrameDeformable(0, v, 9, t, 3, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 1, 0);
         insertDeformableAnimation("A", 0, 1, nullptr, 0, 0); },
     "addFrameDeformable #3: triangle 0 uses vertex 3, only 3 vertices given"},
    // Each value read from its place among the call's arguments.
    {"live_up_code", [](HostScene&) {
         char error[256] = "";
         // The live connection starts the numbering at #1 as openFile does. No scene total is
         // asked for in this row.
         connectToRaydeck(Wide(u"M"), error, 256, 7, 0.001f, 1, 99, true, Wide(u""), 0, "t"); },
     "connectToRaydeck #1: up code 7, the format knows 0 (y up) and 1 (z up)", false},
    {"live_scale", [](HostScene&) {
         char error[256] = "";
         // Zero is the border of the rule "above 0"; the scale row for openFile covers a negative
         // value.
         connectToRaydeck(Wide(u"M"), error, 256, 1, 0.0f, 1, 99, true, Wide(u""), 0, "t"); },
     "connectToRaydeck #1: scale 0, expected a finite number above 0", false},
    {"knot_not_finite", [](HostScene&) {
         beginNURBSObject(Wide(u"S")); addVKnot(kInf); endNURBSObject(nullptr, false); },
     "addVKnot #3 \"S\": knot not finite"},
    {"trim_domain_not_finite", [](HostScene&) {
         surface_head(u"S"); four_points(); beginTrim(); addTrimCurve(1, 1); setTrimDomain(0, kInf);
         endTrim(); endNURBSObject(nullptr, true); },
     "setTrimDomain #19 \"S\": trim domain not finite"},
    {"trim_point_not_finite", [](HostScene&) {
         surface_head(u"S"); four_points(); beginTrim(); addTrimCurve(1, 1); setTrimDomain(0, 1);
         addTrimControlPoint(0, kNaN, 1); endTrim(); endNURBSObject(nullptr, true); },
     "addTrimControlPoint #20 \"S\": trim control point not finite"},
    {"point_light_colour", [](HostScene&) {
         // The bad value is the middle one of three, so a check of the first component alone would
         // miss it.
         const float rgb[] = {1, kNaN, 1}; addPointLight(Wide(u"P"), 1, rgb); },
     "addPointLight #2: colour not finite"},
    {"line_light_size", [](HostScene&) { addLineLight(Wide(u"L"), 1, 2, kNaN); },
     "addLineLight #2: size not finite"},
    {"camera_fov", [](HostScene&) {
         beginCamera(Wide(u"C")); setCamera(0, 0, 0, 0, 0, 1, 0, 1, 0, true, kNaN); endCamera(); },
     "setCamera #3: camera not finite"},
    {"animation_time", [](HostScene&) {
         beginAnimation(Wide(u"A"), 0, kNaN, false); endAnimation(); },
     "beginAnimation #2: time not finite"},
    {"generic_colour", [](HostScene&) {
         setGeneric(1, Wide(u"G"), Wide(u""), false, Wide(u""), 0.5f, 0.5f, kNaN); },
     "setGeneric #2: colour not finite"},
    {"deformable_counts", [](HostScene&) {
         // Two counts are wrong at once: 8 floats are not a multiple of three and 3 UV floats are
         // not a multiple of two. The message lists the six counts in the order of the arguments.
         const float v[] = {0, 0, 0, 1, 0, 0, 0, 1}; const float uv[] = {0, 0, 1};
         setDiffuse(1, Wide(u"D"), 1, 1, 1);
         addFrameDeformable(0, v, 8, nullptr, 0, nullptr, 0, nullptr, 0, uv, 3, nullptr, 0, 1, 0);
         insertDeformableAnimation("A", 0, 1, nullptr, 0, 0); },
     "addFrameDeformable #3: counts 8, 0, 0, 0, 3, 0, expected vertices, triangles and normals "
     "in threes, UVs in twos"},
};
// clang-format on

class CheckMode : public testing::TestWithParam<Misuse> {};

TEST_P(CheckMode, MisuseGivesItsMessageAndTheTotalAtClose) {
    // Must outlive the call of messages(), since the total is written when the scene closes inside
    // it.
    const Checking on;
    const auto got = messages(GetParam().calls);
    // front() and back() on an empty vector are undefined, so the test has to stop here when
    // nothing was reported.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), std::string("check: ") + GetParam().message);
    if (!GetParam().in_scene) return;
    // The scene's total names the first problem.
    const std::string total = got.back();
    // The leading part without an ending fits both "1 problem" and "5 problems". Had no total been
    // written, back() would be a plain message, which lacks ", first: " and fails the next check.
    EXPECT_NE(total.find(" problem"), std::string::npos) << total;
    EXPECT_NE(total.find(std::string(", first: ") + GetParam().message), std::string::npos)
        << total;
}

INSTANTIATE_TEST_SUITE_P(Misuses, CheckMode, testing::ValuesIn(kMisuses),
                         [](const auto& info) { return std::string(info.param.name); });

// A careful host's calls give no message; checks off, a misuse gives none either.
TEST(CheckModeQuiet, NoMessageForACarefulHostNorWithChecksOff) {
    const auto careful = [](HostScene&) {
        setDiffuse(1, Wide(u"D"), 1, 1, 1);
        beginGroup(Wide(u"G"));
        mesh(u"M", 3);
        addTriangle(0, 1, 2);
        setMaterial(1);
        unsigned id = 0;
        // The identifier written here is the one handed to setInstanceId below, which makes it an
        // identifier known in this scene.
        endTriangleObject(&id, false);
        beginInstanceObject(Wide(u"I"));
        setInstanceId(static_cast<int>(id));
        endInstanceObject();
        surface_head(u"S");
        four_points();
        beginTrim();
        addTrimCurve(1, 1);
        // All the counts agree: one edge for the one announced, four knots for the four announced,
        // and 4 - 2 = 2 points.
        trim_edge(4, {0, 0, 1, 1}, 2);
        endTrim();
        endNURBSObject(nullptr, true);
        endGroup();
    };
    {
        const Checking on;
        // An empty list also means that a scene without problems gets no total line.
        EXPECT_EQ(messages(careful), std::vector<std::string>{});
    }
    // The Checking object of the block above is gone by now, so these two misuses run with the
    // checks off.
    EXPECT_EQ(messages([](HostScene&) {
                  endGroup();
                  setMaterial(9);
              }),
              std::vector<std::string>{});
}

// Repeats of one kind: the first three shown, the third saying so; the total counts them all.
TEST(CheckModeQuiet, RepeatsAreCountedAfterTheFirstFew) {
    const Checking on;
    const auto got = messages([](HostScene&) {
        mesh(u"M", 0);
        // The bad vertices are calls #3 to #7, as the mesh began at #2.
        for (int i = 0; i < 5; ++i) addVertex(kNaN, 0, 0);
        endTriangleObject(nullptr, false);
    });
    // Three messages and the total; the fourth and fifth bad vertices show up only in the count.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2],
              "check: addVertex #5 \"M\": vertex not finite (further problems of this "
              "kind are counted)");
    EXPECT_NE(got[3].find(": 5 problems, first: addVertex #3 \"M\": vertex not finite"),
              std::string::npos)
        << got[3];
    EXPECT_EQ(got[3].rfind("check: scene \"", 0), 0u) << got[3];
}

// Calls from two threads at once: the library takes one thread at a time, and the check mode
// names a call that came while another thread's call was running (the calls wait their turn).
// One thread's call is long (a large mesh written); the other calls all the while.
TEST(CheckModeQuiet, ACallWhileAnotherThreadsCallRunsIsReported) {
    const Checking on;
    const auto got = messages([](HostScene&) {
        // 300 x 300 gives 90,000 vertices and 299 x 299 x 2 = 178,802 triangles, to keep the
        // ending call busy long enough for the other thread to run into it. A much smaller mesh
        // could make the test fail by chance.
        constexpr int kSide = 300;
        beginTriangleObject(Wide(u"Large"));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) addVertex(float(x), float(y), 0);
        for (int y = 0; y + 1 < kSide; ++y)
            for (int x = 0; x + 1 < kSide; ++x) {
                // Vertices were added row by row, so the one above a is a + 300. For a = 0 the
                // square becomes the triangles (0, 1, 300) and (1, 301, 300), both wound the same
                // way.
                const unsigned a = static_cast<unsigned>(y * kSide + x);
                addTriangle(a, a + 1, a + kSide);
                addTriangle(a + 1, a + kSide + 1, a + kSide);
            }
        // The other thread calls from before the long call on (a thread may start late, under
        // Wine above all), so that its calls come while the long one runs.
        std::atomic<bool> calling{false}, ended{false};
        std::thread other([&] {
            while (!ended.load()) {
                setProgress(Wide(u"meanwhile"), 0.5f);
                calling.store(true);
            }
        });
        while (!calling.load()) std::this_thread::yield();
        endTriangleObject(nullptr, true);
        // Set only after the long call has returned, so the other thread keeps calling for its
        // whole length. The join then leaves a single thread to close the scene.
        ended.store(true);
        other.join();
    });
    std::vector<std::string> overlaps;
    // The total is left out because it quotes the first problem and could contain the same words,
    // which would count one overlap twice.
    for (const std::string& line : got)
        if (line.rfind("check: scene ", 0) != 0 &&
            line.find("called while thread") != std::string::npos)
            overlaps.push_back(line);
    ASSERT_FALSE(overlaps.empty()) << "no report of calls at once";
    EXPECT_LE(overlaps.size(), 3u);  // the first few, the others counted in the total
    const std::string number = "[0-9]+";
    // Either thread may be the one that arrives second, so both calls are accepted. Only the mesh
    // call carries an object's name.
    const std::string call =
        "(setProgress #" + number + "|endTriangleObject #" + number + " \"Large\")";
    // regex_match has to cover the whole line, so the trailing ".*" allows for text after "is
    // running", such as the note that further problems are counted.
    EXPECT_TRUE(std::regex_match(
        overlaps[0], std::regex("check: " + call + ": called while thread " + number + "'s call #" +
                                number + " \\((setProgress|endTriangleObject)\\) is running.*")))
        << overlaps[0];
}

// The checks only report: the same calls write the same scene with checks on and off.
TEST(CheckModeQuiet, TheSceneIsTheSameWithChecksOnAndOff) {
    const auto misuse = [](HostScene&) {
        endGroup();
        mesh(u"M", 1);
        addTriangle(0, 5, 9);
        setMaterial(42);
        endTriangleObject(nullptr, true);
        beginInstanceObject(Wide(u"I"));
        setInstanceId(7);
        endInstanceObject();
    };
    std::string text[2];
    // Pass 0 runs with checks off and pass 1 with them on, switched before the scene opens so that
    // the opening call is covered too.
    for (int on = 0; on < 2; ++on) {
        if (on) sceneapi::trace::set_checking(true);
        testing::internal::CaptureStderr();
        HostScene scene;
        misuse(scene);
        // Closing before reading makes the text complete. The captured messages are then thrown
        // away, as only the file's content is compared.
        text[on] = scene.close_and_read();
        testing::internal::GetCapturedStderr();
        sceneapi::trace::set_checking(false);
    }
    EXPECT_EQ(text[0], text[1]);
}

// Random calls of every kind, in any order and with odd values: the same scene with checks on
// and off. The seed of a failing sequence is in the failure's text.
void random_calls(std::uint32_t seed) {
    // The picks follow from the seed alone, so two runs with one seed make the same calls and any
    // difference in the scene comes from the checks.
    std::mt19937 random(seed);
    // Returns 0 to n - 1; n must not be 0, as the remainder would be undefined.
    const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    const float odd[] = {0.0f, 1.0f, -2.5f, kNaN, std::numeric_limits<float>::infinity()};
    // Two of the five values are not finite. The 5 must match the length of odd, or the pick would
    // read past its end or leave values out.
    const auto value = [&] { return odd[pick(5)]; };
    const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, kInf, 1};
    const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The second triangle uses vertex 7 although v holds three vertices, so the data is bad only
    // when all six indices are passed.
    const unsigned t[] = {0, 1, 2, 0, 2, 7};
    for (int i = 0; i < 60; ++i) {
        // The 24 must stay one above the highest case label: 0 to 22 have their own cases and 23
        // falls to the default. A new case needs a higher number here to be reached.
        switch (pick(24)) {
            case 0:
                beginTriangleObject(Wide(u"M"));
                break;
            case 1:
                addVertex(value(), value(), value());
                break;
            case 2:
                addNormal(value(), 0, 1);
                break;
            case 3:
                addUV(value(), 0);
                break;
            case 4:
                addTriangle(pick(4), pick(4), pick(4));
                break;
            case 5:
                addNormalIndex(pick(3), 0, 0);
                break;
            case 6:
                addUVIndex(pick(3), 0, 0);
                break;
            case 7: {
                unsigned id = 0;
                endTriangleObject(&id, pick(2));
                break;
            }
            case 8:
                beginNURBSObject(Wide(u"S"));
                break;
            case 9:
                setKnotDomain(0, value(), 0, 1);
                // Orders run from 0 to 3, so unusable orders occur as well as usable ones.
                setOrderUV(int(pick(4)), 2);
                break;
            case 10:
                addUKnot(value());
                addVKnot(pick(2));
                break;
            case 11:
                addControlPoint(value(), 0, 0, 1);
                break;
            case 12:
                endNURBSObject(nullptr, pick(2));
                break;
            case 13:
                beginTrim();
                addTrimCurve(pick(3), 1);
                break;
            case 14:
                // Three knots are given but 0 to 3 announced, so the counts agree in only one pick
                // out of four.
                trim_edge(pick(4), {0, 0, 1}, int(pick(3)));
                break;
            case 15:
                endTrim();
                break;
            case 16:
                beginInstanceObject(Wide(u"I"));
                // May name an identifier that was handed out earlier in the sequence or one that
                // was not.
                setInstanceId(int(pick(4)));
                break;
            case 17:
                endInstanceObject();
                break;
            case 18:
                beginGroup(Wide(u"G"));
                // Both choices are odd: a null pointer, or the matrix with an infinity at position
                // 14.
                transform(pick(2) ? m : nullptr);
                break;
            case 19:
                endGroup();
                break;
            case 20:
                // Defines materials 0 to 2 but selects 0 to 3, so material 3 is never defined by
                // these sequences.
                setDiffuse(pick(3), Wide(u"D"), value(), 0, 0);
                setMaterial(pick(4));
                break;
            case 21:
                beginCamera(Wide(u"C"));
                setCamera(0, 0, value(), 0, 0, 1, 0, 1, 0, false, 40);
                endCamera();
                break;
            case 22:
                beginAnimation(Wide(u"A"), 0, 1, true);
                addFrame(pick(9), m);
                // About half the time the animation stays open, so later calls meet one already
                // begun.
                if (pick(2)) endAnimation();
                break;
            default:
                // Passes 0, 3 or 6 triangle indices; only with 6 does the bad vertex 7 come in.
                addFrameDeformable(pick(3), v, 9, t, 3 * int(pick(3)), nullptr, 0, nullptr, 0,
                                   nullptr, 0, nullptr, 0, pick(3), 0);
                if (pick(2)) insertDeformableAnimation("D", 0, 1, nullptr, 0, 0);
                break;
        }
    }
}

TEST(CheckModeQuiet, RandomCallsWriteTheSameSceneWithChecksOnAndOff) {
    // A fresh start on each run covers new sequences over time, which is why a failure has to
    // print its seed.
    const std::uint32_t first = std::random_device{}();
    // Compared with != because the sum may wrap around: from 4294967290 the end is 34, and a <
    // would run no seeds at all.
    for (std::uint32_t seed = first; seed != first + 40; ++seed) {
        std::string text[2];
        for (int on = 0; on < 2; ++on) {
            sceneapi::trace::set_checking(on == 1);
            testing::internal::CaptureStderr();
            {
                HostScene scene;
                random_calls(seed);
                // What a sequence leaves under construction is ended before the next one begins.
                beginTriangleObject(Wide(u""));
                endTriangleObject(nullptr, false);
                // A surface is begun first so that the endTrim and endNURBSObject after it have
                // one to work on, whatever the sequence left behind.
                beginNURBSObject(Wide(u""));
                endTrim();
                endNURBSObject(nullptr, false);
                endCamera();
                endAnimation();
                insertDeformableAnimation("", 0, 0, nullptr, 0, 0);
                text[on] = scene.close_and_read();
            }
            testing::internal::GetCapturedStderr();
            sceneapi::trace::set_checking(false);
        }
        // Stops at the first seed that differs; the checks are already off by then, so leaving the
        // test here does not affect later ones.
        ASSERT_EQ(text[0], text[1]) << "seed " << seed;
    }
}

// While a trace is recorded, each message is a check line before the call it is about, which the
// reader hands over as such.
TEST(CheckModeQuiet, MessagesAreCheckLinesOfTheTrace) {
    testing_support::ScratchDir dir;
    const std::string path = (dir / "t.jsonl").string();
    {
        const Checking on;
        // Recording starts before messages() opens its scene, so the opening call is in the trace
        // too, ahead of the lines examined below.
        ASSERT_TRUE(sceneapi::trace::start(path));
        messages([](HostScene&) { endGroup(); });
        // The trace is stopped before the file is read back.
        sceneapi::trace::stop();
    }
    std::istringstream in(testing_support::read_file(dir / "t.jsonl"));
    sceneapi::trace::TraceReader reader;
    std::vector<std::string> kinds;
    std::string line, error;
    while (std::getline(in, line)) {
        sceneapi::trace::TraceCall call;
        sceneapi::trace::LineKind kind;
        ASSERT_TRUE(reader.read(line, call, kind, error)) << error << ": " << line;
        // Check lines and calls go into one list in file order, so the positions below show which
        // came first. Lines of other kinds must still parse but are not listed.
        if (kind == sceneapi::trace::LineKind::check)
            kinds.push_back("check " + call.check);
        else if (kind == sceneapi::trace::LineKind::call)
            kinds.emplace_back(sceneapi::trace::kFunctions[call.function].name);
    }
    ASSERT_GE(kinds.size(), 4u);
    EXPECT_EQ(kinds[1], "check endGroup #2: no group is open");
    EXPECT_EQ(kinds[2], "endGroup");
    EXPECT_EQ(kinds[3].rfind("check scene \"", 0), 0u) << kinds[3];
    EXPECT_EQ(kinds[4], "closeFile");
}

}  // namespace
