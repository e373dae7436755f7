/*
 * Checks the UTF-8 and UTF-16 converters in three ways: tables of chosen cases, a slow reference
 * decoder built from sets of byte strings, and round trips over random texts. The tables also tie
 * is_utf8 and is_utf16 to the converters, since a case counts as well-formed exactly when its
 * expected result holds no U+FFFD. The random tests use fixed seeds, so a failure comes back on
 * the next run of the same build.
 */
#include "kiv_text.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

#include "random_texts.h"

namespace {

// The bytes end at the first zero byte, so a case cannot contain U+0000.
struct Utf8Case {
    const char* bytes;
    std::u16string utf16;
};

// The Unicode Standard's examples of maximal subparts, and the edges of table 3-7.
TEST(TextCodec, EachMaximalSubpartOfMalformedUtf8BecomesOneReplacement) {
    // In the long mixed case, F1 80 80, E1 80 and C2 are each a cut sequence and give one U+FFFD
    // apiece before the b, while the stray 80 and BF after the c start nothing and give one each.
    const Utf8Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
        {"\xE0\xA0", u"\uFFFD"},      // a cut three-byte sequence: one
        {"\xF0\x90\x80", u"\uFFFD"},  // a cut four-byte sequence: one
        {"\xF0\x90\x80z", u"\uFFFDz"},
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // overlong: E0 takes A0..BF only
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xF5\x80", u"\uFFFD\uFFFD"},
        {"\xFF", u"\uFFFD"},
        {"\x80\x80", u"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kiv::utf8_to_utf16(c.bytes), c.utf16) << testing::PrintToString(c.bytes);
        // Holds only while no case encodes U+FFFD itself: EF BF BD is well-formed, yet its result
        // would contain the replacement.
        EXPECT_EQ(kiv::is_utf8(c.bytes), c.utf16.find(u'\uFFFD') == std::u16string::npos)
            << testing::PrintToString(c.bytes);
    }
}

TEST(TextCodec, UnpairedSurrogatesBecomeOneReplacementEach) {
    const struct {
        std::u16string utf16;
        const char* utf8;
    } cases[] = {
        {u"", ""},
        {u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string{char16_t(0xD83D)}, "\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::u16string{u'x', char16_t(0xD83D), u'y'}, "x\xEF\xBF\xBDy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kiv::utf16_to_utf8(c.utf16), c.utf8);
        EXPECT_EQ(kiv::is_utf16(c.utf16),
                  std::string(c.utf8).find("\xEF\xBF\xBD") == std::string::npos);
    }
}

// A decoder written from the definition alone: at each place the longest well-formed sequence is
// taken, else the longest prefix of one (at least a byte) becomes U+FFFD. Prefixes of every
// encoded scalar value are known by enumeration, not by the table the converter uses.
class ReferenceDecoder {
  public:
    // Surrogates are skipped because they are not scalar values, so ED A0 never becomes a known
    // prefix and ED A0 80 decodes to three replacements.
    ReferenceDecoder() {
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            std::string bytes;
            kiv::append_utf8(bytes, c);
            for (std::size_t n = 1; n <= bytes.size(); ++n) prefixes_.insert(bytes.substr(0, n));
            whole_.insert(bytes);
        }
    }

    std::u16string decode(const std::string& bytes) const {
        std::u16string out;
        std::size_t i = 0;
        while (i < bytes.size()) {
            std::size_t prefix = 1;
            bool whole = false;
            // Lengths are tried from the longest down, so F0 90 80 7A matches at three bytes and
            // gives one U+FFFD, then z. When nothing matches, as for a lone 80, the prefix stays
            // at one byte and the loop still advances.
            for (std::size_t n = std::min<std::size_t>(4, bytes.size() - i); n >= 1; --n) {
                const std::string part = bytes.substr(i, n);
                // Must come before the prefix test, because prefixes_ holds the complete encodings
                // too.
                if (whole_.count(part)) {
                    prefix = n, whole = true;
                    break;
                }
                if (prefixes_.count(part)) {
                    prefix = n;
                    break;
                }
            }
            // The converter under test supplies the units of a whole sequence, so this decoder
            // decides only where the bytes are split and replaced.
            out += whole ? kiv::utf8_to_utf16(bytes.substr(i, prefix)) : u"\uFFFD";
            i += prefix;
        }
        return out;
    }

  private:
    std::unordered_set<std::string> prefixes_, whole_;
};

TEST(TextCodec, AgreesWithTheDefinitionOnRandomBytes) {
    const ReferenceDecoder reference;
    std::mt19937 rng(20270105);
    int malformed = 0;
    const int kStrings = 200000;
    for (int n = 0; n < kStrings; ++n) {
        const std::string bytes = kivtest::random_bytes(rng);
        const std::u16string utf16 = kiv::utf8_to_utf16(bytes);
        ASSERT_EQ(utf16, reference.decode(bytes)) << testing::PrintToString(bytes);
        ASSERT_TRUE(kiv::is_utf16(utf16));
        // Well-formed bytes come back unchanged, and only they.
        ASSERT_EQ(kiv::utf16_to_utf8(utf16) == bytes, kiv::is_utf8(bytes))
            << testing::PrintToString(bytes);
        malformed += !kiv::is_utf8(bytes);
    }
    RecordProperty("strings", kStrings);
    RecordProperty("malformed", malformed);
    std::printf("%d random byte strings, %d of them malformed\n", kStrings, malformed);
}

TEST(TextCodec, WellFormedUtf16RoundTripsAndEveryResultIsUtf8) {
    std::mt19937 rng(1536512);
    for (int n = 0; n < 200000; ++n) {
        const std::u16string units = kivtest::random_units(rng);
        const std::string utf8 = kiv::utf16_to_utf8(units);
        ASSERT_TRUE(kiv::is_utf8(utf8));
        // An unpaired D83D comes back as U+FFFD and so differs, while a U+FFFD already in the
        // input comes back unchanged.
        ASSERT_EQ(kiv::utf8_to_utf16(utf8) == units, kiv::is_utf16(units));
    }
}

}  // namespace
