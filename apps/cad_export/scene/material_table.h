// The materials of a model's colours (geometry/style_list.h): opaque colours as plastic,
// transparent ones as glass, uncoloured shapes in a neutral grey.
#pragma once

#include <optional>
#include <vector>

#include "style_list.h"

namespace cad {

// Defines material number i + 1 for each style i through the host calls.
void define_materials(const std::vector<std::optional<Rgba>>& styles);

}  // namespace cad
