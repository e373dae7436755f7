// The subcommands of sceneapi_inspect; each returns the process's exit status.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "preview.h"
#include "scene_model.h"

namespace inspect {

int run_check(const std::string& scene, std::ostream& out, std::ostream& err);
int run_stats(const std::string& scene, bool json, std::ostream& out, std::ostream& err);
int run_gltf(const std::string& scene, const std::string& output, std::ostream& out,
             std::ostream& err, const TessellationOptions& tessellation = TessellationOptions());

// The whole command line (without the program's name); "-" as the scene reads in.
int run_inspect(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err);
// The same, the standard input for "-".
int run_inspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace inspect
