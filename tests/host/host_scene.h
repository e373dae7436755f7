// A scene file opened through openFile in a scratch folder, for tests of the exported calls.
#pragma once

#include <string>

#include "sceneapi_wrapper.h"
#include "test_files.h"

namespace host_tests {

using testing_support::Wide;

// Opens `name` in its own folder; the destructor closes whatever scene is open.
class HostScene {
  public:
    explicit HostScene(const std::string& name = "scene.rds") { open(name); }
    ~HostScene() { closeFile(); }
    HostScene(const HostScene&) = delete;
    HostScene& operator=(const HostScene&) = delete;

    // Opens another file of the folder, replacing the open scene.
    int open(const std::string& name) {
        return openFile(Wide(path(name)), nullptr, 1, 0.001f, Wide(""), 0);
    }
    // Closes the scene and returns what the file holds after the import options.
    std::string close_and_read(const std::string& name = "scene.rds") {
        closeFile();
        return body(path(name));
    }
    // The file's text after the import options; the whole text when they are not found.
    static std::string body(const std::string& path) {
        const std::string text = testing_support::read_file(std::filesystem::u8path(path));
        const std::size_t module = text.find("load \"kivrtopt.so\" {\n");
        const std::size_t end = module == std::string::npos ? module : text.find("\n}\n", module);
        return end == std::string::npos ? text : text.substr(end + 3);
    }
    // The UTF-8 path of a file of the folder.
    std::string path(const std::string& name) const { return (dir_ / name).u8string(); }

  private:
    testing_support::ScratchDir dir_;
};

}  // namespace host_tests
