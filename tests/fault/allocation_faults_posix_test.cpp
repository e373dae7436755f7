// Allocation failures while a scene file opens: whichever allocation fails, the open fails with
// std::bad_alloc and leaves no file descriptor behind. The test program's operator new fails on
// request; it is otherwise the ordinary allocator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "LightFileFactory.h"
#include "test_files.h"

namespace {

// The number of allocations still allowed before one fails; negative: none fails.
long g_allocations_left = -1;

void* allocate(std::size_t size) {
    if (g_allocations_left == 0) {
        g_allocations_left = -1;
        throw std::bad_alloc();
    }
    if (g_allocations_left > 0) --g_allocations_left;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST(AllocationFaults, FailedOpenLeavesNoDescriptor) {
    testing_support::ScratchDir dir;
    const std::string path = (dir / "scene.rds").string();
    // Each allocation of the open in turn fails, until the open needs no more than allowed.
    for (long allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 1000) << "the open never succeeded";
        const std::size_t before = open_descriptors();
        bool opened = false;
        try {
            g_allocations_left = allowed;
            kiv::LightFileFactory factory(path);
            g_allocations_left = -1;
            opened = true;
        } catch (const std::bad_alloc&) {
        }
        g_allocations_left = -1;
        EXPECT_EQ(open_descriptors(), before) << "allocation " << allowed << " failed";
        if (opened) break;
    }
}
