#include "host_state.h"

#include <exception>
#include <string>
#include <utility>

#include "SimpleNurbsSurface.h"
#include "TriangleObject.h"
#include "host_failure.h"
#include "host_guard.h"
#include "kivfile_failure.h"
#include "kivlog.h"

namespace sceneapi {

kiv::kivSceneapi_oo* front_end() { return host().front_end.get(); }

kivScene_api* scene_api() {
    kiv::kivSceneapi_oo* fe = front_end();
    return fe ? fe->scene_api() : nullptr;
}

kiv::kivSceneapi_oo* open_front_end() {
    kiv::kivSceneapi_oo* fe = front_end();
    return fe && fe->scene_api() ? fe : nullptr;
}

namespace {

// Closes a factory that has left its holder, reporting a failed close instead of throwing.
void close_factory(std::unique_ptr<kiv::LightFactory> factory, const char* caller) {
    if (!factory) return;
    try {
        factory->close();
    } catch (const std::exception& e) {
        report_failure(caller, e.what());
        keep_failure(e);
        // A windowed host shows no standard error stream: a scene that was not stored whole is
        // worth a line in the log too, with what the host is told of it.
        const auto* file = dynamic_cast<const kiv::FileFailure*>(&e);
        KIV_LOG(ERROR) << caller << ": " << (file ? file->account() : std::string(e.what()));
    }
}

// The nodes under construction outlive the scene, its materials do not: a node that was given
// one of them takes its own default material again, so that the next scene never refers to a
// material it does not define.
void release_scene_materials(HostState& state) {
    auto release = [&](kiv::LightGeometry* node) {
        if (!node) return;
        const std::shared_ptr<kiv::Material> material = node->get_material();
        for (const auto& entry : state.materials) {
            if (entry.second == material) {
                node->use_default_material();
                return;
            }
        }
    };
    release(state.mesh.get());
    release(state.surface.get());
    for (const auto& frame : state.deformable_frames) release(frame.second.get());
    state.materials.clear();
}

}  // namespace

void close_scene(const char* caller) {
    HostState& state = host();
    state.open_groups = 0;
    // The front end writes nothing when destroyed; dropping it first keeps it from ever pointing
    // at a closed factory.
    state.front_end.reset();
    close_factory(std::move(state.factory), caller);
    release_scene_materials(state);
}

void open_scene(std::unique_ptr<kiv::LightFactory> factory, const char* caller) {
    // The scene opens: an earlier failure is over, one of the scene it replaces is kept.
    clear_failure();
    close_scene(caller);
    HostState& state = host();
    state.factory = std::move(factory);
    state.front_end = std::make_unique<kiv::kivSceneapi_oo>(state.factory.get());
}

void finish_at_unload() noexcept {
    HostState& state = host();
    if (state.gone) return;
    state.gone = true;
    // The registry that names the log's folder may already be gone with its statics.
    kiv::Output2FILE::stop_looking();
    guarded("unload", [&] {
        if (kiv::kivSceneapi_oo* fe = state.front_end.get(); fe && fe->scene_api()) {
            for (; state.open_groups > 0; --state.open_groups) fe->end_group();
        }
        close_scene("unload");
        // The nodes under construction were never ended: they are dropped unwritten. The holders
        // keep no memory either, since the storage itself may be unmapped next.
        state = HostState{};
        state.gone = true;
    });
    kiv::Output2FILE::reset();
}

namespace {

// Made when the library is loaded, so destroyed when it is unloaded (at the latest at exit),
// before anything that was made later.
struct UnloadFinisher {
    ~UnloadFinisher() { finish_at_unload(); }
} unload_finisher;

}  // namespace

}  // namespace sceneapi
