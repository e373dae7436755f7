// The distinct colours of a model, each to become one scene material: opaque colours as plastic,
// transparent ones as glass, uncoloured shapes in a neutral grey.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "face_styles.h"

namespace cad {

class StyleList {
  public:
    // The index of a colour (none: the default), added on first sight; its material number is
    // index + 1.
    unsigned index(const std::optional<Rgba>& colour);
    // The index of a colour added before.
    unsigned find(const std::optional<Rgba>& colour) const;
    const std::vector<std::optional<Rgba>>& styles() const { return styles_; }

  private:
    std::map<std::array<int, 4>, unsigned> indices_;
    std::vector<std::optional<Rgba>> styles_;
};

// Defines material number i + 1 for each style i through the host calls.
void define_materials(const std::vector<std::optional<Rgba>>& styles);

}  // namespace cad
