// The colour of each face of a part as a CAD system shows it: a face's own colour, else the colour
// of the solid or shell that holds it, else the part's colour.
#pragma once

#include <TDocStd_Document.hxx>
#include <TopoDS_Face.hxx>

#include <array>
#include <optional>
#include <vector>

#include "cad_model.h"

namespace cad {

// A colour in sRGB with opacity, each 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

struct StyledFace {
    TopoDS_Face face;  // oriented and located as in the part's shape
    std::optional<Rgba> colour;
};

// The faces of the part in the order of its shape, each with its resolved colour.
std::vector<StyledFace> styled_faces(const Handle(TDocStd_Document)& doc, const Part& part);

}  // namespace cad
