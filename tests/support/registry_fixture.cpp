#include "registry_fixture.h"

#include <cctype>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "kiv_text.h"

namespace testing_support {
namespace {

void set_env(const std::string& name, const std::optional<std::string>& value) {
#if defined(_WIN32)
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
#endif
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The text of a quoted .reg value with its escapes undone.
std::string unescape(const std::string& quoted) {
    return replace_all(replace_all(quoted, "\\\\", "\\"), "\\\"", "\"");
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    set_env(name_, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_, saved_); }

std::string RegistryFixture::fixture_text(const std::string& file) {
    return read_file(std::filesystem::path(SCENEAPI_TEST_DATA_DIR) / "registry" / file);
}

RegistryFixture::RegistryFixture(const std::string& reg_text) : file_(dir_ / "registry.reg") {
    // Backslashes and quotes in the root would need the .reg escapes; forward slashes need none.
    const std::string root_text = root().generic_string();
    const std::string escaped_root =
        replace_all(replace_all(root_text, "\\", "\\\\"), "\"", "\\\"");
    const std::string text = replace_all(reg_text, "@ROOT@", escaped_root);

    const std::regex named(
        R"re(^\s*"(BinName|BinFolder|ResourceFolder)"\s*=\s*"((?:[^"\\]|\\.)*)")re",
        std::regex::icase);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, named)) continue;
        const std::string target = unescape(m[2].str());
        if (target.rfind(root_text + "/absent/", 0) == 0 || target.rfind(root_text, 0) != 0)
            continue;
        const std::filesystem::path path(target);
        std::string kind = m[1].str();
        for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (kind == "binname") {
            std::filesystem::create_directories(path.parent_path());
            write_file(path, "");
        } else {
            std::filesystem::create_directories(path);
        }
    }
    write_file(file_, reg_export_bytes(text));
    env_.emplace("RAYDECK_REGISTRY", file_.string());
}

std::u16string RegistryFixture::path(const std::string& relative) const {
    return kiv::utf8_to_utf16(root().generic_string() + "/" + relative);
}

std::string reg_export_bytes(const std::string& utf8_text) {
    const std::string crlf = replace_all(replace_all(utf8_text, "\r\n", "\n"), "\n", "\r\n");
    std::string bytes = "\xFF\xFE";
    for (char16_t c : kiv::utf8_to_utf16(crlf)) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

}  // namespace testing_support
