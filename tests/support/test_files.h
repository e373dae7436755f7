// Temporary folders and file contents for tests that write real files.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "sceneapi_wrapper.h"

namespace testing_support {

// A fresh folder below the system's temporary folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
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
