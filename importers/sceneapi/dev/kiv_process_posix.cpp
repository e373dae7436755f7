#include <unistd.h>

#include "kiv_process.h"

namespace kiv {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace kiv
