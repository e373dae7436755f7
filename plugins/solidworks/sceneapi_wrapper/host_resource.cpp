// findResourcePath: where the settings file of a RayDeck version lies.
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_guard.h"
#include "host_state.h"
#include "host_trace.h"
#include "install_registry.h"
#include "kiv_sys.h"
#include "sceneapi_wrapper.h"

namespace {

bool ends_in_separator(const std::u16string& path) {
    return !path.empty() && (path.back() == u'/' || path.back() == kiv::kPathSeparator);
}

}  // namespace

// The text is allocated with std::malloc; freeMemory releases it.
SCENEAPI_FN(char*) findResourcePath(int major) {
    auto trace = SCENEAPI_TRACE_STEP(findResourcePath, (major));
    return sceneapi::guarded("findResourcePath", static_cast<char*>(nullptr), [&]() -> char* {
        if (sceneapi::library_gone()) return trace.result(static_cast<char*>(nullptr));
        std::u16string path = kiv::InstallRegistry::instance().read_resource_folder(major, major);
        // A separator only between a folder and the file name, and never a second one.
        if (!path.empty() && !ends_in_separator(path)) path += kiv::kPathSeparator;
        path += u"RD" + kiv::int_to_text(major) + u"Settings.xml";
        for (char16_t& c : path) {
            if (c == u'/') c = kiv::kPathSeparator;
        }
        const std::string text = kiv::file_name_text(path);
        auto* out = static_cast<char*>(std::malloc(text.size() + 1));
        if (out) std::memcpy(out, text.c_str(), text.size() + 1);
        return trace.result(out);
    });
}
