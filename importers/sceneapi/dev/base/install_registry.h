// Finds the RayDeck installation for a range of accepted major versions in the registry and reads
// its executable, bin folder, resource folder and Tether port range. Read only, and stateless:
// every lookup reads the registry afresh and closes what it opened.
#pragma once

#include <optional>
#include <string>

#include "registry_key.h"

namespace kiv {

// The key of a chosen installation, open, with the major version it was found under.
struct InstallKey {
    RegistryKey key;
    int version = 0;
};

// An inclusive range of major versions.
struct VersionRange {
    int lowest;
    int highest;
};

// The versions searched for settings any installation can supply: the resource folder of the log
// and the Tether port range of the live link.
inline constexpr VersionRange kAnyInstallVersions{5, 20};

class InstallRegistry {
  public:
    // The process-wide reader.
    static const InstallRegistry& instance();

    // Ranges are inclusive; a minimum above the maximum accepts nothing by scanning.
    std::optional<InstallKey> find_install_key(int min_version, int max_version) const;
    // "BinName", the executable; empty when there is no installation or no readable value.
    std::u16string read_bin_name(int min_version, int max_version) const;
    // "BinFolder", the folder of the live library; `version` is written only when an installation
    // is found (callers preset it to -1).
    std::u16string read_bin_folder(int min_version, int max_version, int& version) const;
    // "ResourceFolder"; empty when there is no installation or no readable value.
    std::u16string read_resource_folder(int min_version, int max_version) const;
    // "TetherPort" and "TetherMaxPort", each a 32-bit number or a decimal text. 0: both read;
    // -1: only the first; -2: neither; -3: no installation. A port is written only when read
    // (callers preset both to -1).
    int read_tether_ports(int min_version, int max_version, int& first_port, int& last_port) const;

    // The major version in an active-path text such as "C:\Programs\RayDeck 11\", or -1.
    static int version_from_path(const std::u16string& text);

  private:
    InstallRegistry() = default;
};

}  // namespace kiv
