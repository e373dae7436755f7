#include <sys/mman.h>

#include "kiv_pages.h"

namespace kiv {

void* pages_allocate(std::size_t bytes) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void* pages_grow(void* block, std::size_t old_bytes, std::size_t, std::size_t new_bytes) {
    // The kernel moves the page table entries; no byte is copied.
    void* grown = ::mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE);
    return grown == MAP_FAILED ? nullptr : grown;
}

void pages_free(void* block, std::size_t bytes) {
    if (block) ::munmap(block, bytes);
}

}  // namespace kiv
