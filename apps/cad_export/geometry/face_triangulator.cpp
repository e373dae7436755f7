/*
 * Triangulates one face by sampling its wires as polygons in the parameter plane, joining the
 * holes into the outer polygon, clipping ears and then refining the triangles against the surface.
 * The helpers pass loops of points at first and, from the bridging on, rings of indices into one
 * shared point array, so a point that a bridge visits twice stays a single node. The order of the
 * steps matters: clip_ears needs the counter-clockwise outer ring that triangulate_face sets up,
 * and bridge expects the holes one at a time, rightmost first.
 */
#include "face_triangulator.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <map>
#include <vector>

namespace cad {

namespace {

using Loop = std::vector<gp_XY>;

// An edge the sampler cuts more finely is thinned to this many of its points, spread evenly with
// both ends kept.
constexpr int kMostPointsPerEdge = 256;
constexpr std::size_t kMostPoints = 4096;  // ear clipping takes the square of the points, or more
// Counts intervals: an edge sampled this way gets nine parameters, for i = 0 to 8.
constexpr int kDegeneratePoints = 8;
constexpr int kFewestPointsPerEdge = 5;  // so that a sliver bounded by two edges is a polygon
constexpr int kDeepestSplit = 4;         // at most 4^4 triangles from one

// The wire's points in the parameter plane, in the wire's order, each edge's last point left to
// the next edge.
Loop sample_wire(const TopoDS_Wire& wire, const TopoDS_Face& face, double deflection,
                 double angle) {
    Loop loop;
    for (BRepTools_WireExplorer it(wire, face); it.More(); it.Next()) {
        const TopoDS_Edge& edge = it.Current();
        Standard_Real first = 0, last = 0;
        const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
        // One edge without a curve in the parameter plane voids the whole wire: the empty loop
        // falls under the three-point minimum in triangulate_face and is dropped there.
        if (pcurve.IsNull()) return {};
        std::vector<double> parameters;
        if (!BRep_Tool::Degenerated(edge) && BRep_Tool::IsGeometric(edge)) {
            // The samples are chosen on the edge's curve in space, where the deflection is a
            // length, but their parameters are evaluated on the pcurve below. This relies on both
            // curves running at the same parameter.
            const BRepAdaptor_Curve curve(edge);
            const GCPnts_TangentialDeflection points(curve, first, last, angle, deflection,
                                                     kFewestPointsPerEdge);
            const int count = std::min(points.NbPoints(), kMostPointsPerEdge);
            for (int i = 1; i <= count; ++i) {
                // With 511 points and a count of 256, i = 1 gives 1, i = 2 gives 1 + 510 / 255 = 3
                // and i = 256 gives 511, so the first and last points survive the thinning.
                const int at = count == points.NbPoints()
                                   ? i
                                   : 1 + (i - 1) * (points.NbPoints() - 1) / (count - 1);
                parameters.push_back(points.Parameter(at));
            }
        }
        // Reached by degenerated edges, by edges without a curve in space and when the sampler
        // gives too few points. A degenerated edge is a point in space but still a stretch of the
        // parameter plane, like the side of a sphere's rectangle at its pole, so the loop needs
        // its points.
        if (parameters.size() < 2) {
            parameters.clear();
            for (int i = 0; i <= kDegeneratePoints; ++i)
                parameters.push_back(first + (last - first) * i / kDegeneratePoints);
        }
        // The parameters rise along the curve, while the wire walks a reversed edge backwards;
        // unflipped, its points would make the polygon double back on itself.
        if (edge.Orientation() == TopAbs_REVERSED)
            std::reverse(parameters.begin(), parameters.end());
        for (std::size_t i = 0; i + 1 < parameters.size(); ++i) {
            const gp_XY uv = pcurve->Value(parameters[i]).XY();
            // A repeated point would make a side of zero length, whose corners have a cross
            // product of zero and so never pass as ears.
            if (loop.empty() || (uv - loop.back()).Modulus() > 1e-12) loop.push_back(uv);
        }
    }
    while (loop.size() > 1 && (loop.front() - loop.back()).Modulus() <= 1e-12) loop.pop_back();
    return loop;
}

// The shoelace sum, positive for a counter-clockwise loop: the unit square from (0,0) over (1,0),
// (1,1) and (0,1) adds 0 + 1 + 1 + 0 = 2 and gives 1.
double signed_area(const Loop& loop) {
    double twice = 0;
    for (std::size_t i = 0; i < loop.size(); ++i)
        twice += loop[i].Crossed(loop[(i + 1) % loop.size()]);
    return twice / 2;
}

// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line from
// o to a.
double cross(const gp_XY& o, const gp_XY& a, const gp_XY& b) { return (a - o).Crossed(b - o); }

// The tests are strict, so a point on the triangle's border counts as outside and a polygon corner
// that merely touches an ear's side does not block it.
bool inside_triangle(const gp_XY& p, const gp_XY& a, const gp_XY& b, const gp_XY& c) {
    return cross(a, b, p) > 0 && cross(b, c, p) > 0 && cross(c, a, p) > 0;
}

// Joins the hole (clockwise) into the outer loop (counter-clockwise) by a bridge from the hole's
// rightmost point to a point of the outer loop it sees (D. Eberly, "Triangulation by Ear
// Clipping").
void bridge(std::vector<int>& outer, const std::vector<int>& hole, const std::vector<gp_XY>& at) {
    std::size_t m = 0;
    for (std::size_t i = 1; i < hole.size(); ++i)
        if (at[hole[i]].X() > at[hole[m]].X()) m = i;
    const gp_XY& mp = at[hole[m]];
    // The nearest edge the ray to +u from M crosses, and its end with the larger u.
    double nearest = HUGE_VAL;
    // The size stands for "no edge crossed" until the loop finds one.
    std::size_t visible = outer.size();
    gp_XY hit;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        const gp_XY& a = at[outer[i]];
        const gp_XY& b = at[outer[(i + 1) % outer.size()]];
        // An edge counts when exactly one of its ends lies above the ray. That skips horizontal
        // edges, so the division below is never by zero, and treats a corner at the ray's height
        // the same way for both its edges.
        if ((a.Y() > mp.Y()) == (b.Y() > mp.Y())) continue;
        // For M at (1, 1) and an edge from (4, 0) to (2, 2), x = 4 + 1 * (-2) / 2 = 3: the ray
        // hits (3, 1), and the end at u = 4 becomes the candidate.
        const double x = a.X() + (mp.Y() - a.Y()) * (b.X() - a.X()) / (b.Y() - a.Y());
        if (x < mp.X() || x >= nearest) continue;
        nearest = x;
        hit = gp_XY(x, mp.Y());
        visible = a.X() > b.X() ? i : (i + 1) % outer.size();
    }
    if (visible == outer.size()) return;  // the hole lies outside: left as it is
    // A point of the outer loop inside the triangle M, hit, P would block the view: take the one
    // nearest in angle to the ray.
    const gp_XY p = at[outer[visible]];
    double best = HUGE_VAL;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        const gp_XY& q = at[outer[i]];
        if (i == visible || !inside_triangle(q, mp, hit, p)) continue;
        const double slope = std::fabs(q.Y() - mp.Y()) / std::max(q.X() - mp.X(), 1e-300);
        if (slope < best) best = slope, visible = i;
    }
    // Both ends of the bridge appear twice in the result: an outer ring 0 1 2 3 with visible = 1
    // and a hole 4 5 6 with m = 2 become 0 1 6 4 5 6 1 2 3.
    std::vector<int> joined(outer.begin(), outer.begin() + static_cast<long>(visible) + 1);
    for (std::size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(m + k) % hole.size()]);
    joined.insert(joined.end(), outer.begin() + static_cast<long>(visible), outer.end());
    outer = std::move(joined);
}

// Ear clipping of a counter-clockwise polygon (which may touch itself along bridges).
std::vector<std::array<int, 3>> clip_ears(const std::vector<int>& polygon,
                                          const std::vector<gp_XY>& at) {
    std::list<int> left(polygon.begin(), polygon.end());
    std::vector<std::array<int, 3>> triangles;
    auto next = [&](std::list<int>::iterator it) { return ++it == left.end() ? left.begin() : it; };
    auto prev = [&](std::list<int>::iterator it) {
        return it == left.begin() ? std::prev(left.end()) : std::prev(it);
    };
    // Corners tried in a row without finding an ear. Once the whole ring has been passed in vain
    // the loop gives up and the triangles found so far are returned; without this count a polygon
    // that crosses itself could keep it running forever.
    std::size_t failures = 0;
    auto it = left.begin();
    while (left.size() > 3 && failures <= left.size()) {
        const auto before = prev(it), after = next(it);
        const gp_XY &a = at[*before], &b = at[*it], &c = at[*after];
        bool ear = cross(a, b, c) > 0;
        for (auto q = left.begin(); ear && q != left.end(); ++q) {
            if (q == before || q == it || q == after) continue;
            const gp_XY& p = at[*q];
            // A corner doubled by a bridge coincides with its twin, which may be one of the ear's
            // own corners; it is compared by position, as the iterators differ.
            if (p.IsEqual(a, 0) || p.IsEqual(b, 0) || p.IsEqual(c, 0)) continue;
            ear = !inside_triangle(p, a, b, c);
        }
        if (ear) {
            triangles.push_back({*before, *it, *after});
            it = left.erase(it);
            if (it == left.end()) it = left.begin();
            failures = 0;
        } else {
            it = after;
            ++failures;
        }
    }
    // The last three corners are kept only if they still turn counter-clockwise; a flat or
    // reversed remainder adds nothing.
    if (left.size() == 3) {
        auto first = left.begin();
        const int a = *first++, b = *first++, c = *first;
        if (cross(at[a], at[b], at[c]) > 0) triangles.push_back({a, b, c});
    }
    return triangles;
}

}  // namespace

Handle(Poly_Triangulation) triangulate_face(const TopoDS_Face& face, double deflection,
                                            double angle) {
    TopLoc_Location location;
    // Asking for the location separately returns the surface without it applied, which keeps the
    // nodes in the shape's own frame.
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
    // Written as a negation so that a NaN deflection is turned away too.
    if (surface.IsNull() || !(deflection > 0)) return nullptr;
    std::vector<Loop> loops;
    for (TopExp_Explorer it(face, TopAbs_WIRE); it.More(); it.Next()) {
        Loop loop = sample_wire(TopoDS::Wire(it.Current()), face, deflection, angle);
        if (loop.size() >= 3) loops.push_back(std::move(loop));
    }
    if (loops.empty()) return nullptr;
    std::size_t points = 0;
    for (const Loop& loop : loops) points += loop.size();
    if (points > kMostPoints) {
        // Rounded up: 5000 points give a stride of 2. Each loop starts again at its first point,
        // and one that would drop below three points stays whole, so the total can end slightly
        // above kMostPoints.
        const std::size_t stride = (points + kMostPoints - 1) / kMostPoints;
        for (Loop& loop : loops) {
            Loop thinned;
            for (std::size_t i = 0; i < loop.size(); i += stride) thinned.push_back(loop[i]);
            if (thinned.size() >= 3) loop = std::move(thinned);
        }
    }
    // The largest loop bounds the face, counter-clockwise; the others are holes, clockwise.
    std::sort(loops.begin(), loops.end(), [](const Loop& a, const Loop& b) {
        // Compared by magnitude, since at this point the wires may run either way round.
        return std::fabs(signed_area(a)) > std::fabs(signed_area(b));
    });
    // Holds the points of all loops end to end. Rings and triangles refer to them by index, and
    // xyz below follows the same numbering.
    std::vector<gp_XY> uv;
    std::vector<std::vector<int>> rings;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        Loop& loop = loops[l];
        if ((signed_area(loop) > 0) != (l == 0)) std::reverse(loop.begin(), loop.end());
        std::vector<int> ring;
        for (const gp_XY& p : loop) {
            ring.push_back(static_cast<int>(uv.size()));
            uv.push_back(p);
        }
        rings.push_back(std::move(ring));
    }
    std::vector<int> polygon = rings[0];
    std::vector<std::size_t> holes;
    for (std::size_t h = 1; h < rings.size(); ++h) holes.push_back(h);
    auto rightmost = [&](std::size_t h) {
        double x = -HUGE_VAL;
        for (int i : rings[h]) x = std::max(x, uv[i].X());
        return x;
    };
    // A hole's ray runs to the right, so the holes further right have to be part of the polygon
    // before it is cast.
    std::sort(holes.begin(), holes.end(),
              [&](std::size_t a, std::size_t b) { return rightmost(a) > rightmost(b); });
    for (std::size_t h : holes) bridge(polygon, rings[h], uv);
    std::vector<std::array<int, 3>> triangles = clip_ears(polygon, uv);
    if (triangles.empty()) return nullptr;

    // Split every triangle in four until the edges' midpoints lie on the surface within the
    // deflection (the same depth everywhere keeps neighbours joined).
    std::vector<gp_Pnt> xyz;
    for (const gp_XY& p : uv) xyz.push_back(surface->Value(p.X(), p.Y()));
    // Each pass makes four triangles of one, and the result of the last pass is taken without
    // measuring it again.
    for (int depth = 0; depth < kDeepestSplit; ++depth) {
        double worst = 0;
        for (const auto& t : triangles)
            for (int k = 0; k < 3; ++k) {
                const int a = t[k], b = t[(k + 1) % 3];
                const gp_XY mid = 0.5 * (uv[a] + uv[b]);
                const gp_Pnt on = surface->Value(mid.X(), mid.Y());
                // Measures the gap between the straight edge's middle and the surface point at the
                // middle of its parameters. The worst edge decides for the whole mesh.
                worst = std::max(worst, on.Distance(gp_Pnt(0.5 * (xyz[a].XYZ() + xyz[b].XYZ()))));
            }
        if (worst <= deflection) break;
        std::map<std::pair<int, int>, int> middles;
        auto middle = [&](int a, int b) {
            // Two neighbours run along their shared edge in opposite directions; the ordered pair
            // leads both to the same midpoint, so no crack opens. The key holds references to a
            // and b, which is enough for this call, and the map stores copies.
            const auto key = std::minmax(a, b);
            const auto found = middles.find(key);
            if (found != middles.end()) return found->second;
            const gp_XY mid = 0.5 * (uv[a] + uv[b]);
            uv.push_back(mid);
            xyz.push_back(surface->Value(mid.X(), mid.Y()));
            const int index = static_cast<int>(uv.size()) - 1;
            middles.emplace(key, index);
            return index;
        };
        std::vector<std::array<int, 3>> finer;
        for (const auto& t : triangles) {
            const int ab = middle(t[0], t[1]), bc = middle(t[1], t[2]), ca = middle(t[2], t[0]);
            // Three corner triangles and the middle one, each listed in the turning direction of
            // the triangle it comes from.
            finer.push_back({t[0], ab, ca});
            finer.push_back({ab, t[1], bc});
            finer.push_back({ca, bc, t[2]});
            finer.push_back({ab, bc, ca});
        }
        triangles = std::move(finer);
    }

    // Standard_True makes room for the UV nodes. Poly_Triangulation numbers nodes and triangles
    // from 1, hence the + 1 in the loops below.
    Handle(Poly_Triangulation) mesh =
        new Poly_Triangulation(static_cast<Standard_Integer>(uv.size()),
                               static_cast<Standard_Integer>(triangles.size()), Standard_True);
    for (std::size_t i = 0; i < uv.size(); ++i) {
        mesh->SetNode(static_cast<Standard_Integer>(i) + 1, xyz[i]);
        mesh->SetUVNode(static_cast<Standard_Integer>(i) + 1, gp_Pnt2d(uv[i]));
    }
    for (std::size_t t = 0; t < triangles.size(); ++t)
        mesh->SetTriangle(
            static_cast<Standard_Integer>(t) + 1,
            Poly_Triangle(triangles[t][0] + 1, triangles[t][1] + 1, triangles[t][2] + 1));
    return mesh;
}

}  // namespace cad
