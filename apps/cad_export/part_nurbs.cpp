#include "part_nurbs.h"

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2d.hxx>
#include <gp_Trsf2d.hxx>

#include <algorithm>
#include <cmath>

#include "cad_model.h"
#include "occ_guard.h"

namespace cad {

namespace {

// Pcurves of real files reach a little outside the surface's domain; up to this share of the
// domain they are pulled onto its border, beyond it the face is refused.
constexpr double kDomainSlack = 0.01;

Handle(Geom_BSplineSurface) bspline_of(const Handle(Geom_Surface)& surface) {
    Handle(Geom_Surface) basis = surface;
    const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(basis);
    if (!trimmed.IsNull()) basis = trimmed->BasisSurface();
    return Handle(Geom_BSplineSurface)::DownCast(basis);
}

// The face whose surface is a B-spline: itself when it is one already (converting such faces again
// breaks their pcurves), else its NURBS conversion.
bool bspline_face(const TopoDS_Face& face, TopoDS_Face& result, std::string& reason) {
    if (!bspline_of(BRep_Tool::Surface(face)).IsNull()) {
        result = face;
        return true;
    }
    BRepBuilderAPI_NurbsConvert convert(face, Standard_True);
    if (!convert.IsDone()) return reason = "the NURBS conversion failed", false;
    const TopoDS_Shape shape = convert.Shape();
    if (shape.ShapeType() != TopAbs_FACE)
        return reason = "the NURBS conversion gave no face", false;
    result = TopoDS::Face(shape);
    if (bspline_of(BRep_Tool::Surface(result)).IsNull())
        return reason = "the surface has no B-spline form", false;
    return true;
}

std::vector<double> flat(const TColStd_Array1OfReal& knots) {
    return std::vector<double>(knots.begin(), knots.end());
}

// Cuts a periodic surface to the face's range (which may straddle the seam), else opens it.
void open_periodic(const Handle(Geom_BSplineSurface)& surface, const TopoDS_Face& face) {
    if (!surface->IsUPeriodic() && !surface->IsVPeriodic()) return;
    Standard_Real fu0, fu1, fv0, fv1, su0, su1, sv0, sv1;
    BRepTools::UVBounds(face, fu0, fu1, fv0, fv1);
    surface->Bounds(su0, su1, sv0, sv1);
    // A face's range may exceed one period by its tolerance: it is cut to one period.
    const double u0 = surface->IsUPeriodic() ? fu0 : su0;
    const double u1 = surface->IsUPeriodic() ? std::min(fu1, fu0 + surface->UPeriod()) : su1;
    const double v0 = surface->IsVPeriodic() ? fv0 : sv0;
    const double v1 = surface->IsVPeriodic() ? std::min(fv1, fv0 + surface->VPeriod()) : sv1;
    if (u1 > u0 && v1 > v0) surface->Segment(u0, u1, v0, v1);
    if (surface->IsUPeriodic()) surface->SetUNotPeriodic();
    if (surface->IsVPeriodic()) surface->SetVNotPeriodic();
}

// The edge's curve on the face as a 2D B-spline running in the wire's direction.
bool trim_edge(const TopoDS_Edge& edge, const TopoDS_Face& face, Handle(Geom2d_BSplineCurve)& curve,
               std::string& reason) {
    Standard_Real first = 0, last = 0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (pcurve.IsNull()) return reason = "an edge has no curve on the face", false;
    if (!(last > first)) return reason = "an edge has an empty parameter range", false;
    curve = Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(pcurve, first, last));
    if (curve.IsNull()) return reason = "an edge curve has no B-spline form", false;
    if (curve->IsPeriodic()) curve->SetNotPeriodic();
    if (edge.Orientation() == TopAbs_REVERSED) curve->Reverse();
    return true;
}

struct Domain {
    double u0, u1, v0, v1;
    bool u_closed, v_closed;  // the surface joins itself across the domain in that direction
};

// The curve's extent from points along it (its poles may lie far outside, as for circular arcs).
Bnd_Box2d curve_extent(const Handle(Geom2d_BSplineCurve)& curve) {
    Bnd_Box2d box;
    constexpr int kSamples = 32;
    const double t0 = curve->FirstParameter(), t1 = curve->LastParameter();
    for (int i = 0; i <= kSamples; ++i) box.Add(curve->Value(t0 + (t1 - t0) * i / kSamples));
    return box;
}

// How many periods the range [lo, hi] must move to lie within [min, max] (0 when it cannot).
int period_shift(double lo, double hi, double min, double max, double slack) {
    const double period = max - min;
    if (lo >= min - slack && hi <= max + slack) return 0;
    const int shift = static_cast<int>(std::lround((min - lo) / period));
    return lo + shift * period >= min - slack && hi + shift * period <= max + slack ? shift : 0;
}

// Moves a loop's curves into the domain: all by the same whole periods where the surface closes on
// itself (a face's curves may lie one period away, and cutting a periodic surface may shift its
// range by one), then, within the slack, by pulling poles onto the border (real IGES files have
// pcurves slightly outside).
bool fit_into(const Domain& d, std::vector<Handle(Geom2d_BSplineCurve)>& loop, int& clamped,
              std::string& reason) {
    const double slack_u = kDomainSlack * (d.u1 - d.u0), slack_v = kDomainSlack * (d.v1 - d.v0);
    Bnd_Box2d extent;
    for (const auto& curve : loop) extent.Add(curve_extent(curve));
    Standard_Real lo_u, lo_v, hi_u, hi_v;
    extent.Get(lo_u, lo_v, hi_u, hi_v);
    const int shift_u = d.u_closed ? period_shift(lo_u, hi_u, d.u0, d.u1, slack_u) : 0;
    const int shift_v = d.v_closed ? period_shift(lo_v, hi_v, d.v0, d.v1, slack_v) : 0;
    if (shift_u != 0 || shift_v != 0) {
        const gp_Vec2d by(shift_u * (d.u1 - d.u0), shift_v * (d.v1 - d.v0));
        for (auto& curve : loop) curve->Translate(by);
        lo_u += by.X(), hi_u += by.X(), lo_v += by.Y(), hi_v += by.Y();
    }
    if (lo_u < d.u0 - slack_u || hi_u > d.u1 + slack_u || lo_v < d.v0 - slack_v ||
        hi_v > d.v1 + slack_v)
        return reason = "a trim curve leaves the surface's parameter domain", false;
    const double tiny_u = 1e-9 * (d.u1 - d.u0), tiny_v = 1e-9 * (d.v1 - d.v0);
    if (lo_u >= d.u0 - tiny_u && hi_u <= d.u1 + tiny_u && lo_v >= d.v0 - tiny_v &&
        hi_v <= d.v1 + tiny_v)
        return true;
    for (auto& curve : loop) {
        Standard_Real clo_u, clo_v, chi_u, chi_v;
        curve_extent(curve).Get(clo_u, clo_v, chi_u, chi_v);
        if (clo_u >= d.u0 - tiny_u && chi_u <= d.u1 + tiny_u && clo_v >= d.v0 - tiny_v &&
            chi_v <= d.v1 + tiny_v)
            continue;  // this curve lies inside: its poles stay, wherever they are
        for (Standard_Integer k = 1; k <= curve->NbPoles(); ++k) {
            const gp_Pnt2d p = curve->Pole(k);
            const gp_Pnt2d inside(std::clamp(p.X(), d.u0, d.u1), std::clamp(p.Y(), d.v0, d.v1));
            if (inside.X() == p.X() && inside.Y() == p.Y()) continue;
            // A pole far outside (as of an arc) would bend the curve: such a face is refused.
            if (std::fabs(inside.X() - p.X()) > slack_u || std::fabs(inside.Y() - p.Y()) > slack_v)
                return reason = "a trim curve leaves the surface's parameter domain", false;
            curve->SetPole(k, inside);
            ++clamped;
        }
    }
    return true;
}

// Each edge of the loop starts where the one before it ends.
bool closed_loop(const Domain& d, const std::vector<Handle(Geom2d_BSplineCurve)>& curves) {
    const double tolerance = 1e-3 * std::max(d.u1 - d.u0, d.v1 - d.v0);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const gp_Pnt2d end = curves[i]->EndPoint();
        const gp_Pnt2d next = curves[(i + 1) % curves.size()]->StartPoint();
        if (end.Distance(next) > tolerance) return false;
    }
    return true;
}

TrimEdge trim_edge_data(const Handle(Geom2d_BSplineCurve)& curve) {
    TrimEdge edge;
    edge.order = curve->Degree() + 1;
    edge.min = curve->FirstParameter();
    edge.max = curve->LastParameter();
    edge.knots = flat(curve->KnotSequence());
    for (Standard_Integer k = 1; k <= curve->NbPoles(); ++k) {
        const gp_Pnt2d p = curve->Pole(k);
        edge.uvw.insert(edge.uvw.end(), {p.X(), p.Y(), curve->Weight(k)});
    }
    return edge;
}

}  // namespace

bool face_to_nurbs(const TopoDS_Face& face, NurbsFace& out, std::string& reason, bool turned) {
    std::string failure;
    bool done = false;
    const bool ran = occ_guarded(failure, [&] {
        TopoDS_Face work;
        if (!bspline_face(face, work, reason)) return;
        TopLoc_Location location;
        const Handle(Geom_BSplineSurface) surface = Handle(Geom_BSplineSurface)::DownCast(
            bspline_of(BRep_Tool::Surface(work, location))->Copy());
        open_periodic(surface, work);
        if (!location.IsIdentity()) surface->Transform(location.Transformation());

        Standard_Real u0, u1, v0, v1;
        surface->Bounds(u0, u1, v0, v1);
        // A reversed face is written as its surface mirrored in u: the normal then points the
        // face's way, and the wires, which a reversed face runs clockwise, turn counter-clockwise.
        // A location that mirrors turns the surface's normal round as well, as does turning: then
        // the mirrored wires run clockwise, and each loop is run backwards.
        const bool backwards = mirrors(location.Transformation()) != turned;
        const bool reversed = (work.Orientation() == TopAbs_REVERSED) != backwards;
        if (reversed) surface->UReverse();
        gp_Trsf2d mirror;
        mirror.SetMirror(gp_Ax2d(gp_Pnt2d(0.5 * (u0 + u1), 0), gp_Dir2d(0, 1)));

        NurbsFace result;
        result.uorder = surface->UDegree() + 1;
        result.vorder = surface->VDegree() + 1;
        result.umin = u0, result.umax = u1, result.vmin = v0, result.vmax = v1;
        result.uknots = flat(surface->UKnotSequence());
        result.vknots = flat(surface->VKnotSequence());
        for (Standard_Integer j = 1; j <= surface->NbVPoles(); ++j)
            for (Standard_Integer i = 1; i <= surface->NbUPoles(); ++i) {
                const gp_Pnt p = surface->Pole(i, j);
                result.points.insert(result.points.end(),
                                     {p.X(), p.Y(), p.Z(), surface->Weight(i, j)});
            }

        const Domain domain{u0,
                            u1,
                            v0,
                            v1,
                            surface->IsUClosed() == Standard_True,
                            surface->IsVClosed() == Standard_True};
        const TopoDS_Wire outer = BRepTools::OuterWire(work);
        std::vector<TopoDS_Wire> wires;
        if (!outer.IsNull()) wires.push_back(outer);
        for (TopExp_Explorer it(work, TopAbs_WIRE); it.More(); it.Next())
            if (!it.Current().IsSame(outer)) wires.push_back(TopoDS::Wire(it.Current()));
        for (const TopoDS_Wire& wire : wires) {
            TrimLoop loop;
            loop.outer = wire.IsSame(outer);
            std::vector<Handle(Geom2d_BSplineCurve)> curves;
            for (BRepTools_WireExplorer edges(wire, work); edges.More(); edges.Next()) {
                Handle(Geom2d_BSplineCurve) curve;
                if (!trim_edge(edges.Current(), work, curve, reason)) return;
                if (reversed) curve->Transform(mirror);
                curves.push_back(curve);
            }
            if (curves.empty()) continue;
            if (backwards) {
                std::reverse(curves.begin(), curves.end());
                for (const Handle(Geom2d_BSplineCurve)& curve : curves) curve->Reverse();
            }
            if (!fit_into(domain, curves, result.clamped_poles, reason)) return;
            if (!closed_loop(domain, curves)) {
                reason = "a trim loop is not closed in the surface's parameter domain";
                return;
            }
            for (const Handle(Geom2d_BSplineCurve)& curve : curves)
                loop.edges.push_back(trim_edge_data(curve));
            result.loops.push_back(std::move(loop));
        }
        if (result.loops.empty()) {
            reason = "the face has no boundary";
            return;
        }
        out = std::move(result);
        done = true;
    });
    if (!ran) reason = failure;
    return ran && done;
}

}  // namespace cad
