#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "install_registry.h"
#include "kiv_text.h"
#include "registry_fixture.h"
#include "registry_key.h"

using kiv::InstallRegistry;
using testing_support::RegistryFixture;

namespace {

const InstallRegistry& registry() { return InstallRegistry::instance(); }

struct Choice {
    const char* fixture;
    int min, max;
    const char* installation;  // the folder below the root whose resources are chosen; "" for none
    int version;
};

std::ostream& operator<<(std::ostream& os, const Choice& c) {
    return os << c.fixture << " " << c.min << ".." << c.max;
}

class InstallChoice : public testing::TestWithParam<Choice> {};

}  // namespace

TEST_P(InstallChoice, PicksTheInstallation) {
    const Choice& c = GetParam();
    RegistryFixture fixture(RegistryFixture::fixture_text(c.fixture));
    const std::u16string expected =
        *c.installation ? fixture.path(std::string(c.installation) + "/resources") : u"";
    EXPECT_EQ(kiv::utf16_to_utf8(registry().read_resource_folder(c.min, c.max)),
              kiv::utf16_to_utf8(expected));

    int version = -1;
    const std::u16string bin_folder = registry().read_bin_folder(c.min, c.max, version);
    EXPECT_EQ(version, *c.installation ? c.version : -1);
    if (*c.installation) {
        EXPECT_EQ(bin_folder, fixture.path(std::string(c.installation) + "/bin"));
        EXPECT_EQ(registry().read_bin_name(c.min, c.max),
                  fixture.path(std::string(c.installation) + "/bin/RayDeck.exe"));
        const auto key = registry().find_install_key(c.min, c.max);
        ASSERT_TRUE(key);
        EXPECT_TRUE(key->key.is_open());
        EXPECT_EQ(key->version, c.version);
    } else {
        EXPECT_TRUE(bin_folder.empty());
        EXPECT_TRUE(registry().read_bin_name(c.min, c.max).empty());
        EXPECT_FALSE(registry().find_install_key(c.min, c.max));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, InstallChoice,
    testing::Values(
        // Equal versions: the current user's; a newer one wins wherever it is.
        Choice{"roots_equal.reg", 5, 20, "user/RayDeck 11", 11},
        Choice{"roots_newer_machine.reg", 5, 20, "machine/RayDeck 12", 12},
        Choice{"roots_newer_machine.reg", 5, 11, "user/RayDeck 11", 11},
        // The newest key is skipped when its executable is missing.
        Choice{"newest_without_executable.reg", 5, 20, "RayDeck 11", 11},
        Choice{"newest_without_executable.reg", 12, 12, "", 0},
        // The active path (13) counts only in range; then the version value (10), then the scan.
        Choice{"active_and_version.reg", 7, 13, "RayDeck 13", 13},
        Choice{"active_and_version.reg", 7, 12, "RayDeck 10", 10},
        Choice{"active_and_version.reg", 11, 12, "RayDeck 12", 12},
        // A version text without blank or digits fails, though the key it names is valid.
        Choice{"version_without_digits.reg", 5, 20, "RayDeck 9", 9},
        Choice{"version_without_digits.reg", 5, 8, "", 0},
        // Scanning from the maximum down; a reversed range finds nothing.
        Choice{"scan_only.reg", 5, 20, "RayDeck 12", 12},
        Choice{"scan_only.reg", 5, 11, "RayDeck 10", 10}, Choice{"scan_only.reg", 9, 9, "", 0},
        Choice{"scan_only.reg", 12, 8, "", 0},
        // Ranges of any width cost no more than the installation keys that exist.
        Choice{"scan_only.reg", 7, 100000, "RayDeck 12", 12},
        Choice{"scan_only.reg", INT_MIN, INT_MAX, "RayDeck 12", 12},
        Choice{"scan_only.reg", INT_MIN, 9, "RayDeck 8", 8},
        // Only a key named "RayDeck " and the version's decimal form counts, in any case of the
        // letters; a key below one (RayDeck 10\Sub) does not make it an installation.
        Choice{"scan_key_names.reg", 5, 20, "raydeck 9", 9},
        Choice{"scan_key_names.reg", 10, 20, "", 0},
        Choice{"scan_key_names.reg", INT_MIN, 0, "", 0}));

#ifndef _WIN32
// Each lookup reads the registry file once, however many keys it opens, and the same lookup
// again reads the file again (it may have changed).
TEST(InstallRegistry, OneLookupReadsTheRegistryFileOnce) {
    RegistryFixture fixture(RegistryFixture::fixture_text("scan_only.reg"));
    struct Range {
        int min, max;
    };
    for (const Range r : {Range{7, 20}, Range{7, 100000}, Range{INT_MIN, INT_MAX}, Range{30, 40}}) {
        const std::size_t before = kiv::registry_file_reads();
        int first = -1, last = -1;
        registry().read_tether_ports(r.min, r.max, first, last);
        EXPECT_EQ(kiv::registry_file_reads() - before, 1u) << r.min << ".." << r.max;
        registry().read_resource_folder(r.min, r.max);
        EXPECT_EQ(kiv::registry_file_reads() - before, 2u) << r.min << ".." << r.max;
    }
}
#endif

TEST(InstallRegistry, NoRegistryFindsNothing) {
    RegistryFixture fixture(RegistryFixture::empty_text());
    int first = -1, last = -1;
    EXPECT_EQ(registry().read_tether_ports(5, 20, first, last), -3);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    EXPECT_TRUE(registry().read_resource_folder(5, 20).empty());
}

TEST(InstallRegistry, TetherPortsAsNumbersOrTexts) {
    RegistryFixture fixture(RegistryFixture::fixture_text("ports.reg"));
    struct Case {
        int version;
        int result, first, last;
    };
    const Case cases[] = {
        {5, 0, 5000, 5010},  // two dwords
        {6, 0, 5000, 5010},  // two decimal texts
        {7, -1, 5000, -1},   // the last port missing
        {8, 0, '7', '8'},    // one-character texts fit the number read, as on Windows
        {9, -2, -1, -1},     // no ports
        {10, -1, 5000, -1},  // a number, then a text that the number read cannot take
        {20, -3, -1, -1},    // no installation
    };
    for (const Case& c : cases) {
        int first = -1, last = -1;
        EXPECT_EQ(registry().read_tether_ports(c.version, c.version, first, last), c.result)
            << c.version;
        EXPECT_EQ(first, c.first) << c.version;
        EXPECT_EQ(last, c.last) << c.version;
    }
}

TEST(InstallRegistry, ValuesLargerThanTheirBufferCountAsMissing) {
    // While choosing, a value may take 2048 bytes: 1023 characters and the NUL. The lookups on the
    // chosen key take 520 bytes: 259 characters and the NUL.
    RegistryFixture scratch(RegistryFixture::empty_text());
    const std::string root = scratch.root().generic_string();
    // A path below the root of exactly `length` characters, in names short enough for any system.
    auto path_of_length = [&](std::size_t length, char fill) {
        std::string path = root;
        while (path.size() < length) {
            const std::size_t left = length - path.size();
            if (left == 1) {
                path += fill;
            } else {
                path += '/';
                path += std::string(std::min<std::size_t>(100, left - 1), fill);
            }
        }
        return path;
    };
    const std::string fits = path_of_length(259, 'f');
    const std::string too_long = path_of_length(260, 't');
    const std::string exe = path_of_length(1023, 'e');
    const std::string exe_too_long = path_of_length(1024, 'x');
    ASSERT_EQ(fits.size(), 259u);
    ASSERT_EQ(exe_too_long.size(), 1024u);
    for (const std::string& file : {exe, exe_too_long}) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        testing_support::write_file(file, "");
    }
    std::filesystem::create_directories(fits);
    std::filesystem::create_directories(too_long);

    auto registry_text = [&](const std::string& bin_name, const std::string& resources) {
        return RegistryFixture::empty_text() +
               "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 11]\r\n"
               "\"BinName\"=\"" +
               bin_name +
               "\"\r\n"
               "\"BinFolder\"=\"" +
               too_long +
               "\"\r\n"
               "\"ResourceFolder\"=\"" +
               resources + "\"\r\n";
    };
    {
        RegistryFixture fixture(registry_text(exe, fits));
        EXPECT_EQ(kiv::utf16_to_utf8(registry().read_resource_folder(11, 11)), fits);
        int version = -1;
        EXPECT_TRUE(registry().read_bin_folder(11, 11, version).empty());
        EXPECT_EQ(version, 11);
        EXPECT_TRUE(registry().read_bin_name(11, 11).empty());
    }
    {
        RegistryFixture fixture(registry_text(exe, too_long));
        EXPECT_TRUE(registry().find_install_key(11, 11));
        EXPECT_TRUE(registry().read_resource_folder(11, 11).empty());
    }
    {
        RegistryFixture fixture(registry_text(exe_too_long, fits));
        EXPECT_FALSE(registry().find_install_key(11, 11));
    }
}

TEST(InstallRegistry, VersionFromPath) {
    struct Case {
        const char16_t* path;
        int version;
    };
    const Case cases[] = {
        {u"C:\\Programs\\RayDeck 11\\", 11},
        {u"C:\\Programs\\RayDeck 11\\bin", 11},
        {u"C:\\Programs\\RayDeck 11", 11},
        {u"/opt/RayDeck 12/", 12},
        {u"C:/Programs\\RayDeck 11\\", 11},             // the last forward slash counts first
        {u"C:\\Programs\\RayDeck 11\\RayDeck.exe", 0},  // the last letter is in the file name
        {u"C:\\RayDeck\\11", -1},                       // the separator is where the number starts
        {u"RayDeck 11", -1},                            // no separator
        {u"C:\\Progs\\11\\", -1},                       // none of the letters
        {u"", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstallRegistry::version_from_path(c.path), c.version)
            << kiv::utf16_to_utf8(c.path);
    }
}
