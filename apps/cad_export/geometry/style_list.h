// The distinct colours of a model, each to become one scene material (scene/material_table.h
// defines them).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "cad_model.h"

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

// Colours that differ only by rounding in the file share a material: 8 bits per channel, which
// also makes the material names (which the scene refers to) unique.
int quantised(float value);

}  // namespace cad
