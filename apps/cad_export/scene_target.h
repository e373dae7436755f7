// Where a scene goes: a file, the standard output, or a running RayDeck. A file appears under its
// name only once complete: it is written under a temporary name beside it (made exclusively, with
// the old file's mode) and then renamed. A symbolic link is followed and stays; a file with more
// than one name (a hard link), a device or a pipe is written in place, and so is a writable file
// in a folder where no temporary file can be made (saying so).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library_messages.h"

namespace cad {

struct SceneTarget {
    std::string output;      // scene file path, or "-" for the standard output; unused when live
    std::string live_model;  // non-empty: stream live into RayDeck under this model name
};

// True when both paths name one existing file (following links), whatever their texts.
bool same_file(const std::string& a, const std::string& b);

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
    bool prepare_file();
    std::string cannot_write(const std::string& reason) const;
    // Says the library's caught lines once; the system's reason for a failed write, if any.
    bool write_failed(const std::vector<std::string>& lines, std::string& reason) const;

    SceneTarget target_;
    std::string resolved_;      // the output with its symbolic links followed
    std::string temporary_;     // empty when written in place
    std::string library_path_;  // what the library is given to open
    int fd_ = -1;               // the file the scene goes to, held from the start
    bool started_ = false;
    std::unique_ptr<LibraryMessages> messages_;  // from opening the scene to closing it
    std::string error_, note_;
};

}  // namespace cad
