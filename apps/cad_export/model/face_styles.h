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

struct StyledFace {
    TopoDS_Face face;  // oriented and located as in the part's shape
    std::optional<Rgba> colour;
    bool from_part = false;  // the colour (or none) is the part's, not the face's or its holder's
};

// The faces of the part in the order of its shape, each with its resolved colour.
std::vector<StyledFace> styled_faces(const Handle(TDocStd_Document)& doc, const Part& part);

}  // namespace cad
