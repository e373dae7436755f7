#include "host_state.h"

#include <exception>
#include <utility>

#include "host_guard.h"

namespace sceneapi {

kiv::kivSceneapi_oo* front_end() { return host().front_end.get(); }

kivScene_api* scene_api() {
    kiv::kivSceneapi_oo* fe = front_end();
    return fe ? fe->scene_api() : nullptr;
}

namespace {

// Closes a factory that has left its holder, reporting a failed close instead of throwing.
void close_factory(std::unique_ptr<kiv::LightFactory> factory, const char* caller) {
    if (!factory) return;
    try {
        factory->close();
    } catch (const std::exception& e) {
        report_failure(caller, e.what());
    }
}

}  // namespace

void close_scene(const char* caller) {
    HostState& state = host();
    // The front end writes nothing when destroyed; dropping it first keeps it from ever pointing
    // at a closed factory.
    state.front_end.reset();
    close_factory(std::move(state.factory), caller);
    state.materials.clear();
}

void open_scene(std::unique_ptr<kiv::LightFactory> factory, const char* caller) {
    close_scene(caller);
    HostState& state = host();
    state.factory = std::move(factory);
    state.front_end = std::make_unique<kiv::kivSceneapi_oo>(state.factory.get());
}

}  // namespace sceneapi
