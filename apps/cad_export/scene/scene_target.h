// Where a scene goes: a file (see output_file.h), the standard output, or a running RayDeck; the
// library's messages about it said once, in the tool's words.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library_messages.h"
#include "output_file.h"

namespace cad {

struct SceneTarget {
    std::string output;      // scene file path, or "-" for the standard output; unused when live
    std::string live_model;  // non-empty: stream live into RayDeck under this model name
    tool::AtALink links = tool::AtALink::Follow;  // Refuse for a name that a walked tree gave
};

// Whether --live can reach a renderer: one runs for the model, or an installation is registered
// that the library would start. Else false with a message naming the registry file read and
// what was found there. Asked before the model is read.
bool renderer_reachable(const std::string& model, std::string& error);

class OpenScene {
  public:
    // Makes the place for the scene, before the model is read; ok() tells whether it worked.
    explicit OpenScene(const SceneTarget& target);
    ~OpenScene();  // an unfinished scene is closed and its temporary file removed
    OpenScene(const OpenScene&) = delete;
    OpenScene& operator=(const OpenScene&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // A remark for the user about how the scene is written, or empty.
    const std::string& note() const { return note_; }

    // Opens the scene in the library; false with error() on failure.
    bool start(float meter_scale, const std::string& camera, unsigned file_id);
    // Closes the scene; a file scene is then moved to its name. False with error() on failure.
    bool finish();

  private:
    std::string cannot_write(const std::string& reason) const;
    // Says the library's caught lines once; the system's reason for a failed write, if any.
    bool write_failed(const std::vector<std::string>& lines, std::string& reason) const;

    SceneTarget target_;
    tool::OutputFile file_;  // unused for the standard output and live
    bool started_ = false;
    std::unique_ptr<tool::LibraryMessages> messages_;  // from opening the scene to closing it
    std::string error_, note_;
};

}  // namespace cad
