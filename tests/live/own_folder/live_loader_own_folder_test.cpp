// The loader's last resort: the folder of the library itself. This program is built into a folder
// that also holds a stand-in live library, as the plug-in would sit beside one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_harness.h"
#include "raydecklive_loader.h"
#include "test_files.h"

using standin::Installation;
using standin::LiveWorld;

namespace {

Installation in_folder(const std::filesystem::path& folder) {
    Installation i;
    i.bin_folder = folder.string();
    return i;
}

}  // namespace

TEST(LiveLoaderOwnFolder, TriedWhenTheBinFolderHoldsNoLiveLibrary) {
    LiveWorld world;
    testing_support::ScratchDir empty_bin;
    world.install({in_folder(empty_bin.path())});
    EXPECT_NE(kiv::kiv_get_scene_api(7, 20), nullptr);
    EXPECT_EQ(world.notes("library.log"),
              std::vector<std::string>{"initialize own_folder/kivraydecklive6_64"});
}

TEST(LiveLoaderOwnFolder, TheBinFolderComesFirst) {
    LiveWorld world;
    world.install({in_folder(standin::library_folder("v6"))});
    EXPECT_NE(kiv::kiv_get_scene_api(7, 20), nullptr);
    EXPECT_EQ(world.notes("library.log"),
              std::vector<std::string>{"initialize v6/kivraydecklive6_64"});
}
