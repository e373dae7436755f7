#include "kivmesh_array.h"

#include <cstdlib>
#include <new>

#include "kiv_pages.h"

namespace kiv::detail {

namespace {

// Blocks from this size on are whole pages of their own; smaller ones live on the heap.
constexpr std::size_t kPageBlock = std::size_t{1} << 20;

}  // namespace

void* grow_block(void* block, std::size_t capacity, std::size_t used, std::size_t new_capacity) {
    void* grown = nullptr;
    if (new_capacity < kPageBlock) {
        grown = std::realloc(block, new_capacity);
    } else if (capacity >= kPageBlock) {
        grown = pages_grow(block, capacity, used, new_capacity);
    } else {
        grown = pages_allocate(new_capacity);
        if (grown) {
            if (used > 0) std::memcpy(grown, block, used);
            std::free(block);
        }
    }
    if (!grown) throw std::bad_alloc();
    return grown;
}

void free_block(void* block, std::size_t capacity) noexcept {
    if (capacity >= kPageBlock) {
        pages_free(block, capacity);
    } else {
        std::free(block);
    }
}

void throw_too_large() { throw std::bad_alloc(); }

}  // namespace kiv::detail
