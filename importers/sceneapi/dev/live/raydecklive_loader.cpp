#include "raydecklive_loader.h"

#include <string>

#include "install_registry.h"
#include "kiv_sys.h"
#include "kivlog.h"
#include "raydecklive_api.h"

namespace kiv {

namespace {

// Deliberately not a smart pointer: the live library stays loaded until a live connection is
// closed or the process ends, and is never unloaded from a static destructor.
raydeck_live_loader* g_loader = nullptr;

// The log line of the bin folder: each UTF-16 unit narrowed to its low byte.
std::string low_bytes(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(static_cast<char>(c & 0xFF));
    return out;
}

bool initialize(raydeck_live_loader& loader, int min_version, int max_version) {
    int version = -1;
    const std::u16string bin_folder =
        InstallRegistry::instance().read_bin_folder(min_version, max_version, version);
    if (bin_folder.empty()) return false;
    const std::u16string base = version >= 6 ? u"kivraydecklive6_" : u"kivraydecklive";
    KIV_LOG(DEBUG4) << low_bytes(bin_folder);

    std::u16string candidates[4] = {join_path(bin_folder, base) + u"32.so",
                                    join_path(bin_folder, base) + u"64.so"};
    const std::u16string own_folder = shared_library_own_folder();
    if (!own_folder.empty()) {
        candidates[2] = join_path(own_folder, base) + u"32.so";
        candidates[3] = join_path(own_folder, base) + u"64.so";
    }
    for (const std::u16string& path : candidates) {
        if (loader.library || path.empty()) continue;
        loader.library = shared_library_load(path);
    }
    KIV_LOG(DEBUG4) << "initialize shared handle: " << loader.library;
    if (!loader.library) {
        KIV_LOG(WARNING) << "NO shared handle";
        return false;
    }
    const auto initialize_live = reinterpret_cast<LiveInitializeFn>(
        shared_library_symbol(loader.library, kLiveInitializeSymbol));
    if (initialize_live) loader.live = initialize_live();
    KIV_LOG(DEBUG4) << "Raydeck live: " << static_cast<const void*>(loader.live);
    return loader.live != nullptr;
}

// The loader, created and initialised when there is none; null when the library cannot be used.
raydeck_live_loader* ensure_loader(int min_version, int max_version) {
    if (!g_loader) {
        g_loader = new raydeck_live_loader();
        if (!initialize(*g_loader, min_version, max_version)) kiv_unload_live();
    }
    return g_loader;
}

}  // namespace

QueryApi* kiv_get_query_api(int min_version, int max_version) {
    KIV_LOG(DEBUG4) << "kiv_get_query_api -> raydeck_live_loader: "
                    << static_cast<const void*>(g_loader);
    raydeck_live_loader* loader = ensure_loader(min_version, max_version);
    return loader ? loader->live->query_api() : nullptr;
}

kivScene_api* kiv_get_scene_api(int min_version, int max_version) {
    raydeck_live_loader* loader = ensure_loader(min_version, max_version);
    return loader ? loader->live->scene_api() : nullptr;
}

raydeck_live_loader::~raydeck_live_loader() {
    if (live) live->deleting_destructor(kDeleteFlag);
    if (library) shared_library_close(library);
}

void kiv_unload_live() {
    delete g_loader;
    g_loader = nullptr;
}

}  // namespace kiv
