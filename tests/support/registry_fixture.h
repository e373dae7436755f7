// A registry scenario for a test: a .reg text with @ROOT@ standing for a scratch folder, the
// files and folders it names, and the library pointed at it (see tests/data/registry/README.md).
// Elsewhere the library reads the file through RAYDECK_REGISTRY; on Windows the text is imported
// into the registry itself, so tests that use it must not run in parallel (CTest's lock
// "windows_registry").
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "test_files.h"

namespace testing_support {

// Sets an environment variable for the life of the object (unset when `value` is empty), then
// restores what was there.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

class RegistryFixture {
  public:
    // The fixture tests/data/registry/<file>.
    static std::string fixture_text(const std::string& file);

    // Installs a .reg text: @ROOT@ becomes root(), the files and folders it names are made, and
    // the text is saved as UTF-16LE with CRLF line ends and selected through RAYDECK_REGISTRY
    // (imported with reg.exe on Windows, after the keys of earlier scenarios were removed).
    explicit RegistryFixture(const std::string& reg_text);
    // On Windows the scenario's keys are removed again.
    ~RegistryFixture();
    RegistryFixture(const RegistryFixture&) = delete;
    RegistryFixture& operator=(const RegistryFixture&) = delete;

    const std::filesystem::path& root() const { return dir_.path(); }
    // root() with a relative path appended, in the form the registry values use.
    std::u16string path(const std::string& relative) const;
    const std::filesystem::path& registry_file() const { return file_; }

    // A registry with no installation at all.
    static std::string empty_text() { return "Windows Registry Editor Version 5.00\r\n"; }

  private:
    ScratchDir dir_;
    std::filesystem::path file_;
    std::optional<ScopedEnv> env_;
};

// The text as UTF-16LE with a byte order mark, line ends made CRLF.
std::string reg_export_bytes(const std::string& utf8_text);

// Windows: makes the registry hold the scenario of the .reg text and nothing of earlier ones:
// the text, with SOFTWARE\\Quorin removed under both roots first, is written into `folder` and
// imported with reg.exe; a failed import fails the running test. Elsewhere nothing: the library
// reads the file that RAYDECK_REGISTRY names.
void import_registry_text(const std::string& reg_text, const std::filesystem::path& folder);
// Windows: removes SOFTWARE\\Quorin under both roots (through a file written into `folder`).
// Elsewhere nothing.
void remove_registry_keys(const std::filesystem::path& folder);

}  // namespace testing_support
