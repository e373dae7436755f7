/*
 * Checks the platform helpers against real files, a real shared library and the clock, and the
 * path and number helpers against fixed texts. The file tests write into a scratch folder of their
 * own and pass its paths through `wide`, since the helpers take UTF-16. Failures are expected as
 * plain results such as false, zero or null.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "kiv_sys.h"
#include "kiv_text.h"
#include "raydecklive_loader.h"
#include "test_files.h"

using testing_support::ScratchDir;

namespace {

// Goes through UTF-8 because the native form of a path differs between systems.
std::u16string wide(const std::filesystem::path& path) {
    return kiv::utf8_to_utf16(path.u8string());
}

}  // namespace

TEST(SysFiles, KindsAndSizes) {
    ScratchDir dir;
    testing_support::write_file(dir / "ten.bin", "0123456789");
    testing_support::write_file(dir / "empty.bin", "");
    const std::u16string file = wide(dir / "ten.bin");
    const std::u16string folder = wide(dir.path());
    const std::u16string missing = wide(dir / "missing");

    EXPECT_TRUE(kiv::is_directory(folder));
    EXPECT_FALSE(kiv::is_directory(file));
    EXPECT_FALSE(kiv::is_directory(missing));

    EXPECT_TRUE(kiv::is_readable_file(file));
    EXPECT_FALSE(kiv::is_readable_file(folder));
    EXPECT_FALSE(kiv::is_readable_file(missing));

    EXPECT_EQ(kiv::file_size(file), 10u);
    EXPECT_EQ(kiv::file_size(wide(dir / "empty.bin")), 0u);
    // A missing file gives 0 just as an empty one does, so the size alone cannot tell them apart.
    EXPECT_EQ(kiv::file_size(missing), 0u);
}

TEST(SysFiles, NonAsciiPathsReachTheFileSystem) {
    ScratchDir dir;
    // C3 A9 is the UTF-8 form of U+00E9: the file is written under one form and looked up by the
    // other.
    testing_support::write_file(dir / "r\xC3\xA9sum\xC3\xA9.txt", "abc");
    const std::u16string path = wide(dir.path()) + u"/r\u00E9sum\u00E9.txt";
    EXPECT_TRUE(kiv::is_readable_file(path));
    EXPECT_EQ(kiv::file_size(path), 3u);
}

TEST(SysPaths, JoinAddsExactlyOneSeparator) {
    const std::u16string sep(1, kiv::kPathSeparator);
    EXPECT_EQ(kiv::join_path(u"a", u"b.txt"), u"a" + sep + u"b.txt");
    // The separator is added whatever the folder looks like: one that already ends in it gets a
    // second, and an empty one gives a path that starts with it.
    EXPECT_EQ(kiv::join_path(u"a" + sep, u"b.txt"), u"a" + sep + sep + u"b.txt");
    EXPECT_EQ(kiv::join_path(u"", u"b.txt"), sep + u"b.txt");
}

TEST(SysNumbers, ToIntReadsLikeTheCLibrary) {
    struct Case {
        const char16_t* text;
        std::int32_t value;
        std::size_t end;
    };
    // `end` is the index of the first character not read, counting leading blanks and the sign, so
    // two blanks and 11 give 4. Without any digit it is 0, even after a minus. Values out of range
    // stop at the nearest limit, but all their digits are still consumed.
    const Case cases[] = {
        {u"  11", 11, 4},
        {u"11abc", 11, 2},
        {u"11\\", 11, 2},
        {u"\t\n+7", 7, 4},
        {u"-3", -3, 2},
        {u"", 0, 0},
        {u"abc", 0, 0},
        {u"-", 0, 0},
        {u" 1 2", 1, 2},
        {u"2147483647", 2147483647, 10},
        {u"2147483648", 2147483647, 10},
        {u"-2147483648", -2147483647 - 1, 11},
        {u"-99999999999999999999", -2147483647 - 1, 21},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a call that leaves `end` unwritten is noticed.
        std::size_t end = 99;
        EXPECT_EQ(kiv::to_int(c.text, &end), c.value) << kiv::utf16_to_utf8(c.text);
        EXPECT_EQ(end, c.end) << kiv::utf16_to_utf8(c.text);
    }
    EXPECT_EQ(kiv::to_int(u"0x1F", nullptr, 16), 31);
    // Base 0 takes the base from the prefix: 0x means 16 and a leading 0 means 8, so 017 is 8 + 7
    // = 15.
    EXPECT_EQ(kiv::to_int(u"0x1F", nullptr, 0), 31);
    EXPECT_EQ(kiv::to_int(u"017", nullptr, 0), 15);
    EXPECT_EQ(kiv::to_int(u"0xg", nullptr, 16), 0);
    EXPECT_EQ(kiv::to_int(u"zz", nullptr, 36), 36 * 35 + 35);
}

TEST(SysNumbers, IntToTextIsDecimal) {
    EXPECT_EQ(kiv::int_to_text(-1), u"-1");
    EXPECT_EQ(kiv::int_to_text(0), u"0");
    // The smallest value has no positive counterpart in 32 bits, so printing it by negating first
    // would overflow.
    EXPECT_EQ(kiv::int_to_text(-2147483647 - 1), u"-2147483648");
}

TEST(SysSleep, WaitsAtLeastThatLong) {
    const auto start = std::chrono::steady_clock::now();
    kiv::sleep_ms(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(SharedLibrary, LoadsLooksUpAndCloses) {
#if defined(_WIN32)
    const char* const name = "/sceneapi_wrapper.dll";
#else
    const char* const name = "/libsceneapi_wrapper.so";
#endif
    const std::u16string path = kiv::utf8_to_utf16(std::string(SCENEAPI_BINARY_DIR) + name);
    kiv::SharedLibrary library = kiv::shared_library_load(path);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(kiv::shared_library_symbol(library, "getVersion"), nullptr);
    EXPECT_EQ(kiv::shared_library_symbol(library, "noSuchFunction"), nullptr);
    EXPECT_TRUE(kiv::shared_library_close(library));
}

TEST(SharedLibrary, FailuresAreNullOrTrue) {
    ScratchDir dir;
    testing_support::write_file(dir / "not_a_library.so", "just text");
    EXPECT_EQ(kiv::shared_library_load(wide(dir / "missing.so")), nullptr);
    EXPECT_EQ(kiv::shared_library_load(wide(dir / "not_a_library.so")), nullptr);
    EXPECT_EQ(kiv::shared_library_symbol(nullptr, "getVersion"), nullptr);
    // Closing null counts as success, so the result of a failed load can be closed without a
    // check.
    EXPECT_TRUE(kiv::shared_library_close(nullptr));
}
