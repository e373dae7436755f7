// Exact text of the writer's blocks, statements and shader capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "writer_capture.h"

using testing_support::WriterCapture;

namespace {

// One row of the table: the calls are run on a fresh writer, and everything it wrote must equal
// the expected text, byte for byte.
struct TextCase {
    // Becomes part of the test's name, so it must be unique in the table and use letters, digits
    // and underscores only.
    const char* name;
    std::function<void(kivScene_api_file&)> calls;
    std::string expected;
};

class WriterText : public ::testing::TestWithParam<TextCase> {};

// The lambdas may hold expectations of their own on return values; a failure there is reported
// under the same case as a wrong text.
TEST_P(WriterText, WritesExactBytes) {
    WriterCapture out;
    GetParam().calls(out.api());
    EXPECT_EQ(out.text(), GetParam().expected);
}

// Has static storage because set_parameter() takes a value by address.
const kivColor kRed{1, 0, 0};

std::vector<TextCase> statement_cases() {
    return {
        {"options_twice_opens_once",
         [](kivScene_api_file& w) {
             EXPECT_TRUE(w.begin_options());
             // An options block that is already open refuses a second one: the call returns false
             // and leaves the text alone, so a single end_options() closes it.
             EXPECT_FALSE(w.begin_options());
             w.end_options();
             w.end_options();  // not open: writes nothing
         },
         "\noptions {\n}\n"},
        {"camera_without_and_with_name",
         [](kivScene_api_file& w) {
             // A null name drops the quoted part altogether rather than writing empty quotes.
             w.begin_camera(nullptr);
             w.end_camera();
             w.begin_camera("cam");
             w.end_camera();
         },
         "\ncamera {\n}\n\ncamera \"cam\" {\n}\n"},
        {"camera_refused_inside_object",
         [](kivScene_api_file& w) {
             w.begin_object("o", true);
             // Inside an object both calls return false and write nothing, which is why only the
             // object's two lines are expected.
             EXPECT_FALSE(w.begin_camera("cam"));
             EXPECT_FALSE(w.begin_image());
             w.end_object();
         },
         "object \"o\" {\n}\n"},
        {"modify_camera",
         [](kivScene_api_file& w) {
             // The prefix is followed by the ordinary camera opening, whose leading line break is
             // what puts "camera" on the next line.
             w.modify_camera("cam");
             w.end_camera();
         },
         "#modify \ncamera \"cam\" {\n}\n"},
        {"version_minus_one_is_20", [](kivScene_api_file& w) { w.set_version(-1); },
         "version 20\n\n"},
        {"version_9", [](kivScene_api_file& w) { w.set_version(9); }, "version 9\n\n"},
        {"progress", [](kivScene_api_file& w) { w.progress("T", 0.5f); },
         "progress \"T\" 0.500\n\n"},
        {"icon",
         [](kivScene_api_file& w) {
             // Bytes become two lower-case hex digits each after the bX mark, leading zeros kept:
             // 0x01, 0xAB gives 01ab.
             const unsigned char bytes[] = {0x01, 0xAB};
             w.icon(bytes, 2);
         },
         "icon bX01ab\n"},
        {"blob_name_unquoted",
         [](kivScene_api_file& w) {
             const unsigned char bytes[] = {0x00, 0x7f, 0xff};
             w.blob("data", bytes, 3);
         },
         "data bX007fff\n"},
        {"group_name_with_quote_in_hex",
         [](kivScene_api_file& w) {
             // A quote inside the name would end a quoted text early, so the whole name goes out
             // as hex without quotes: a, ", b are 61, 22, 62.
             w.begin_group("a\"b", true);
             w.end_group();
         },
         "\ngroup xX612262 {\n}\n"},
        {"non_ascii_name_in_hex",
         [](kivScene_api_file& w) {
             w.begin_object("\xc3\xa9", true);
             w.end_object();
         },
         "object xXc3a9 {\n}\n"},
        {"definition_object_and_group",
         [](kivScene_api_file& w) {
             // Passing false turns a block into a #define. The nested lines show the indentation,
             // one blank per open block, and that a group starts with an empty line while an
             // object does not.
             w.begin_group("g", false);
             w.begin_object("m", false);
             w.id(1);
             w.flags(0);
             w.end_object();
             w.end_group();
         },
         "\n#define group \"g\" {\n #define object \"m\" {\n  id 1\n  flags 0\n }\n}\n"},
        {"geometry_animation_load_light_accel_matrix",
         [](kivScene_api_file& w) {
             // The openings differ in their leading line break: light and accel have one, while
             // geometry, animation, load, matrix and output start directly.
             w.begin_geometry("triangles");
             w.end_geometry();
             w.begin_animation("fbx_animation_2", "walk");
             w.end_animation();
             w.begin_load("kivrtopt.so");
             w.end_load();
             w.begin_light("sun");
             w.end_light();
             w.begin_accel("bvh");
             w.end_accel();
             w.begin_matrix("m");
             w.end_matrix();
             w.begin_output("a", "b", "c");
             w.end_output();
         },
         "geometry \"triangles\" {\n}\n"
         "animation \"fbx_animation_2\" \"walk\" {\n}\n"
         "load \"kivrtopt.so\" {\n}\n"
         "\nlight \"sun\" {\n}\n"
         "\naccel \"bvh\" {\n}\n"
         "#define matrix \"m\" {\n}\n"
         "output \"a\" \"b\" \"c\" {\n}\n"},
        {"materials",
         [](kivScene_api_file& w) {
             // The three ways to name a material: a definition at top level, a one-line reference
             // inside the object, and a block opened in place, which has neither #define nor an
             // empty line before it.
             w.begin_material("Red", false);
             w.end_material();
             w.begin_object("o", true);
             w.use_material("Red");
             w.begin_material("inline", true);
             w.end_material();
             w.end_object();
         },
         "\n#define material \"Red\" {\n}\n"
         "object \"o\" {\n material \"Red\"\n material \"inline\" {\n }\n}\n"},
        {"no_indentation_flag",
         [](kivScene_api_file& w) {
             // The flag removes the blanks only; line breaks and braces stay as they are.
             w.set_output_flags(kivScene_api_file::kNoIndent);
             w.begin_object("o", true);
             w.begin_geometry("triangles");
             w.id(3);
             w.end_geometry();
             w.end_object();
         },
         "object \"o\" {\ngeometry \"triangles\" {\nid 3\n}\n}\n"},
        {"transforms_use_float_precision",
         [](kivScene_api_file& w) {
             kivMatrix m = kivMatrix::identity();
             m.m[3] = 0.1;  // widened from float: 0.1f prints as 0.1
             // Numbers come out with six significant digits, so 1234567 is shortened to
             // 1.23457e+06.
             m.m[7] = 1234567.0;
             w.transform(m);
             w.set_transform(kivMatrix::identity());
             w.scale(1.0, 2.5, 1e-7);
             w.rotate(0, 90, 0);
             w.translate(-1, 0, 1e20);
         },
         "transform 1 0 0 0.1 0 1 0 1.23457e+06 0 0 1 0 0 0 0 1\n"
         "set transform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
         "scale 1 2.5 1e-07\n"
         "rotate 0 90 0\n"
         "translate -1 0 1e+20\n"},
        {"attribute_raw_text_render",
         [](kivScene_api_file& w) {
             w.set_attribute("process identifier", "SolidWorks 2022, 0x1a2c");
             // The percent sign must arrive unchanged, so the text may not be used as a format
             // string.
             w.raw_text("// 100% raw\n");
             w.render();
         },
         "attribute \"process identifier\" \"SolidWorks 2022, 0x1a2c\"\n// 100% raw\n\nrender\n"},
        {"print_and_error_are_indented_inside_blocks",
         [](kivScene_api_file& w) {
             w.print("top");
             w.begin_object("o", true);
             // Inside a block the blanks go in front of #error and also after the opening quote
             // and after the line break within the message. At level 0, as for "top", there are
             // none.
             w.error("two\nlines");
             w.end_object();
         },
         "#print \"top\"\nobject \"o\" {\n #error \" two\n lines\"\n}\n"},
        {"unbalanced_end_never_indents_below_zero",
         [](kivScene_api_file& w) {
             // Unlike end_options(), an unmatched end_group() still writes its brace. The level
             // stays at 0, so the following flags line starts at the margin.
             w.end_group();
             w.end_group();
             w.flags(1);
         },
         "}\n}\nflags 1\n"},
        {"shader_kinds",
         [](kivScene_api_file& w) {
             w.set_shader_id(2, 5);
             // A kind that is not known falls back to surface, with a remark line written before
             // it; 2 is known and gives volume.
             w.set_shader_id(9, 5);
             w.set_shader(0, nullptr);  // nothing
         },
         "volume 5\n// assuming surface shader\nsurface 5\n"},
        {"numbered_shader",
         [](kivScene_api_file& w) {
             // A numbered shader is written where it is defined, with its name unquoted. Its
             // parameters use the list form: quoted name, value, comma. The "!" marks a value that
             // is a shader number.
             w.begin_shader_with_id("kiv_diffuse", 2);
             w.set_parameter("diffuse", PT_COLOR, &kRed);
             w.set_parameter_id("diffuse", 1);
             w.end_shader();
         },
         "#define shader 2 kiv_diffuse {\n \"diffuse\" 1 0 0,\n \"diffuse\" ! 1,\n}\n"},
        {"named_shader",
         [](kivScene_api_file& w) {
             // With a first name the block is written at once as a #define; only a null first name
             // starts a capture.
             w.begin_shader("env", "kiv_envmap");
             w.end_shader();
         },
         "#define shader \"env\" \"kiv_envmap\" {\n}\n"},
    };
}

// statement_cases() is called when the suite is registered, and the lambda turns each row's name
// into the test name shown by the runner.
INSTANTIATE_TEST_SUITE_P(Statements, WriterText, ::testing::ValuesIn(statement_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An anonymous shader is captured and written where it is used, re-indented there.
TEST(ShaderCapture, PlasticExampleInsideMaterial) {
    WriterCapture out;
    auto& w = out.api();
    w.begin_material("Red", false);
    // From here to end_shader() the text goes into the capture, not into the open material,
    // although that block was begun first.
    w.begin_shader(nullptr, "kiv_plastic_simple");
    w.set_parameter("diffuse", PT_COLOR, &kRed);
    w.end_shader();
    // Writes the capture with the blanks of the current level before every line. The first line
    // gets them too, so "surface " plus one blank makes two; one more blank per level follows the
    // closing brace.
    w.set_shader(0, w.get_shader());
    w.flags(4096);
    w.end_material();
    EXPECT_EQ(out.text(),
              "\n#define material \"Red\" {\n"
              " surface  \"kiv_plastic_simple\" {\n"
              "  \"diffuse\" 1 0 0,\n"
              " } \n"
              " flags 4096\n"
              "}\n");
}

TEST(ShaderCapture, UsedTwiceAndAsParameterValues) {
    WriterCapture out;
    auto& w = out.api();
    w.begin_shader(nullptr, "kiv_envmap");
    const float radius = 25;
    w.set_parameter("radius", PT_FLOAT, &radius);
    // The handle can be taken while the shader is still open; it stays valid for the text
    // completed later.
    ShaderHandle h = w.get_shader();
    w.end_shader();
    EXPECT_EQ(w.get_shader(), h);  // stays current after it is closed
    EXPECT_EQ(out.text(), "");     // nothing reaches the file at definition
    w.begin_camera("cam");
    // The same handle is used twice, so writing a capture does not use it up. PT_SHADER takes the
    // address of the handle and indents one level deeper than the camera's lines: the text starts
    // after two blanks and its parameter after three.
    w.set_parameter("reflection map", PT_SHADER, &h);
    // This form quotes the name and adds "!" and a comma, and it indents by the camera's own
    // level, so the radius line has two blanks here against three above.
    w.set_parameter_shader("env", h);
    w.end_camera();
    EXPECT_EQ(out.text(),
              "\ncamera \"cam\" {\n"
              " reflection map   \"kiv_envmap\" {\n"
              "   \"radius\" 25,\n"
              "  }\n"
              " \"env\" !  \"kiv_envmap\" {\n"
              "  \"radius\" 25,\n"
              " } ,\n"
              "}\n");
}

TEST(ShaderCapture, NestedCaptureIsCopiedIntoTheOuterOne) {
    WriterCapture out;
    auto& w = out.api();
    w.begin_material("m", false);
    w.push_shader();
    w.begin_shader(nullptr, "kiv_diffuse");
    // Sets the open kiv_diffuse capture aside while vertex_color is built, so that the two texts
    // do not mix.
    w.push_shader();
    w.begin_shader(nullptr, "vertex_color");
    w.end_shader();
    // The handle must be fetched before pop_shader(), since get_shader() returns the current
    // shader and the pop makes kiv_diffuse current again.
    ShaderHandle inner = w.get_shader();
    w.pop_shader();
    // Written after the pop, so it lands in kiv_diffuse and comes before the copied inner shader
    // in the expected text.
    w.set_parameter("diffuse", PT_COLOR, &kRed);
    w.set_parameter_shader("diffuse", inner);
    w.end_shader();
    w.set_shader(0, w.get_shader());
    w.end_material();
    EXPECT_EQ(out.text(),
              "\n#define material \"m\" {\n"
              " surface  \"kiv_diffuse\" {\n"
              "  \"diffuse\" 1 0 0,\n"
              "  \"diffuse\" !  \"vertex_color\" {\n"
              "  } ,\n"
              " } \n"
              "}\n");
}

// A byte write (hex name, binary array) marks a capture raw: it is then copied unchanged.
TEST(ShaderCapture, RawCaptureIsCopiedByteForByte) {
    WriterCapture out;
    auto& w = out.api();
    // The name is not plain ASCII and is written as the hex bytes 74 c3 a9, which makes this
    // capture raw.
    w.begin_shader(nullptr, "t\xc3\xa9");
    w.set_parameter("x", PT_STRING, "y");
    w.end_shader();
    ShaderHandle h = w.get_shader();
    w.begin_object("o", true);
    w.begin_material("m", true);
    // Used at level 2, a re-indented capture would have two more blanks on each line. Here the
    // parameter keeps the single blank it was captured with and the brace stays at the margin.
    w.set_shader(0, h);
    w.end_material();
    w.end_object();
    EXPECT_EQ(out.text(),
              "object \"o\" {\n"
              " material \"m\" {\n"
              "  surface xX74c3a9 {\n"
              " \"x\" \"y\",\n"
              "}  \n"
              " }\n"
              "}\n");
}

TEST(ShaderCapture, NumberedShaderInsideCaptureGoesStraightToTheFile) {
    WriterCapture out;
    auto& w = out.api();
    w.begin_shader(nullptr, "outer");
    // A shader with a number bypasses the open capture. Its lines still carry one blank because
    // the outer shader counts as an open level.
    w.begin_shader_with_id("texture2_rgb", 1);
    w.end_shader();
    w.end_shader();
    ShaderHandle h = w.get_shader();
    EXPECT_EQ(out.text(), " #define shader 1 texture2_rgb {\n }\n");
    // Kind 1 is written as shadow. The outer text is empty between its braces, so the numbered
    // shader left no trace in the capture.
    w.set_shader(1, h);
    EXPECT_EQ(out.text(), " #define shader 1 texture2_rgb {\n }\nshadow \"outer\" {\n}\n");
}

// Each level indents by one blank up to kMaxIndent levels; deeper blocks stay at that column, so
// the text of N nested groups grows linearly, and closing them returns to the left margin.
TEST(Indentation, StopsAtTheCapAndReturnsWhenBlocksClose) {
    // The expected texts below are built with a literal 64, so a changed cap must stop the test
    // here.
    ASSERT_EQ(kivScene_api_file::kMaxIndent, 64);
    // Just below, at and just above the cap, and far beyond it. The geometry is the last level, so
    // depth - 1 groups are opened around it.
    for (const int depth : {63, 64, 65, 1000}) {
        const auto blanks = [](int level) {
            return std::string(static_cast<std::size_t>(std::min(level, 64)), ' ');
        };
        WriterCapture out;
        auto& w = out.api();
        std::string expected;
        for (int level = 0; level < depth - 1; ++level) {
            w.begin_group("n", true);
            expected += "\n" + blanks(level) + "group \"n\" {\n";
        }
        w.begin_geometry("g");
        // Two lines, to check the capped blanks before the directive, after the quote and after
        // the line break.
        w.error("two\nlines");
        // Ten values, because the array breaks its line after the ninth; the tenth then shows the
        // indentation of a continued line.
        std::vector<std::int32_t> values(10, 7);
        const ArrayValue value{values.data(), 10};
        w.set_parameter("a", PT_ARRAY | PT_INT, &value);
        w.end_geometry();
        // The writer must count levels past the cap. With 1000 blocks, a count stopped at 64 would
        // reach the margin after 64 closings, while most braces still belong at column 64.
        for (int level = 0; level < depth - 1; ++level) w.end_group();
        w.flags(1);
        const std::string in = blanks(depth);
        expected += blanks(depth - 1) + "geometry \"g\" {\n" + in + "#error \"" + in + "two\n" +
                    in + "lines\"\n" + in + "\"a\" [ 7,7,7,7,7,7,7,7,7,\n" + in + "7 ] ,\n" +
                    blanks(depth - 1) + "}\n";
        for (int level = depth - 2; level >= 0; --level) expected += blanks(level) + "}\n";
        expected += "flags 1\n";
        EXPECT_EQ(out.text(), expected) << "depth " << depth;
    }
}

TEST(Writer, NullStreamWritesNothingAndAnswersAsUsual) {
    kivScene_api_file w(nullptr, false);
    EXPECT_TRUE(w.begin_object("o", true));
    // Refused because the object is open; after end_object() the same call succeeds.
    EXPECT_FALSE(w.begin_options());  // the block state machine runs as usual
    w.end_object();
    EXPECT_TRUE(w.begin_options());
    EXPECT_FALSE(w.connect("localhost", 1, 4));
    EXPECT_EQ(w.get_number(), 10);
    // With no stream there is no write that could fail, so the result is success.
    EXPECT_TRUE(w.finish());
}

}  // namespace
