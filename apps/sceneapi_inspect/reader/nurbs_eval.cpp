/*
 * Finds points on rational B-splines by summing only the control points that act at the parameter.
 * knot_span picks the span, basis fills the weights for it, and curve_point or surface_point adds
 * up that window of points and divides by the summed weight. The span must come first, since it
 * fixes both the knots that basis reads and the first point of the window. Nothing is kept between
 * calls.
 */
#include "nurbs_eval.h"

#include <algorithm>

namespace scene_reader {
namespace {

constexpr int kMaxOrder = 32;

// The order non-zero basis functions at t in span i (Piegl and Tiller, A2.2).
void basis(const double* knots, std::size_t i, int order, double t, double* n) {
    // With order 2, knots 0 0 1 1, i = 1 and t = 0.25, left[1] is 0.25 and right[1] is 0.75, which
    // gives n = {0.75, 0.25}.
    double left[kMaxOrder], right[kMaxOrder];
    n[0] = 1;
    for (int j = 1; j < order; ++j) {
        left[j] = t - knots[i + 1 - j];
        right[j] = knots[i + j] - t;
        double saved = 0;
        for (int r = 0; r < j; ++r) {
            double denominator = right[r + 1] + left[j - r];
            // Repeated knots can make the denominator zero; that term then counts as 0 instead of
            // dividing.
            double temp = denominator != 0 ? n[r] / denominator : 0;
            n[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        n[j] = saved;
    }
}

}  // namespace

std::size_t knot_span(const double* knots, std::size_t count, int order, double t) {
    std::size_t n = count - static_cast<std::size_t>(order);  // control points
    std::size_t low = static_cast<std::size_t>(order) - 1;
    // At or past the domain's end, step back over empty spans to one with width. Knots 0 0 1 1
    // with order 2 and t = 1 give span 1.
    if (t >= knots[n]) {
        std::size_t i = n - 1;
        while (i > low && knots[i] >= knots[i + 1]) --i;
        return i;
    }
    if (t <= knots[low]) return low;
    // the last i in [low, n - 1] with knots[i] <= t
    const double* it = std::upper_bound(knots + low, knots + n, t);
    return static_cast<std::size_t>(it - knots) - 1;
}

std::array<double, 2> curve_point(const double* knots, int order, const double* points,
                                  std::size_t count, double t) {
    order = std::min(order, kMaxOrder);
    std::size_t span = knot_span(knots, count + static_cast<std::size_t>(order), order, t);
    double n[kMaxOrder];
    basis(knots, span, order, t, n);
    double u = 0, v = 0, w = 0;
    for (int j = 0; j < order; ++j) {
        // A span is acted on by the points span - order + 1 to span, three numbers each.
        const double* p = points + 3 * (span - static_cast<std::size_t>(order) + 1 + j);
        double nw = n[j] * p[2];
        u += nw * p[0];
        v += nw * p[1];
        w += nw;
    }
    if (w == 0) return {0, 0};
    return {u / w, v / w};
}

std::array<double, 3> surface_point(const std::vector<double>& uknots, int uorder,
                                    const std::vector<double>& vknots, int vorder,
                                    const double* points, std::size_t nu, std::size_t nv, double u,
                                    double v) {
    (void)nv;
    uorder = std::min(uorder, kMaxOrder);
    vorder = std::min(vorder, kMaxOrder);
    std::size_t su = knot_span(uknots.data(), uknots.size(), uorder, u);
    std::size_t sv = knot_span(vknots.data(), vknots.size(), vorder, v);
    double bu[kMaxOrder], bv[kMaxOrder];
    basis(uknots.data(), su, uorder, u, bu);
    basis(vknots.data(), sv, vorder, v, bv);
    double x = 0, y = 0, z = 0, w = 0;
    for (int b = 0; b < vorder; ++b) {
        std::size_t row = sv - static_cast<std::size_t>(vorder) + 1 + b;
        for (int a = 0; a < uorder; ++a) {
            std::size_t col = su - static_cast<std::size_t>(uorder) + 1 + a;
            // Rows follow v and hold nu points each, so the nu passed in must match the storage.
            const double* p = points + 4 * (row * nu + col);
            double nw = bu[a] * bv[b] * p[3];
            x += nw * p[0];
            y += nw * p[1];
            z += nw * p[2];
            w += nw;
        }
    }
    if (w == 0) return {0, 0, 0};
    return {x / w, y / w, z / w};
}

}  // namespace scene_reader
