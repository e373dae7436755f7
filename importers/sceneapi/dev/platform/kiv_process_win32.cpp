/*
 * Wraps the Win32 calls for the process id and for launching a program, holding no state between
 * calls.
 */
#include <windows.h>

#include "kiv_process.h"

namespace kiv {

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

bool start_program(const std::u16string& path) {
    if (path.empty()) return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Passed as the application name, the path is not searched for and its spaces need no quoting.
    if (!CreateProcessW(reinterpret_cast<const wchar_t*>(path.c_str()), nullptr, nullptr, nullptr,
                        FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Not waited for: the handles are not needed.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // True means only that the process was created; its later exit or failure goes unseen.
    return true;
}

}  // namespace kiv
