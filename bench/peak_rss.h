// The process's peak resident memory so far.
#pragma once

#include <cstddef>

namespace scene_bench {

std::size_t peak_rss_bytes();

}  // namespace scene_bench
