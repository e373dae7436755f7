// Elementary surfaces as B-splines with parameter maps: the B-spline through the maps is the
// surface, and curves of the surface's parameter plane carried over (exactly or by a cubic) stay
// on the curves they were on the surface.
#include <gtest/gtest.h>

#include <GC_MakeEllipse.hxx>
#include <GC_MakeSegment.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Ax3.hxx>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "elementary_bspline.h"

namespace cad_test {
namespace {

// One surface and the parameter range to convert, in the surface's own parameters: radians round
// an axis, lengths along a line. make builds a new surface at each call, so the tests share no
// surface object and nothing is built before a test runs.
struct SurfaceCase {
    const char* name;
    std::function<Handle(Geom_Surface)()> make;
    double u0, u1, v0, v1;
    bool beyond = false;  // the B-spline reaches past the range's end (by whole turns)
};

// The two directions are perpendicular (1*3 + 2*0 - 3*1 = 0), so the X direction is kept as given.
// With the origin moved and the axis tilted, a conversion that assumed the Z axis through the
// origin would show up as a gap.
const gp_Ax3 kTilted(gp_Pnt(3, -2, 7), gp_Dir(1, 2, 3), gp_Dir(3, 0, -1));

// The curve cases further down pick surfaces by their position here, for example 9 for the
// revolved ellipse and 11 for the turn and a quarter. A new surface therefore goes at the end, or
// those numbers must be changed too.
const SurfaceCase kSurfaces[] = {
    {"plane", [] { return Handle(Geom_Surface)(new Geom_Plane(kTilted)); }, -4, 9, 2, 3},
    {"cylinder part", [] { return Handle(Geom_Surface)(new Geom_CylindricalSurface(kTilted, 2)); },
     0.3, 2.0, -1, 3},
    {"cylinder whole turn",
     [] { return Handle(Geom_Surface)(new Geom_CylindricalSurface(kTilted, 2)); }, 0, 2 * M_PI, -5,
     -0.25},
    {"cylinder past the seam",
     [] { return Handle(Geom_Surface)(new Geom_CylindricalSurface(kTilted, 2)); }, -1, 4, 0, 1},
    {"cylinder a turn and a tolerance",
     [] { return Handle(Geom_Surface)(new Geom_CylindricalSurface(kTilted, 2)); }, 0,
     2 * M_PI + 2e-6, 0, 1},
    {"cone", [] { return Handle(Geom_Surface)(new Geom_ConicalSurface(kTilted, 0.4, 1.5)); }, 1,
     5.5, -1, 2},
    {"sphere", [] { return Handle(Geom_Surface)(new Geom_SphericalSurface(kTilted, 3)); }, 0,
     2 * M_PI, -M_PI / 2, 0.4},
    {"torus", [] { return Handle(Geom_Surface)(new Geom_ToroidalSurface(kTilted, 5, 1.2)); }, 0.5,
     5, 0, 2 * M_PI},
    {"revolved segment",
     [] {
         // The segment is parametrised by length, about 4.47 in all, so v from 0 to 1 takes only
         // its first unit. u is the angle of revolution.
         return Handle(Geom_Surface)(new Geom_SurfaceOfRevolution(
             GC_MakeSegment(gp_Pnt(1, 0, 0), gp_Pnt(3, 0, 4)).Value(), gp::OZ()));
     },
     0.2, 4, 0, 1},
    {"revolved ellipse",
     [] {
         // The ellipse lies in a plane through the Z axis, its centre 6 away and its larger radius
         // 2, so it stays at least 4 from the axis and the surface never meets itself.
         return Handle(Geom_Surface)(new Geom_SurfaceOfRevolution(
             GC_MakeEllipse(gp_Ax2(gp_Pnt(6, 0, 0), gp::DY()), 2, 1).Value(), gp::OZ()));
     },
     0, 2 * M_PI, 1, 4},
    {"extruded spline",
     [] {
         // The array is declared with bounds 1 and 5, so the loop counts from 1.
         TColgp_Array1OfPnt points(1, 5);
         for (int i = 1; i <= 5; ++i) points(i) = gp_Pnt(i, std::sin(i), 0.3 * i * i);
         // Here u is the spline's parameter and v a length along the direction, because gp_Dir
         // scales its vector to unit length.
         return Handle(Geom_Surface)(new Geom_SurfaceOfLinearExtrusion(
             GeomAPI_PointsToBSpline(points).Curve(), gp_Dir(0.2, 0.1, 1)));
     },
     0.1, 0.8, -2, 5},
    // Faces at a pole may run over more than a turn: the B-spline goes round again.
    {"revolved segment, a turn and a quarter",
     [] {
         // The range from -pi/2 to 2 pi is 2.5 pi long, one turn and a quarter, so a single turn
         // of the B-spline cannot cover it.
         return Handle(Geom_Surface)(new Geom_SurfaceOfRevolution(
             GC_MakeSegment(gp_Pnt(1, 0, 0), gp_Pnt(0, 0, 4)).Value(), gp::OZ()));
     },
     -M_PI / 2, 2 * M_PI, 0, 1, true},
    {"torus, two and a half turns round the tube",
     [] { return Handle(Geom_Surface)(new Geom_ToroidalSurface(kTilted, 5, 1.2)); }, 0.5, 2, -1,
     -1 + 5 * M_PI, true},
    // Whole turns whose ends the files give a rounding beyond a period's.
    {"cylinder from a hair below zero",
     [] { return Handle(Geom_Surface)(new Geom_CylindricalSurface(kTilted, 2)); }, -4.13891e-13,
     2 * M_PI + 1e-9, -1.7, -0.126055},
    {"torus tube from a hair below minus pi",
     [] { return Handle(Geom_Surface)(new Geom_ToroidalSurface(kTilted, 1.2, 0.4)); }, 0, M_PI / 2,
     -3.141592653589794, 3.1415926535897931},
};

// The surface's point at (u, v), and the B-spline's at the mapped parameters.
double gap(const Handle(Geom_Surface)& s, const cad::ElementaryBSpline& b, double u, double v) {
    // Each map takes one parameter alone, so a line of constant u or v on the surface remains such
    // a line on the B-spline. The curve cases marked exact rely on this.
    return s->Value(u, v).Distance(b.surface->Value(b.u(u), b.v(v)));
}

// Random points are used because an arc can agree with its B-spline at the ends and the middle and
// still be wrongly parametrised in between.
TEST(ElementaryBSpline, TracesTheSurfaceThroughTheMaps) {
    // The fixed seed gives the same points on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> share(0, 1);
    for (const SurfaceCase& c : kSurfaces) {
        SCOPED_TRACE(c.name);
        const Handle(Geom_Surface) surface = c.make();
        cad::ElementaryBSpline b;
        ASSERT_TRUE(cad::elementary_bspline(surface, c.u0, c.u1, c.v0, c.v1, b));
        // On a periodic surface the two ends of a whole turn would be one place, and the
        // comparison of the range's ends with the bounds below would mean little.
        EXPECT_FALSE(b.surface->IsUPeriodic() || b.surface->IsVPeriodic());
        double worst = 0;
        for (int i = 0; i < 500; ++i) {
            const double u = c.u0 + share(random) * (c.u1 - c.u0);
            const double v = c.v0 + share(random) * (c.v1 - c.v0);
            worst = std::max(worst, gap(surface, b, u, v));
        }
        // The limit leaves room for rounding only: the conversion has to be exact, not a close
        // fit.
        EXPECT_LT(worst, 1e-9) << "largest distance";
        // The range's ends map onto the B-spline's (a whole turn may end a rounding sooner).
        Standard_Real bu0, bu1, bv0, bv1;
        b.surface->Bounds(bu0, bu1, bv0, bv1);
        EXPECT_NEAR(b.u(c.u0), bu0, 1e-9);
        EXPECT_NEAR(b.v(c.v0), bv0, 1e-9);
        if (c.beyond) {
            // The B-spline runs on to the end of a whole turn, so the mapped end of the range
            // falls inside its bounds and can be checked from one side only.
            EXPECT_LT(b.u(c.u1), bu1 + 1e-9);
            EXPECT_LT(b.v(c.v1), bv1 + 1e-9);
        } else {
            // The wider tolerance is for ranges slightly longer than a period, such as 2 pi +
            // 2e-6, where the B-spline may stop at the whole turn.
            EXPECT_NEAR(b.u(c.u1), bu1, 1e-5);
            EXPECT_NEAR(b.v(c.v1), bv1, 1e-5);
        }
    }
}

TEST(ElementaryBSpline, LeavesOtherSurfacesAndRangesOfManyTurns) {
    const Handle(Geom_Surface) cylinder = new Geom_CylindricalSurface(kTilted, 2);
    // The extruded spline in kSurfaces is accepted, so this refusal comes from the base curve, not
    // from the extrusion.
    const Handle(Geom_Surface) parabolic =
        new Geom_SurfaceOfLinearExtrusion(new Geom_Parabola(gp_Ax2(), 1), gp_Dir(0, 0, 1));
    cad::ElementaryBSpline b;
    // The offset of a cylinder is geometrically another cylinder, yet it is refused: the surface's
    // type decides, not its shape.
    EXPECT_FALSE(cad::elementary_bspline(new Geom_OffsetSurface(cylinder, 0.5), 0, 1, 0, 1, b));
    EXPECT_FALSE(cad::elementary_bspline(parabolic, 0, 1, 0, 1, b));
    // 9 pi is four and a half turns. The torus case of 5 pi, two and a half turns, is accepted, so
    // the limit lies between them.
    EXPECT_FALSE(cad::elementary_bspline(cylinder, 0, 9 * M_PI, 0, 1, b));
    // A range of no width is refused as well.
    EXPECT_FALSE(cad::elementary_bspline(cylinder, 1, 1, 0, 1, b));
}

// The line's direction has unit length, so its parameter is the distance from the start, and
// trimming at 0 and the full distance gives exactly the two points. They must differ, as a
// direction cannot be made from a zero vector. The result has two poles, which the check of exact
// curves counts on.
Handle(Geom2d_BSplineCurve) segment(gp_Pnt2d from, gp_Pnt2d to) {
    const Handle(Geom2d_Line) line = new Geom2d_Line(from, gp_Dir2d(gp_Vec2d(from, to)));
    return Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(line, 0, from.Distance(to)));
}

// The largest distance from a point of the carried-over curve, on the B-spline, to the original
// curve on the surface (found near the closest of fine samples, then narrowed down), and between
// the curves' ends.
double farthest(const Handle(Geom_Surface)& s, const cad::ElementaryBSpline& b,
                const Handle(Geom2d_BSplineCurve)& original,
                const Handle(Geom2d_BSplineCurve)& carried) {
    const double t0 = original->FirstParameter(), t1 = original->LastParameter();
    const auto on_surface = [&](double t) {
        // The search below may try parameters up to one step outside the curve. Clamping turns
        // those into the end points, so no point beyond the curve's ends can count as close.
        const gp_Pnt2d uv = original->Value(std::clamp(t, t0, t1));
        return s->Value(uv.X(), uv.Y());
    };
    constexpr int kFine = 2000;
    const double step = (t1 - t0) / kFine;
    std::vector<gp_Pnt> samples;
    for (int i = 0; i <= kFine; ++i) samples.push_back(on_surface(t0 + step * i));
    const auto distance_to_original = [&](const gp_Pnt& p) {
        std::size_t nearest = 0;
        // Where a curve passes the same place twice, the sample of either pass will do, since only
        // the distance is used.
        for (std::size_t i = 1; i < samples.size(); ++i)
            if (p.Distance(samples[i]) < p.Distance(samples[nearest])) nearest = i;
        // The bracket reaches one step to each side of the nearest sample. The index becomes a
        // double before 1 is taken off, because 0 - 1 in an unsigned type would wrap round to a
        // huge number.
        double lo = t0 + step * (double(nearest) - 1), hi = t0 + step * (double(nearest) + 1);
        // Each round drops the third of the bracket next to the farther trial point. After 100
        // rounds (2/3)^100, about 2.5e-18, of its width is left, which is below rounding. This
        // needs a single minimum within the bracket, hence the fine samples.
        for (int k = 0; k < 100; ++k) {
            const double a = lo + (hi - lo) / 3, c = hi - (hi - lo) / 3;
            if (p.Distance(on_surface(a)) < p.Distance(on_surface(c)))
                hi = c;
            else
                lo = a;
        }
        return p.Distance(on_surface(0.5 * (lo + hi)));
    };
    const auto on_bspline = [&](const gp_Pnt2d& uv) { return b.surface->Value(uv.X(), uv.Y()); };
    // The ends are compared start with start and end with end. The distance to the nearest point
    // alone would not notice a carried curve that stops short or runs backwards.
    double worst = std::max(on_bspline(carried->StartPoint()).Distance(on_surface(t0)),
                            on_bspline(carried->EndPoint()).Distance(on_surface(t1)));
    for (int i = 0; i <= 200; ++i) {
        // The points are spread over the carried curve's own parameter, which need not run in step
        // with the original's. That is why each is compared with the nearest point and not with
        // the one at the same t.
        const double t = carried->FirstParameter() +
                         (carried->LastParameter() - carried->FirstParameter()) * i / 200;
        worst = std::max(worst, distance_to_original(on_bspline(carried->Value(t))));
    }
    return worst;
}

TEST(ElementaryBSpline, CarriesCurvesOverOntoTheSameCurvesOfTheSurface) {
    struct CurveCase {
        const char* name;
        int surface;  // index into kSurfaces
        gp_Pnt2d from, to;
        bool exact;  // carried over without approximation
    };
    // The end points are in the surface's parameters and must lie within the range of the chosen
    // surface case. Lines of constant u or v are exact, as are all lines on the plane and the
    // extruded spline. A slanted line on a round surface bends, because the angle's map is not
    // linear, and is therefore approximated.
    const CurveCase cases[] = {
        {"plane, any line", 0, {-3, 2.2}, {8, 2.9}, true},
        {"cylinder, along the axis", 1, {1.1, -1}, {1.1, 3}, true},
        {"cylinder, round the axis", 1, {0.3, 0.5}, {2.0, 0.5}, true},
        {"cylinder, backwards round", 3, {3.9, 0.2}, {-0.9, 0.2}, true},
        {"cylinder, a helix", 2, {0, -5}, {2 * M_PI, -0.25}, false},
        {"cone, a spiral", 5, {1.2, -0.8}, {5.3, 1.9}, false},
        {"sphere, a meridian", 6, {2.5, -M_PI / 2}, {2.5, 0.4}, true},
        {"sphere, across", 6, {0.1, -1.2}, {6.0, 0.3}, false},
        {"torus, a winding", 7, {0.5, 0}, {5, 2 * M_PI}, false},
        {"revolved ellipse, round", 9, {0.5, 2.5}, {6, 2.5}, true},
        {"revolved ellipse, across", 9, {0.5, 1.5}, {6, 3.9}, false},
        {"extruded spline, any line", 10, {0.2, -1}, {0.7, 4}, true},
        {"over a turn, from the pole to the rim", 11, {-M_PI / 2, 1}, {M_PI / 2, 0}, false},
        {"over a turn, round the rim", 11, {M_PI / 2, 0}, {2 * M_PI, 0}, true},
        {"round the tube twice", 12, {1, -0.5}, {1, -1 + 4.9 * M_PI}, true},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceCase& sc = kSurfaces[c.surface];
        const Handle(Geom_Surface) surface = sc.make();
        cad::ElementaryBSpline b;
        ASSERT_TRUE(cad::elementary_bspline(surface, sc.u0, sc.u1, sc.v0, sc.v1, b));
        const Handle(Geom2d_BSplineCurve) original = segment(c.from, c.to);
        const Handle(Geom2d_BSplineCurve) carried = cad::map_curve(b, original);
        // A null curve must stop the test here, before farthest dereferences it.
        ASSERT_FALSE(carried.IsNull());
        // An approximated curve is allowed an error in proportion to size, while an exact one gets
        // the same 1e-9 as the surfaces.
        EXPECT_LT(farthest(surface, b, original, carried), c.exact ? 1e-9 : 1e-5 * b.size);
        // Exact curves keep their form; a straight piece stays one.
        if (c.exact) {
            // segment made the original with two poles, so a larger number would mean that the
            // line was approximated after all.
            EXPECT_EQ(carried->NbPoles(), 2);
        }
    }
}

}  // namespace
}  // namespace cad_test
