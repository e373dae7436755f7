#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kiv_sys.h"
#include "kiv_text.h"
#include "registry_fixture.h"
#include "sceneapi_wrapper.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime: the size that was asked for when the block was allocated.
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

using testing_support::RegistryFixture;

namespace {

// The text's allocation is exactly its length plus the NUL (checked where the allocator tells).
void expect_allocation_of(const char* text, std::size_t length) {
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), length);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__sanitizer_get_allocated_size(text), length + 1);
#endif
}

std::string native(std::u16string path) {
    for (char16_t& c : path) {
        if (c == u'/') c = kiv::kPathSeparator;
    }
    return kiv::utf16_to_utf8(path);
}

}  // namespace

TEST(FindResourcePath, JoinsTheResourceFolderAndTheSettingsFile) {
    RegistryFixture registry(RegistryFixture::fixture_text("roots_newer_machine.reg"));
    const std::string expected =
        native(registry.path("user/RayDeck 11/resources/RD11Settings.xml"));
    char* text = findResourcePath(11);
    expect_allocation_of(text, expected.size());
    EXPECT_EQ(std::string(text), expected);
    freeMemory(text);

    // Exactly the version asked for: 12 lies under the other root.
    text = findResourcePath(12);
    EXPECT_EQ(std::string(text),
              native(registry.path("machine/RayDeck 12/resources/RD12Settings.xml")));
    freeMemory(text);
}

TEST(FindResourcePath, WithoutInstallationTheBareFileName) {
    RegistryFixture registry(RegistryFixture::fixture_text("roots_newer_machine.reg"));
    char* text = findResourcePath(13);
    expect_allocation_of(text, std::strlen("RD13Settings.xml"));
    EXPECT_STREQ(text, "RD13Settings.xml");
    freeMemory(text);
}
