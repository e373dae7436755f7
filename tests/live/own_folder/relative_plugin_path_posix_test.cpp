// A host that loads the plug-in by a relative path and then changes its current folder: the
// plug-in's own folder is still the one it was loaded from, so a live library in the new current
// folder is never loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "live_harness.h"
#include "sceneapi_wrapper.h"
#include "test_files.h"

using testing_support::CurrentFolder;

TEST(LiveLoaderOwnFolder, RelativePluginPathIsFixedWhenLoaded) {
    standin::LiveWorld world;
    testing_support::ScratchDir empty_bin;
    standin::Installation install;
    install.bin_folder = empty_bin.path().string();
    world.install({install});

    const std::filesystem::path plugin = SCENEAPI_PLUGIN_FILE;
    void* library = nullptr;
    {
        const CurrentFolder in_plugin_folder(plugin.parent_path());
        library = ::dlopen(("./" + plugin.filename().string()).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ASSERT_NE(library, nullptr) << ::dlerror();
    using ProbeFn = int (*)(const kiv_wchar*, unsigned, unsigned, bool, bool*);
    const auto probe = reinterpret_cast<ProbeFn>(::dlsym(library, "probeRayDeck"));
    ASSERT_NE(probe, nullptr);
    // A folder with a live library under the name the loader tries, and a file of the plug-in's
    // name, so that the name the plug-in was loaded by leads there.
    testing_support::ScratchDir planted;
    std::filesystem::copy_file(standin::library_folder("v6") / "kivraydecklive6_64.so",
                               planted / "kivraydecklive6_64.so");
    testing_support::write_file(planted / plugin.filename().string(), "");
    {
        const CurrentFolder in_planted(planted.path());
        bool loaded = true;
        probe(testing_support::Wide("model"), 7, 20, true, &loaded);
    }
    using DisconnectFn = void (*)();
    reinterpret_cast<DisconnectFn>(::dlsym(library, "disconnect"))();
    ::dlclose(library);
    EXPECT_EQ(world.notes("library.log"), std::vector<std::string>{});
}
