// The live library loader against the stand-in live libraries: which file is loaded, when it is
// unloaded again, what it logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "live_harness.h"
#include "raydecklive_api.h"
#include "raydecklive_loader.h"
#include "test_files.h"

using standin::Installation;
using standin::LiveWorld;

namespace {

// Reduces the log to the loader's own lines, each as level and message. A line
// "raydecklive_loader.cpp:12 - 10:20:30.123 DEBUG4:  abc" becomes "DEBUG4 abc". regex_match must
// cover the whole line, so lines from other source files drop out and the tests can count messages
// exactly.
std::vector<std::string> log_messages(const LiveWorld& world) {
    std::vector<std::string> messages;
    const std::string text = world.log_text();
    const std::regex line(
        R"(raydecklive_loader\.cpp:\d+ - \d\d:\d\d:\d\d\.\d{3} ([A-Z0-9]+):  (.*))");
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // A last line without a line break is not taken into the result.
        if (end == std::string::npos) break;
        std::smatch m;
        const std::string one = text.substr(start, end - start);
        if (std::regex_match(one, m, line)) messages.push_back(m[1].str() + " " + m[2].str());
        start = end + 1;
    }
    return messages;
}

// Sets just the version and the folder; the other fields keep their defaults.
Installation in_folder(int version, const std::filesystem::path& folder) {
    Installation i;
    i.version = version;
    i.bin_folder = folder.string();
    return i;
}

}  // namespace

// The version decides the file name, the folder only what can be found. Versions 6 and 11 look for
// names with "6_", version 5 for names without it, and in both cases 32 comes before 64.
TEST(LiveLoader, LoadsTheFileThatTheInstalledVersionNames) {
    struct Row {
        int version;
        const char* folder;
        const char* loaded;  // null: nothing loads
    } rows[] = {
        {11, "v6", "v6/kivraydecklive6_64"},  // no 6_32 there
        {11, "v6_32", "v6_32/kivraydecklive6_32"},
        {11, "both", "both/kivraydecklive6_32"},  // 32 is tried before 64
        {5, "both", "both/kivraydecklive32"},
        {6, "v6", "v6/kivraydecklive6_64"},
        {5, "v5", "v5/kivraydecklive64"},
        {5, "v6", nullptr},  // version 5 looks for kivraydecklive64.so
        {11, "v5", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.version) + " in " + row.folder);
        // A new world for each row, since a library that is already loaded would be handed out
        // again whatever is installed.
        LiveWorld world;
        world.install({in_folder(row.version, standin::library_folder(row.folder))});
        // The range 5 to 20 takes in each version of the table, so a null result comes from the
        // missing file and not from the version.
        kivScene_api* api = kiv::kiv_get_scene_api(5, 20);
        EXPECT_EQ(api != nullptr, row.loaded != nullptr);
        const auto notes = world.notes("library.log");
        if (row.loaded) {
            // Comparing the whole list also proves that no second library was started on the way
            // to the right one.
            EXPECT_EQ(notes, std::vector<std::string>{std::string("initialize ") + row.loaded});
        } else {
            EXPECT_TRUE(notes.empty());
        }
    }
}

TEST(LiveLoader, WithoutInstallationNothingLoadsAndTheNextCallTriesAgain) {
    LiveWorld world;
    EXPECT_EQ(kiv::kiv_get_query_api(7, 20), nullptr);
    EXPECT_EQ(kiv::kiv_get_scene_api(7, 20), nullptr);
    // The log comes from the libraries themselves, so its absence shows that none was started.
    EXPECT_FALSE(std::filesystem::exists(world.instances() / "library.log"));

    world.install({in_folder(11, standin::library_folder("v6"))});
    EXPECT_NE(kiv::kiv_get_scene_api(7, 20), nullptr);
    // An installation outside the range does not count.
    kiv::kiv_unload_live();
    // Version 11 is below 12. This holds only after the unload above, because a loaded library is
    // returned without regard to the range.
    EXPECT_EQ(kiv::kiv_get_scene_api(12, 20), nullptr);
}

// The library must be gone from the process after the failed call, not merely unused, and the
// failure must not be remembered.
TEST(LiveLoader, ALibraryThatCannotStartIsUnloadedAgain) {
    for (const char* folder : {"noexport", "nulllive"}) {
        SCOPED_TRACE(folder);
        LiveWorld world;
        const auto file = standin::library_folder(folder) / "kivraydecklive6_64.so";
        world.install({in_folder(11, standin::library_folder(folder))});
        EXPECT_EQ(kiv::kiv_get_query_api(7, 20), nullptr);
        EXPECT_FALSE(standin::library_loaded(file));
        // Nothing is kept: with a working library the next call loads that one.
        world.install({in_folder(11, standin::library_folder("v6"))});
        EXPECT_NE(kiv::kiv_get_query_api(7, 20), nullptr);
    }
}

TEST(LiveLoader, TheLoadedLibraryIsReusedWhateverTheRangeUntilUnloaded) {
    LiveWorld world;
    world.install({in_folder(11, standin::library_folder("v6"))});
    kivScene_api* api = kiv::kiv_get_scene_api(7, 20);
    ASSERT_NE(api, nullptr);
    // Version 11 is outside 30 to 40, and outside 1 to 2 in the next call. Both still succeed,
    // because the range matters only while nothing is loaded.
    EXPECT_EQ(kiv::kiv_get_scene_api(30, 40), api);
    EXPECT_NE(kiv::kiv_get_query_api(1, 2), nullptr);
    EXPECT_EQ(world.count_notes("library.log", "initialize"), 1);
    EXPECT_TRUE(standin::library_loaded(standin::library_folder("v6") / "kivraydecklive6_64.so"));

    kiv::kiv_unload_live();
    // Exactly one release follows the single initialize, although three calls handed out an
    // interface: calls are not counted, and one unload is enough.
    EXPECT_EQ(world.notes("library.log"),
              (std::vector<std::string>{"initialize v6/kivraydecklive6_64",
                                        "release v6/kivraydecklive6_64"}));
    EXPECT_FALSE(standin::library_loaded(standin::library_folder("v6") / "kivraydecklive6_64.so"));
    kiv::kiv_unload_live();  // nothing left to unload
}

TEST(LiveLoader, TheCurrentFolderIsNeverSearched) {
    LiveWorld world;
    testing_support::ScratchDir empty_bin;
    testing_support::ScratchDir current;
    // A working library lies in the current folder under the name that version 11 looks for, so a
    // search there would succeed and be noticed.
    std::filesystem::copy_file(standin::library_folder("v6") / "kivraydecklive6_64.so",
                               current / "kivraydecklive6_64.so");
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(current.path());
    world.install({in_folder(11, empty_bin.path())});
    kivScene_api* api = kiv::kiv_get_scene_api(7, 20);
    // The current folder belongs to the whole process. It is put back before the first
    // expectation, so that a failure cannot leave later tests in a scratch folder.
    std::filesystem::current_path(saved);
    EXPECT_EQ(api, nullptr);
    EXPECT_FALSE(standin::library_loaded(current / "kivraydecklive6_64.so"));
}

// Two calls give five messages. The first call finds no loader, logged as a plain 0, and goes on
// to log the folder, the handle and the live object. The second finds the loader in place and adds
// only its own line with a nonzero address.
TEST(LiveLoader, LogsEachStep) {
    LiveWorld world;
    world.install({in_folder(11, standin::library_folder("v6"))});
    ASSERT_NE(kiv::kiv_get_query_api(7, 20), nullptr);
    ASSERT_NE(kiv::kiv_get_query_api(7, 20), nullptr);
    const auto messages = log_messages(world);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0], "DEBUG4 kiv_get_query_api -> raydeck_live_loader: 0");
    EXPECT_EQ(messages[1], "DEBUG4 " + standin::library_folder("v6").string());
    EXPECT_TRUE(
        std::regex_match(messages[2], std::regex("DEBUG4 initialize shared handle: 0x[0-9a-f]+")))
        << messages[2];
    EXPECT_TRUE(std::regex_match(messages[3], std::regex("DEBUG4 Raydeck live: 0x[0-9a-f]+")))
        << messages[3];
    EXPECT_TRUE(std::regex_match(
        messages[4], std::regex("DEBUG4 kiv_get_query_api -> raydeck_live_loader: 0x[0-9a-f]+")))
        << messages[4];
}

TEST(LiveLoader, LogsWhenNoLibraryIsFound) {
    LiveWorld world;
    testing_support::ScratchDir empty_bin;
    world.install({in_folder(11, empty_bin.path())});
    EXPECT_EQ(kiv::kiv_get_scene_api(7, 20), nullptr);
    const auto messages = log_messages(world);
    // kiv_get_scene_api adds no line of its own here, unlike kiv_get_query_api, so the folder
    // comes first. The search ends at the null handle with a warning.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "DEBUG4 " + empty_bin.path().string());
    EXPECT_EQ(messages[1], "DEBUG4 initialize shared handle: 0");
    EXPECT_EQ(messages[2], "WARNING NO shared handle");
}
