// The exported calls driving a recording scene API: the open scene's factory hands out the
// recorder, so every call's operations can be read back in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host_state.h"
#include "recording_api.h"
#include "sceneapi_wrapper.h"

namespace host_tests {

// Node holders are emptied on both ends so that no test sees another's leftovers: every holder
// of host_state.h's nodes under construction.
class RecordedHost {
  public:
    RecordedHost() {
        drop_nodes();
        sceneapi::open_scene(std::make_unique<testing_support::StubFactory>(&api), "test");
        api.lines.clear();
    }
    ~RecordedHost() {
        closeFile();
        drop_nodes();
    }
    RecordedHost(const RecordedHost&) = delete;
    RecordedHost& operator=(const RecordedHost&) = delete;

    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(api.lines);
        return out;
    }
    static void drop_nodes() {
        sceneapi::HostState& state = sceneapi::host();
        state.mesh.reset();
        state.surface.reset();
        state.trim.reset();
        state.camera.reset();
        state.animation.reset();
        state.deformable_frames.clear();
    }

    testing_support::RecordingApi api;
};

}  // namespace host_tests
