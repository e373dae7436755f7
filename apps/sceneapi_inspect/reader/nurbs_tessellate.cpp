// Tessellation of trimmed NURBS faces for the conversions.
#include <algorithm>
#include <cmath>

#include "nurbs_tessellate.h"

#include "nurbs_eval.h"

namespace scene_reader {
namespace {

// Equal to the evaluator's limit, so an order accepted here is never cut there.
constexpr int kMaxOrder = 32;
constexpr int kMaxCells = 96;  // per direction
constexpr int kTrimCells = 64;
constexpr std::size_t kMaxLoopPoints = 4096;

// A closed polygon: the last point joins the first without being repeated.
struct Loop {
    std::vector<std::array<double, 2>> points;
};

// On failure value is left as it was, so callers must stop before reading it.
bool param(const GeometryRecord& g, const char* name, double& value) {
    const Param* p = g.param(name);
    if (!p || !p->numbers(1) || !std::isfinite(p->number(0))) return false;
    value = p->number(0);
    return true;
}

// Null stands for a missing array as well as one not marked finite. Otherwise the pointer leads to
// the array's own values, not a copy.
const std::vector<double>* array(const GeometryRecord& g, const char* name) {
    const ArrayData* a = g.array(name);
    return a && a->finite ? &a->values : nullptr;
}

// Knots may repeat but not fall. Asking for 2 * order of them leaves at least order control
// points, which knot_span and the evaluators rely on: order 4 needs 8 knots.
bool valid_knots(const std::vector<double>& k, double order) {
    if (order < 1 || order > kMaxOrder || double(k.size()) < 2 * order) return false;
    for (std::size_t i = 1; i < k.size(); ++i)
        if (k[i] < k[i - 1]) return false;
    return true;
}

// The trim loops as polygons in the surface's parameter plane; false when the arrays disagree.
bool trim_loops(const GeometryRecord& g, std::vector<Loop>& loops) {
    const auto* nedges = array(g, "trim_nedges");
    if (!nedges) return true;  // no trim: the whole domain
    const auto* order = array(g, "edge_order");
    const auto* nknots = array(g, "edge_nknots");
    const auto* emin = array(g, "edge_min");
    const auto* emax = array(g, "edge_max");
    const auto* knots = array(g, "edge_knot");
    const auto* uvw = array(g, "edge_uvw");
    if (!order || !nknots || !emin || !emax || !knots || !uvw) return false;
    std::size_t edges = order->size();
    if (nknots->size() != edges || emin->size() != edges || emax->size() != edges) return false;
    // All edges of all loops lie end to end in the flat arrays, so these three offsets run on
    // across loops and are not reset for each one.
    std::size_t edge = 0, first_knot = 0, first_point = 0;
    for (double count : *nedges) {
        // Checked before the cast and against the edges still left, so the inner loop cannot index
        // past the per-edge arrays.
        if (count < 0 || count > double(edges - edge)) return false;
        Loop loop;
        for (std::size_t e = 0; e < static_cast<std::size_t>(count); ++e, ++edge) {
            double o = (*order)[edge], n = (*nknots)[edge];
            if (o < 1 || o > kMaxOrder || n < 2 * o || n != std::floor(n) || o != std::floor(o))
                return false;
            std::size_t kn = static_cast<std::size_t>(n), points = kn - static_cast<std::size_t>(o);
            // The edge's slice must fit both arrays before it is copied or evaluated; each point
            // takes three numbers.
            if (first_knot + kn > knots->size() || 3 * (first_point + points) > uvw->size())
                return false;
            std::vector<double> k(knots->begin() + long(first_knot),
                                  knots->begin() + long(first_knot + kn));
            if (!valid_knots(k, o)) return false;
            // The edge's range is cut to the part of its knots where the curve is defined.
            double t0 = std::max((*emin)[edge], k[std::size_t(o) - 1]);
            double t1 = std::min((*emax)[edge], k[points]);
            // The loops' points are tested for every cell: their total stays bounded.
            int share = int(std::max<std::size_t>(2, kMaxLoopPoints / edges));
            // Eight samples per knot span, from 8 to 128, then cut to the edge's share. Order 4
            // with 7 points has 4 spans and asks for 32; with 1000 edges the share is 4, so it
            // gets 4.
            int samples =
                std::min(share, std::clamp(int(8 * (points - std::size_t(o) + 1)), 8, 128));
            for (int s = 0; s < samples; ++s) {  // the edge's end is the next edge's start
                double t = t0 + (t1 - t0) * s / samples;
                loop.points.push_back(
                    curve_point(k.data(), int(o), uvw->data() + 3 * first_point, points, t));
            }
            first_knot += kn;
            first_point += points;
        }
        // Fewer than three points enclose no area.
        if (loop.points.size() >= 3) loops.push_back(std::move(loop));
    }
    return true;
}

// Even-odd rule over all loops together: each crossing to the right of the point flips the answer,
// so a point in a hole flips twice and is out. The direction in which a loop runs does not matter.
bool inside(const std::vector<Loop>& loops, double u, double v) {
    bool in = false;
    for (const Loop& loop : loops) {
        const auto& p = loop.points;
        for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            // Comparing with > at both ends counts a corner lying exactly at v consistently for
            // the two edges meeting there. It also skips level edges, so the division below never
            // has a zero divisor.
            if ((p[i][1] > v) != (p[j][1] > v) &&
                u < (p[j][0] - p[i][0]) * (v - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0])
                in = !in;
        }
    }
    return in;
}

}  // namespace

// Checks the record, reads the trim, then walks a grid of cells and adds up to two triangles for
// each. Every false return comes before the first write, so a refused face leaves mesh unchanged.
// Vertices are appended after those already in mesh, and indices count from there.
bool tessellate_nurbs(const GeometryRecord& g, SurfaceMesh& mesh) {
    double umin, umax, vmin, vmax, uorder, vorder;
    if (!param(g, "umin", umin) || !param(g, "umax", umax) || !param(g, "vmin", vmin) ||
        !param(g, "vmax", vmax) || !param(g, "uorder", uorder) || !param(g, "vorder", vorder))
        return false;
    if (!(umin < umax) || !(vmin < vmax)) return false;
    const auto* uk = array(g, "uknot");
    const auto* vk = array(g, "vknot");
    const auto* pw = array(g, "Pw");
    if (!uk || !vk || !pw || !valid_knots(*uk, uorder) || !valid_knots(*vk, vorder)) return false;
    std::size_t nu = uk->size() - std::size_t(uorder), nv = vk->size() - std::size_t(vorder);
    if (pw->size() != 4 * nu * nv) return false;
    // Positive weights keep the evaluator's divisor above zero inside the domain.
    for (std::size_t i = 3; i < pw->size(); i += 4)
        if (!((*pw)[i] > 0)) return false;
    std::vector<Loop> loops;
    if (!trim_loops(g, loops)) return false;
    // Cells: a few per knot span and degree; a trimmed face gets at least kTrimCells across,
    // since its trim is followed to a cell's size.
    auto cells = [&](std::size_t points, double order) {
        // Order 4 with 7 points has 4 spans of 12 cells, so 48, raised to 64 when trimmed. Order 2
        // with 2 points gives 4.
        int spans = int(points - std::size_t(order) + 1);
        int n = std::clamp(spans * std::max(2, int(4 * (order - 1))), 4, kMaxCells);
        return loops.empty() ? n : std::max(n, kTrimCells);
    };
    int cu = cells(nu, uorder), cv = cells(nv, vorder);
    // Clamp the domain into the knots' range, where the surface is defined.
    umin = std::max(umin, (*uk)[std::size_t(uorder) - 1]);
    umax = std::min(umax, (*uk)[nu]);
    vmin = std::max(vmin, (*vk)[std::size_t(vorder) - 1]);
    vmax = std::min(vmax, (*vk)[nv]);
    // Tested again because the given range may lie wholly outside the knots' range.
    if (!(umin < umax) || !(vmin < vmax)) return false;
    auto at = [&](double u, double v) {
        return surface_point(*uk, int(uorder), *vk, int(vorder), pw->data(), nu, nv, u, v);
    };
    // One slot per grid corner, -1 until a kept triangle asks for it. Neighbouring cells thus
    // share vertices, and corners wholly trimmed away add none.
    std::vector<std::int64_t> index(std::size_t((cu + 1) * (cv + 1)), -1);
    auto vertex = [&](int i, int j) -> std::uint32_t {
        std::int64_t& slot = index[std::size_t(j * (cu + 1) + i)];
        if (slot >= 0) return std::uint32_t(slot);
        double u = umin + (umax - umin) * i / cu, v = vmin + (vmax - vmin) * j / cv;
        auto p = at(u, v);
        // The search for a normal below moves u and v; the texture coordinates need the corner's
        // own values.
        const double u_at = u, v_at = v;
        // The normal from the partial derivatives, by differences; where they vanish (a pole),
        // from wider steps into the domain.
        std::array<double, 3> n{0, 0, 0};
        double uc = 0.5 * (umin + umax), vc = 0.5 * (vmin + vmax);
        // The first try is at the vertex itself, the later ones move towards the domain's middle.
        // Only the normal is taken from there, the position stays. If all three vanish, the normal
        // is left zero.
        for (double inward : {0.0, 1e-3, 1e-2}) {
            double du = (umax - umin) * 1e-4, dv = (vmax - vmin) * 1e-4;
            u = u + (uc - u) * inward;
            v = v + (vc - v) * inward;
            // Steps are clamped to the domain, so at a border the difference becomes one-sided.
            auto pu0 = at(std::max(umin, u - du), v), pu1 = at(std::min(umax, u + du), v);
            auto pv0 = at(u, std::max(vmin, v - dv)), pv1 = at(u, std::min(vmax, v + dv));
            std::array<double, 3> a{pu1[0] - pu0[0], pu1[1] - pu0[1], pu1[2] - pu0[2]};
            std::array<double, 3> b{pv1[0] - pv0[0], pv1[1] - pv0[1], pv1[2] - pv0[2]};
            // The u step crossed with the v step gives a normal on the side from which the
            // triangles below run anticlockwise.
            n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (len > 0) {
                n = {n[0] / len, n[1] / len, n[2] / len};
                break;
            }
        }
        // Taken before the pushes, while the size still equals the new vertex's number.
        slot = std::int64_t(mesh.positions.size() / 3);
        for (int d = 0; d < 3; ++d) {
            mesh.positions.push_back(float(p[std::size_t(d)]));
            mesh.normals.push_back(float(n[std::size_t(d)]));
        }
        // Runs from 0 to 1 over the clamped domain, not over the range given in the record.
        mesh.uvs.push_back(float((u_at - umin) / (umax - umin)));
        mesh.uvs.push_back(float((v_at - vmin) / (vmax - vmin)));
        return std::uint32_t(slot);
    };
    for (int j = 0; j < cv; ++j)
        for (int i = 0; i < cu; ++i) {
            double u0 = umin + (umax - umin) * i / cu, u1 = umin + (umax - umin) * (i + 1) / cu;
            double v0 = vmin + (vmax - vmin) * j / cv, v1 = vmin + (vmax - vmin) * (j + 1) / cv;
            // Each half of the cell is kept when its centre lies inside the trim.
            bool lower = loops.empty() || inside(loops, (2 * u1 + u0) / 3, (2 * v0 + v1) / 3);
            bool upper = loops.empty() || inside(loops, (2 * u0 + u1) / 3, (2 * v1 + v0) / 3);
            if (lower) {
                std::uint32_t a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1);
                mesh.indices.insert(mesh.indices.end(), {a, b, c});
            }
            if (upper) {
                // Both halves share the diagonal a to c and turn the same way, so their faces
                // agree.
                std::uint32_t a = vertex(i, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
                mesh.indices.insert(mesh.indices.end(), {a, c, d});
            }
        }
    return true;
}

}  // namespace scene_reader
