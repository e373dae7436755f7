#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "kivlog.h"
#include "kivsceneapi_oo.h"
#include "recording_api.h"
#include "registry_fixture.h"

using testing_support::RegistryFixture;

namespace {

// A registry whose installation (version 11) has its resource folder below the fixture's root.
class LogTest : public testing::Test {
  protected:
    LogTest() { kiv::Output2FILE::reset(); }
    ~LogTest() override { kiv::Output2FILE::reset(); }

    std::filesystem::path log_file() const {
        return registry_.root() / "user" / "RayDeck 11" / "resources" / "sceneapi.log";
    }

    RegistryFixture registry_{RegistryFixture::fixture_text("roots_equal.reg")};
};

const char* const kTimeStamp = R"(\d\d:\d\d:\d\d\.\d{3})";
// The log is a text file: the runtime writes its line ends as CRLF on Windows.
#if defined(_WIN32)
const std::string kEnd = "\r\n";
#else
const std::string kEnd = "\n";
#endif

// Up to `count` bytes of a file from an offset on (the large logs are not read whole).
std::string bytes_at(const std::filesystem::path& path, std::uintmax_t offset, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace

TEST_F(LogTest, Debug4StatementCreatesTheLogWithOneLine) {
    ASSERT_FALSE(std::filesystem::exists(log_file()));
    const int line = __LINE__ + 1;
    KIV_LOG(DEBUG4) << "loaded " << 42 << " at 100% %s";

    const std::string text = testing_support::read_file(log_file());
    const std::regex expected("log_test\\.cpp:" + std::to_string(line) + " - " + kTimeStamp +
                              " DEBUG4:  loaded 42 at 100% %s" + kEnd);
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(LogTest, LinesAreAppendedWithBaseNameAndLevel) {
    KIV_LOG(ERROR) << "first";
    { kiv::FILELog().get(kiv::LogLevel::INFO, "dir\\sub/name.ext", 3) << "second"; }
    { kiv::FILELog().get(kiv::LogLevel::WARNING, "plain.cpp", 4) << "third"; }

    const std::string text = testing_support::read_file(log_file());
    const std::regex expected(std::string("log_test\\.cpp:\\d+ - ") + kTimeStamp +
                              " ERROR:  first" + kEnd + "name\\.ext:3 - " + kTimeStamp +
                              " INFO:  second" + kEnd + "plain\\.cpp:4 - " + kTimeStamp +
                              " WARNING:  third" + kEnd);
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(LogTest, NoneStatementWritesAndEvaluatesNothing) {
    int evaluated = 0;
    auto message = [&] { return ++evaluated; };
    KIV_LOG(NONE) << message();
    EXPECT_EQ(evaluated, 0);

    // Nor does the front end log its parameters, arrays, transforms or flags: the scene and the
    // call trace already hold every value.
    testing_support::RecordingApi api;
    testing_support::StubFactory factory(&api);
    kiv::kivSceneapi_oo front_end(&factory);
    front_end.set_flags(3);
    front_end.set_parameter("b", true);
    front_end.set_parameter("i", 1);
    front_end.set_parameter("f", 1.5f);
    front_end.set_parameter("d", 2.5);
    front_end.set_parameter("v", kivVector{1, 2, 3});
    front_end.set_parameter("c", kivColor{1, 0, 0});
    front_end.set_parameter("s", std::string("text"));
    EXPECT_THROW(front_end.set_parameter("p", "text"), std::invalid_argument);
    front_end.set_array("fa", std::vector<float>{1, 2});
    front_end.set_array("da", std::vector<double>{1});
    front_end.set_array("ia", std::vector<int>{1});
    front_end.set_array("ma", std::vector<kivMatrix>{kivMatrix::identity()});
    front_end.set_vec3_array("va", std::vector<float>{1, 2, 3});
    front_end.set_transform(kivMatrix::identity(), true);

    EXPECT_FALSE(std::filesystem::exists(log_file()));
}

TEST_F(LogTest, LogOfTwentyMebibytesStartsAfresh) {
    struct Case {
        std::uintmax_t size;
        bool restarted;
    };
    for (const Case c : {Case{20971520, true}, Case{20971519, false}}) {
        kiv::Output2FILE::reset();
        std::filesystem::remove(log_file());
        testing_support::write_file(log_file(), "old");
        std::filesystem::resize_file(log_file(), c.size);

        KIV_LOG(DEBUG4) << "new";
        kiv::Output2FILE::reset();

        const std::regex one_line(std::string("log_test\\.cpp:\\d+ - ") + kTimeStamp +
                                  " DEBUG4:  new" + kEnd);
        if (c.restarted) {
            EXPECT_TRUE(std::regex_match(testing_support::read_file(log_file()), one_line));
        } else {
            EXPECT_EQ(bytes_at(log_file(), 0, 3), "old");
            EXPECT_TRUE(std::regex_match(bytes_at(log_file(), c.size, 200), one_line));
        }
    }
}

TEST(LogWithoutFolder, NoInstallationMeansNoLog) {
    kiv::Output2FILE::reset();
    RegistryFixture registry(RegistryFixture::empty_text());
    int evaluated = 0;
    auto message = [&] { return ++evaluated; };
    KIV_LOG(ERROR) << message();
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(kiv::Output2FILE::stream(), nullptr);
}

TEST_F(LogTest, UnopenableLogIsReportedAtEveryStatement) {
    std::filesystem::create_directories(log_file());  // a folder where the file should be
    testing::internal::CaptureStderr();
    KIV_LOG(INFO) << "one";
    KIV_LOG(INFO) << "two";
    const std::string report = testing::internal::GetCapturedStderr();
    const std::regex twice("(could not open log file:\nopening log: [^\n]+\n){2}");
    EXPECT_TRUE(std::regex_match(report, twice)) << report;
    EXPECT_EQ(kiv::Output2FILE::stream(), nullptr);
}

#ifndef _WIN32
// The log is only ever a regular file of its own: a link is not followed (the file it points to
// stays as it is, even when large enough to start a log afresh) and a named pipe does not block.
TEST_F(LogTest, LogThatIsNotARegularFileIsLeftAlone) {
    struct Case {
        const char* name;
        std::uintmax_t target_size;  // of the link's target; 0 for the named pipe
    };
    for (const Case c : {Case{"link to a large file", 21000000}, Case{"link to a small file", 3},
                         Case{"named pipe", 0}}) {
        kiv::Output2FILE::reset();
        std::filesystem::remove(log_file());
        const std::filesystem::path target = registry_.root() / "elsewhere.bin";
        std::filesystem::remove(target);
        if (c.target_size > 0) {
            testing_support::write_file(target, "old");
            std::filesystem::resize_file(target, c.target_size);
            std::filesystem::create_symlink(target, log_file());
        } else {
            ASSERT_EQ(::mkfifo(log_file().c_str(), 0600), 0);
        }

        testing::internal::CaptureStderr();
        KIV_LOG(DEBUG4) << "new";
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(kiv::Output2FILE::stream(), nullptr) << c.name;
        EXPECT_NE(report.find("could not open log file:"), std::string::npos) << c.name;
        if (c.target_size > 0) {
            EXPECT_EQ(std::filesystem::file_size(target), c.target_size) << c.name;
            EXPECT_EQ(bytes_at(target, 0, 3), "old") << c.name;
        }
    }
}
#endif
