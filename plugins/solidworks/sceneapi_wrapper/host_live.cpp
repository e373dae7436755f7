// connectToRaydeck and probeRayDeck: a scene streamed live into a running RayDeck.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "RepeatLinkFactory.h"
#include "host_failure.h"
#include "host_guard.h"
#include "host_import_options.h"
#include "host_report.h"
#include "host_state.h"
#include "host_text.h"
#include "host_trace.h"
#include "kiv_process.h"
#include "kivlog.h"
#include "sceneapi_wrapper.h"

using namespace sceneapi;

namespace {

// The attribute fits the renderer's 256-byte buffer with its NUL.
constexpr std::size_t kAttributeLimit = 255;

// "SolidWorks <host version>, <process id in %#x form>". A version text too long for the limit
// is cut so that the process identifier, which tells RayDeck which host is calling, stays whole.
std::string process_identifier(const char* host_version, std::uint32_t process_id) {
    char id[32];
    std::snprintf(id, sizeof id, ", %#x", process_id);
    const std::string prefix = "SolidWorks ";
    std::string version = host_version ? host_version : "";
    // The room is what the fixed parts leave of the limit: for process 0x1a2b the id text ",
    // 0x1a2b" takes 8 bytes and the prefix 11, so 255 - 11 - 8 = 236 bytes remain for the version.
    // A 32-bit identifier takes at most 12 bytes here, so the subtraction cannot wrap below zero.
    const std::size_t room = kAttributeLimit - prefix.size() - std::strlen(id);
    if (version.size() > room) version.resize(room);
    return prefix + version + id;
}

}  // namespace

SCENEAPI_FN(int)
connectToRaydeck(const kiv_wchar* model, char* error, int error_size, unsigned up, float scale,
                 unsigned min_major, unsigned max_major, bool any_instance, const kiv_wchar* camera,
                 unsigned id, const char* host_version) {
    // Runs before the trace step, which reads the checking flag as it begins, so checks switched
    // on here already cover this call.
    check_from_registry();
    auto trace =
        SCENEAPI_TRACE_STEP(connectToRaydeck, (model, error, error_size, up, scale, min_major,
                                               max_major, any_instance, camera, id, host_version));
    return trace.result(with_failure_text(error, error_size, [&]() -> int {
        if (library_gone()) {
            // The trace reads the error buffer only when the result is -1, so a failing path fills
            // it before returning.
            copy_failure_text(kGoneText, error, error_size);
            keep_failure(kGoneText);
            return -1;
        }
        const kiv::LogOperation log_operation;
        const std::string attribute = process_identifier(host_version, kiv::current_process_id());
        auto factory = std::make_unique<kiv::RepeatLinkFactory>();
        // Ownership moves into the host state below, but the object stays at its address, so this
        // reference still serves for reading the error until the scene is closed or replaced.
        kiv::RepeatLinkFactory& link = *factory;
        link.set_id(id);
        link.set_accept_any_instance(any_instance);
        link.set_model_name(host_text(model));
        link.set_version_range(static_cast<int>(min_major), static_cast<int>(max_major));
        link.set_attempts(30);
        link.set_retry_delay(1000);
        // Building the front end asks the factory for its scene API: that connects.
        open_scene(std::move(factory), "connectToRaydeck");

        const std::string failure = link.get_error();
        kivScene_api* api = scene_api();
        // A failed connection leaves the front end and factory in the host state. Without a scene
        // API, open_front_end() gives null, so later geometry and material calls change nothing.
        if (!failure.empty() || !api) {
            copy_failure_text(failure, error, error_size);
            keep_failure(failure);
            return -1;
        }
        kiv::DefaultRTModule module = import_options(SceneKind::live, up, scale, host_text(camera));
        api->set_attribute("process identifier", attribute.c_str());
        // The front end cannot be null here, since scene_api() obtained a non-null API through it.
        front_end()->add_node(module);
        return 0;
    }));
}

SCENEAPI_FN(int)
probeRayDeck(const kiv_wchar* model, unsigned min_major, unsigned max_major, bool any_instance,
             bool* model_loaded) {
    auto trace = SCENEAPI_TRACE_STEP(probeRayDeck,
                                     (model, min_major, max_major, any_instance, model_loaded));
    return trace.result(guarded("probeRayDeck", -1, [&]() -> int {
        if (library_gone()) return -1;
        const kiv::LogOperation log_operation;
        // A local factory that never goes through open_scene, so a scene already open, its
        // materials and the kept failure stay as they are.
        kiv::RepeatLinkFactory factory;
        factory.set_accept_any_instance(any_instance);
        factory.set_model_name(host_text(model));
        factory.set_version_range(static_cast<int>(min_major), static_cast<int>(max_major));
        const bool found = factory.probe();
        // Written whether or not the probe succeeded, but left untouched when the library is gone
        // or the probe throws.
        if (model_loaded) *model_loaded = factory.model_loaded();
        return found ? 0 : -1;
    }));
}
