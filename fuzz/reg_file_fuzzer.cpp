// The registry export reader: any bytes are parsed, the keys and values the renderer's
// installation lookup uses are looked up, and the same bytes, saved as the registry file, go
// through the whole installation lookup.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "install_registry.h"
#include "kiv_sys.h"
#include "reg_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path& registry_file() {
    static const fs::path file = [] {
        const fs::path dir = fs::temp_directory_path() / "sceneapi_reg_file_fuzzer";
        std::error_code ignored;
        fs::create_directories(dir, ignored);
        return dir / "registry.reg";
    }();
    return file;
}

const char16_t* const kValueNames[] = {
    u"BinName",       u"BinFolder",      u"ResourceFolder",    u"TetherPort",
    u"TetherMaxPort", u"RayDeckVersion", u"RayDeckActivePath", u""};

void look_up(const kiv::RegFile& file) {
    for (kiv::RegistryRoot root :
         {kiv::RegistryRoot::current_user, kiv::RegistryRoot::local_machine}) {
        for (int version = 4; version <= 21; ++version) {
            const std::u16string path = u"SOFTWARE\\Quorin\\RayDeck " + kiv::int_to_text(version);
            for (const std::u16string& p :
                 {path, path + u"\\", std::u16string(u"software\\quorin")}) {
                if (const kiv::RegFile::Key* key = file.find_key(root, p)) {
                    for (const char16_t* name : kValueNames) key->value(name);
                }
            }
        }
    }
}

// Every lookup reads the file afresh, so a few of them cover the lookup's paths: the scan over a
// range (also the widest one), a single version, and the values of the chosen key.
void install_lookup() {
    const kiv::InstallRegistry& registry = kiv::InstallRegistry::instance();
    int version = -1;
    registry.read_bin_folder(9, 13, version);
    registry.read_resource_folder(INT_MIN, INT_MAX);
    int first = -1, last = -1;
    registry.read_tether_ports(11, 11, first, last);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string setting = "RAYDECK_REGISTRY=" + registry_file().string();
    putenv(setting.data());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    look_up(kiv::RegFile::parse(bytes, problems));

    {
        std::ofstream out(registry_file(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    install_lookup();
    return 0;
}
