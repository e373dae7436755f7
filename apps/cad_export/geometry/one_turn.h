// Faces whose trims run past one turn of a closed surface (revolved fillets of some part libraries
// run from -2 pi to 2 pi, their boundary circles one turn each, joined by degenerate edges or
// gaps): such a face covers its surface more than once. It is meshed and converted as the one turn
// it shows, so that both modes write the same region, once.
#pragma once

#include <TopoDS_Face.hxx>

namespace cad {

// The face's parameter range runs past one turn of a closed surface.
bool past_one_turn(const TopoDS_Face& face);

// Such a face bounded by iso lines only, as the face of one turn of its surface over the same
// range across (oriented and located as the face); false for any other face.
bool reduced_to_one_turn(const TopoDS_Face& face, TopoDS_Face& reduced);

}  // namespace cad
