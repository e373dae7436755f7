// Bad input gets a clear message, a non-zero exit status and no scene (nor a temporary file);
// file names outside ASCII work both ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cad_files.h"
#include "cli.h"
#include "host_text.h"

namespace cad_test {
namespace {

// One case: content is written to file_name in a fresh folder, and its export must fail. file_name
// also gives the test its name, so it must differ from case to case.
struct BadInput {
    const char* file_name;
    std::string content;  // empty: the file is not created
};

std::string truncated_linkrods() {
    const std::string whole = read_text(occ_data("step/linkrods.step"));
    // Multiplying first matters in whole numbers: 7 * 3 / 5 is 4, while 3 / 5 alone is 0.
    return whole.substr(0, whole.size() * 3 / 5);
}

std::string head_of(const std::string& path, std::size_t bytes) {
    return read_text(path).substr(0, bytes);
}

class CadBadInput : public testing::TestWithParam<BadInput> {};

// The folder holds the input at most, so the entry count shows leftovers: none are expected for an
// absent input, one for a written one. A scene or temporary file left behind would raise either
// count.
TEST_P(CadBadInput, FailsWithoutLeavingAScene) {
    ScratchDir dir;
    const std::string input = dir.file(GetParam().file_name);
    if (!GetParam().content.empty()) write_text(input, GetParam().content);
    testing::internal::CaptureStderr();
    const int status = cad_export({input});
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    EXPECT_NE(message.find(input), std::string::npos) << message;
    const std::vector<std::string> left = dir.entries();
    EXPECT_EQ(left.size(), GetParam().content.empty() ? 0u : 1u)
        << (left.empty() ? "" : left.back());
}

// The samples are read when the tests are registered, before the first one runs. broken.stp has
// both header and end marker, so StepScanner's complete() holds for it and only its entity is
// malformed.
INSTANTIATE_TEST_SUITE_P(
    Files, CadBadInput,
    testing::Values(BadInput{"absent.step", ""},
                    BadInput{"notes.step", "These are my notes, not a model.\n"},
                    BadInput{"cut.step", truncated_linkrods()},
                    BadInput{
                        "broken.stp",
                        "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1=CARTESIAN_POINT(;\nENDSEC;\n"
                        "END-ISO-10303-21;\n"},
                    BadInput{"letter.iges", "Dear reader,\n"},
                    BadInput{"shape.brep", "not a shape\n"}, BadInput{"model.obj", "v 0 0 0\n"},
                    BadInput{"cut.brep", head_of(occ_data("occ/bottle.brep"), 60000)},
                    BadInput{"cut.iges", head_of(occ_data("iges/bearing.iges"), 200000)}),
    [](const testing::TestParamInfo<BadInput>& info) { return test_name(info.param.file_name); });

TEST(CadBadInput, OneBadInputAmongGoodOnesFailsTheRunButWritesTheOthers) {
    ScratchDir dir;
    const std::string good = dir.file("screw.step");
    std::filesystem::copy_file(occ_data("step/screw.step"), good);
    testing::internal::CaptureStderr();
    // The absent file comes first, so a run that stopped at its first failure would not write
    // screw.rdscene.
    EXPECT_EQ(cad_export({dir.file("absent.step"), good}), cad::kExitInputRefused);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::exists(dir.file("screw.rdscene")));
}

TEST(CadBadInput, AFailedExportLeavesTheEarlierSceneAsItWas) {
    ScratchDir dir;
    const std::string output = dir.file("model.rdscene");
    write_text(output, "the scene of an earlier run\n");
    testing::internal::CaptureStderr();
    EXPECT_NE(cad_export({dir.file("absent.step"), "-o", output}), 0);
    const std::string cut = dir.file("cut.step");
    write_text(cut, truncated_linkrods());
    EXPECT_NE(cad_export({cut, "-o", output}), 0);
    // Here the input is good and the place for the scene is at fault, as its folder does not
    // exist; the message has to name that output path.
    EXPECT_NE(
        cad_export({occ_data("step/screw.step"), "-o", dir.file("missing folder/model.rdscene")}),
        0);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("cannot write " + dir.file("missing folder/model.rdscene")),
              std::string::npos)
        << message;
    EXPECT_EQ(read_text(output), "the scene of an earlier run\n");
    // These are model.rdscene and cut.step; a third entry would be a temporary file left by one of
    // the failed runs.
    EXPECT_EQ(dir.entries().size(), 2u);
    // A complete export replaces it.
    ASSERT_EQ(cad_export({occ_data("step/screw.step"), "-o", output}), 0);
    // rfind from position 0 can match only at the very start, so this asks whether the text begins
    // with the mark.
    EXPECT_EQ(read_text(output).rfind("//---quorin:dal:7---", 0), 0u);
}

TEST(CadFileNames, NonAsciiInputAndOutputPaths) {
    ScratchDir dir;
    const std::string input = dir.file("Schraube_ä.step");
    std::filesystem::copy_file(occ_data("step/screw.step"), std::filesystem::u8path(input));
    ASSERT_EQ(cad_export({input}), 0);
    EXPECT_EQ(read_text(dir.file("Schraube_ä.rdscene")).rfind("//---quorin:dal:7---", 0), 0u);
    const std::string output = dir.file("Zeichnung_Ü_製図.rdscene");
    ASSERT_EQ(cad_export({input, "-o", output}), 0);
    EXPECT_GT(read_text(output).size(), 1000u);
    // The input, the scene named after it and the scene named by -o.
    EXPECT_EQ(dir.entries().size(), 3u);
}

TEST(CadFileNames, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    ScratchDir dir;
    // The byte ff occurs nowhere in valid UTF-8. The copy below takes the name without u8path, so
    // the byte is passed on as it is.
    const std::string input = dir.file("screw_\xff.step");
    std::filesystem::copy_file(occ_data("step/screw.step"), input);
    ASSERT_EQ(cad_export({input}), 0);
    // The scene spells a group name by the hexadecimal digits of its UTF-8 bytes.
    const std::string scene = read_text(dir.file("screw_\xff.rdscene"));
    // The digits of screw_, where 73 is s and 5f the underscore. efbfbd is U+FFFD in UTF-8; c3bf
    // would be U+00FF, which is what Latin-1 makes of ff.
    const std::string screw = "73637265775f";
    EXPECT_NE(scene.find("group xX" + screw + "efbfbd {"), std::string::npos);
    EXPECT_EQ(scene.find(screw + "c3bf"), std::string::npos);  // not read as Latin-1
}

TEST(CadHostText, MalformedUtf8BecomesOneReplacementPerBadSequence) {
    // A sequence that starts validly and is cut short counts once; a byte that cannot follow the
    // one before counts by itself, so ED A0 80 gives three. The first literal is split because b
    // would otherwise be read as a further hexadecimal digit of the escape. The last case holds
    // valid sequences of two, three and four bytes, the longest becoming a surrogate pair.
    const struct {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"a\xff"
         "b",
         u"a\uFFFDb"},
        {"\xE2\x82", u"\uFFFD"},                            // cut short
        {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xC3\xA4\xE8\xA3\xBD\xF0\x9F\x98\x80", u"\u00E4\u88FD\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(cad::utf16_from_utf8(c.utf8), c.utf16) << c.utf8;
}

// With "-o -" the standard output is the scene itself, so a stray line from a reader would end up
// in it. The capture works on the file descriptor and so catches what a library prints, too.
TEST(CadCommandLine, TheReadersComplaintsStayOffTheStandardOutput) {
    ScratchDir dir;
    const std::string input = dir.file("cut.brep");
    write_text(input, head_of(occ_data("occ/bottle.brep"), 60000));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_NE(cad_export({input, "-o", "-"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
}

TEST(CadCommandLine, HelpVersionAndMistakes) {
    testing::internal::CaptureStdout();
    // cad_export adds --quiet, so the help has to appear in spite of it.
    EXPECT_EQ(cad_export({"--help"}), 0);
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_NE(help.find("usage: cad_export"), std::string::npos);
    EXPECT_NE(help.find("millimetres"), std::string::npos);
    EXPECT_NE(help.find("exit status"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(cad_export({"--version"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("cad_export "), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cad_export({"--surfaces", "voxels", "a.step"}), 2);
    EXPECT_EQ(cad_export({"-o", "x.rdscene", "a.step", "b.step"}), 2);
    EXPECT_EQ(cad_export({"--frobnicate"}), 2);
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace cad_test
