/*
 * Writes a module as a load block: emit() opens it under the module's name, lets the virtual
 * emit_body() send the parameters and closes it. The body goes through the front end's typed
 * set_parameter overloads, so the C++ type of each field decides the parameter type sent.
 */
#include "kivmodule.h"

#include <utility>

#include "kivsceneapi_oo.h"

namespace kiv {

LightModule::LightModule(std::string name) : name_(std::move(name)) {}

void LightModule::emit(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    api->begin_load(name_.c_str());
    emit_body(fe);
    api->end_load();
}

DefaultRTModule::DefaultRTModule() : LightModule("kivrtopt.so") {}

void DefaultRTModule::emit_body(kivSceneapi_oo& fe) {
    fe.set_parameter("import_mode", import_mode_);
    fe.set_parameter("import_merge_groups", import_merge_groups_);
    fe.set_parameter("import_merge_objects", import_merge_objects_);
    fe.set_parameter("import_up_vector", import_up_vector_);
    fe.set_parameter("meter_scale", meter_scale_);
    fe.set_parameter("import_keep_original", import_keep_original_);
    fe.set_parameter("import_center_geometry", import_center_geometry_);
    fe.set_parameter("import_snap_to_ground", import_snap_to_ground_);
    fe.set_parameter("import_adjust_camera", import_adjust_camera_);
    fe.set_parameter("import_adjust_environment", import_adjust_environment_);
    // An empty camera name is left out altogether; the other options are sent every time, defaults
    // included.
    if (!import_use_camera_.empty()) fe.set_parameter("import_use_camera", import_use_camera_);
    fe.set_parameter("ext", ext_);
}

}  // namespace kiv
