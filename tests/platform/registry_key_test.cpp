// Registry keys through either backend: the registry itself on Windows, a .reg file elsewhere.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "registry_fixture.h"
#include "registry_key.h"

using kiv::RegistryKey;
using kiv::RegistryRoot;
using testing_support::RegistryFixture;

namespace {

const char* const kText =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin]\n"
    "\"Text\"=\"abc\"\n"
    "\"Number\"=dword:00001388\n";

}  // namespace

TEST(RegistryKey, ReadsRawBytesThatFitTheBuffer) {
    RegistryFixture fixture(kText);
    const RegistryKey key = RegistryKey::open(RegistryRoot::current_user, u"SOFTWARE\\Quorin\\");
    ASSERT_TRUE(key);

    // "abc" is three UTF-16 characters and the terminating NUL: 8 bytes.
    unsigned char buffer[16];
    // The fill shows which bytes read has written: after a value of 8 bytes, the ninth must still
    // be 0xEE.
    std::memset(buffer, 0xEE, sizeof buffer);
    // The size is exactly the value's length, and the name differs in case from the "Text" in the
    // file.
    ASSERT_TRUE(key.read(u"text", buffer, 8));
    const unsigned char abc[] = {'a', 0, 'b', 0, 'c', 0, 0, 0, 0xEE};
    EXPECT_EQ(std::memcmp(buffer, abc, sizeof abc), 0);

    std::memset(buffer, 0xEE, sizeof buffer);
    // One byte too few makes the read fail instead of cutting the value short, and the first byte
    // keeps its fill.
    EXPECT_FALSE(key.read(u"Text", buffer, 7));
    EXPECT_EQ(buffer[0], 0xEE);

    unsigned char number[4];
    ASSERT_TRUE(key.read(u"Number", number, 4));
    EXPECT_EQ(number[0], 0x88);
    EXPECT_EQ(number[1], 0x13);
    EXPECT_FALSE(key.read(u"Missing", buffer, sizeof buffer));

    EXPECT_FALSE(RegistryKey::open(RegistryRoot::local_machine, u"SOFTWARE\\Quorin"));
    EXPECT_FALSE(RegistryKey::open(RegistryRoot::current_user, u"SOFTWARE\\Quorin\\RayDeck 11"));
    // A default-constructed key is not open, so reading from it fails even for a name that exists
    // elsewhere.
    EXPECT_FALSE(RegistryKey().read(u"Text", buffer, sizeof buffer));
}
