// The identity of the running process (part of the platform seam).
#pragma once

#include <cstdint>

namespace kiv {

// The identifier of the calling process.
std::uint32_t current_process_id();

}  // namespace kiv
