#include "part_nurbs.h"

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <ShapeCustom.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2d.hxx>
#include <gp_Trsf2d.hxx>

#include <algorithm>
#include <cmath>

#include "cad_model.h"
#include "elementary_bspline.h"
#include "occ_guard.h"
#include "one_turn.h"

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
// breaks their pcurves), else its NURBS conversion. The other way converts elementary surfaces to
// surfaces of revolution, and those, extrusions, offsets and planes to B-splines with ShapeCustom
// first, which projects the trims afresh: the NURBS conversion gets some seams of revolved faces
// wrong.
bool bspline_face(const TopoDS_Face& given, bool other_way, TopoDS_Face& result,
                  std::string& reason) {
    TopoDS_Face face = given;
    if (other_way) {
        // Tori and the other elementary surfaces as surfaces of revolution first: the NURBS
        // conversion of some tori fails outright.
        const TopoDS_Shape revolved = ShapeCustom::ConvertToRevolution(face);
        const TopoDS_Shape custom = ShapeCustom::ConvertToBSpline(
            revolved.IsNull() ? TopoDS_Shape(face) : revolved, Standard_True, Standard_True,
            Standard_True, Standard_True);
        if (custom.IsNull() || custom.ShapeType() != TopAbs_FACE)
            return reason = "the NURBS conversion gave no face", false;
        face = TopoDS::Face(custom);
    }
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

// The edge's curve on the face as a 2D B-spline running in the wire's direction; null for an edge
// with an empty parameter range, which adds nothing to the loop.
bool trim_edge(const TopoDS_Edge& edge, const TopoDS_Face& face, const ElementaryBSpline* mapped,
               Handle(Geom2d_BSplineCurve)& curve, std::string& reason) {
    Standard_Real first = 0, last = 0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (pcurve.IsNull()) return reason = "an edge has no curve on the face", false;
    if (!(last > first)) return curve.Nullify(), true;
    curve = Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(pcurve, first, last));
    if (curve.IsNull()) return reason = "an edge curve has no B-spline form", false;
    if (curve->IsPeriodic()) curve->SetNotPeriodic();
    if (edge.Orientation() == TopAbs_REVERSED) curve->Reverse();
    if (mapped) {
        curve = map_curve(*mapped, curve);
        if (curve.IsNull())
            return reason = "an edge curve does not carry over to the B-spline", false;
    }
    return true;
}

struct Domain {
    double u0, u1, v0, v1;
    bool u_closed, v_closed;  // the surface joins itself across the domain in that direction
    Handle(Geom_BSplineSurface) surface;
    // A distance in space that does not show: a thousandth of the surface's size, or the one
    // the caller gives for the whole model where that is larger (for slivers).
    double close;
};

// The two points of the parameter plane are the same place on the surface, or nearly.
bool same_place(const Domain& d, const gp_Pnt2d& a, const gp_Pnt2d& b) {
    return d.surface->Value(a.X(), a.Y()).Distance(d.surface->Value(b.X(), b.Y())) <= d.close;
}

// The curve's extent from points along it (its poles may lie far outside, as for circular arcs).
Bnd_Box2d curve_extent(const Handle(Geom2d_BSplineCurve)& curve) {
    Bnd_Box2d box;
    constexpr int kSamples = 32;
    const double t0 = curve->FirstParameter(), t1 = curve->LastParameter();
    for (int i = 0; i <= kSamples; ++i) box.Add(curve->Value(t0 + (t1 - t0) * i / kSamples));
    return box;
}

// Replaces the curve by a polyline through its points pulled into the domain; false when pulling
// a point in moves it on the surface.
bool polyline_inside(const Domain& d, Handle(Geom2d_BSplineCurve)& curve) {
    constexpr int kSegments = 64;
    TColgp_Array1OfPnt2d poles(1, kSegments + 1);
    TColStd_Array1OfReal knots(1, kSegments + 1);
    TColStd_Array1OfInteger multiplicities(1, kSegments + 1);
    const double t0 = curve->FirstParameter(), t1 = curve->LastParameter();
    for (int i = 0; i <= kSegments; ++i) {
        const double t = t0 + (t1 - t0) * i / kSegments;
        const gp_Pnt2d p = curve->Value(t);
        const gp_Pnt2d inside(std::clamp(p.X(), d.u0, d.u1), std::clamp(p.Y(), d.v0, d.v1));
        if (!same_place(d, p, inside)) return false;
        poles(i + 1) = inside;
        knots(i + 1) = t;
        multiplicities(i + 1) = i == 0 || i == kSegments ? 2 : 1;
    }
    curve = new Geom2d_BSplineCurve(poles, knots, multiplicities, 1);
    return true;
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
        // Poles near the border are pulled onto it. A pole far outside would bend the curve: such a
        // curve is followed by a polyline through its points pulled into the domain instead, where
        // that does not move it on the surface (near a pole of a sphere, u wanders without effect).
        bool far = false;
        for (Standard_Integer k = 1; k <= curve->NbPoles() && !far; ++k) {
            const gp_Pnt2d p = curve->Pole(k);
            far = std::fabs(std::clamp(p.X(), d.u0, d.u1) - p.X()) > slack_u ||
                  std::fabs(std::clamp(p.Y(), d.v0, d.v1) - p.Y()) > slack_v;
        }
        if (far) {
            if (!polyline_inside(d, curve))
                return reason = "a trim curve leaves the surface's parameter domain", false;
            ++clamped;
            continue;
        }
        for (Standard_Integer k = 1; k <= curve->NbPoles(); ++k) {
            const gp_Pnt2d p = curve->Pole(k);
            const gp_Pnt2d inside(std::clamp(p.X(), d.u0, d.u1), std::clamp(p.Y(), d.v0, d.v1));
            if (inside.X() == p.X() && inside.Y() == p.Y()) continue;
            curve->SetPole(k, inside);
            ++clamped;
        }
    }
    return true;
}

// Orders the loop's curves so that each starts where the one before it ends, moving a curve by
// whole periods where the surface closes on itself: files store a wire's edges out of order, and
// seam curves one period away.
void chain(const Domain& d, std::vector<Handle(Geom2d_BSplineCurve)>& curves) {
    const double period_u = d.u1 - d.u0, period_v = d.v1 - d.v0;
    const double joined = 1e-3 * std::max(period_u, period_v);  // as closed_loop takes it
    std::vector<Handle(Geom2d_BSplineCurve)> ordered{curves.front()};
    std::vector<Handle(Geom2d_BSplineCurve)> rest(curves.begin() + 1, curves.end());
    while (!rest.empty()) {
        const gp_Pnt2d end = ordered.back()->EndPoint();
        // The nearest curve where it lies, else the nearest one moved by whole periods.
        std::size_t in_place = 0, moved = 0;
        double in_place_distance = HUGE_VAL, moved_distance = HUGE_VAL;
        gp_Vec2d moved_by;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const gp_Pnt2d start = rest[i]->StartPoint();
            const double distance = end.Distance(start);
            if (distance < in_place_distance) in_place = i, in_place_distance = distance;
            const gp_Vec2d by(
                d.u_closed ? period_u * std::round((end.X() - start.X()) / period_u) : 0,
                d.v_closed ? period_v * std::round((end.Y() - start.Y()) / period_v) : 0);
            const double shifted = end.Distance(start.Translated(by));
            if (shifted < moved_distance) moved = i, moved_distance = shifted, moved_by = by;
        }
        std::size_t next = in_place;
        if (in_place_distance > joined && moved_distance < in_place_distance) {
            next = moved;
            rest[next]->Translate(moved_by);
        }
        ordered.push_back(rest[next]);
        rest.erase(rest.begin() + static_cast<long>(next));
    }
    curves = std::move(ordered);
}

// Makes each edge of the loop start where the one before it ends: a gap in the parameter plane
// that is no gap on the surface (at a pole or a seam) gets a straight piece; false where one is.
bool close_loop(const Domain& d, std::vector<Handle(Geom2d_BSplineCurve)>& curves) {
    const double tolerance = 1e-3 * std::max(d.u1 - d.u0, d.v1 - d.v0);
    std::vector<Handle(Geom2d_BSplineCurve)> closed;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        closed.push_back(curves[i]);
        const gp_Pnt2d end = curves[i]->EndPoint();
        const gp_Pnt2d next = curves[(i + 1) % curves.size()]->StartPoint();
        if (end.Distance(next) <= tolerance) continue;
        if (!same_place(d, end, next)) return false;
        TColgp_Array1OfPnt2d poles(1, 2);
        poles(1) = end, poles(2) = next;
        TColStd_Array1OfReal knots(1, 2);
        knots(1) = 0, knots(2) = 1;
        TColStd_Array1OfInteger multiplicities(1, 2);
        multiplicities(1) = multiplicities(2) = 2;
        closed.push_back(new Geom2d_BSplineCurve(poles, knots, multiplicities, 1));
    }
    curves = std::move(closed);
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

namespace {

// How a face's surface becomes a B-spline: directly for the elementary surfaces (their curves
// carried over through the parameter maps), by OpenCASCADE's NURBS conversion, or the other way
// (see bspline_face).
enum class Method { Direct, Convert, OtherWay };

bool convert_face(const TopoDS_Face& face, Method method, bool turned, double unseen,
                  NurbsFace& out, std::string& reason) {
    std::string failure;
    bool done = false;
    const bool ran = occ_guarded(failure, [&] {
        TopoDS_Face work;
        TopLoc_Location location;
        Handle(Geom_BSplineSurface) surface;
        ElementaryBSpline elementary;
        if (method == Method::Direct) {
            Standard_Real fu0, fu1, fv0, fv1;
            BRepTools::UVBounds(face, fu0, fu1, fv0, fv1);
            if (!elementary_bspline(BRep_Tool::Surface(face, location), fu0, fu1, fv0, fv1,
                                    elementary)) {
                reason = "the surface is not elementary";
                return;
            }
            work = face;
            surface = elementary.surface;
        } else {
            if (!bspline_face(face, method == Method::OtherWay, work, reason)) return;
            surface = Handle(Geom_BSplineSurface)::DownCast(
                bspline_of(BRep_Tool::Surface(work, location))->Copy());
            open_periodic(surface, work);
        }
        const ElementaryBSpline* mapped = method == Method::Direct ? &elementary : nullptr;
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
                            surface->IsVClosed() == Standard_True,
                            surface,
                            std::max(1e-3 * pole_extent(surface), unseen)};
        const TopoDS_Wire outer = BRepTools::OuterWire(work);
        std::vector<TopoDS_Wire> wires;
        if (!outer.IsNull()) wires.push_back(outer);
        for (TopExp_Explorer it(work, TopAbs_WIRE); it.More(); it.Next())
            if (!it.Current().IsSame(outer)) wires.push_back(TopoDS::Wire(it.Current()));
        for (const TopoDS_Wire& wire : wires) {
            TrimLoop loop;
            loop.outer = wire.IsSame(outer);
            std::vector<Handle(Geom2d_BSplineCurve)> curves;
            for (TopExp_Explorer edges(wire, TopAbs_EDGE); edges.More(); edges.Next()) {
                Handle(Geom2d_BSplineCurve) curve;
                if (!trim_edge(TopoDS::Edge(edges.Current()), work, mapped, curve, reason)) return;
                if (curve.IsNull()) continue;
                if (reversed) curve->Transform(mirror);
                curves.push_back(curve);
            }
            if (curves.empty()) continue;
            chain(domain, curves);
            if (backwards) {
                std::reverse(curves.begin(), curves.end());
                for (const Handle(Geom2d_BSplineCurve)& curve : curves) curve->Reverse();
            }
            if (!fit_into(domain, curves, result.clamped_poles, reason)) return;
            if (!close_loop(domain, curves)) {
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

}  // namespace

bool face_to_nurbs(const TopoDS_Face& given, NurbsFace& out, std::string& reason, bool turned,
                   double unseen) {
    // A face past one turn as the one turn it shows: converted as it is, it came out as one turn
    // or as all of them, covering the surface more than once, by whichever way converted it.
    TopoDS_Face reduced;
    const TopoDS_Face& face = reduced_to_one_turn(given, reduced) ? reduced : given;
    std::string direct_reason, other_reason;
    return convert_face(face, Method::Direct, turned, unseen, out, direct_reason) ||
           convert_face(face, Method::Convert, turned, unseen, out, reason) ||
           convert_face(face, Method::OtherWay, turned, unseen, out, other_reason);
}

}  // namespace cad
