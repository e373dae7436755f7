// The Debian-shipped CAD files the tests read (gmsh-doc and occt-misc), and scratch folders.
#pragma once

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace cad_test {

inline std::string occ_data(const std::string& name) {
    return std::string(CAD_TEST_OCC_DATA) + "/" + name;
}
inline std::string gmsh_demo(const std::string& name) {
    return std::string(CAD_TEST_GMSH_DEMOS) + "/" + name;
}

// A scratch folder whose files are named by UTF-8 texts, as the command line takes them.
class ScratchDir : public testing_support::ScratchDir {
  public:
    std::string file(const std::string& name) const { return (*this / name).u8string(); }
    std::vector<std::string> entries() const;
};

// Runs the command line in this process; its exit status.
int cad_export(const std::vector<std::string>& args);

}  // namespace cad_test

namespace cad_test {
// A test-name form of a file name: its letters and digits.
inline std::string test_name(const std::string& path) {
    std::string name;
    for (char c : std::filesystem::path(path).filename().string())
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}
}  // namespace cad_test
