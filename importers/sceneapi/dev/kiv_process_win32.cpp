/*
 * Supplies the calling process's identifier on Windows through the Win32 API.
 */
#include <windows.h>

#include "kiv_process.h"

namespace kiv {

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

}  // namespace kiv
