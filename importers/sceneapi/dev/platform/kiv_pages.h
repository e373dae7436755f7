// Whole pages straight from the system for large growing arrays (part of the platform seam):
// growth moves the pages instead of copying them where the system can, and pages that were
// never written cost no memory.
#pragma once

#include <cstddef>

namespace kiv {

// `bytes` of zeroed, writable memory; null when the system has none.
void* pages_allocate(std::size_t bytes);
// The block at `block` (from pages_allocate or pages_grow, of `old_bytes`) as a block of
// `new_bytes` (larger) that keeps its first `used_bytes`; null, with the old block untouched,
// when the system has no memory.
void* pages_grow(void* block, std::size_t old_bytes, std::size_t used_bytes, std::size_t new_bytes);
// Gives a block of `bytes` back; null is ignored.
void pages_free(void* block, std::size_t bytes);

}  // namespace kiv
