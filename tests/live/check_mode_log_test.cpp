// The check mode's switch in the installation's registry key, and where its messages and the
// calls' failures go: the installation's log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host_report.h"
#include "host_trace.h"
#include "kivlog.h"
#include "registry_fixture.h"
#include "sceneapi_wrapper.h"
#include "test_files.h"

namespace {

using testing_support::RegistryFixture;
using testing_support::Wide;

// An installation (version 11) whose key holds `extra` lines too; the log starts afresh.
class CheckLog : public testing::Test {
  protected:
    // The registry fixture is a member, so it is in place before the body runs, and the two resets
    // make this test start from its own registry and log instead of what an earlier test left.
    explicit CheckLog(const std::string& extra = "")
        : registry_(RegistryFixture::fixture_text("roots_equal.reg") + extra) {
        kiv::Output2FILE::reset();
        sceneapi::forget_check_registry();
    }
    // The body runs before registry_ is destroyed, so the scene is closed while its folder still
    // exists, even when a failed ASSERT left the test early.
    ~CheckLog() override {
        closeFile();
        // The switch lives outside the fixture; left on, it could put check lines into the log of
        // a test that expects none.
        sceneapi::trace::set_checking(false);
        sceneapi::forget_check_registry();
        kiv::Output2FILE::reset();
    }
    // A missing log reads as empty text, so a test fails on its expectation and not on the
    // reading.
    std::string log() const {
        const auto file = registry_.root() / "user" / "RayDeck 11" / "resources" / "sceneapi.log";
        return std::filesystem::exists(file) ? testing_support::read_file(file) : "";
    }
    std::string scene() const { return (registry_.root() / "scene.rds").u8string(); }

    RegistryFixture registry_;
};

// The value sits in the installation's key, which the fixture's text ends with.
class CheckLogSwitchedOn : public CheckLog {
  protected:
    // The leading line break puts the key's header on a line of its own.
    CheckLogSwitchedOn()
        : CheckLog(
              "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 11]\r\n"
              "\"Check\"=dword:00000001\r\n") {}
};

TEST_F(CheckLogSwitchedOn, TheRegistryValueSwitchesTheChecksOnAndTheLogHasTheMessages) {
    testing::internal::CaptureStderr();
    // The open is the first host call and the unmatched endGroup the second, which agrees with the
    // #2 in the expected message.
    ASSERT_EQ(openFile(Wide(scene()), nullptr, 1, 0.001f, Wide(u""), 0), 0);
    endGroup();
    closeFile();
    testing::internal::GetCapturedStderr();
    const std::string text = log();
    EXPECT_NE(text.find("WARNING:  check: endGroup #2: no group is open"), std::string::npos)
        << text;
    // This line sums up the whole scene, so the log is read only after closeFile.
    EXPECT_NE(text.find("WARNING:  check: scene \"" + scene() + "\": 1 problem, first: "),
              std::string::npos)
        << text;
}

TEST_F(CheckLog, WithoutTheValueNoCheckButAFailedOpenIsLogged) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(openFile(Wide(scene()), nullptr, 1, 0.001f, Wide(u""), 0), 0);
    endGroup();
    closeFile();
    const std::string folder = registry_.root().u8string();
    // A folder cannot be opened as a scene file, which forces the failure.
    EXPECT_EQ(openFile(Wide(folder), nullptr, 1, 0.001f, Wide(u""), 0), -1);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string text = log();
    // An empty log would pass this too; the next expectation shows that the log was being written.
    EXPECT_EQ(text.find("check:"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR:  openFile: could not open file: \"" + folder + "\""),
              std::string::npos)
        << text;
    EXPECT_NE(errors.find("sceneapi_wrapper: openFile: could not open file"), std::string::npos)
        << errors;
}

}  // namespace
