#include "cad_files.h"

#include <filesystem>

#include "cli.h"

namespace cad_test {

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path()))
        names.push_back(entry.path().filename().u8string());
    return names;
}

int cad_export(const std::vector<std::string>& args) {
    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    return cad::run_cli(quiet);
}

}  // namespace cad_test
