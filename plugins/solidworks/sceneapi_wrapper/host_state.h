// The library-wide holders of the host bridge: the open scene (front end and factory), its
// material table, and the nodes under construction between host calls.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "kivscene_api.h"
#include "kivsceneapi_oo.h"

namespace kiv {
class Material;
class TriangleObject;
class SimpleNurbsSurface;
class NurbsCurve;
class LightCamera;
class FBXAnimation;
}  // namespace kiv

namespace sceneapi {

struct HostState {
    // The open scene; both empty while no scene is open.
    std::unique_ptr<kiv::kivSceneapi_oo> front_end;
    std::unique_ptr<kiv::LightFactory> factory;
    // Belongs to the open scene: emptied when the scene is closed or replaced.
    std::map<unsigned, std::shared_ptr<kiv::Material>> materials;

    // Nodes under construction; they live across opens and closes.
    std::shared_ptr<kiv::TriangleObject> mesh;
    std::shared_ptr<kiv::SimpleNurbsSurface> surface;
    std::shared_ptr<kiv::NurbsCurve> trim;
    std::shared_ptr<kiv::LightCamera> camera;
    std::shared_ptr<kiv::FBXAnimation> animation;
    // Frames of a deformable animation, in the order added, until the animation is inserted.
    std::vector<std::pair<unsigned, std::shared_ptr<kiv::TriangleObject>>> deformable_frames;
};

// One object for the library's lifetime, made when it is loaded; not a function's static, whose
// first-use check would make every host call for a vertex or a triangle save a register.
inline HostState host_state;

inline HostState& host() { return host_state; }

// The open front end, or null while no scene is open.
kiv::kivSceneapi_oo* front_end();
// The open scene API, or null.
kivScene_api* scene_api();

// Ends the open scene, if any: front end first, then the factory (which closes its output), then
// the material table. A failure to store the scene is reported on the standard error stream.
void close_scene(const char* caller);

// Makes `factory` the open scene's factory, ending the previous scene first, and builds the
// front end over it.
void open_scene(std::unique_ptr<kiv::LightFactory> factory, const char* caller);

}  // namespace sceneapi
