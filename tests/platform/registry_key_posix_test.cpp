// The .reg file backend of the registry keys: where the file is found, rereading, reports.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "registry_fixture.h"
#include "registry_key.h"

using kiv::RegistryKey;
using kiv::RegistryRoot;
using testing_support::RegistryFixture;
using testing_support::ScopedEnv;
using testing_support::ScratchDir;

namespace {

const char* const kText =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin]\n"
    "\"Text\"=\"abc\"\n"
    "\"Number\"=dword:00001388\n";

}  // namespace

// The file is rewritten between the two opens. A parsed copy kept from the first one would still
// hold the key and fail the second check.
TEST(RegistryKey, EveryOpenSeesTheFileAsItIsNow) {
    RegistryFixture fixture(kText);
    EXPECT_TRUE(RegistryKey::open(RegistryRoot::current_user, u"SOFTWARE\\Quorin"));
    testing_support::write_file(fixture.registry_file(), RegistryFixture::empty_text());
    EXPECT_FALSE(RegistryKey::open(RegistryRoot::current_user, u"SOFTWARE\\Quorin"));
}

TEST(RegistryKey, FileIsFoundThroughTheEnvironment) {
    ScratchDir dir;
    const std::string text = kText;
    // The same text is stored in three places, one for each way of naming the file, so whether the
    // key opens tells whether a file was found.
    testing_support::write_file(dir / "named.reg", text);
    std::filesystem::create_directories(dir / "config" / "quorin");
    testing_support::write_file(dir / "config" / "quorin" / "registry.reg", text);
    std::filesystem::create_directories(dir / ".config" / "quorin");
    testing_support::write_file(dir / ".config" / "quorin" / "registry.reg", text);
    const std::string root = dir.path().string();

    struct Case {
        const char* what;
        std::optional<std::string> named, config, home;
        bool found;
    };
    // The first case points the other two variables at a folder that does not exist, so only
    // RAYDECK_REGISTRY can lead to the key. In the third, HOME would lead to a good file, but an
    // absolute XDG_CONFIG_HOME settles the place even when the file is absent there. A relative
    // one is passed over, and the search goes on to HOME.
    const Case cases[] = {
        {"RAYDECK_REGISTRY first", root + "/named.reg", root + "/nowhere", root + "/nowhere", true},
        {"then XDG_CONFIG_HOME", std::nullopt, root + "/config", root + "/nowhere", true},
        {"XDG_CONFIG_HOME without the file", std::nullopt, root + "/nowhere", root, false},
        {"a relative XDG_CONFIG_HOME is ignored", std::nullopt, "config", root, true},
        {"then HOME/.config", std::nullopt, std::nullopt, root, true},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so that the settings of one case end before the next begins.
        ScopedEnv named("RAYDECK_REGISTRY", c.named);
        ScopedEnv config("XDG_CONFIG_HOME", c.config);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(
            static_cast<bool>(RegistryKey::open(RegistryRoot::current_user, u"SOFTWARE\\Quorin")),
            c.found)
            << c.what;
    }
}

TEST(RegistryKey, ProblemsOfAFileAreReportedOnce) {
    RegistryFixture fixture(std::string(kText) + "\"Bad\"=wrong\n");
    testing::internal::CaptureStderr();
    // A bad line does not spoil the file: the key before it opens in every round. The comparison
    // below covers all of the captured output, so a second report of the same problem would fail
    // it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(RegistryKey::open(RegistryRoot::current_user, u"SOFTWARE\\Quorin"));
    }
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(report, "sceneapi_wrapper: registry file " + fixture.registry_file().string() +
                          ": line 5: not a text, dword or hex value\n");

    // Another path is reported in its own right, although problems of the fixture's file were
    // reported before. Here too the second open adds nothing.
    const ScratchDir dir;
    const ScopedEnv missing("RAYDECK_REGISTRY", (dir / "missing.reg").string());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RegistryKey::open(RegistryRoot::current_user, u"SOFTWARE\\Quorin"));
    EXPECT_FALSE(RegistryKey::open(RegistryRoot::current_user, u"SOFTWARE\\Quorin"));
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "sceneapi_wrapper: registry file " + (dir / "missing.reg").string() + ": cannot be read\n");

    // A folder exists but cannot serve as the file, and it gets a message different from that of a
    // missing path.
    const ScopedEnv folder("RAYDECK_REGISTRY", dir.path().string());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RegistryKey::open(RegistryRoot::current_user, u"SOFTWARE\\Quorin"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sceneapi_wrapper: registry file " + dir.path().string() + ": is not a file\n");
}
