// A temporary folder for tests that write real files. Header-only and free of the scene library,
// so that tests of programs that link only the shared library can use it too.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace testing_support {

// A fresh folder below the system's temporary folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir() {
        std::random_device rd;
        for (;;) {
            auto candidate = std::filesystem::temp_directory_path() /
                             ("sceneapi_test_" + std::to_string(rd()) + std::to_string(rd()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
                return;
            }
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // A name of the folder, given as UTF-8 (the narrow form of a path is not UTF-8 on Windows).
    std::filesystem::path operator/(const std::string& name) const {
        return path_ / std::filesystem::u8path(name);
    }

  private:
    std::filesystem::path path_;
};

}  // namespace testing_support
