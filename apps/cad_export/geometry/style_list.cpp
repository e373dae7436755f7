/*
 * Numbers colours in order of first sight, keyed by their rounded channels, so the first colour
 * with a given key stands for later ones.
 */
#include "style_list.h"

#include <cmath>

namespace cad {

namespace {

// No colour gets -1s, which quantised cannot return, so it stays distinct from transparent black.
std::array<int, 4> key_of(const std::optional<Rgba>& colour) {
    return colour ? std::array<int, 4>{quantised(colour->r), quantised(colour->g),
                                       quantised(colour->b), quantised(colour->a)}
                  : std::array<int, 4>{-1, -1, -1, -1};
}

}  // namespace

int quantised(float value) {
    // For example, 0.5 gives 127.5, rounded to 128; fmax turns NaN into 0.
    return static_cast<int>(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f));
}

unsigned StyleList::find(const std::optional<Rgba>& colour) const {
    const auto found = indices_.find(key_of(colour));
    // A colour never added also gives 0, the first style's index.
    return found != indices_.end() ? found->second : 0;
}

unsigned StyleList::index(const std::optional<Rgba>& colour) {
    const std::array<int, 4> key = key_of(colour);
    const auto found = indices_.find(key);
    if (found != indices_.end()) return found->second;
    // Taken before the push_back below, so it is the new entry's position.
    const unsigned index = static_cast<unsigned>(styles_.size());
    indices_.emplace(key, index);
    styles_.push_back(colour);
    return index;
}

}  // namespace cad
