// Where a scene goes: a file that appears under its name only once complete (written under a
// temporary name beside it, then renamed), the standard output, or a running RayDeck.
#pragma once

#include <string>

namespace cad {

struct SceneTarget {
    std::string output;      // scene file path, or "-" for the standard output; unused when live
    std::string live_model;  // non-empty: stream live into RayDeck under this model name
};

class OpenScene {
  public:
    // Opens the scene; ok() tells whether it worked, error() why not.
    OpenScene(const SceneTarget& target, float meter_scale, const std::string& camera,
              unsigned file_id);
    ~OpenScene();  // an unfinished scene is closed and its temporary file removed
    OpenScene(const OpenScene&) = delete;
    OpenScene& operator=(const OpenScene&) = delete;

    bool ok() const { return open_; }
    const std::string& error() const { return error_; }
    // Closes the scene; a file scene is then moved to its name. False with error() on failure.
    bool finish();

  private:
    SceneTarget target_;
    std::string temporary_;
    std::string error_;
    bool open_ = false;
};

}  // namespace cad
