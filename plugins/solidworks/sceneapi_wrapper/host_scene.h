// The open scene as the geometry and material calls need it.
#pragma once

#include "kivsceneapi_oo.h"

namespace sceneapi {

// The front end of the open scene when it drives a scene API, else null: these calls change
// nothing while no scene is open, or while a failed connection left a front end without one.
kiv::kivSceneapi_oo* open_front_end();

}  // namespace sceneapi
