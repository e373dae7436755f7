// The import options every opened scene starts with.
#pragma once

#include <string>

#include "kivmodule.h"

namespace sceneapi {

enum class SceneKind { file, live };

// The module the host's up vector, scale and camera configure; a file scene also asks the renderer
// to center the geometry and snap it to the ground, a live scene does not.
kiv::DefaultRTModule import_options(SceneKind kind, unsigned up, float scale,
                                    const std::string& camera);

}  // namespace sceneapi
