// Import-options modules: a load block whose parameters tell the renderer how to take the scene in.
#pragma once

#include <string>

#include "kivlightnode.h"

namespace kiv {

// Frames a load block around a body that subclasses supply through emit_body(). A module has no
// separate definition step: define() writes nothing and is_defined() stays false, so emit() is the
// one call that produces output.
class LightModule : public LightNode {
  public:
    explicit LightModule(std::string name);
    // begin_load(name), the body, end_load.
    void emit(kivSceneapi_oo& fe) override;
    void define(kivSceneapi_oo&) override {}
    bool is_defined() override { return false; }
    virtual void emit_body(kivSceneapi_oo& fe) = 0;

  protected:
    std::string name_;
};

// The import options of "kivrtopt.so".
class DefaultRTModule : public LightModule {
  public:
    DefaultRTModule();
    void emit_body(kivSceneapi_oo& fe) override;

    // The setters only store their value; it reaches the scene API at the next emit(), so options
    // must be set before that.
    void set_import_mode(bool v) { import_mode_ = v; }
    void set_import_merge_groups(bool v) { import_merge_groups_ = v; }
    void set_import_merge_objects(bool v) { import_merge_objects_ = v; }
    void set_import_up_vector(int v) { import_up_vector_ = v; }
    void set_meter_scale(float v) { meter_scale_ = v; }
    void set_import_keep_original(bool v) { import_keep_original_ = v; }
    void set_import_center_geometry(bool v) { import_center_geometry_ = v; }
    void set_import_snap_to_ground(bool v) { import_snap_to_ground_ = v; }
    void set_import_adjust_camera(bool v) { import_adjust_camera_ = v; }
    void set_import_adjust_environment(bool v) { import_adjust_environment_ = v; }
    void set_import_use_camera(const std::string& v) { import_use_camera_ = v; }
    void set_ext(bool v) { ext_ = v; }

  private:
    bool import_mode_ = true;
    bool import_merge_groups_ = true;
    bool import_merge_objects_ = true;
    int import_up_vector_ = 0;
    // The field types matter: emit_body() picks the set_parameter overload from them, so making
    // this a double would send PT_DOUBLE instead of PT_FLOAT.
    float meter_scale_ = 1.0f;
    bool import_keep_original_ = false;
    bool import_center_geometry_ = true;
    bool import_snap_to_ground_ = false;
    bool import_adjust_camera_ = true;
    bool import_adjust_environment_ = true;
    // While this is empty, emit_body() sends no "import_use_camera" parameter.
    std::string import_use_camera_;
    bool ext_ = true;
};

}  // namespace kiv
