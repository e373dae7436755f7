// The library-wide holders of the host bridge: the open scene (front end and factory), its
// material table, and the nodes under construction between host calls; and the ways the
// exported functions reach the open scene and hand a finished node to it.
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
    // The mesh between beginTriangleObject and endTriangleObject, and also the instance between
    // beginInstanceObject and endInstanceObject (an instance is a mesh that refers to a
    // definition): beginning either replaces whichever of the two was under construction.
    std::shared_ptr<kiv::TriangleObject> mesh;
    std::shared_ptr<kiv::SimpleNurbsSurface> surface;
    std::shared_ptr<kiv::NurbsCurve> trim;
    std::shared_ptr<kiv::LightCamera> camera;
    std::shared_ptr<kiv::FBXAnimation> animation;
    // Frames of a deformable animation, in the order added, until the animation is inserted.
    std::vector<std::pair<unsigned, std::shared_ptr<kiv::TriangleObject>>> deformable_frames;

    // Groups the host has begun and not yet ended in the open scene, so that a scene the host
    // leaves open when the library goes away can still be finished.
    unsigned open_groups = 0;
    // Set for good when the library is unloaded: nothing opens a scene afterwards.
    bool gone = false;
};

// Storage whose object is made when the library is loaded and never destroyed: a host may still
// call in from its own static destructors after the library's have run, and then finds empty
// holders instead of freed ones.
template <typename T>
union NeverDestroyed {
    NeverDestroyed() : value() {}
    ~NeverDestroyed() {}
    T value;
};

// One object for the library's lifetime, made when it is loaded; not a function's static, whose
// first-use check would make every host call for a vertex or a triangle save a register.
inline NeverDestroyed<HostState> host_state;

inline HostState& host() { return host_state.value; }

// The open front end, or null while no scene is open.
kiv::kivSceneapi_oo* front_end();
// The open scene API, or null.
kivScene_api* scene_api();

// The front end of the open scene when it drives a scene API, else null: the calls that write
// change nothing while no scene is open, or while a failed connection left a front end without
// one.
kiv::kivSceneapi_oo* open_front_end();

// Takes the node out of its holder and hands it to `write` with the open front end. Without an
// open scene the node stays where it is. The holder is emptied before writing, so a failed write
// leaves no half-used node behind.
template <typename Node, typename Write>
void take_and_write(std::shared_ptr<Node>& holder, Write&& write) {
    kiv::kivSceneapi_oo* fe = open_front_end();
    if (!fe || !holder) return;
    const std::shared_ptr<Node> node = std::move(holder);
    std::forward<Write>(write)(*node, *fe);
}

// Ends the open scene, if any: front end first, then the factory (which closes its output), then
// the material table. A failure to store the scene is reported on the standard error stream.
void close_scene(const char* caller);

// Makes `factory` the open scene's factory, ending the previous scene first, and builds the
// front end over it.
void open_scene(std::unique_ptr<kiv::LightFactory> factory, const char* caller);

// True once the library is being unloaded; the calls that open a scene or look for RayDeck then
// do nothing.
inline bool library_gone() { return host().gone; }
// The failure text of an opening call made while the library is being unloaded.
constexpr const char* kGoneText = "the library is being unloaded; no scene is opened";

// What the library's unloading does to a scene that the host left open: the groups it began are
// ended, the nodes under construction are dropped unwritten, and the scene is closed as closeFile
// or disconnect closes it. The log is closed, and nothing is opened again.
void finish_at_unload() noexcept;

}  // namespace sceneapi
