// Evaluation of rational B-spline curves and surfaces as the scene stores them: knots, an order,
// and control points with their weight beside them (not multiplied in).
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace scene_reader {

// The knot span of t for a B-spline of the given order over knots (clamped to the last span).
// Needs knots.size() >= 2 * order and order >= 1.
std::size_t knot_span(const double* knots, std::size_t count, int order, double t);

// A point of a rational curve in the plane: points holds u, v, w per control point, count
// of them; knots has count + order entries.
std::array<double, 2> curve_point(const double* knots, int order, const double* points,
                                  std::size_t count, double t);

// A point of a rational surface: points holds x, y, z, w per control point, u running fastest
// (nu * nv of them); knots have nu + uorder and nv + vorder entries.
std::array<double, 3> surface_point(const std::vector<double>& uknots, int uorder,
                                    const std::vector<double>& vknots, int vorder,
                                    const double* points, std::size_t nu, std::size_t nv, double u,
                                    double v);

}  // namespace scene_reader
