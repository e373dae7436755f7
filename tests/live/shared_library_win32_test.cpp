// The dependencies of a library loaded by full path come from the library's own folder, never
// from the host's current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kiv_text.h"
#include "raydecklive_loader.h"
#include "test_files.h"

using testing_support::CurrentFolder;

TEST(SharedLibraryLoad, DependenciesComeFromTheLibrarysFolder) {
    const std::filesystem::path root = DLL_SEARCH_ROOT;
    // The planted folder holds a kivtest_dep.dll of its own.
    const CurrentFolder in_planted(root / "planted");
    const std::u16string path = kiv::utf8_to_utf16((root / "beside" / "needs_dep.dll").u8string());
    const kiv::SharedLibrary library = kiv::shared_library_load(path);
    ASSERT_NE(library, nullptr);
    using OriginFn = const char* (*)();
    const auto origin = reinterpret_cast<OriginFn>(
        kiv::shared_library_symbol(library, "kivtest_loaded_dep_origin"));
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(std::string(origin()), "beside");
    kiv::shared_library_close(library);
}
