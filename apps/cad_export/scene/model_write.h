// The second step of an export: the prepared model written through the host calls into the scene
// that is open.
#pragma once

#include "model_prepare.h"

namespace cad {

// Writes the prepared model into the open scene (materials, definitions, groups, camera).
void write_model(const PreparedModel& prepared, const ExportOptions& options);

// The name of the camera write_model writes, for openFile's camera argument.
extern const char* const kCameraName;

}  // namespace cad
