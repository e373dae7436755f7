// The reader on hand-made scene texts: what it hands over, and where it stops on malformed text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scene_records.h"

namespace {

using namespace scene_reader;

// Copies whatever the walk hands over, so tests can look at it after the walk has ended. Nothing
// is cleared between walks: a second walk with the same object appends to the first one's records,
// and may move them, so pointers got from `array()` should not be used across walks.
struct Collect : SceneVisitor {
    std::vector<ObjectRecord> objects;
    std::vector<MaterialRecord> materials;
    std::vector<std::string> groups;
    std::vector<std::string> directives;
    std::vector<std::string> problems;
    void object(const ObjectRecord& o) override { objects.push_back(o); }
    void material(const MaterialRecord& m) override { materials.push_back(m); }
    void begin_group(const std::string& name, bool, Position) override { groups.push_back(name); }
    void directive(const std::string& n, const std::string& t, Position) override {
        directives.push_back(n + " " + t);
    }
    // The line number is put in front of the message, so a failing test that prints the entry also
    // tells where it arose.
    void problem(Position at, const std::string& m) override {
        problems.push_back(std::to_string(at.line) + ": " + m);
    }
};

// Returns what `walk_scene` returns; on false, `e` holds the position and message. Geometry is
// kept unless a test passes false, because most of them compare array values.
bool walk(const std::string& text, Collect& c, SyntaxError& e, bool keep = true) {
    MemoryInput input(text.data(), text.size());
    WalkOptions options;
    options.keep_geometry = keep;
    return walk_scene(input, c, options, e);
}

TEST(SceneReader, ReadsObjectsMaterialsAndNamesInHexForm) {
    const std::string scene = R"scene(// header
#print "RayDeck SceneApi oo 11.3.0  (built "x")"
version 9

#define material "Red" {
 surface  "kiv_plastic_simple" {
  "diffuse" 0.8 0.05 0.05,
 } 
 flags 4096
}
group xX612262 {
 object "Tri" {
  flags 0
  geometry "triangles" {
   "vertices" [ 0 0 0,1 0 0,0 1 0 ] ,
   "triangles" [ 0,1,2 ] ,
  }
  material "Red"
 }
}
)scene";
    Collect c;
    SyntaxError e;
    ASSERT_TRUE(walk(scene, c, e)) << e.message;
    EXPECT_TRUE(c.problems.empty()) << c.problems[0];
    ASSERT_EQ(c.directives.size(), 1u);
    // The quotes around the whole text are gone, while the inner pair around x and the double
    // space survive: the text does not end at the first inner quote.
    EXPECT_EQ(c.directives[0], "#print RayDeck SceneApi oo 11.3.0  (built \"x\")");
    // The digits after `xX` are character codes in hexadecimal: 61 is a, 22 is the double quote
    // and 62 is b. This form lets a name contain a quote.
    ASSERT_EQ(c.groups, std::vector<std::string>{"a\"b"});
    ASSERT_EQ(c.materials.size(), 1u);
    EXPECT_EQ(c.materials[0].kind, MaterialKind::Plastic);
    EXPECT_FLOAT_EQ(c.materials[0].color[1], 0.05f);
    ASSERT_EQ(c.objects.size(), 1u);
    const ArrayData* v = c.objects[0].geometry.array("vertices");
    ASSERT_NE(v, nullptr);
    // Commas separate elements and spaces separate the values within one, so `0 0 0,1 0 0,0 1 0`
    // is 3 elements and 9 values.
    EXPECT_EQ(v->shape.elements, 3u);
    EXPECT_EQ(v->shape.values, 9u);
    EXPECT_EQ(v->values, (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(v->position.line, 15u);
    EXPECT_EQ(c.objects[0].material_use, "Red");
}

TEST(SceneReader, ReadsBinaryArrays) {
    std::string scene = "object \"B\" {\n geometry \"triangles\" {\n  \"triangles\" [ ";
    const unsigned char mark[] = {1, 2, 3, 'i', 3, 0, 0, 0};
    // The explicit length matters, since the mark contains zero bytes that would end a C string.
    // Its last four bytes give the entry count, 3, low byte first, and the loop below must append
    // that many 4-byte integers, without separators, before the text resumes with the bracket.
    scene.append(reinterpret_cast<const char*>(mark), sizeof mark);
    for (std::int32_t i : {4, 0, 10}) scene.append(reinterpret_cast<const char*>(&i), 4);
    scene += "] ,\n }\n}\n";
    Collect c;
    SyntaxError e;
    ASSERT_TRUE(walk(scene, c, e)) << e.message;
    const ArrayData* t = c.objects.at(0).geometry.array("triangles");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->shape.binary_tag, 'i');
    EXPECT_EQ(t->values, (std::vector<double>{4, 0, 10}));
    EXPECT_EQ(t->max, 10);
}

// Without a conversion, mesh arrays are summarised as they stream by and not kept: that is what
// keeps a scene of any size in bounded memory.
TEST(SceneReader, SummarisesMeshArraysWithoutKeepingThem) {
    std::string scene = "object \"Big\" {\n geometry \"triangles\" {\n  \"vertices\" [ ";
    // Each element is `i 1 -2`, so the first component runs up to 19999 and the third stays at -2.
    // The last element is followed by a space, not a comma, so that no empty entry precedes the
    // bracket.
    for (int i = 0; i < 20000; ++i) scene += std::to_string(i) + " 1 -2" + (i < 19999 ? "," : " ");
    scene += "] ,\n }\n}\n";
    Collect c;
    SyntaxError e;
    ASSERT_TRUE(walk(scene, c, e, false)) << e.message;
    const ArrayData* v = c.objects.at(0).geometry.array("vertices");
    ASSERT_NE(v, nullptr);
    // Only the values are dropped; the shape and the per-component ranges must still be complete.
    EXPECT_FALSE(v->kept);
    EXPECT_TRUE(v->values.empty());
    EXPECT_EQ(v->shape.elements, 20000u);
    EXPECT_EQ(v->component_max[0], 19999);
    EXPECT_EQ(v->component_min[2], -2);
}

// Numbers are parsed where they lie in the reader's 1 MiB buffer; one that the buffer's end cuts
// in two, and the column of a fault far along a long line, must come out as if read whole.
TEST(SceneReader, ReadsNumbersAcrossItsBufferBoundaries) {
    std::string head = "object \"Long\" {\n geometry \"triangles\" {\n  \"vertices\" [ ";
    std::string numbers;
    std::vector<double> expected;
    // Runs until the text reaches 3 MiB, enough to cross several buffer ends. Each value is a
    // whole number plus 0.25, which a double holds exactly, so the comparison below can demand
    // equality.
    for (int i = 0; numbers.size() < (3u << 20); ++i) {
        expected.push_back(i + 0.25);
        numbers += std::to_string(i) + ".25" + (i % 3 == 2 ? ", " : " ");
    }
    // The size limit can stop the loop in the middle of a triple; the padding completes the last
    // vertex.
    while (expected.size() % 3 != 0) {
        expected.push_back(7);
        numbers += "7 ";
    }
    Collect c;
    SyntaxError e;
    ASSERT_TRUE(walk(head + numbers + "] ,\n }\n}\n", c, e)) << e.message;
    const ArrayData* v = c.objects.at(0).geometry.array("vertices");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->values, expected);

    std::string line = "  \"vertices\" [ " + numbers;
    // The start of the third line is cut from `head` because `line` repeats it. With the whole
    // line in one string, its length plus one is the 1-based column of the bad token.
    EXPECT_FALSE(walk(head.substr(0, head.rfind('\n') + 1) + line + "1e5x ] ,\n }\n}\n", c, e));
    EXPECT_EQ(e.position.line, 3u) << e.message;
    EXPECT_EQ(e.position.column, line.size() + 1) << e.message;
    EXPECT_NE(e.message.find("not a number in an array: 1e5x"), std::string::npos) << e.message;
}

// `line` and `column` count from 1. `text` is a `std::string` so that a case can contain zero
// bytes.
struct Malformed {
    const char* name;
    std::string text;
    std::uint64_t line, column;
    const char* message;
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

class SceneReaderRefuses : public testing::TestWithParam<Malformed> {};

TEST_P(SceneReaderRefuses, WithLineAndColumn) {
    const Malformed& m = GetParam();
    Collect c;
    SyntaxError e;
    // The position and message are compared only after the walk has failed, so the ASSERT has to
    // come first.
    ASSERT_FALSE(walk(m.text, c, e));
    EXPECT_EQ(e.position.line, m.line) << e.message;
    EXPECT_EQ(e.position.column, m.column) << e.message;
    EXPECT_NE(e.message.find(m.message), std::string::npos) << e.message;
}

// Positions point to the opening quote of an unclosed text, to the start of an unclosed #print,
// and to the end of the input for an unclosed block or array. In `1,,2` the second comma is
// blamed, at column 10. A control byte is reported at its own column, 10, and not at the start of
// the number it follows, 9. The cut-off binary array is built with a length because of its zero
// bytes; it announces 5 entries but ends before them, and is reported at column 7, where its mark
// begins.
INSTANTIATE_TEST_SUITE_P(
    Texts, SceneReaderRefuses,
    testing::Values(
        Malformed{"unclosed_block", "group \"a\" {\n object \"b\" {\n }\n", 4, 1,
                  "inside the block opened at line 1 column 11"},
        Malformed{"stray_brace", "version 9\n}\n", 2, 1, "'}' without an open block"},
        Malformed{"unclosed_text", "group \"a {\n}\n", 1, 7, "not closed"},
        Malformed{"letter_in_array", "object \"o\" {\n \"v\" [ 1,2,x3 ] ,\n}\n", 2, 12,
                  "not a number in an array: x3"},
        Malformed{"empty_entry", "object \"o\" {\n \"v\" [ 1,,2 ] ,\n}\n", 2, 10,
                  "empty array entry"},
        Malformed{"unclosed_array", "object \"o\" {\n \"v\" [ 1,2\n", 3, 1, "array not closed"},
        Malformed{"binary_cut_off", std::string("\"v\" [ \x01\x02\x03i\x05\x00\x00\x00\x01", 16), 1,
                  7, "binary array cut off"},
        Malformed{"print_unclosed", "#print \"hello\n", 1, 1, "not closed on its line"},
        Malformed{"control_byte", "version\x02 9\n", 1, 8, "control byte"},
        Malformed{"control_byte_in_number", "\"v\" [ 1 2\x02 ]\n", 1, 10, "control byte"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

}  // namespace
