#include "cad_files.h"

#include <random>

#include "cli.h"

namespace cad_test {

ScratchDir::ScratchDir() {
    std::random_device random;
    path_ =
        std::filesystem::temp_directory_path() / ("cad_export_test_" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().u8string());
    return names;
}

int cad_export(const std::vector<std::string>& args) {
    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    return cad::run_cli(quiet);
}

}  // namespace cad_test
