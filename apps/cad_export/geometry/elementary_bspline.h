// Planes, cylinders, cones, spheres, tori, and surfaces of revolution and extrusion of lines,
// circles, ellipses and polynomial curves as B-splines whose parameters follow the surface's own
// by a known map, so that a face's curves carry over without projecting them afresh: linear
// directions keep their parameters, angular ones run through rational arcs whose parameter agrees
// with the angle at the knots and follows the tangent of the half angle between them.
#pragma once

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Surface.hxx>

#include <vector>

namespace cad {

// One direction's map from the surface's parameter to the B-spline's.
struct ParameterMap {
    bool angular = false;
    double shift = 0;           // whole periods between the face's range and the B-spline's
    std::vector<double> knots;  // the B-spline's distinct knots in this direction
    double operator()(double t) const;
};

struct ElementaryBSpline {
    Handle(Geom_BSplineSurface) surface;  // not periodic; in the surface's own frame
    ParameterMap u, v;
    double size = 0;  // the diagonal of the box around the poles
};

// The diagonal of the box around the surface's control points.
double pole_extent(const Handle(Geom_BSplineSurface)& surface);

// The surface over [u0, u1] x [v0, v1] as a B-spline with its maps; false for other kinds of
// surface, or when the B-spline does not trace the surface through the maps.
bool elementary_bspline(const Handle(Geom_Surface)& surface, double u0, double u1, double v0,
                        double v1, ElementaryBSpline& out);

// The curve of the surface's parameter plane in the B-spline's: exact for a curve along which
// every angular parameter is constant, or which runs monotonically along one direction while the
// other stays constant (then a straight piece); otherwise a cubic through points of the mapped
// curve, close enough that on the surface it stays within a hundred-thousandth of the surface's
// size. Null when no such cubic is found.
Handle(Geom2d_BSplineCurve) map_curve(const ElementaryBSpline& bspline,
                                      const Handle(Geom2d_BSplineCurve)& curve);

}  // namespace cad
