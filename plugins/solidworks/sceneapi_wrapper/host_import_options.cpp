/*
 * Fills one module with the import settings a newly opened scene starts with, mixing fixed choices
 * with the caller's values.
 */
#include "host_import_options.h"

namespace sceneapi {

kiv::DefaultRTModule import_options(SceneKind kind, unsigned up, float scale,
                                    const std::string& camera) {
    const bool file = kind == SceneKind::file;
    kiv::DefaultRTModule module;
    module.set_import_mode(true);
    module.set_import_merge_groups(false);
    module.set_import_merge_objects(false);
    module.set_import_adjust_environment(true);
    module.set_import_adjust_camera(true);
    module.set_import_center_geometry(file);
    module.set_import_snap_to_ground(file);
    module.set_import_keep_original(true);
    // Neither the up vector nor the scale is range-checked here; both reach the module as the
    // caller gave them.
    module.set_import_up_vector(static_cast<int>(up));
    module.set_meter_scale(scale);
    module.set_ext(false);
    module.set_import_use_camera(camera);
    return module;
}

}  // namespace sceneapi
