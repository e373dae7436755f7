#include "install_registry.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kiv_sys.h"

namespace kiv {
namespace {

constexpr std::u16string_view kBaseKey = u"SOFTWARE\\Quorin\\";
constexpr std::u16string_view kInstallPrefix = u"RayDeck ";

// What a value may hold, in bytes with the terminating NUL; a larger value counts as missing.
constexpr std::size_t kChoosingBytes = 2048;  // values read while choosing an installation
constexpr std::size_t kLookupBytes = 520;     // values read from the chosen installation
constexpr std::size_t kPortTextBytes = 512;
constexpr std::size_t kPortNumberBytes = 4;

constexpr RegistryRoot kRoots[] = {RegistryRoot::current_user, RegistryRoot::local_machine};

std::u16string install_key_path(int version) {
    return std::u16string(kBaseKey) + std::u16string(kInstallPrefix) + int_to_text(version);
}

// A text value up to its first NUL; a spare character past the offered bytes stays NUL, so a
// value that fills the buffer without its terminator still ends there.
std::optional<std::u16string> read_text(const RegistryKey& key, const std::u16string& name,
                                        std::size_t bytes) {
    std::vector<char16_t> buffer(bytes / sizeof(char16_t) + 1, u'\0');
    if (!key.read(name, buffer.data(), bytes)) return std::nullopt;
    return std::u16string(buffer.data());
}

std::optional<std::uint32_t> read_number(const RegistryKey& key, const std::u16string& name) {
    unsigned char bytes[kPortNumberBytes] = {};
    if (!key.read(name, bytes, sizeof bytes)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The key when it is an installation: its executable can be read and its resource folder exists.
RegistryKey validate(RegistryRoot root, const std::u16string& path) {
    RegistryKey key = RegistryKey::open(root, path);
    if (!key) return key;
    const auto bin_name = read_text(key, u"BinName", kChoosingBytes);
    const bool bin_ok = bin_name && is_readable_file(*bin_name);
    const auto resources = read_text(key, u"ResourceFolder", kChoosingBytes);
    const bool resources_ok = resources && is_directory(*resources);
    if (!bin_ok || !resources_ok) key.close();
    return key;
}

std::optional<std::u16string> read_base_value(RegistryRoot root, const std::u16string& name) {
    const RegistryKey base = RegistryKey::open(root, std::u16string(kBaseKey));
    if (!base) return std::nullopt;
    return read_text(base, name, kChoosingBytes);
}

std::optional<InstallKey> by_active_path(RegistryRoot root) {
    const auto active = read_base_value(root, u"RayDeckActivePath");
    if (!active) return std::nullopt;
    const int version = InstallRegistry::version_from_path(*active);
    RegistryKey key = validate(root, install_key_path(version));
    if (!key) return std::nullopt;
    return InstallKey{std::move(key), version};
}

std::optional<InstallKey> by_version_value(RegistryRoot root) {
    const auto name = read_base_value(root, u"RayDeckVersion");
    if (!name) return std::nullopt;
    RegistryKey key = validate(root, std::u16string(kBaseKey) + *name);
    if (!key) return std::nullopt;
    const std::size_t blank = name->find(u' ');
    const int version = to_int(blank == std::u16string::npos ? *name : name->substr(blank + 1));
    if (version <= 0) return std::nullopt;
    return InstallKey{std::move(key), version};
}

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
    const auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
    };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// The versions in the range that have a key under the base key, highest first: the keys named
// "RayDeck " and the version's decimal form, exactly the names a scan of every version would
// open.
std::vector<int> listed_versions(const RegistryKey& base, int min_version, int max_version) {
    std::vector<int> versions;
    for (const std::u16string& name : base.subkey_names()) {
        if (name.size() <= kInstallPrefix.size() ||
            !equal_ignoring_case(std::u16string_view(name).substr(0, kInstallPrefix.size()),
                                 kInstallPrefix))
            continue;
        const std::u16string number = name.substr(kInstallPrefix.size());
        const int version = to_int(number);
        if (int_to_text(version) == number && version >= min_version && version <= max_version)
            versions.push_back(version);
    }
    std::sort(versions.rbegin(), versions.rend());
    versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
    return versions;
}

// From the maximum down, the first version whose key is an installation; only the keys that
// exist are looked at, so the width of the range costs nothing.
std::optional<InstallKey> by_scan(RegistryRoot root, int min_version, int max_version) {
    const RegistryKey base = RegistryKey::open(root, std::u16string(kBaseKey));
    if (!base) return std::nullopt;
    for (const int version : listed_versions(base, min_version, max_version)) {
        RegistryKey key = validate(root, install_key_path(version));
        if (key) return InstallKey{std::move(key), version};
    }
    return std::nullopt;
}

// All three ways always run. The active path, then the version value, wins when its version lies
// in the range; otherwise the scan, whose versions always do, decides.
std::optional<InstallKey> find_under(RegistryRoot root, int min_version, int max_version) {
    std::optional<InstallKey> active = by_active_path(root);
    std::optional<InstallKey> named = by_version_value(root);
    std::optional<InstallKey> scanned = by_scan(root, min_version, max_version);
    const auto in_range = [&](const std::optional<InstallKey>& found) {
        return found && found->version >= min_version && found->version <= max_version;
    };
    if (in_range(active)) return active;
    if (in_range(named)) return named;
    return scanned;
}

}  // namespace

const InstallRegistry& InstallRegistry::instance() {
    static const InstallRegistry registry;
    return registry;
}

std::optional<InstallKey> InstallRegistry::find_install_key(int min_version,
                                                            int max_version) const {
    const RegistrySnapshot snapshot;  // one reading of the registry for the whole lookup
    std::optional<InstallKey> best;
    int best_version = 0;
    for (RegistryRoot root : kRoots) {
        std::optional<InstallKey> found = find_under(root, min_version, max_version);
        // Strictly greater: on equal versions the current user's installation stays.
        if (found && found->version > best_version) {
            best_version = found->version;
            best = std::move(found);
        }
    }
    return best;
}

std::u16string InstallRegistry::read_bin_name(int min_version, int max_version) const {
    const auto install = find_install_key(min_version, max_version);
    if (!install) return {};
    return read_text(install->key, u"BinName", kLookupBytes).value_or(std::u16string());
}

std::u16string InstallRegistry::read_bin_folder(int min_version, int max_version,
                                                int& version) const {
    const auto install = find_install_key(min_version, max_version);
    if (!install) return {};
    version = install->version;
    return read_text(install->key, u"BinFolder", kLookupBytes).value_or(std::u16string());
}

std::u16string InstallRegistry::read_resource_folder(int min_version, int max_version) const {
    const auto install = find_install_key(min_version, max_version);
    if (!install) return {};
    return read_text(install->key, u"ResourceFolder", kLookupBytes).value_or(std::u16string());
}

int InstallRegistry::read_tether_ports(int min_version, int max_version, int& first_port,
                                       int& last_port) const {
    const auto install = find_install_key(min_version, max_version);
    if (!install) return -3;
    const RegistryKey& key = install->key;
    int result = -2;
    // A number read fails for a text longer than four bytes, which is then read as text.
    if (const auto first = read_number(key, u"TetherPort")) {
        first_port = static_cast<int>(*first);
        result = -1;
        if (const auto last = read_number(key, u"TetherMaxPort")) {
            last_port = static_cast<int>(*last);
            result = 0;
        }
    } else if (const auto first_text = read_text(key, u"TetherPort", kPortTextBytes)) {
        first_port = to_int(*first_text);
        result = -1;
        if (const auto last_text = read_text(key, u"TetherMaxPort", kPortTextBytes)) {
            last_port = to_int(*last_text);
            result = 0;
        }
    }
    return result;
}

int InstallRegistry::version_from_path(const std::u16string& text) {
    const std::size_t letter = text.find_last_of(u"RayDeck");
    if (letter == std::u16string::npos) return -1;
    const std::size_t start = letter + 1;
    std::size_t separator = text.rfind(u'/');
    if (separator == std::u16string::npos) separator = text.rfind(u'\\');
    if (separator == std::u16string::npos || separator == start) return -1;
    return to_int(text.substr(start));
}

}  // namespace kiv
