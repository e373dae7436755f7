#include "elementary_bspline.h"

#include <Bnd_Box.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>

#include <algorithm>
#include <cmath>

namespace cad {

double ParameterMap::operator()(double t) const {
    if (!angular) return t;
    const double a = t + shift;
    // The span holding a (the first or last one beyond the ends), where the rational arc's
    // parameter runs with the tangent of the half angle from the span's middle.
    const auto after = std::upper_bound(knots.begin() + 1, knots.end() - 1, a);
    const double lo = *(after - 1), hi = *after, width = hi - lo;
    const double half_angle = 0.5 * (a - lo - 0.5 * width);
    return lo + width * 0.5 * (std::tan(half_angle) / std::tan(0.25 * width) + 1);
}

double pole_extent(const Handle(Geom_BSplineSurface)& surface) {
    Bnd_Box box;
    for (Standard_Integer i = 1; i <= surface->NbUPoles(); ++i)
        for (Standard_Integer j = 1; j <= surface->NbVPoles(); ++j) box.Add(surface->Pole(i, j));
    return box.IsVoid() ? 0 : std::sqrt(box.SquareExtent());
}

namespace {

std::vector<double> distinct_knots(const TColStd_Array1OfReal& knots) {
    return std::vector<double>(knots.begin(), knots.end());
}

// Whether a curve's parameter is an angle (circles and ellipses, which become rational arcs) or
// carries over as it is (lines and polynomial curves); false for other curves.
bool curve_direction(Handle(Geom_Curve) curve, bool& angular) {
    for (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve); !trimmed.IsNull();
         trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve))
        curve = trimmed->BasisCurve();
    if (curve->IsKind(STANDARD_TYPE(Geom_Line)) ||
        curve->IsKind(STANDARD_TYPE(Geom_BSplineCurve)) ||
        curve->IsKind(STANDARD_TYPE(Geom_BezierCurve)))
        return angular = false, true;
    if (curve->IsKind(STANDARD_TYPE(Geom_Circle)) || curve->IsKind(STANDARD_TYPE(Geom_Ellipse)))
        return angular = true, true;
    return false;
}

// Which of the surface's directions are angles; false for a surface of another kind.
bool angular_directions(const Handle(Geom_Surface)& surface, bool& u, bool& v) {
    if (surface->IsKind(STANDARD_TYPE(Geom_Plane))) return u = v = false, true;
    if (surface->IsKind(STANDARD_TYPE(Geom_CylindricalSurface)) ||
        surface->IsKind(STANDARD_TYPE(Geom_ConicalSurface)))
        return u = true, v = false, true;
    if (surface->IsKind(STANDARD_TYPE(Geom_SphericalSurface)) ||
        surface->IsKind(STANDARD_TYPE(Geom_ToroidalSurface)))
        return u = v = true, true;
    if (const auto revolution = Handle(Geom_SurfaceOfRevolution)::DownCast(surface))
        return u = true, curve_direction(revolution->BasisCurve(), v);
    if (const auto extrusion = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(surface))
        return v = false, curve_direction(extrusion->BasisCurve(), u);
    return false;
}

// The direction's map from the face's range [t0, t1] onto the B-spline's knots; false when they
// do not correspond (a linear direction must keep its range, an angular one may move by periods
// and reach further, by whole turns).
bool make_map(bool angular, double t0, double t1, std::vector<double> knots, ParameterMap& map) {
    if (knots.size() < 2) return false;
    const double close = 1e-9 * std::max(1.0, std::fabs(t0) + std::fabs(t1));
    const double shift = knots.front() - t0;
    if (angular) {
        const double periods = shift / (2 * M_PI);
        if (std::fabs(periods - std::round(periods)) * 2 * M_PI > close) return false;
    } else if (std::fabs(shift) > close) {
        return false;
    }
    // An angular range may also end short by the billionth of a turn that the conversion is
    // sometimes given less (see elementary_bspline).
    if (angular ? knots.back() < t1 + shift - close - 1e-8
                : std::fabs(knots.back() - (t1 + shift)) > close)
        return false;
    map.angular = angular;
    map.shift = angular ? shift : 0;
    map.knots = std::move(knots);
    return true;
}

// The B-spline through the maps meets the surface on a grid over the range.
bool traces(const Handle(Geom_Surface)& surface, const ElementaryBSpline& b, double u0, double u1,
            double v0, double v1) {
    constexpr int kSteps = 6;
    const double tolerance = 1e-9 * std::max(1.0, b.size);
    for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j <= kSteps; ++j) {
            const double u = u0 + (u1 - u0) * i / kSteps, v = v0 + (v1 - v0) * j / kSteps;
            if (surface->Value(u, v).Distance(b.surface->Value(b.u(u), b.v(v))) > tolerance)
                return false;
        }
    return true;
}

// The surface, clamped and closed across its u range, continued round until it makes that many
// turns (a face's range may be longer than one: at a pole, where its curves' u does not count);
// null when it is not closed.
Handle(Geom_BSplineSurface) continued_round(const Handle(Geom_BSplineSurface)& s, int turns) {
    const int nu = s->NbUPoles(), nv = s->NbVPoles(), nk = s->NbUKnots(), p = s->UDegree();
    if (s->UMultiplicity(1) != p + 1 || s->UMultiplicity(nk) != p + 1) return nullptr;
    const double tolerance = 1e-9 * std::max(1.0, pole_extent(s));
    for (int j = 1; j <= nv; ++j)
        if (s->Pole(1, j).Distance(s->Pole(nu, j)) > tolerance ||
            std::fabs(s->Weight(1, j) - s->Weight(nu, j)) > 1e-12)
            return nullptr;
    const double turn = s->UKnot(nk) - s->UKnot(1);
    const int poles = nu + (turns - 1) * (nu - 1), knots = nk + (turns - 1) * (nk - 1);
    TColgp_Array2OfPnt points(1, poles, 1, nv);
    TColStd_Array2OfReal weights(1, poles, 1, nv);
    for (int i = 1; i <= poles; ++i) {
        const int from = i == 1 ? 1 : (i - 2) % (nu - 1) + 2;  // rows 2..nu repeat
        for (int j = 1; j <= nv; ++j) {
            points(i, j) = s->Pole(from, j);
            weights(i, j) = s->Weight(from, j);
        }
    }
    TColStd_Array1OfReal uknots(1, knots);
    TColStd_Array1OfInteger umults(1, knots);
    for (int k = 1; k <= knots; ++k) {
        const int round = k == 1 ? 0 : (k - 2) / (nk - 1),
                  from = k == 1 ? 1 : (k - 2) % (nk - 1) + 2;
        uknots(k) = s->UKnot(from) + round * turn;
        umults(k) = from == nk && k != knots ? p : s->UMultiplicity(from);  // the joins stay C0
    }
    TColStd_Array1OfReal vknots(1, s->NbVKnots());
    TColStd_Array1OfInteger vmults(1, s->NbVKnots());
    s->VKnots(vknots);
    s->VMultiplicities(vmults);
    return new Geom_BSplineSurface(points, weights, uknots, vknots, umults, vmults, p,
                                   s->VDegree());
}

}  // namespace

bool elementary_bspline(const Handle(Geom_Surface)& given, double u0, double u1, double v0,
                        double v1, ElementaryBSpline& out) {
    Handle(Geom_Surface) surface = given;
    const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface);
    if (!trimmed.IsNull()) surface = trimmed->BasisSurface();
    bool u_angular = false, v_angular = false;
    if (!angular_directions(surface, u_angular, v_angular)) return false;
    // A range over one turn by up to a tolerance is cut to one turn; a longer one (up to a few
    // turns) is made by continuing one turn round.
    constexpr double kTurn = 2 * M_PI, kOver = 1e-4, kMostTurns = 4;
    if (u_angular && u1 - u0 > kTurn && u1 - u0 <= kTurn + kOver) u1 = u0 + kTurn;
    if (v_angular && v1 - v0 > kTurn && v1 - v0 <= kTurn + kOver) v1 = v0 + kTurn;
    if (!(u1 > u0 && v1 > v0) || (u_angular && u1 - u0 > kMostTurns * kTurn) ||
        (v_angular && v1 - v0 > kMostTurns * kTurn))
        return false;
    const auto turns = [&](bool angular, double range) {
        return angular && range > kTurn ? static_cast<int>(std::ceil(range / kTurn)) : 1;
    };
    const int u_turns = turns(u_angular, u1 - u0), v_turns = turns(v_angular, v1 - v0);
    try {
        ElementaryBSpline result;
        const double u_end = u_turns > 1 ? u0 + kTurn : u1, v_end = v_turns > 1 ? v0 + kTurn : v1;
        try {
            result.surface = GeomConvert::SurfaceToBSplineSurface(
                new Geom_RectangularTrimmedSurface(surface, u0, u_end, v0, v_end));
        } catch (const Standard_Failure&) {
            // A whole turn whose ends lie a rounding beyond a period's makes the conversion fail
            // (a cylinder from -4e-13: a negative pole count; a torus' tube from -pi - 4e-16: a
            // domain error): the turn ends a billionth of it sooner.
            const auto sooner = [&](bool angular, double end, double start) {
                return angular && end - start >= kTurn * (1 - 1e-9) ? end - 1e-9 * kTurn : end;
            };
            result.surface =
                GeomConvert::SurfaceToBSplineSurface(new Geom_RectangularTrimmedSurface(
                    surface, u0, sooner(u_angular, u_end, u0), v0, sooner(v_angular, v_end, v0)));
        }
        if (result.surface.IsNull()) return false;
        // A whole turn comes back periodic: cut to the turn, it is described open.
        if (result.surface->IsUPeriodic() || result.surface->IsVPeriodic()) {
            Standard_Real su0, su1, sv0, sv1;
            result.surface->Bounds(su0, su1, sv0, sv1);
            result.surface->Segment(su0, su1, sv0, sv1);
            if (result.surface->IsUPeriodic()) result.surface->SetUNotPeriodic();
            if (result.surface->IsVPeriodic()) result.surface->SetVNotPeriodic();
        }
        if (u_turns > 1) result.surface = continued_round(result.surface, u_turns);
        if (!result.surface.IsNull() && v_turns > 1) {
            result.surface->ExchangeUV();
            result.surface = continued_round(result.surface, v_turns);
            if (!result.surface.IsNull()) result.surface->ExchangeUV();
        }
        if (result.surface.IsNull()) return false;
        TColStd_Array1OfReal uknots(1, result.surface->NbUKnots());
        TColStd_Array1OfReal vknots(1, result.surface->NbVKnots());
        result.surface->UKnots(uknots);
        result.surface->VKnots(vknots);
        result.size = pole_extent(result.surface);
        if (!make_map(u_angular, u0, u1, distinct_knots(uknots), result.u) ||
            !make_map(v_angular, v0, v1, distinct_knots(vknots), result.v) ||
            !traces(surface, result, u0, u1, v0, v1))
            return false;
        out = std::move(result);
        return true;
    } catch (const Standard_Failure&) {
        return false;
    }
}

namespace {

// The poles' coordinates in one direction (0 for u, 1 for v) are all the same, within a share of
// the map's range too small to show.
bool constant(const TColgp_Array1OfPnt2d& poles, int direction, const ParameterMap& map) {
    const double close = 1e-9 * (map.knots.back() - map.knots.front());
    const double first = poles(poles.Lower()).Coord(direction + 1);
    return std::all_of(poles.begin(), poles.end(), [&](const gp_Pnt2d& p) {
        return std::fabs(p.Coord(direction + 1) - first) <= close;
    });
}

bool monotonic(const TColgp_Array1OfPnt2d& poles, int direction) {
    bool rising = true, falling = true;
    for (Standard_Integer i = poles.Lower() + 1; i <= poles.Upper(); ++i) {
        const double step = poles(i).Coord(direction + 1) - poles(i - 1).Coord(direction + 1);
        rising = rising && step >= 0;
        falling = falling && step <= 0;
    }
    return rising || falling;
}

// The point of the surface's parameter plane in the B-spline's.
gp_Pnt2d mapped_point(const ElementaryBSpline& b, const gp_Pnt2d& p) {
    return gp_Pnt2d(b.u(p.X()), b.v(p.Y()));
}

// A cubic through points of the mapped curve: first a few evenly spread, then more in each interval
// whose midpoint lies too far away on the surface, until none does (starting at the curve's knots
// instead makes several times as many points).
Handle(Geom2d_BSplineCurve) approximated(const ElementaryBSpline& b,
                                         const Handle(Geom2d_BSplineCurve)& curve) {
    constexpr int kFirstIntervals = 8, kMostPoints = 4096;
    const double tolerance = 1e-5 * b.size;
    const double t0 = curve->FirstParameter(), t1 = curve->LastParameter();
    std::vector<double> at;
    for (int i = 0; i < kFirstIntervals; ++i) at.push_back(t0 + (t1 - t0) * i / kFirstIntervals);
    at.push_back(t1);
    const auto on_surface = [&](const gp_Pnt2d& uv) { return b.surface->Value(uv.X(), uv.Y()); };
    while (at.size() <= kMostPoints) {
        const int n = static_cast<int>(at.size());
        Handle(TColgp_HArray1OfPnt2d) points = new TColgp_HArray1OfPnt2d(1, n);
        Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, n);
        for (int i = 0; i < n; ++i) {
            parameters->SetValue(i + 1, at[i]);
            points->SetValue(i + 1, mapped_point(b, curve->Value(at[i])));
        }
        Geom2dAPI_Interpolate interpolation(points, parameters, Standard_False, 0);
        interpolation.Perform();
        if (!interpolation.IsDone()) return nullptr;
        const Handle(Geom2d_BSplineCurve) fitted = interpolation.Curve();
        std::vector<double> refined;
        for (int i = 0; i + 1 < n; ++i) {
            refined.push_back(at[i]);
            const double t = 0.5 * (at[i] + at[i + 1]);
            if (on_surface(mapped_point(b, curve->Value(t)))
                    .Distance(on_surface(fitted->Value(t))) > tolerance)
                refined.push_back(t);
        }
        refined.push_back(t1);
        if (refined.size() == at.size()) return fitted;
        at = std::move(refined);
    }
    return nullptr;
}

}  // namespace

Handle(Geom2d_BSplineCurve) map_curve(const ElementaryBSpline& bspline,
                                      const Handle(Geom2d_BSplineCurve)& curve) {
    const ParameterMap* maps[2] = {&bspline.u, &bspline.v};
    if (!maps[0]->angular && !maps[1]->angular) return curve;
    const TColgp_Array1OfPnt2d& poles = curve->Poles();
    const bool fixed[2] = {constant(poles, 0, *maps[0]), constant(poles, 1, *maps[1])};
    const auto mapped = [&](const gp_Pnt2d& p) {
        const double first[2] = {poles(poles.Lower()).X(), poles(poles.Lower()).Y()};
        double xy[2];
        for (int d = 0; d < 2; ++d)
            xy[d] = maps[d]->angular ? (*maps[d])(fixed[d] ? first[d] : p.Coord(d + 1))
                                     : p.Coord(d + 1);
        return gp_Pnt2d(xy[0], xy[1]);
    };
    if ((fixed[0] || !maps[0]->angular) && (fixed[1] || !maps[1]->angular)) {
        // Every angular parameter is constant along the curve: moving it moves the whole curve.
        Handle(Geom2d_BSplineCurve) result = Handle(Geom2d_BSplineCurve)::DownCast(curve->Copy());
        for (Standard_Integer i = poles.Lower(); i <= poles.Upper(); ++i)
            result->SetPole(i, mapped(poles(i)));
        return result;
    }
    // An angle varies: exact only for an iso line, which stays straight under the map.
    const int varying = fixed[0] ? 1 : 0;
    if (!fixed[1 - varying] || !monotonic(poles, varying)) return approximated(bspline, curve);
    TColgp_Array1OfPnt2d ends(1, 2);
    ends(1) = mapped(curve->StartPoint());
    ends(2) = mapped(curve->EndPoint());
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = curve->FirstParameter();
    knots(2) = curve->LastParameter();
    TColStd_Array1OfInteger multiplicities(1, 2);
    multiplicities(1) = multiplicities(2) = 2;
    return new Geom2d_BSplineCurve(ends, knots, multiplicities, 1);
}

}  // namespace cad
