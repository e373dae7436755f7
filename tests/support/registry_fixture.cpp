/*
 * Sets up a registry scenario from a text: fills in the scratch root, creates the files and
 * folders that the values name, writes the export file, and then lets the library see it by import
 * on Windows or through an environment variable elsewhere. Teardown depends on order. The
 * fixture's destructor body removes the keys while the scratch folder still exists, because the
 * removal file is written there; after that the members go in reverse, restoring the variable
 * before the folder is deleted.
 */
#include "registry_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <regex>
#include <sstream>
#if defined(_WIN32)
#include <process.h>
#endif

#include "kiv_text.h"

namespace testing_support {
namespace {

void set_env(const std::string& name, const std::optional<std::string>& value) {
#if defined(_WIN32)
    // On Windows an empty string removes the variable, so an empty value and no value have the
    // same effect there.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
#endif
}

// The search resumes behind the inserted text, so a replacement that contains the searched text,
// such as one backslash becoming two, does not loop forever. from must not be empty.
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
    // The old value is copied before set_env runs, because changing the environment can invalidate
    // the pointer from getenv. If the variable was not set, saved_ stays empty and the destructor
    // unsets it again.
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    set_env(name_, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_, saved_); }

std::string RegistryFixture::fixture_text(const std::string& file) {
    return read_file(std::filesystem::path(SCENEAPI_TEST_DATA_DIR) / "registry" / file);
}

RegistryFixture::RegistryFixture(const std::string& reg_text) : file_(dir_ / "registry.reg") {
    // Backslashes and quotes in the root would need the .reg escapes; forward slashes need none.
    const std::string root_text = root().generic_u8string();
    // Backslashes are doubled first; the other way round, the backslashes put before quotes would
    // be doubled as well.
    const std::string escaped_root =
        replace_all(replace_all(root_text, "\\", "\\\\"), "\"", "\\\"");
    const std::string text = replace_all(reg_text, "@ROOT@", escaped_root);

    // Group 1 is the value name and group 2 the quoted text, still escaped. The inner alternation
    // takes a backslash together with the character after it, so an escaped quote does not end the
    // match.
    const std::regex named(
        R"re(^\s*"(BinName|BinFolder|ResourceFolder)"\s*=\s*"((?:[^"\\]|\\.)*)")re",
        std::regex::icase);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, named)) continue;
        const std::string target = unescape(m[2].str());
        // rfind with position 0 is a prefix test. Targets that do not start with the root are not
        // created, and those below "/absent/" are left out on purpose, so @ROOT@/absent/bin is
        // named in the registry but missing on disk.
        if (target.rfind(root_text + "/absent/", 0) == 0 || target.rfind(root_text, 0) != 0)
            continue;
        const std::filesystem::path path = std::filesystem::u8path(target);
        std::string kind = m[1].str();
        // The pattern ignores case, so the captured name is lowered before it is compared. tolower
        // needs a value in the unsigned char range.
        for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // BinName names a file, which is made empty along with its parent folders; the other two
        // names are folders.
        if (kind == "binname") {
            std::filesystem::create_directories(path.parent_path());
            write_file(path, "");
        } else {
            std::filesystem::create_directories(path);
        }
    }
    write_file(file_, reg_export_bytes(text));
#if defined(_WIN32)
    import_registry_text(text, root());
#else
    // ScopedEnv cannot be copied, so it is built in place, once the file it points at has been
    // written.
    env_.emplace("RAYDECK_REGISTRY", file_.string());
#endif
}

RegistryFixture::~RegistryFixture() { remove_registry_keys(root()); }

#if defined(_WIN32)
namespace {

// Key deletions that reg.exe carries out when it imports them.
const char* const kRemoveKeys =
    "[-HKEY_CURRENT_USER\\SOFTWARE\\Quorin]\r\n\r\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorin]\r\n\r\n";

// The system's reg.exe, started directly (a command processor would double the cost); its exit
// code, -1 when it did not start.
int reg_import(const std::filesystem::path& file) {
    const wchar_t* system_root = _wgetenv(L"SystemRoot");
    const std::wstring reg =
        std::wstring(system_root ? system_root : L"C:\\Windows") + L"\\System32\\reg.exe";
    // The runtime joins the arguments with blanks and quotes nothing itself.
    const std::wstring quoted = L"\"" + file.wstring() + L"\"";
    // _P_WAIT makes the call return the exit code of the finished process. The first "reg" is the
    // program's own name, argument zero.
    return static_cast<int>(
        _wspawnl(_P_WAIT, reg.c_str(), L"reg", L"import", quoted.c_str(), nullptr));
}

void import_or_fail(const std::filesystem::path& file, const std::string& text) {
    write_file(file, reg_export_bytes(text));
    // Starting a process can fail now and then under load (Wine); that is retried, a failed
    // import is not.
    int code = -1;
    // errno is saved right after each attempt, before later calls can overwrite it.
    int error = 0;
    for (int attempt = 0; attempt < 3 && code == -1; ++attempt) {
        errno = 0;
        code = reg_import(file);
        error = errno;
    }
    // The failure is reported without leaving the function, so the fixture's destructor can still
    // go on to clean up.
    if (code != 0) {
        ADD_FAILURE() << "reg import " << file.u8string() << " exited with " << code << " (errno "
                      << error << ")";
    }
}

}  // namespace

void import_registry_text(const std::string& reg_text, const std::filesystem::path& folder) {
    // The deletions follow the header line.
    const std::size_t header_end = reg_text.find('\n');
    // The text is split behind its first newline so that the header stays first and the deletions
    // run before the new keys are added. A text without a newline is imported as it is, with no
    // deletions.
    const std::string text = header_end == std::string::npos
                                 ? reg_text
                                 : reg_text.substr(0, header_end + 1) + "\r\n" + kRemoveKeys +
                                       reg_text.substr(header_end + 1);
    import_or_fail(folder / "import.reg", text);
}

void remove_registry_keys(const std::filesystem::path& folder) {
    import_or_fail(folder / "clear.reg",
                   std::string(RegistryFixture::empty_text()) + "\r\n" + kRemoveKeys);
}
#else
void import_registry_text(const std::string&, const std::filesystem::path&) {}
void remove_registry_keys(const std::filesystem::path&) {}
#endif

std::u16string RegistryFixture::path(const std::string& relative) const {
    return kiv::utf8_to_utf16(root().generic_u8string() + "/" + relative);
}

std::string reg_export_bytes(const std::string& utf8_text) {
    // Going through plain LF first keeps an existing CRLF from becoming CR CR LF: "a\r\nb\n" turns
    // into "a\nb\n" and then "a\r\nb\r\n".
    const std::string crlf = replace_all(replace_all(utf8_text, "\r\n", "\n"), "\n", "\r\n");
    std::string bytes = "\xFF\xFE";
    for (char16_t c : kiv::utf8_to_utf16(crlf)) {
        // The low byte goes first, so 'A' (0x0041) is written as 41 00, in line with the FF FE
        // mark.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

}  // namespace testing_support
