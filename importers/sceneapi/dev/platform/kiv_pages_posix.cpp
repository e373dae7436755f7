#include <sys/mman.h>

#include "kiv_pages.h"

namespace kiv {

namespace {

// Large blocks are filled front to back at once: huge pages, where the system grants them, take
// one fault per 2 MiB instead of one per 4 KiB. Only advice; refusal changes nothing.
void prefer_huge_pages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    ::madvise(block, bytes, MADV_HUGEPAGE);
#endif
}

}  // namespace

void* pages_allocate(std::size_t bytes) {
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    prefer_huge_pages(block, bytes);
    return block;
}

void* pages_grow(void* block, std::size_t old_bytes, std::size_t, std::size_t new_bytes) {
    // The kernel moves the page table entries; no byte is copied.
    void* grown = ::mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) return nullptr;
    prefer_huge_pages(grown, new_bytes);
    return grown;
}

void pages_free(void* block, std::size_t bytes) {
    if (block) ::munmap(block, bytes);
}

}  // namespace kiv
