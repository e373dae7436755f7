// A shaded picture of a scene file, written as PNG. sceneapi_inspect's preview command and
// cad_export's --preview both draw with it.
#pragma once

#include <ostream>
#include <string>

#include "scene_model.h"

namespace inspect {

// "WxH" with each side from 16 to 8192 pixels.
bool parse_preview_size(const std::string& text, int& width, int& height);

// Draws the scene into a PNG of width x height pixels; its messages begin with program's name.
// The exit status: 0 when written, 1 when the scene cannot be read or the file not written.
int run_preview(const std::string& scene, const std::string& output, int width, int height,
                std::ostream& out, std::ostream& err,
                const std::string& program = "sceneapi_inspect",
                const TessellationOptions& tessellation = TessellationOptions());

}  // namespace inspect
