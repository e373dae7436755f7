// addPointLight, addIesLight, addLineLight: each light is written at once by its node.
#include "host_guard.h"
#include "host_state.h"
#include "host_text.h"
#include "host_trace.h"
#include "kivlights.h"
#include "sceneapi_wrapper.h"

using namespace sceneapi;

SCENEAPI_FN(void) addPointLight(const kiv_wchar* name, float power, const float* rgb) {
    SCENEAPI_TRACE(addPointLight, (name, power, rgb));
    guarded("addPointLight", [&] {
        kiv::kivSceneapi_oo* fe = open_front_end();
        if (!fe) return;
        // No colour given reads as black rather than as memory the host did not pass.
        const kivColor color = rgb ? kivColor{rgb[0], rgb[1], rgb[2]} : kivColor{0, 0, 0};
        kiv::PointLight light(host_text(name), power, color);
        fe->add_node(light);
    });
}

SCENEAPI_FN(void) addIesLight(const kiv_wchar* name, const kiv_wchar* ies_path) {
    SCENEAPI_TRACE(addIesLight, (name, ies_path));
    guarded("addIesLight", [&] {
        kiv::kivSceneapi_oo* fe = open_front_end();
        if (!fe) return;
        kiv::IesLight light(host_text(name), host_text(ies_path));
        fe->add_node(light);
    });
}

SCENEAPI_FN(void) addLineLight(const kiv_wchar* name, float power, float width, float height) {
    SCENEAPI_TRACE(addLineLight, (name, power, width, height));
    guarded("addLineLight", [&] {
        kiv::kivSceneapi_oo* fe = open_front_end();
        if (!fe) return;
        kiv::LineLight light(host_text(name), power, width, height);
        fe->add_node(light);
    });
}
