// Faces as trimmed NURBS surfaces: each face's surface as a B-spline over its parameter domain and
// its wires as trim loops of 2D B-splines in that domain, outer loop first, counter-clockwise.
#pragma once

#include <TopoDS_Face.hxx>

#include <string>
#include <vector>

namespace cad {

struct TrimEdge {
    int order = 0;
    double min = 0, max = 0;    // parameter range
    std::vector<double> knots;  // flat knot sequence, multiplicities written out
    std::vector<double> uvw;    // u, v, weight per control point
};

struct TrimLoop {
    bool outer = false;
    std::vector<TrimEdge> edges;
};

struct NurbsFace {
    int uorder = 0, vorder = 0;
    double umin = 0, umax = 0, vmin = 0, vmax = 0;
    std::vector<double> uknots, vknots;  // flat knot sequences
    std::vector<double> points;          // x, y, z, weight per control point, u varying fastest
    std::vector<TrimLoop> loops;
    int clamped_poles = 0;  // trim control points moved onto the domain's border
};

// The face as it lies in its part (location and orientation applied): the surface's normal
// (du x dv) points out of the material, or into it when turned (for placements that mirror, which
// turn it round again). Gaps in a trim loop up to unseen (a distance in model units that does not
// show) are bridged. False with the reason when it cannot be represented.
bool face_to_nurbs(const TopoDS_Face& face, NurbsFace& out, std::string& reason,
                   bool turned = false, double unseen = 0);

}  // namespace cad
