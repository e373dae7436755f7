// The exported frame: version, closing, failure texts, host texts, and the scene file's output.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "LightFileFactory.h"
#include "host_guard.h"
#include "host_text.h"
#include "sceneapi_wrapper.h"
#include "stream_redirect.h"
#include "test_files.h"

using testing_support::read_file;
using testing_support::ScratchDir;
using testing_support::Wide;

namespace {

// Returns openFile's result: 0 on success, -1 when the file cannot be opened. The 0.001f reaches
// the file as "meter_scale", and the identifier goes into the scrambled header line.
int open_scene(const std::filesystem::path& path, unsigned id = 0) {
    return openFile(Wide(path.u8string()), nullptr, 1, 0.001f, Wide(""), id);
}

// Everything after the module block of a scene opened by open_scene.
std::string body(const std::string& scene) {
    // The marker closes the module block, so the text after it is what the calls under test wrote.
    // If it is missing, "<no module>" keeps a broken header from looking like an empty body.
    const std::string end_of_module = " \"ext\" off,\n}\n";
    const auto at = scene.find(end_of_module);
    return at == std::string::npos ? "<no module>" : scene.substr(at + end_of_module.size());
}

TEST(Frame, GetVersionWritesOneDotNineAndNul) {
    // Filled with a marker to show how far getVersion writes: four bytes including the NUL,
    // leaving the fifth as 'x'.
    char buffer[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    getVersion(buffer);
    // The explicit length 5 is needed because a string built from the literal alone would stop at
    // the embedded NUL.
    EXPECT_EQ(std::string(buffer, 5), std::string("1.9\0x", 5));
}

TEST(Frame, FailureTextIsCutOrPaddedToTheBufferSize) {
    const std::string text = "Failed to connect. ";  // 19 characters
    char small[10];
    std::memset(small, '#', sizeof small);
    sceneapi::copy_failure_text(text, small, 10);
    // A cut text fills the buffer completely and gets no terminating NUL, so it must be read by
    // its size and not as a C string.
    EXPECT_EQ(std::string(small, 10), "Failed to ");

    // One byte larger than the size passed below, so that the last byte reveals a write past the
    // end: 19 characters and 13 NULs make exactly 32.
    char large[33];
    std::memset(large, '#', sizeof large);
    sceneapi::copy_failure_text(text, large, 32);
    EXPECT_EQ(std::string(large, 19), text);
    EXPECT_EQ(std::string(large + 19, 13), std::string(13, '\0'));
    EXPECT_EQ(large[32], '#');
    sceneapi::copy_failure_text(text, nullptr, 10);  // no buffer: nothing
    sceneapi::copy_failure_text(text, small, 0);
}

TEST(Frame, EveryKindOfExceptionLeavesItsTextInTheHostBuffer) {
    // Each body is a host call that fails in its own way. The thrown int has no what(), so it
    // tests the fallback text kUnknownFailure.
    struct Row {
        std::function<int()> body;
        std::string text;
    } rows[] = {
        {[]() -> int { throw std::runtime_error("no port"); }, "no port"},
        {[]() -> int { throw std::bad_alloc(); }, std::bad_alloc().what()},
        {[]() -> int { throw std::invalid_argument("bad model"); }, "bad model"},
        {[]() -> int { throw 7; }, sceneapi::kUnknownFailure},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);  // what an earlier call left there
        EXPECT_EQ(sceneapi::with_failure_text(buffer, 32, row.body), -1);
        // Reading up to the NUL works only while a row's text is shorter than the 32 bytes passed.
        // The subtraction below also relies on that, since it is unsigned: "no port" has 7
        // characters and leaves 25 of padding.
        EXPECT_EQ(std::string(buffer), row.text);
        const std::size_t padding = 32 - row.text.size();
        EXPECT_EQ(std::string(buffer + row.text.size(), padding), std::string(padding, '\0'));
        EXPECT_EQ(buffer[32], '#');
    }
    // On success the body's own result is returned and the buffer is not cleared, so a host must
    // look at the text only after -1.
    char untouched[4] = {'a', 'b', 'c', 0};
    EXPECT_EQ(sceneapi::with_failure_text(untouched, 4, [] { return 0; }), 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST(Frame, HostTextsAreConvertedWhole) {
    EXPECT_EQ(sceneapi::host_text(nullptr), "");
    // U+00E9 takes two bytes in UTF-8, so 3000 characters must give 6000 bytes; a fixed-size
    // conversion buffer would show up here.
    const std::u16string long_name(3000, u'\u00e9');
    EXPECT_EQ(sceneapi::host_text(Wide(long_name)).size(), 6000u);
    // Split into two literals because 'b' is a hexadecimal digit and would otherwise be read as
    // part of the \xD800 escape. Each lone surrogate becomes U+FFFD, the bytes ef bf bd, and the
    // letters around it survive.
    const std::u16string unpaired =
        u"a\xD800"
        u"b\xDC00";
    EXPECT_EQ(sceneapi::host_text(Wide(unpaired)),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd");
    // A valid surrogate pair must be joined into one four-byte sequence, not converted as two
    // halves.
    EXPECT_EQ(sceneapi::host_text(Wide(std::u16string(u"\U0001F600"))), "\xf0\x9f\x98\x80");
}

TEST(Frame, CloseTwiceAndDisconnectCloseTheFileScene) {
    ScratchDir dir;
    ASSERT_EQ(open_scene(dir / "a.rds"), 0);
    setProgress(Wide("half"), 0.5f);
    // disconnect already closes the file, so the closeFile after it finds no scene and must not
    // write or close again.
    disconnect();
    closeFile();
    setProgress(Wide("ignored"), 1.0f);  // no scene open: nothing, no crash
    EXPECT_EQ(body(read_file(dir / "a.rds")), "progress \"half\" 0.500\n\n");
}

TEST(Frame, ProgressNamesKeepTheirWholeText) {
    ScratchDir dir;
    ASSERT_EQ(open_scene(dir / "a.rds"), 0);
    const std::string long_name(2000, 'n');
    setProgress(Wide(long_name), 1.0f);
    // The lone surrogate is converted to ef bf bd, and the name is then written as xX followed by
    // its bytes in hexadecimal, 61 for 'a' first, instead of in quotes.
    setProgress(Wide(std::u16string(u"a\xD800")), 0.0f);
    closeFile();
    EXPECT_EQ(body(read_file(dir / "a.rds")),
              "progress \"" + long_name + "\" 1.000\n\nprogress xX61efbfbd 0.000\n\n");
}

TEST(Frame, HeaderIdentifierIsScrambled) {
    ScratchDir dir;
    ASSERT_EQ(open_scene(dir / "a.rds", 42), 0);
    closeFile();
    // The identifier is raised by one before it is multiplied, so 42 enters as 43, and the mask
    // clears the top bit so that the result fits a signed 32-bit integer.
    const std::uint32_t expected = (43u * kiv::LightFileFactory::kIdScramble) & 0x7FFFFFFFu;
    EXPECT_NE(read_file(dir / "a.rds").find("\n//---id:" + std::to_string(expected) + "---\n"),
              std::string::npos);
    EXPECT_EQ(kiv::LightFileFactory::header_id(0), 1);
}

TEST(OpenFile, UnopenableFileReturnsMinusOneAndKeepsTheOpenScene) {
    ScratchDir dir;
    ASSERT_EQ(open_scene(dir / "kept.rds"), 0);
    {
        // The block ends the redirection before stderr.txt is read below.
        testing_support::StreamRedirect err(2, dir / "stderr.txt");
        // The fresh scratch directory has no "missing" folder, so the open fails; the scene opened
        // before must still accept calls afterwards.
        EXPECT_EQ(open_scene(dir / "missing" / "x.rds"), -1);
    }
    const std::string report = read_file(dir / "stderr.txt");
    EXPECT_NE(report.find("opening file"), std::string::npos) << report;
    EXPECT_NE(report.find("could not open file: \"" + (dir / "missing" / "x.rds").string() + "\""),
              std::string::npos)
        << report;
    setProgress(Wide("still open"), 1.0f);
    closeFile();
    EXPECT_EQ(body(read_file(dir / "kept.rds")), "progress \"still open\" 1.000\n\n");
}

TEST(OpenFile, NewOpenFinishesThePreviousFileFirst) {
    ScratchDir dir;
    ASSERT_EQ(open_scene(dir / "first.rds"), 0);
    setProgress(Wide("first"), 1.0f);
    ASSERT_EQ(open_scene(dir / "second.rds"), 0);
    // Read before closeFile on purpose: opening the second file must already have written out and
    // closed the first.
    EXPECT_EQ(body(read_file(dir / "first.rds")), "progress \"first\" 1.000\n\n");
    closeFile();
    EXPECT_EQ(body(read_file(dir / "second.rds")), "");
}

TEST(OpenFile, NonAsciiPath) {
    ScratchDir dir;
    const auto path = dir / "sz\xc3\xa8ne \xe2\x82\xac.rds";
    // The name holds a two-byte and a three-byte UTF-8 character, so the path has to survive the
    // trip through the host's wide text and back.
    ASSERT_EQ(open_scene(path), 0);
    closeFile();
    EXPECT_EQ(read_file(path).rfind("//---quorin:dal:7---\n", 0), 0u);
}

TEST(OpenFile, DashWritesToTheStandardOutputItHadThen) {
    ScratchDir dir;
    {
        testing_support::StreamRedirect out(1, dir / "stdout.txt");
        testing_support::StreamRedirect err(2, dir / "stderr.txt");
        ASSERT_EQ(openFile(Wide("-"), nullptr, 1, 0.001f, Wide(""), 0), 0);
        // While the scene is open, text printed to stdout is sent to stderr so that it cannot mix
        // with the scene. The flush below pushes it out before the redirections end.
        std::printf("stray print\n");
        std::fflush(stdout);
        setProgress(Wide("p"), 1.0f);
        closeFile();
    }
    const std::string scene = read_file(dir / "stdout.txt");
    EXPECT_EQ(scene.rfind("//---quorin:dal:7---\n", 0), 0u);
    EXPECT_EQ(body(scene), "progress \"p\" 1.000\n\n");
    EXPECT_NE(read_file(dir / "stderr.txt").find("stray print"), std::string::npos);
}

#ifndef _WIN32
TEST(OpenFile, FullDiskIsReportedAtClose) {
    ScratchDir dir;
    {
        testing_support::StreamRedirect err(2, dir / "stderr.txt");
        // Opening /dev/full succeeds on Linux and only writing to it fails, so the error cannot
        // appear before data is flushed.
        ASSERT_EQ(openFile(Wide("/dev/full"), nullptr, 1, 0.001f, Wide(""), 0), 0);
        // More than the writer's buffer, so that writes fail before the close too.
        for (int i = 0; i < 20000; ++i) setProgress(Wide(std::string(100, 'x')), 0.5f);
        // The failure is looked for in the report on stderr, which must name the closing step.
        closeFile();
    }
    const std::string report = read_file(dir / "stderr.txt");
    EXPECT_NE(report.find("closing file"), std::string::npos) << report;
    EXPECT_NE(report.find("could not close file"), std::string::npos) << report;
}
#endif

TEST(Locale, OutputIgnoresAndKeepsTheProcessLocale) {
    // Copied into a string because setlocale may reuse its storage, and the later calls would then
    // change the saved name.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A locale with a decimal comma, by its name on Linux or on Windows.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "German_Germany.1252"))
        GTEST_SKIP() << "no German locale installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    // Confirms that the C library now prints a decimal comma; without that, the checks for a point
    // below would prove nothing.
    ASSERT_STREQ(probe, "0,5");
    const std::string german = std::setlocale(LC_NUMERIC, nullptr);

    ScratchDir dir;
    ASSERT_EQ(open_scene(dir / "a.rds"), 0);
    // The writer must get its decimal point without switching the process locale, neither during
    // the scene nor after its close.
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), german);
    setProgress(Wide("p"), 0.25f);
    closeFile();
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), german);
    std::setlocale(LC_ALL, before.c_str());

    const std::string scene = read_file(dir / "a.rds");
    EXPECT_NE(scene.find(" \"meter_scale\" 0.001,\n"), std::string::npos);
    EXPECT_EQ(body(scene), "progress \"p\" 0.250\n\n");
}

}  // namespace
