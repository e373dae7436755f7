#include <spawn.h>
#include <unistd.h>

#include <string>

#include "kiv_process.h"
#include "kiv_text.h"

extern char** environ;

namespace kiv {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

bool start_program(const std::u16string& path) {
    if (path.empty()) return false;
    std::string program = utf16_to_utf8(path);
    // No command line: the program's name alone, as every POSIX program expects argv[0].
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    // The host's files and sockets stay the host's: only the standard streams are inherited.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0;
}

}  // namespace kiv
