/*
 * Goes through the styles in order and chooses grey, glass or plastic by whether there is a colour
 * and by its alpha. A material's number is its position counted from 1, so the list must keep its
 * order.
 */
#include "material_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "host_text.h"

namespace cad {

namespace {

constexpr float kDefaultGrey = 0.7f;
// Halfway between 254/255 and 1: an alpha of 254/255 makes glass, 0.999 counts as opaque.
constexpr float kOpaque = 254.5f / 255.0f;

std::string hex_name(const char* kind, const Rgba& c) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %02X%02X%02X", kind, quantised(c.r), quantised(c.g),
                  quantised(c.b));
    if (c.a < kOpaque) std::snprintf(text + std::strlen(text), 8, " %02X", quantised(c.a));
    return text;
}

}  // namespace

void define_materials(const std::vector<std::optional<Rgba>>& styles) {
    unsigned n = 0;
    for (const std::optional<Rgba>& colour : styles) {
        ++n;
        if (!colour) {
            setDiffuse(n, HostText("Default grey"), kDefaultGrey, kDefaultGrey, kDefaultGrey);
        } else if (colour->a < kOpaque) {
            // Glass lets through what the colour does not absorb: more light the more transparent.
            const float clear = 1.0f - colour->a;
            // With alpha 0.25, `clear` is 0.75 and a channel of 0.4 becomes 0.75 + 0.25 * 0.4 =
            // 0.85.
            auto through = [clear](float v) { return clear + (1.0f - clear) * v; };
            setGlass(n, HostText(hex_name("Glass", *colour)), through(colour->r),
                     through(colour->g), through(colour->b));
        } else {
            setPlastic(n, HostText(hex_name("Colour", *colour)), colour->r, colour->g, colour->b);
        }
    }
}

}  // namespace cad
