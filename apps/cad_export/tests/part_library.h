// The part-library models that tools/fetch-part-library-samples extracts from Debian's
// kicad-packages3d: tests that read them are skipped where the folder lacks them.
#pragma once

#include <filesystem>
#include <string>

namespace cad_test {

// The model's path, or empty when it was not fetched.
inline std::string part_library_model(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(CAD_TEST_PART_LIBRARY) / name;
    return std::filesystem::is_regular_file(path) ? path.string() : std::string();
}

}  // namespace cad_test

#define SKIP_WITHOUT_PART_LIBRARY(path, name)                     \
    if ((path).empty())                                           \
    GTEST_SKIP() << (name) << " is not in " CAD_TEST_PART_LIBRARY \
                 << ": run tools/fetch-part-library-samples"
