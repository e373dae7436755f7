// The identity of the running process and the launching of programs (part of the platform seam).
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// The identifier of the calling process.
std::uint32_t current_process_id();

// Starts the program at that full path with no command line, the caller's environment and
// current folder, and no inherited handles; it is not waited for. True when it was started.
bool start_program(const std::u16string& path);

}  // namespace kiv
