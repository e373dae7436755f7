// Exact text of parameters and arrays, in statement and list form, as text and binary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "writer_capture.h"

using testing_support::WriterCapture;

namespace {

// Returns what follows the parameter's name, including the closing comma and line break. The
// geometry is left open on purpose: the text is read in the middle of the block.
std::string list_value(std::int32_t type, const void* value) {
    WriterCapture out;
    out.api().begin_geometry("g");  // list form, level 1
    out.api().set_parameter("p", type, value);
    const std::string text = out.text();
    const std::string head = "geometry \"g\" {\n \"p\" ";
    EXPECT_EQ(text.substr(0, head.size()), head);
    return text.substr(head.size());
}

// Holds the value as raw bytes so that one table can mix all kinds; the type code alone tells the
// writer how to read them.
struct SingleValue {
    const char* name;
    std::int32_t type;
    std::vector<unsigned char> bytes;
    std::string expected;  // text between "name " and ",\n"
};

// Copies the object's memory as it is, so T must be trivially copyable. The vector's heap storage
// is aligned well enough for the writer to read a double from it.
template <typename T>
std::vector<unsigned char> bytes_of(const T& value) {
    std::vector<unsigned char> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

// These small structs give braced values a type that bytes_of() can deduce and keep the elements
// next to each other in memory, as the writer reads them.
struct Float2 {
    float v[2];
};
struct Float4 {
    float v[4];
};
struct Int2 {
    std::int32_t v[2];
};
struct Int3 {
    std::int32_t v[3];
};
struct Int4 {
    std::int32_t v[4];
};

class SingleValues : public ::testing::TestWithParam<SingleValue> {};

TEST_P(SingleValues, ListForm) {
    // A kind without a value text has an empty expectation, which still demands the name and the
    // comma.
    EXPECT_EQ(list_value(GetParam().type, GetParam().bytes.data()), GetParam().expected + ",\n");
}

// Fills the last column of the first three rows. The expected text lists the matrix row by row, so
// these values come out 4th, 8th and 12th.
kivMatrix translation() {
    kivMatrix m = kivMatrix::identity();
    m.m[3] = 0.3;
    m.m[7] = -2;
    m.m[11] = 1e-9;
    return m;
}

// A float that is NaN, infinite or equal to the largest float is written as -1, while the next
// smaller float is still printed. A single double has no such check: 1e39 appears in full and
// infinity as a padded "inf". For a bool any value but 0, such as 7, means on. Codes without a
// text, arrays included, leave only the name and the comma.
INSTANTIATE_TEST_SUITE_P(
    Types, SingleValues,
    ::testing::Values(
        SingleValue{"color", PT_COLOR, bytes_of(kivColor{0.75f, 0.5f, 0.8f}), "0.75 0.5 0.8"},
        SingleValue{"color4", PT_COLOR4, bytes_of(Float4{{1, 2, 3, 4}}), "1 2 3 4"},
        SingleValue{"float4", PT_FLOAT4, bytes_of(Float4{{0, -0.5f, 1e7f, 3}}), "0 -0.5 1e+07 3"},
        SingleValue{"float", PT_FLOAT, bytes_of(2.5f), "2.5"},
        SingleValue{"float_nan", PT_FLOAT, bytes_of(std::numeric_limits<float>::quiet_NaN()), "-1"},
        SingleValue{"float_inf", PT_FLOAT, bytes_of(std::numeric_limits<float>::infinity()), "-1"},
        SingleValue{"float_max_is_outside", PT_FLOAT, bytes_of(std::numeric_limits<float>::max()),
                    "-1"},
        SingleValue{"float_below_max", PT_FLOAT,
                    bytes_of(std::nextafter(std::numeric_limits<float>::max(), 0.0f)),
                    "3.40282e+38"},
        SingleValue{"double", PT_DOUBLE, bytes_of(0.5), "0.5000000000000000"},
        SingleValue{"double_unchecked", PT_DOUBLE, bytes_of(1e39),
                    "999999999999999939709166371603178586112.0000000000000000"},
        SingleValue{"double_inf_padded", PT_DOUBLE,
                    bytes_of(std::numeric_limits<double>::infinity()), "             inf"},
        SingleValue{"vector", PT_VECTOR, bytes_of(kivVector{0, 0, -1}), "0 0 -1"},
        SingleValue{"int", PT_INT, bytes_of(std::int32_t{-42}), "-42"},
        SingleValue{"shader_id", PT_SHADER_ID, bytes_of(std::int32_t{4}), "4"},
        SingleValue{"bool_on", PT_BOOL, bytes_of(std::int32_t{7}), "on"},
        SingleValue{"bool_off", PT_BOOL, bytes_of(std::int32_t{0}), "off"},
        SingleValue{"matrix_as_floats", PT_MATRIX, bytes_of(translation()),
                    "1 0 0 0.3 0 1 0 -2 0 0 1 1e-09 0 0 0 1"},
        SingleValue{"float2", PT_FLOAT2, bytes_of(Float2{{0.1f, 100}}), "0.1 100"},
        SingleValue{"int2", PT_INT2, bytes_of(Int2{{1, -2}}), "1 -2"},
        SingleValue{"int3", PT_INT3, bytes_of(Int3{{1, 2, 3}}), "1 2 3"},
        SingleValue{"int4", PT_INT4, bytes_of(Int4{{1, 2, 3, 4}}), "1 2 3 4"},
        SingleValue{"internal_code_8", 8, bytes_of(std::int32_t{1}), ""},
        SingleValue{"unknown_code_11", 11, bytes_of(std::int32_t{1}), ""},
        SingleValue{"subshader", PT_SUBSHADER, bytes_of(std::int32_t{1}), ""},
        SingleValue{"internal_0x2000", 0x2000, bytes_of(std::int32_t{1}), ""},
        SingleValue{"unknown_array_code", 0x800e, bytes_of(ArrayValue{nullptr, 0}), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Values, TextsAreQuotedOrHex) {
    EXPECT_EQ(list_value(PT_STRING, "startup.hdr"), "\"startup.hdr\",\n");
    // PT_STRING takes the text pointer itself, whereas PT_STRING_REF takes the address of a
    // pointer. The non-ASCII letter turns the whole path into hex, with the backslash as 5c.
    const char* ref = "C:\\t\xc3\xa4.png";
    EXPECT_EQ(list_value(PT_STRING_REF, &ref), "xX433a5c74c3a42e706e67,\n");
}

TEST(Values, StatementFormInsideObjects) {
    WriterCapture out;
    auto& w = out.api();
    // An object uses the statement form: the name has no quotes and no comma follows the value,
    // though a text value is still quoted.
    w.begin_object("o", true);
    const std::int32_t one = 1;
    w.set_parameter("visible", PT_BOOL, &one);
    const std::string text = "perspective";
    w.set_parameter("projection", PT_STRING, text.c_str());
    w.end_object();
    EXPECT_EQ(out.text(), "object \"o\" {\n visible on\n projection \"perspective\"\n}\n");
}

// Writes one array outside of any block, so the list form applies and continued lines have no
// blanks. Returns what follows the name; count is in elements of the given type.
std::string array_text(std::int32_t type, const void* data, std::uint32_t count,
                       bool binary = false) {
    WriterCapture out(binary);
    const ArrayValue value{data, count};
    out.api().set_parameter("a", type, &value);
    const std::string text = out.text();
    EXPECT_EQ(text.substr(0, 4), "\"a\" ");
    return text.substr(4);
}

TEST(Arrays, NineElementsOnTheFirstLineThenEight) {
    std::vector<float> values;
    // With 19 values the breaks fall after the 9th and the 17th, which leaves two for the last
    // line.
    for (int i = 0; i < 19; ++i) values.push_back(static_cast<float>(i));
    EXPECT_EQ(array_text(PT_ARRAY | PT_FLOAT, values.data(), 10), "[ 0,1,2,3,4,5,6,7,8,\n9 ] ,\n");
    EXPECT_EQ(array_text(PT_ARRAY | PT_FLOAT, values.data(), 19),
              "[ 0,1,2,3,4,5,6,7,8,\n9,10,11,12,13,14,15,16,\n17,18 ] ,\n");
    // A break after the last element still happens.
    EXPECT_EQ(array_text(PT_ARRAY | PT_FLOAT, values.data(), 9), "[ 0,1,2,3,4,5,6,7,8 \n] ,\n");
}

TEST(Arrays, LineBreaksCarryTheLevel) {
    WriterCapture out;
    std::vector<std::int32_t> values(10, 7);
    const ArrayValue value{values.data(), 10};
    out.api().begin_geometry("g");
    out.api().set_parameter("a", PT_ARRAY | PT_INT, &value);
    // The continued line starts with one blank for the open geometry; the same array outside a
    // block has none.
    EXPECT_EQ(out.text(), "geometry \"g\" {\n \"a\" [ 7,7,7,7,7,7,7,7,7,\n 7 ] ,\n");
}

TEST(Arrays, DeepLevelsIndentEveryLine) {
    // The geometry is the innermost of depth levels. The 18 values make lines of 9, 8 and 1, so
    // two continued lines are checked at each depth.
    for (int depth : {15, 16, 17, 40}) {
        WriterCapture out;
        for (int d = 1; d < depth; ++d) out.api().begin_group("n", true);
        out.api().begin_geometry("g");
        // Taken before the parameter is written, so that the block openings can be cut from the
        // comparison.
        const std::string before = out.text();
        std::vector<std::int32_t> values(18, 7);
        const ArrayValue value{values.data(), 18};
        out.api().set_parameter("a", PT_ARRAY | PT_INT, &value);
        const std::string blanks(static_cast<std::size_t>(depth), ' ');
        EXPECT_EQ(out.text().substr(before.size()), blanks + "\"a\" [ 7,7,7,7,7,7,7,7,7,\n" +
                                                        blanks + "7,7,7,7,7,7,7,7,\n" + blanks +
                                                        "7 ] ,\n")
            << depth;
    }
}

TEST(Arrays, ElementTextsAndTheMinusOneRule) {
    // NaN and both infinities follow the same -1 rule as single values.
    const float floats[] = {1.5f, std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::infinity()};
    EXPECT_EQ(array_text(PT_ARRAY | PT_FLOAT, floats, 3), "[ 1.5,-1,-1 ] ,\n");
    // In a text array the rule covers doubles too: 1e39 becomes -1 here, while a single PT_DOUBLE
    // prints it in full.
    const double doubles[] = {1e39, 0.25};
    EXPECT_EQ(array_text(PT_ARRAY | PT_DOUBLE, doubles, 2),
              "[ -1.0000000000000000,0.2500000000000000 ] ,\n");
    const kivColor colors[] = {{0, 0, 0}, {0.001f, 0.001f, 0.001f}};
    EXPECT_EQ(array_text(PT_ARRAY | PT_COLOR, colors, 2), "[ 0 0 0,0.001 0.001 0.001 ] ,\n");
    const float four[] = {1, 2, 3, 4};
    EXPECT_EQ(array_text(PT_ARRAY | PT_COLOR4, four, 1), "[ 1 2 3 4 ] ,\n");
    const kivVector vectors[] = {{1, 2, 3}};
    EXPECT_EQ(array_text(PT_ARRAY | PT_VECTOR, vectors, 1), "[ 1 2 3 ] ,\n");
    const std::int32_t ints[] = {0, -5, 2147483647};
    EXPECT_EQ(array_text(PT_ARRAY | PT_INT, ints, 3), "[ 0,-5,2147483647 ] ,\n");
    EXPECT_EQ(array_text(PT_ARRAY | PT_SHADER_ID, ints, 2), "[ 0,-5 ] ,\n");
    // Array elements of type bool are written as 0 or 1, not as on and off; -5 and 2147483647 both
    // give 1.
    EXPECT_EQ(array_text(PT_ARRAY | PT_BOOL, ints, 3), "[ 0,1,1 ] ,\n");
    // With a count of 0 the data pointer is not needed and may be null.
    EXPECT_EQ(array_text(PT_ARRAY | PT_INT, nullptr, 0), "[ ] ,\n");
}

TEST(Arrays, MatricesKeepDoublePrecision) {
    kivMatrix m[2] = {kivMatrix::identity(), kivMatrix::identity()};
    // The two values show the number format: 0.1 prints as 0.1, and 1234567 is cut to six
    // significant digits.
    m[1].m[3] = 0.1;
    m[1].m[7] = 1234567.0;
    WriterCapture out;
    out.api().begin_animation("fbx_animation_2", "a");
    // Each matrix takes a line of its own and brings its own leading blank, which is why two
    // blanks follow the bracket. The line break comes after the last matrix as well, and the
    // closing bracket gets no indentation although the block is open.
    const ArrayValue value{m, 2};
    out.api().set_parameter("matrices", PT_ARRAY | PT_MATRIX, &value);
    EXPECT_EQ(out.text(),
              "animation \"fbx_animation_2\" \"a\" {\n"
              " \"matrices\" [  1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ,\n"
              " 1 0 0 0.1 0 1 0 1.23457e+06 0 0 1 0 0 0 0 1 \n"
              "] ,\n");
}

TEST(Arrays, StringArrays) {
    // Each text ends its line, the last one included. Quotes or hex are chosen per element, so one
    // array can hold both.
    const char* texts[] = {"a", "b\xc3\xa9"};
    EXPECT_EQ(array_text(PT_ARRAY | PT_STRING, texts, 2), "[ \"a\",\nxX62c3a9 \n] ,\n");
}

TEST(Arrays, BinaryForms) {
    const std::int32_t ints[] = {1, 2, 3, 4};
    std::string expected = "[ ";
    // The length is given because the header contains zero bytes, which would end the text early.
    // The header is three fixed bytes, a letter for the kind and a four-byte count with the low
    // byte first; the elements follow as they lie in memory.
    expected += std::string("\x01\x02\x03i\x04\x00\x00\x00", 8);
    expected.append(reinterpret_cast<const char*>(ints), sizeof ints);
    expected += "] ,\n";
    EXPECT_EQ(array_text(PT_ARRAY | PT_INT, ints, 4, true), expected);

    const kivColor colors[] = {{1, 2, 3}};
    // The literal is split before the letter c because c is a hex digit and would be read as part
    // of the \x03 escape. The count is 3 for one colour: it counts floats, not colours.
    expected = "[ " + std::string(
                          "\x01\x02\x03"
                          "c\x03\x00\x00\x00",
                          8);
    expected.append(reinterpret_cast<const char*>(colors), sizeof colors);
    expected += "] ,\n";
    EXPECT_EQ(array_text(PT_ARRAY | PT_COLOR, colors, 1, true), expected);

    const double doubles[] = {1e39};  // no -1 rule in the binary form
    expected = "[ " + std::string("\x01\x02\x03r\x01\x00\x00\x00", 8);
    expected.append(reinterpret_cast<const char*>(doubles), sizeof doubles);
    expected += "] ,\n";
    EXPECT_EQ(array_text(PT_ARRAY | PT_DOUBLE, doubles, 1, true), expected);

    // An empty array still gets its header, with a count of 0, and nothing is read from the null
    // pointer.
    EXPECT_EQ(array_text(PT_ARRAY | PT_FLOAT, nullptr, 0, true),
              "[ " +
                  std::string("\x01\x02\x03"
                              "f\x00\x00\x00\x00",
                              8) +
                  "] ,\n");
    // Kinds without a binary form stay text.
    const kivVector vectors[] = {{1, 2, 3}};
    EXPECT_EQ(array_text(PT_ARRAY | PT_VECTOR, vectors, 1, true), "[ 1 2 3 ] ,\n");
}

TEST(ElementArrays, SixPerLineAndTwoColoursPerLine) {
    WriterCapture out;
    auto& w = out.api();
    w.begin_object("o", true);
    w.begin_array("shaders");
    // Fewer than six values fill no line, so the closing bracket follows the last one directly.
    for (std::int32_t v : {3, 5}) w.add_array_value(PT_INT, &v);
    w.end_array();
    w.begin_array("ints");
    // Eight values show the break after the sixth. Element lines are one level deeper than the
    // line with the array's name.
    for (std::int32_t v = 1; v <= 8; ++v) w.add_array_value(PT_INT, &v);
    w.end_array();
    w.begin_array("colors");
    const kivColor c{1, 0.5f, 0};
    // Colours break after every second one, so the third starts a new line.
    for (int i = 0; i < 3; ++i) w.add_array_value(PT_COLOR, &c);
    w.end_array();
    w.end_object();
    EXPECT_EQ(out.text(),
              "object \"o\" {\n"
              " \"shaders\" [\n"
              "  3, 5 ],\n"
              " \"ints\" [\n"
              "  1, 2, 3, 4, 5, 6,\n"
              "  7, 8 ],\n"
              " \"colors\" [\n"
              "  1 0.5 0, 1 0.5 0,\n"
              "  1 0.5 0 ],\n"
              "}\n");
}

TEST(ElementArrays, BinaryElementsWaitForTheEnd) {
    WriterCapture out(true);
    auto& w = out.api();
    w.begin_array("c");
    const kivColor colors[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // In binary form the header needs the total count, which is known only when the array ends.
    // Until then just the opening line and the next line's blank have been written.
    for (const auto& c : colors) w.add_array_value(PT_COLOR, &c);
    const std::string before_end = out.text();
    EXPECT_EQ(before_end, "\"c\" [\n ");
    w.end_array();
    // Three colours of three floats each give a count of 9, and their bytes follow without
    // separators.
    std::string expected = before_end + std::string(
                                            "\x01\x02\x03"
                                            "c\x09\x00\x00\x00",
                                            8);
    expected.append(reinterpret_cast<const char*>(colors), sizeof colors);
    expected += " ],\n";
    EXPECT_EQ(out.text(), expected);
}

}  // namespace

namespace {

// The array text element by element, as the line rule says, for arrays long enough that the
// writer formats them while a second thread writes.
template <class T>
std::string reference_array(const std::vector<T>& values, const char* format,
                            const std::string& indent) {
    std::string text = "[ ";
    char number[64];
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The format is applied to T directly, so the two must agree: "%g" with double, "%d" with
        // a 32-bit int. Either text fits easily into 64 characters.
        std::snprintf(number, sizeof number, format, values[i]);
        text += number;
        text += i + 1 < values.size() ? "," : " ";
        // True after elements 9, 17, 25 and so on, even if that element is the last one, in which
        // case the indent stands before the bracket.
        if (i + 1 == 9 || (i + 1 > 9 && (i + 1 - 9) % 8 == 0)) text += "\n" + indent;
    }
    return text + "] ,\n";
}

TEST(Arrays, LongArraysKeepEveryElementInOrder) {
    // The count is chosen so that 400001 - 9 is a multiple of 8: the array ends exactly on a line
    // break. The 600003 integers end with two elements on an unfinished line.
    std::vector<float> floats(400001);
    for (std::size_t i = 0; i < floats.size(); ++i) {
        // Runs from -50000 to about 98000, so signs and text lengths vary along the array and no
        // element meets the -1 rule.
        floats[i] = static_cast<float>(i) * 0.37f - 50000.0f;
    }
    std::vector<std::int32_t> ints(600003);
    // The remainder stays below 1000003 and so fits 32 bits. Neighbouring elements differ, so a
    // lost or swapped one changes the text.
    for (std::size_t i = 0; i < ints.size(); ++i)
        ints[i] = static_cast<std::int32_t>(i * 7919 % 1000003);
    // The reference passes doubles because "%g" reads a double; widening a float does not change
    // its value.
    const std::vector<double> widened(floats.begin(), floats.end());
    // One level, and deeper than the indentation's fixed store.
    for (const int depth : {1, 20}) {
        WriterCapture out;
        for (int d = 1; d < depth; ++d) out.api().begin_group("n", true);
        out.api().begin_geometry("g");
        const std::string before = out.text();
        const ArrayValue float_value{floats.data(), static_cast<std::uint32_t>(floats.size())};
        const ArrayValue int_value{ints.data(), static_cast<std::uint32_t>(ints.size())};
        out.api().set_parameter("f", PT_ARRAY | PT_FLOAT, &float_value);
        out.api().set_parameter("i", PT_ARRAY | PT_INT, &int_value);
        const std::string indent(static_cast<std::size_t>(depth), ' ');
        // Checks that no write failed before the long text is compared.
        EXPECT_TRUE(out.api().finish());
        // Compared with == inside EXPECT_TRUE, so a mismatch reports the depth without printing
        // megabytes of text.
        EXPECT_TRUE(out.text().substr(before.size()) ==
                    indent + "\"f\" " + reference_array(widened, "%g", indent) + indent + "\"i\" " +
                        reference_array(ints, "%d", indent))
            << "depth " << depth;
    }
}

}  // namespace
