// Registry faults: values of an installation that are missing, too long or of the wrong type, and
// registry files that cannot be used. The host sees a settings path, or the bare file name when
// there is no usable installation; it never sees a crash or bytes beyond a value.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "install_registry.h"
#include "kiv_sys.h"
#include "kiv_text.h"
#include "registry_fixture.h"
#include "sceneapi_wrapper.h"
#include "stream_redirect.h"

using testing_support::RegistryFixture;

namespace {

// The bytes of a text as a .reg hex list of UTF-16LE units, without a terminating NUL.
std::string utf16_hex(const std::string& utf8) {
    std::string hex;
    char byte[4];
    for (char16_t c : kiv::utf8_to_utf16(utf8)) {
        for (int shift : {0, 8}) {
            std::snprintf(byte, sizeof byte, "%02x,", (c >> shift) & 0xFF);
            hex += byte;
        }
    }
    if (!hex.empty()) hex.pop_back();
    return hex;
}

std::string host_settings_path() {
    char* text = findResourcePath(11);
    std::string path = text ? text : "<null>";
    freeMemory(text);
    return path;
}

struct BadValue {
    const char* what;
    // The value lines of "RayDeck 11"; @RES@ is its resource folder, @RESHEX@ that folder as a
    // UTF-16LE hex list without NUL, @EXE@ its executable.
    const char* values;
    bool installation_found;
};

std::ostream& operator<<(std::ostream& os, const BadValue& v) { return os << v.what; }

class BadRegistryValue : public testing::TestWithParam<BadValue> {};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST_P(BadRegistryValue, GivesTheBareSettingsFileOrTheFolderItNames) {
    const BadValue& v = GetParam();
    testing_support::ScratchDir scratch;
    const std::string root = scratch.path().generic_string();
    const std::string resources = root + "/resources";
    const std::string exe = root + "/bin/RayDeck.exe";
    std::filesystem::create_directories(resources);
    std::filesystem::create_directories(root + "/bin");
    testing_support::write_file(exe, "");

    std::string values = replace_all(v.values, "@RESHEX@", utf16_hex(resources));
    values = replace_all(values, "@RES@", resources);
    values = replace_all(values, "@EXE@", exe);
    RegistryFixture fixture(RegistryFixture::empty_text() +
                            "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 11]\r\n" + values);

    std::string expected = "RD11Settings.xml";
    if (v.installation_found) {
        expected = resources + "/" + expected;
        for (char& c : expected) {
            if (c == '/') c = static_cast<char>(kiv::kPathSeparator);
        }
    }
    EXPECT_EQ(host_settings_path(), expected);
    EXPECT_EQ(kiv::InstallRegistry::instance().find_install_key(11, 11).has_value(),
              v.installation_found);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadRegistryValue,
    testing::Values(
        BadValue{"whole", "\"BinName\"=\"@EXE@\"\r\n\"ResourceFolder\"=\"@RES@\"\r\n", true},
        BadValue{"resource folder missing", "\"BinName\"=\"@EXE@\"\r\n", false},
        BadValue{"resource folder empty", "\"BinName\"=\"@EXE@\"\r\n\"ResourceFolder\"=\"\"\r\n",
                 false},
        BadValue{"resource folder a number",
                 "\"BinName\"=\"@EXE@\"\r\n\"ResourceFolder\"=dword:00000001\r\n", false},
        BadValue{"resource folder of an odd byte count",
                 "\"BinName\"=\"@EXE@\"\r\n\"ResourceFolder\"=hex:2f,00,74\r\n", false},
        // A text stored without its NUL ends where its bytes end.
        BadValue{"resource folder without NUL",
                 "\"BinName\"=\"@EXE@\"\r\n\"ResourceFolder\"=hex:@RESHEX@\r\n", true},
        // A list of texts reads as its first text.
        BadValue{"resource folder a text list",
                 "\"BinName\"=\"@EXE@\"\r\n\"ResourceFolder\"=hex(7):@RESHEX@,00,00,41,00,00,00,"
                 "00,00\r\n",
                 true},
        BadValue{"executable a number",
                 "\"BinName\"=dword:00000001\r\n\"ResourceFolder\"=\"@RES@\"\r\n", false},
        BadValue{"executable missing", "\"ResourceFolder\"=\"@RES@\"\r\n", false},
        BadValue{"values deleted",
                 "\"BinName\"=\"@EXE@\"\r\n\"ResourceFolder\"=\"@RES@\"\r\n\"BinName\"=-\r\n",
                 false}));

// The lookups on a chosen installation take 259 characters: a longer resource folder reads as
// missing for the settings path, though the installation itself was chosen with it.
TEST(RegistryFaults, ResourceFolderTooLongForTheLookup) {
    testing_support::ScratchDir scratch;
    std::string folder = scratch.path().generic_string();
    while (folder.size() < 300) folder += "/" + std::string(50, 'r');
    std::filesystem::create_directories(folder);
    const std::string exe = scratch.path().generic_string() + "/RayDeck.exe";
    testing_support::write_file(exe, "");
    RegistryFixture fixture(RegistryFixture::empty_text() +
                            "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 11]\r\n\"BinName\"=\"" +
                            exe + "\"\r\n\"ResourceFolder\"=\"" + folder + "\"\r\n");
    EXPECT_TRUE(kiv::InstallRegistry::instance().find_install_key(11, 11));
    EXPECT_EQ(host_settings_path(), "RD11Settings.xml");
}

// Ports of the wrong type: a number too wide for four bytes is read as text, and a text without
// digits gives port 0, which no connection accepts, rather than stray bytes.
TEST(RegistryFaults, PortsOfTheWrongTypeGiveDefinedNumbers) {
    testing_support::ScratchDir scratch;
    const std::string root = scratch.path().generic_string();
    std::filesystem::create_directories(root + "/resources");
    testing_support::write_file(root + "/RayDeck.exe", "");
    RegistryFixture fixture(
        RegistryFixture::empty_text() + "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 11]\r\n" +
        "\"BinName\"=\"" + root + "/RayDeck.exe\"\r\n\"ResourceFolder\"=\"" + root +
        "/resources\"\r\n\"TetherPort\"=hex(b):88,13,00,00,00,00,00,00\r\n"
        "\"TetherMaxPort\"=hex:35,00,30,00,31,00\r\n");
    int first = -1, last = -1;
    EXPECT_EQ(kiv::InstallRegistry::instance().read_tether_ports(11, 11, first, last), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 501);
}

#ifndef _WIN32
// Registry files (the stand-in for the registry elsewhere than on Windows) that cannot be used are
// reported on the standard error stream and read as an empty registry.
TEST(RegistryFaults, UnusableRegistryFilesReadAsEmpty) {
    testing_support::ScratchDir scratch;
    const auto big = scratch / "big.reg";
    testing_support::write_file(big, std::string(16 * 1024 * 1024 + 1, ';'));
    const auto garbage = scratch / "garbage.reg";
    testing_support::write_file(garbage, std::string("\x00\xff\x13 not a registry", 19));
    const struct {
        std::filesystem::path file;
        const char* report;
    } cases[] = {
        {scratch / "missing.reg", "cannot be read"},
        {scratch.path(), "is not a file"},
        {big, "is larger than 16 MiB"},
        {garbage, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        const testing_support::ScopedEnv env("RAYDECK_REGISTRY", c.file.string());
        {
            testing_support::StreamRedirect err(2, scratch / "stderr.txt");
            EXPECT_EQ(host_settings_path(), "RD11Settings.xml");
        }
        const std::string report = testing_support::read_file(scratch / "stderr.txt");
        EXPECT_NE(report.find("registry file " + c.file.string() + ": " + c.report),
                  std::string::npos)
            << report;
    }
}
#endif
