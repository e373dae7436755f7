// Temporary folders, the current folder and file contents for tests that write real files.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "sceneapi_wrapper.h"
#include "scratch_dir.h"

namespace testing_support {

// Makes the folder the process's current folder for the life of the object, then goes back.
class CurrentFolder {
  public:
    explicit CurrentFolder(const std::filesystem::path& folder);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    std::filesystem::path saved_;
};

// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The host's form of a UTF-8 text (UTF-16), to pass to the exported functions.
std::u16string host_text(const std::string& utf8);

// A host text kept alive for the duration of a call: Wide("name") where a kiv_wchar* is taken.
class Wide {
  public:
    explicit Wide(const std::string& utf8) : text_(host_text(utf8)) {}
    explicit Wide(std::u16string utf16) : text_(std::move(utf16)) {}
    operator const kiv_wchar*() const { return reinterpret_cast<const kiv_wchar*>(text_.c_str()); }

  private:
    std::u16string text_;
};

}  // namespace testing_support
