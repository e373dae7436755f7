// The files of a run that nothing it writes may go over: every input, named on the command line
// or found by -r, and every scene. Inputs are known by device and inode, so no other name of one
// (a link, "./a.step") passes; scenes also by their path, as most do not exist yet.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "batch_inputs.h"
#include "output_file.h"

namespace cad {

class BatchFiles {
  public:
    // Looks at the inputs and scenes of the jobs as they are now.
    explicit BatchFiles(const std::vector<Job>& jobs);

    // The input that path names, or null.
    const std::string* input_at(const std::string& path) const;
    // Why a file other than a scene (the report, the preview) may not be written at path: it is
    // an input or a scene of the run; empty when it may.
    std::string clash(const std::string& path) const;

  private:
    std::map<tool::FileIdentity, std::string> inputs_;
    std::map<tool::FileIdentity, std::string> existing_scenes_;  // scene file to its input
    std::map<std::string, std::string> scene_paths_;             // the scene's path to its input
};

}  // namespace cad
