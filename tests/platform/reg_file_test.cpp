/*
 * Feeds registry export texts held in memory to RegFile::parse and checks the keys, values and
 * problem reports that come out. Each test hands parse an empty problems vector to fill, then
 * looks keys up with find_key and compares raw bytes, mostly through has_value, with utf16z
 * building the bytes expected of a text value. The inputs run from a well-formed sample in several
 * encodings to bad lines, foreign bytes, removal lines and keys at or beyond the size limits. The
 * tests share only constants and helpers, so they do not depend on their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reg_file.h"
#include "registry_fixture.h"

using kiv::RegFile;
using kiv::RegistryRoot;

namespace {

const RegistryRoot kUser = RegistryRoot::current_user;
const RegistryRoot kMachine = RegistryRoot::local_machine;

// Low byte first, then high byte, then two zero bytes as terminator: u"yes" gives 79 00 65 00 73
// 00 00 00. An empty text still gives the two zero bytes.
RegFile::Data utf16z(const std::u16string& text) {
    RegFile::Data bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// The value's bytes, or the text "missing".
testing::AssertionResult has_value(const RegFile& file, RegistryRoot root,
                                   const std::u16string& key, const std::u16string& name,
                                   const RegFile::Data& expected) {
    // Key, value and data are checked in turn, so a failure names the first step that went wrong
    // and no null pointer is followed.
    const RegFile::Key* k = file.find_key(root, key);
    if (!k) return testing::AssertionFailure() << "key missing";
    const RegFile::Data* data = k->value(name);
    if (!data) return testing::AssertionFailure() << "value missing";
    if (*data != expected) return testing::AssertionFailure() << "data differs";
    return testing::AssertionSuccess();
}

// Covers each value form once or more: escaped backslashes and quotes, a dword, a hex list
// continued on the next line by a trailing backslash, hex(2), the default value written as @, and
// an empty text. The last key line ends in a backslash that lookups need not repeat.
const char* const kSample =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "; a comment\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 11]\n"
    "\"BinName\"=\"C:\\\\Programs\\\\RayDeck 11\\\\bin\\\\RayDeck.exe\"\n"
    "\"Quoted\"=\"say \\\"hi\\\"\"\n"
    "\"TetherPort\"=dword:00001388\n"
    "\"Blob\"=hex:01,02,\\\n"
    "  03,ff\n"
    "\"Expand\"=hex(2):41,00,00,00\n"
    "@=\"default\"\n"
    "\"Empty\"=\"\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorin\\]\n"
    "\"RayDeckVersion\"=\"RayDeck 12\"\n";

}  // namespace

TEST(RegFile, ReadsWhatRegExportWritesInEveryEncoding) {
    const std::string utf8 = kSample;
    // Plain UTF-8, UTF-8 behind a byte order mark, and the bytes reg_export_bytes makes of the
    // same text must all give the same values.
    const std::string encodings[] = {utf8, "\xEF\xBB\xBF" + utf8,
                                     testing_support::reg_export_bytes(utf8)};
    for (const std::string& bytes : encodings) {
        std::vector<std::string> problems;
        const RegFile file = RegFile::parse(bytes, problems);
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty vector.
        EXPECT_TRUE(problems.empty()) << problems.front();
        const std::u16string key = u"SOFTWARE\\Quorin\\RayDeck 11";
        EXPECT_TRUE(has_value(file, kUser, key, u"BinName",
                              utf16z(u"C:\\Programs\\RayDeck 11\\bin\\RayDeck.exe")));
        EXPECT_TRUE(has_value(file, kUser, key, u"Quoted", utf16z(u"say \"hi\"")));
        // A dword is kept low byte first: 00001388 becomes 88 13 00 00.
        EXPECT_TRUE(has_value(file, kUser, key, u"TetherPort", {0x88, 0x13, 0, 0}));
        EXPECT_TRUE(has_value(file, kUser, key, u"Blob", {1, 2, 3, 0xFF}));
        // The bytes of hex(2) are taken as they stand. They already include the terminator, so
        // none is added.
        EXPECT_TRUE(has_value(file, kUser, key, u"Expand", {0x41, 0, 0, 0}));
        EXPECT_TRUE(has_value(file, kUser, key, u"", utf16z(u"default")));
        EXPECT_TRUE(has_value(file, kUser, key, u"Empty", {0, 0}));
        EXPECT_TRUE(has_value(file, kMachine, u"SOFTWARE\\Quorin", u"RayDeckVersion",
                              utf16z(u"RayDeck 12")));
    }
}

TEST(RegFile, NamesIgnoreCaseAndFoldersOfKeysExist) {
    std::vector<std::string> problems;
    const RegFile file = RegFile::parse(kSample, problems);
    EXPECT_TRUE(has_value(file, kUser, u"software\\QUORIN\\raydeck 11\\", u"binname",
                          utf16z(u"C:\\Programs\\RayDeck 11\\bin\\RayDeck.exe")));
    // Only the deepest key has a line of its own under this root. Its parents must be found as
    // well, and an empty path means the root itself.
    EXPECT_NE(file.find_key(kUser, u"SOFTWARE\\Quorin\\"), nullptr);
    EXPECT_NE(file.find_key(kUser, u"SOFTWARE"), nullptr);
    EXPECT_NE(file.find_key(kUser, u""), nullptr);
    // The start of a key's name is no match, and the same path under the other root is a different
    // key.
    EXPECT_EQ(file.find_key(kUser, u"SOFTWARE\\Quorin\\RayDeck 1"), nullptr);
    EXPECT_EQ(file.find_key(kMachine, u"SOFTWARE\\Quorin\\RayDeck 11"), nullptr);
    EXPECT_EQ(file.find_key(kUser, u"SOFTWARE\\Quorin\\RayDeck 11")->value(u"Missing"), nullptr);
}

TEST(RegFile, BadLinesAreSkippedAndNamed) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\"Early\"=\"before any key\"\r\n"  // 2
        "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin]\r\n"
        "\"Good\"=\"yes\"\r\n"
        "\"Open\"=\"no closing quote\r\n"  // 5
        "\"Long\"=dword:123456789\r\n"     // 6
        "\"Word\"=qword:1\r\n"             // 7
        "\"Bytes\"=hex:1,zz\r\n"           // 8
        "NoQuotes=1\r\n"                   // 9
        "\"NoEquals\" \"x\"\r\n"           // 10
        "[HKEY_CURRENT_USER\\Broken\r\n"   // 11
        "[HKEY_NOWHERE\\SOFTWARE]\r\n"     // 12
        "\"Skipped\"=\"under an unknown root\"\r\n"
        "[HKEY_USERS\\.DEFAULT]\r\n"
        "\"Ignored\"=\"a root that is not read\"\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin]\r\n"
        "\"Short\"=dword:1\r\n";
    std::vector<std::string> problems;
    const RegFile file = RegFile::parse(text, problems);
    ASSERT_EQ(problems.size(), 9u);
    const char* const lines[] = {"line 2:", "line 5:",  "line 6:",  "line 7:", "line 8:",
                                 "line 9:", "line 10:", "line 11:", "line 12:"};
    for (std::size_t i = 0; i < problems.size(); ++i) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix check.
        EXPECT_EQ(problems[i].rfind(lines[i], 0), 0u) << problems[i];
    }
    const std::u16string key = u"SOFTWARE\\Quorin";
    EXPECT_TRUE(has_value(file, kUser, key, u"Good", utf16z(u"yes")));
    EXPECT_TRUE(has_value(file, kUser, key, u"Short", {1, 0, 0, 0}));
    // A bad line leaves nothing behind, not even the part that could be read, such as the 1 before
    // zz in Bytes.
    for (const char16_t* name : {u"Early", u"Open", u"Long", u"Word", u"Bytes"}) {
        EXPECT_EQ(file.find_key(kUser, key)->value(name), nullptr);
    }
}

TEST(RegFile, ForeignBytesGiveNoKeysAndOneProblem) {
    // An empty file, a key line without the header before it, UTF-16 with a big-endian mark, and
    // UTF-16 without a mark. The explicit lengths keep the zero bytes, at which a string made from
    // the literal alone would end.
    const std::string inputs[] = {"", "garbage\n[HKEY_CURRENT_USER\\SOFTWARE]\n",
                                  std::string("\xFE\xFF\0W", 4), std::string("W\0i\0n\0", 6)};
    for (const std::string& bytes : inputs) {
        std::vector<std::string> problems;
        const RegFile file = RegFile::parse(bytes, problems);
        EXPECT_EQ(problems.size(), 1u);
        EXPECT_EQ(file.find_key(kUser, u"SOFTWARE"), nullptr);
    }
}

TEST(RegFile, RemovalLinesTakeKeysAndValuesAway) {
    // RayDeck 11 has to go together with Sub below it, while its siblings stay. In character order
    // '!' and '0' come before the backslash and ']' right after it, so the sibling names lie on
    // both sides of the subkey paths. The name ending in ]x also shows that a key line runs to its
    // last bracket, not its first.
    const std::string text =
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 11\\Sub]\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 110]\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 11!]\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 11]x]\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin]\n"
        "\"Gone\"=\"x\"\n"
        "\"Gone\"=-\n"
        "[-HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 11]\n"
        "\"AfterRemoval\"=\"ignored\"\n";
    std::vector<std::string> problems;
    const RegFile file = RegFile::parse(text, problems);
    // The value line after the removal is dropped silently, unlike a value before any key, which
    // is a problem.
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(file.find_key(kUser, u"SOFTWARE\\Quorin\\RayDeck 11"), nullptr);
    EXPECT_EQ(file.find_key(kUser, u"SOFTWARE\\Quorin\\RayDeck 11\\Sub"), nullptr);
    // Keys that only share the removed key's name as their start stay.
    for (const char16_t* kept : {u"RayDeck 110", u"RayDeck 11!", u"RayDeck 11]x"}) {
        EXPECT_NE(file.find_key(kUser, u"SOFTWARE\\Quorin\\" + std::u16string(kept)), nullptr);
    }
    EXPECT_EQ(file.find_key(kUser, u"SOFTWARE\\Quorin")->value(u"Gone"), nullptr);
}

namespace {

// A key line of `levels` names of `length` characters each below HKEY_CURRENT_USER.
std::string deep_key(int levels, std::size_t length) {
    std::string path = "[HKEY_CURRENT_USER";
    for (int i = 0; i < levels; ++i) path += "\\" + std::string(length, 'k');
    return path + "]\n";
}

// The path that finds what deep_key writes, without the root: deep_path(3, 1) is k\k\k. The
// separator goes only between names, since a path does not start with one.
std::u16string deep_path(int levels, std::size_t length) {
    std::u16string path;
    for (int i = 0; i < levels; ++i) path += (i ? u"\\" : u"") + std::u16string(length, u'k');
    return path;
}

}  // namespace

// The registry's own limits: a key name of at most 255 characters, at most 512 levels. A key
// beyond them is a bad line; the keys before and after it are read.
TEST(RegFile, KeysBeyondTheRegistrysLimitsAreBadLines) {
    struct Case {
        int levels;
        std::size_t length;
        bool read;
    };
    // Both limits are tried on either side: 255 against 256 characters, 512 against 513 levels.
    // The last case has few levels but names far too long.
    for (const Case c : {Case{1, 255, true}, Case{1, 256, false}, Case{512, 1, true},
                         Case{513, 1, false}, Case{3, 4000, false}}) {
        const std::string text =
            "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Before]\n" +
            deep_key(c.levels, c.length) + "[HKEY_CURRENT_USER\\After]\n\"v\"=\"1\"\n";
        std::vector<std::string> problems;
        const RegFile file = RegFile::parse(text, problems);
        const std::string what = std::to_string(c.levels) + " x " + std::to_string(c.length);
        EXPECT_EQ(file.find_key(kUser, deep_path(c.levels, c.length)) != nullptr, c.read) << what;
        EXPECT_EQ(problems.size(), c.read ? 0u : 1u) << what;
        if (!c.read) {
            EXPECT_EQ(problems.front().rfind("line 3: ", 0), 0u) << problems.front();
        }
        EXPECT_NE(file.find_key(kUser, u"Before"), nullptr) << what;
        EXPECT_TRUE(has_value(file, kUser, u"After", u"v", utf16z(u"1"))) << what;
    }
}

// What the parsed registry may hold is bounded, well below what a file at the size limit could
// make of deep keys: past it the file gives no keys and one problem.
TEST(RegFile, RegistryBeyondItsBudgetGivesNoKeysAndOneProblem) {
    std::string text = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Early]\n";
    // Each line is within the limits and adds 512 keys of up to 130,000 characters each.
    for (int i = 0; i < 2; ++i)
        text += "[HKEY_CURRENT_USER\\" + std::to_string(i) + deep_key(511, 254).substr(18);
    std::vector<std::string> problems;
    const RegFile file = RegFile::parse(text, problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems.front().find("more than"), std::string::npos) << problems.front();
    // Early stands before the lines that break the budget, yet it is gone too: the result is
    // empty, not partial.
    EXPECT_EQ(file.find_key(kUser, u"Early"), nullptr);
}
