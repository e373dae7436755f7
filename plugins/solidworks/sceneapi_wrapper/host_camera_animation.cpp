// The camera and rigid-body animations: collected in their holders between the begin and end
// calls, written by their nodes at the end call.
#include <memory>

#include "FBXAnimation.h"
#include "LightCamera.h"
#include "host_guard.h"
#include "host_state.h"
#include "host_text.h"
#include "host_trace.h"
#include "sceneapi_wrapper.h"

using namespace sceneapi;

SCENEAPI_FN(void) beginCamera(const kiv_wchar* name) {
    SCENEAPI_TRACE(beginCamera, (name));
    guarded("beginCamera",
            [&] { host().camera = std::make_shared<kiv::LightCamera>(host_text(name)); });
}

SCENEAPI_FN(void)
setCamera(float px, float py, float pz, float dx, float dy, float dz, float ux, float uy, float uz,
          bool orthographic, float fov) {
    SCENEAPI_TRACE(setCamera, (px, py, pz, dx, dy, dz, ux, uy, uz, orthographic, fov));
    guarded("setCamera", [&] {
        kiv::LightCamera* camera = host().camera.get();
        if (!camera) return;
        camera->set_position(px, py, pz);
        camera->set_direction(dx, dy, dz);
        camera->set_up(ux, uy, uz);
        if (orthographic) {
            // The orthographic window keeps its initial value; the field of view is not used.
            camera->set_projection(1);
        } else {
            camera->set_projection(0);
            camera->set_fov(fov);
        }
    });
}

SCENEAPI_FN(void) endCamera(void) {
    SCENEAPI_TRACE(endCamera, ());
    guarded("endCamera", [] {
        HostState& state = host();
        take_and_write(state.camera, [&](kiv::LightCamera& camera, kiv::kivSceneapi_oo& fe) {
            // The current animation moves the camera but stays current: the host may still end it.
            if (state.animation) camera.set_animation(state.animation);
            camera.emit(fe);
        });
    });
}

SCENEAPI_FN(void)
beginAnimation(const kiv_wchar* name, float start, float duration, bool interpolate) {
    SCENEAPI_TRACE(beginAnimation, (name, start, duration, interpolate));
    guarded("beginAnimation", [&] {
        host().animation =
            std::make_shared<kiv::FBXAnimation>(host_text(name), start, duration, interpolate);
    });
}

SCENEAPI_FN(void) setFolder(const kiv_wchar* folder) {
    SCENEAPI_TRACE(setFolder, (folder));
    guarded("setFolder", [&] {
        if (kiv::FBXAnimation* animation = host().animation.get())
            animation->set_folder(host_text(folder));
    });
}

SCENEAPI_FN(void) addFrame(unsigned time_stamp, const double* m16) {
    SCENEAPI_TRACE(addFrame, (time_stamp, m16));
    guarded("addFrame", [&] {
        kiv::FBXAnimation* animation = host().animation.get();
        // Without a matrix there is no key frame to keep.
        if (!animation || !m16) return;
        animation->add_frame(time_stamp, kivMatrix::from_row_major(m16));
    });
}

SCENEAPI_FN(void) endAnimation(void) {
    SCENEAPI_TRACE(endAnimation, ());
    guarded("endAnimation", [] {
        take_and_write(host().animation, [](kiv::FBXAnimation& animation, kiv::kivSceneapi_oo& fe) {
            animation.emit(fe);
        });
    });
}
