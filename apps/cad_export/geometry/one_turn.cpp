/*
 * Compares a face's parameter range with the period of its surface and, where it runs over, builds
 * a new face on the same surface cut to one period. The range test comes first because it is cheap
 * and turns most faces away. The edge test follows, because a new face given by four bounds can
 * only stand for one whose edges keep to constant u or v. The output face is assigned only on
 * success.
 */
#include "one_turn.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Surface.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>

namespace cad {

namespace {

constexpr double kOver = 1e-4;  // a range over a turn by its tolerance is still one turn

// A trimmed surface does not count as periodic in a direction it is trimmed in, so the period is
// asked of the surface beneath.
Handle(Geom_Surface) basis_of(const TopoDS_Face& face, TopLoc_Location& location) {
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
    const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface);
    return trimmed.IsNull() ? surface : trimmed->BasisSurface();
}

// The edge's curve on the face keeps u or v constant (a circle of the surface, a seam or a
// degenerate edge at a pole).
bool iso_line(const TopoDS_Edge& edge, const TopoDS_Face& face) {
    Standard_Real first = 0, last = 0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (pcurve.IsNull()) return false;
    constexpr int kSamples = 8;
    const gp_Pnt2d start = pcurve->Value(first);
    bool same_u = true, same_v = true;
    for (int i = 1; i <= kSamples; ++i) {
        const gp_Pnt2d p = pcurve->Value(first + (last - first) * i / kSamples);
        same_u = same_u && std::fabs(p.X() - start.X()) <= Precision::PConfusion();
        same_v = same_v && std::fabs(p.Y() - start.Y()) <= Precision::PConfusion();
    }
    return same_u || same_v;
}

}  // namespace

bool past_one_turn(const TopoDS_Face& face) {
    TopLoc_Location location;
    const Handle(Geom_Surface) surface = basis_of(face, location);
    // Most faces lie on surfaces that do not close: their range is not needed.
    if (surface.IsNull() || (!surface->IsUPeriodic() && !surface->IsVPeriodic())) return false;
    Standard_Real u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    // A range from -2 pi to 2 pi spans 12.566, over the period of 6.283, and passes.
    return (surface->IsUPeriodic() && u1 - u0 > surface->UPeriod() + kOver) ||
           (surface->IsVPeriodic() && v1 - v0 > surface->VPeriod() + kOver);
}

bool reduced_to_one_turn(const TopoDS_Face& face, TopoDS_Face& reduced) {
    if (!past_one_turn(face)) return false;
    for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next())
        if (!iso_line(TopoDS::Edge(it.Current()), face)) return false;
    // The face's placement comes off here and goes back on at the end. A location still reported
    // is held inside the face and must go into the surface, since the maker takes none.
    const TopoDS_Face bare = TopoDS::Face(face.Located(TopLoc_Location()));
    TopLoc_Location location;
    Handle(Geom_Surface) surface = basis_of(bare, location);
    if (!location.IsIdentity())
        surface = Handle(Geom_Surface)::DownCast(surface->Transformed(location.Transformation()));
    Standard_Real u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    BRepTools::UVBounds(bare, u0, u1, v0, v1);
    // The turn kept starts at the lower bound: -2 pi to 2 pi becomes -2 pi to 0. A shorter range
    // stays whole.
    if (surface->IsUPeriodic()) u1 = std::min(u1, u0 + surface->UPeriod());
    if (surface->IsVPeriodic()) v1 = std::min(v1, v0 + surface->VPeriod());
    BRepBuilderAPI_MakeFace make(surface, u0, u1, v0, v1, BRep_Tool::Tolerance(bare));
    if (!make.IsDone()) return false;
    reduced = TopoDS::Face(make.Face().Oriented(face.Orientation()).Located(face.Location()));
    return true;
}

}  // namespace cad
