/*
 * Lets writing calls treat a front end without a scene API as no open scene.
 */
#include "host_scene.h"

#include "host_state.h"

namespace sceneapi {

kiv::kivSceneapi_oo* open_front_end() {
    kiv::kivSceneapi_oo* fe = front_end();
    return fe && fe->scene_api() ? fe : nullptr;
}

}  // namespace sceneapi
