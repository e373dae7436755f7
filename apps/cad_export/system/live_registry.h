// Where the scene library looks for RayDeck's installations on this system: the registry file,
// for saying what was looked at when no renderer can be reached.
#pragma once

#include <string>

namespace cad {

struct RegistryFileSeen {
    std::string path;  // empty: no place for it (no HOME)
    bool exists = false;
    std::string how;  // "named by RAYDECK_REGISTRY", "under XDG_CONFIG_HOME", "under HOME"
};

// The registry file the library reads, by the library's rule: RAYDECK_REGISTRY, else
// $XDG_CONFIG_HOME/quorin/registry.reg (an absolute XDG_CONFIG_HOME), else
// $HOME/.config/quorin/registry.reg.
RegistryFileSeen registry_file_seen();

}  // namespace cad
