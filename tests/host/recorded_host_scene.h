// An open scene whose factory hands out a recording scene API, for the operation order that the
// exported functions write. Closes the scene when it goes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host_state.h"
#include "recording_api.h"
#include "sceneapi_wrapper.h"

namespace testing_support {

class RecordedHostScene {
  public:
    RecordedHostScene() {
        sceneapi::open_scene(std::make_unique<StubFactory>(&api), "test");
        start_ = api.lines.size();
    }
    ~RecordedHostScene() { closeFile(); }
    RecordedHostScene(const RecordedHostScene&) = delete;
    RecordedHostScene& operator=(const RecordedHostScene&) = delete;

    // Everything written since the scene was opened and greeted.
    std::vector<std::string> written() const {
        return {api.lines.begin() + static_cast<std::ptrdiff_t>(start_), api.lines.end()};
    }

    RecordingApi api;

  private:
    std::size_t start_ = 0;
};

}  // namespace testing_support
