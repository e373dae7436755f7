#include <windows.h>

#include <cstring>

#include "kiv_pages.h"

namespace kiv {

void* pages_allocate(std::size_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// Committed pages that were never written take no memory, so a new block and one copy of what
// is in use is all growth needs.
void* pages_grow(void* block, std::size_t, std::size_t used_bytes, std::size_t new_bytes) {
    void* grown = pages_allocate(new_bytes);
    if (!grown) return nullptr;
    std::memcpy(grown, block, used_bytes);
    VirtualFree(block, 0, MEM_RELEASE);
    return grown;
}

void pages_free(void* block, std::size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace kiv
