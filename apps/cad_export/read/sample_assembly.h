// The model cad_export writes when it is given no file: a small assembly built with OpenCASCADE.
#pragma once

#include "cad_model.h"

namespace cad {

// A base plate with four holes, a bolt placed in each hole, a red ring and a glass dome; a few
// faces of the plate carry a colour of their own.
CadModel make_sample_assembly();

}  // namespace cad
