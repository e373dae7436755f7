/*
 * Takes the first environment variable that qualifies and only then looks at the disk. A path
 * whose file is missing is still returned, with exists false, and no later location is tried in
 * its place.
 */
#include "live_registry.h"

#include <sys/stat.h>

#include <cstdlib>

namespace cad {

RegistryFileSeen registry_file_seen() {
    RegistryFileSeen seen;
    if (const char* named = std::getenv("RAYDECK_REGISTRY"); named && *named) {
        seen.path = named;
        seen.how = "named by RAYDECK_REGISTRY";
    } else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        seen.path = std::string(config) + "/quorin/registry.reg";
        seen.how = "under XDG_CONFIG_HOME";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        seen.path = std::string(home) + "/.config/quorin/registry.reg";
        seen.how = "under HOME";
    }
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while a directory does not.
    seen.exists = !seen.path.empty() && ::stat(seen.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return seen;
}

}  // namespace cad
