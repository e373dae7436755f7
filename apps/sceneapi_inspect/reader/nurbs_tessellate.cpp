// Tessellation of trimmed NURBS faces for the conversions. The grid's lines follow the knots;
// each knot span gets as many pieces as its bending asks for (chord and angle, measured along
// probe lines across the span). Cells crossed by a trim loop are cut along the loop and the
// piece inside is triangulated by GLU's tessellator (even-odd winding, as the loops are read).
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>

#include "nurbs_tessellate.h"

#include "nurbs_eval.h"

namespace scene_reader {
namespace {

constexpr int kMaxOrder = 32;
constexpr int kMaxSpanPieces = 64;  // of one knot span
constexpr int kMaxCells = 1024;     // per direction
constexpr int kProbe = 8;           // pieces of a probe line across a span
constexpr int kProbeLines = 33;     // probe lines across the other direction

using UV = std::array<double, 2>;
using P3 = std::array<double, 3>;
using Loop = std::vector<UV>;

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

// The tolerance with the length below which a piece of a probe counts as a point.
struct Limits : Tolerance {
    double tiny = 0;
};

struct Surface {
    const std::vector<double>* uk = nullptr;
    const std::vector<double>* vk = nullptr;
    const double* pw = nullptr;
    int uorder = 0, vorder = 0;
    std::size_t nu = 0, nv = 0;
    double umin = 0, umax = 0, vmin = 0, vmax = 0;
    P3 at(double u, double v) const {
        return surface_point(*uk, uorder, *vk, vorder, pw, nu, nv, u, v);
    }
    P3 at(const UV& p) const { return at(p[0], p[1]); }
};

// The surface's description checked and clamped into the knots' range, where it is defined.
bool read_surface(const GeometryRecord& g, Surface& s) {
    double uorder, vorder;
    if (!param(g, "umin", s.umin) || !param(g, "umax", s.umax) || !param(g, "vmin", s.vmin) ||
        !param(g, "vmax", s.vmax) || !param(g, "uorder", uorder) || !param(g, "vorder", vorder))
        return false;
    if (!(s.umin < s.umax) || !(s.vmin < s.vmax)) return false;
    s.uk = array(g, "uknot");
    s.vk = array(g, "vknot");
    const auto* pw = array(g, "Pw");
    if (!s.uk || !s.vk || !pw || !valid_knots(*s.uk, uorder) || !valid_knots(*s.vk, vorder))
        return false;
    s.uorder = int(uorder);
    s.vorder = int(vorder);
    s.nu = s.uk->size() - std::size_t(uorder);
    s.nv = s.vk->size() - std::size_t(vorder);
    if (pw->size() != 4 * s.nu * s.nv) return false;
    for (std::size_t i = 3; i < pw->size(); i += 4)
        if (!((*pw)[i] > 0)) return false;
    s.pw = pw->data();
    s.umin = std::max(s.umin, (*s.uk)[std::size_t(uorder) - 1]);
    s.umax = std::min(s.umax, (*s.uk)[s.nu]);
    s.vmin = std::max(s.vmin, (*s.vk)[std::size_t(vorder) - 1]);
    s.vmax = std::min(s.vmax, (*s.vk)[s.nv]);
    return s.umin < s.umax && s.vmin < s.vmax;
}

// The pieces a curve on the surface needs, taken as a circular arc: n pieces of an arc of length
// L turning by T have a sagitta of L * T / (8 n^2), which stays within half the chord, and
// each piece turns by less than the angle. L and T are the probe's longest piece and sharpest
// turn as if the whole curve went so, since a curve's parameter need not run evenly.
int pieces(const std::vector<P3>& line, const Limits& tolerance) {
    const int n_pieces = int(line.size()) - 1;
    double longest = 0, sharpest = 0;
    P3 last{};
    bool have = false;
    for (int k = 0; k < n_pieces; ++k) {
        const P3& a = line[std::size_t(k)];
        const P3& b = line[std::size_t(k) + 1];
        P3 d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Pieces of rounding's length (at a pole, where a line of the grid is one point) point
        // anywhere: their turn is not the surface's.
        if (!(l > tolerance.tiny)) continue;
        longest = std::max(longest, l);
        d = {d[0] / l, d[1] / l, d[2] / l};
        if (have)
            sharpest = std::max(
                sharpest,
                std::acos(std::clamp(d[0] * last[0] + d[1] * last[1] + d[2] * last[2], -1.0, 1.0)));
        last = d;
        have = true;
    }
    double length = longest * n_pieces, turn = sharpest * n_pieces;
    // Half the chord: a cell's diagonal, an edge of its triangles, strays by the sum of what
    // its two sides do where the surface bends both ways.
    double n = std::max(std::sqrt(length * turn / (4 * tolerance.chord)), turn / tolerance.angle);
    if (!std::isfinite(n)) return kMaxSpanPieces;
    return std::clamp(int(std::ceil(n)), 1, kMaxSpanPieces);
}

// The distinct knots strictly inside (lo, hi), with lo and hi: the ends of the spans.
std::vector<double> span_ends(const double* knots, std::size_t count, double lo, double hi) {
    std::vector<double> ends{lo};
    for (std::size_t i = 0; i < count; ++i)
        if (knots[i] > ends.back() && knots[i] < hi) ends.push_back(knots[i]);
    ends.push_back(hi);
    return ends;
}

// The grid's lines along one direction (u when along_u): each knot span cut into the pieces its
// bending asks for on probe lines spread over the other direction.
std::vector<double> grid_lines(const Surface& s, bool along_u, const Limits& tolerance) {
    const std::vector<double>& k = along_u ? *s.uk : *s.vk;
    const std::vector<double>& other = along_u ? *s.vk : *s.uk;
    double lo = along_u ? s.umin : s.vmin, hi = along_u ? s.umax : s.vmax;
    std::vector<double> ends = span_ends(k.data(), k.size(), lo, hi);
    std::vector<double> across =
        span_ends(other.data(), other.size(), along_u ? s.vmin : s.umin, along_u ? s.vmax : s.umax);
    std::vector<double> probes;  // the other direction's span ends and middles
    for (std::size_t i = 0; i + 1 < across.size(); ++i)
        probes.insert(probes.end(), {across[i], 0.5 * (across[i] + across[i + 1])});
    probes.push_back(across.back());
    if (probes.size() > std::size_t(kProbeLines)) {
        std::vector<double> fewer;
        for (int i = 0; i < kProbeLines; ++i)
            fewer.push_back(probes[std::size_t(i) * (probes.size() - 1) / (kProbeLines - 1)]);
        probes.swap(fewer);
    }
    std::vector<int> counts;
    long total = 0;
    std::vector<P3> line(kProbe + 1);
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
        int n = 1;
        for (double w : probes) {
            for (int p = 0; p <= kProbe; ++p) {
                double t = ends[i] + (ends[i + 1] - ends[i]) * p / kProbe;
                line[std::size_t(p)] = along_u ? s.at(t, w) : s.at(w, t);
            }
            n = std::max(n, pieces(line, tolerance));
        }
        counts.push_back(n);
        total += n;
    }
    std::vector<double> lines{lo};
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
        int n = counts[i];
        if (total > kMaxCells) n = std::max(1, int(long(n) * kMaxCells / total));
        for (int p = 1; p <= n; ++p)
            lines.push_back(p == n ? ends[i + 1] : ends[i] + (ends[i + 1] - ends[i]) * p / n);
    }
    return lines;
}

// The trim loops as polygons in the surface's parameter plane, each curve's spans cut as finely
// as their bending on the surface asks for; false when the arrays disagree.
bool trim_loops(const GeometryRecord& g, const Surface& s, const Limits& tolerance,
                std::vector<Loop>& loops) {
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
    std::size_t edge = 0, first_knot = 0, first_point = 0;
    std::vector<P3> line(kProbe + 1);
    for (double count : *nedges) {
        if (count < 0 || count > double(edges - edge)) return false;
        Loop loop;
        for (std::size_t e = 0; e < static_cast<std::size_t>(count); ++e, ++edge) {
            double o = (*order)[edge], n = (*nknots)[edge];
            if (o < 1 || o > kMaxOrder || n < 2 * o || n != std::floor(n) || o != std::floor(o))
                return false;
            std::size_t kn = static_cast<std::size_t>(n), points = kn - static_cast<std::size_t>(o);
            if (first_knot + kn > knots->size() || 3 * (first_point + points) > uvw->size())
                return false;
            std::vector<double> k(knots->begin() + long(first_knot),
                                  knots->begin() + long(first_knot + kn));
            if (!valid_knots(k, o)) return false;
            double t0 = std::max((*emin)[edge], k[std::size_t(o) - 1]);
            double t1 = std::min((*emax)[edge], k[points]);
            auto at = [&](double t) {
                return curve_point(k.data(), int(o), uvw->data() + 3 * first_point, points, t);
            };
            if (t0 < t1) {
                std::vector<double> ends = span_ends(k.data(), k.size(), t0, t1);
                for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
                    int pieces_here = 1;  // a span of order 2 is a straight line
                    if (o > 2) {
                        for (int p = 0; p <= kProbe; ++p)
                            line[std::size_t(p)] =
                                s.at(at(ends[i] + (ends[i + 1] - ends[i]) * p / kProbe));
                        pieces_here = pieces(line, tolerance);
                    }
                    // The curve's end is the next curve's start.
                    for (int p = 0; p < pieces_here; ++p)
                        loop.push_back(at(ends[i] + (ends[i + 1] - ends[i]) * p / pieces_here));
                }
            }
            first_knot += kn;
            first_point += points;
        }
        if (loop.size() >= 3) loops.push_back(std::move(loop));
    }
    return true;
}

bool inside(const std::vector<Loop>& loops, double u, double v) {
    bool in = false;
    for (const Loop& p : loops) {
        for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            if ((p[i][1] > v) != (p[j][1] > v) &&
                u < (p[j][0] - p[i][0]) * (v - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0])
                in = !in;
        }
    }
    return in;
}

// A closed polygon cut to one side of a line of constant u (axis 0) or v (axis 1): what lies at
// or above limit when keep_above, else at or below (Sutherland-Hodgman).
Loop clip(const Loop& in, int axis, double limit, bool keep_above) {
    Loop out;
    if (in.empty()) return out;
    auto keeps = [&](const UV& p) { return keep_above ? p[axis] >= limit : p[axis] <= limit; };
    for (std::size_t i = 0; i < in.size(); ++i) {
        const UV& a = in[i];
        const UV& b = in[(i + 1) % in.size()];
        bool ka = keeps(a), kb = keeps(b);
        if (ka) out.push_back(a);
        if (ka != kb) {
            double t = (limit - a[axis]) / (b[axis] - a[axis]);
            UV c{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
            c[axis] = limit;
            out.push_back(c);
        }
    }
    return out;
}

// GLU's tessellator with its callbacks: the triangles of the pieces it is given, even-odd.
class Triangulator {
  public:
    Triangulator() : tess_(gluNewTess(), &gluDeleteTess) {
        if (!tess_) return;
        GLUtesselator* t = tess_.get();
        gluTessProperty(t, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessNormal(t, 0, 0, 1);  // counter-clockwise in (u, v), as the grid's cells
        gluTessCallback(t, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&begin));
        gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&vertex));
        gluTessCallback(t, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&edge_flag));
        gluTessCallback(t, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&combine));
        gluTessCallback(t, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&error));
    }
    bool ok() const { return bool(tess_); }
    // Corners of the triangles, three by three, as (u, v) points.
    bool run(const std::vector<Loop>& pieces, std::vector<UV>& corners) {
        points_.clear();
        corners_.clear();
        failed_ = false;
        GLUtesselator* t = tess_.get();
        gluTessBeginPolygon(t, this);
        for (const Loop& l : pieces) {
            gluTessBeginContour(t);
            for (const UV& p : l) {
                points_.push_back({p[0], p[1], 0});
                gluTessVertex(t, points_.back().data(), points_.back().data());
            }
            gluTessEndContour(t);
        }
        gluTessEndPolygon(t);
        corners.clear();
        for (const double* c : corners_) corners.push_back({c[0], c[1]});
        corners.resize(corners.size() / 3 * 3);
        return !failed_;
    }

  private:
    static void begin(GLenum, void*) {}
    static void edge_flag(GLboolean, void*) {}  // asked for, so that only triangles come out
    static void vertex(void* v, void* self) {
        static_cast<Triangulator*>(self)->corners_.push_back(static_cast<const double*>(v));
    }
    static void combine(GLdouble c[3], void* [4], GLfloat[4], void** out, void* self) {
        auto* me = static_cast<Triangulator*>(self);
        me->points_.push_back({c[0], c[1], 0});
        *out = me->points_.back().data();
    }
    static void error(GLenum, void* self) { static_cast<Triangulator*>(self)->failed_ = true; }

    std::unique_ptr<GLUtesselator, void (*)(GLUtesselator*)> tess_;
    std::deque<std::array<double, 3>> points_;  // stays put while GLU holds pointers into it
    std::vector<const double*> corners_;
    bool failed_ = false;
};

}  // namespace

bool nurbs_hull(const GeometryRecord& g, std::array<double, 3>& min, std::array<double, 3>& max) {
    Surface s;
    if (!read_surface(g, s)) return false;
    min = {1e300, 1e300, 1e300};
    max = {-1e300, -1e300, -1e300};
    for (std::size_t i = 0; i < s.nu * s.nv; ++i)
        for (std::size_t d = 0; d < 3; ++d) {
            double x = s.pw[4 * i + d] / s.pw[4 * i + 3];
            min[d] = std::min(min[d], x);
            max[d] = std::max(max[d], x);
        }
    return true;
}

bool tessellate_nurbs(const GeometryRecord& g, SurfaceMesh& mesh, const Tolerance& given) {
    Surface s;
    if (!read_surface(g, s)) return false;
    Limits tolerance;
    tolerance.chord = given.chord;
    tolerance.angle = given.angle;
    std::array<double, 3> lo, hi;
    nurbs_hull(g, lo, hi);
    double size = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                            (hi[2] - lo[2]) * (hi[2] - lo[2]));
    if (!(size > 0) || !std::isfinite(size)) size = 1e-3;
    tolerance.tiny = 1e-9 * size;
    if (!(tolerance.chord > 0)) tolerance.chord = 1e-3 * size;
    if (!(tolerance.angle > 0)) tolerance.angle = 0.5;
    std::vector<Loop> loops;
    if (!trim_loops(g, s, tolerance, loops)) return false;
    const std::vector<double> us = grid_lines(s, true, tolerance);
    const std::vector<double> vs = grid_lines(s, false, tolerance);
    const int cu = int(us.size()) - 1, cv = int(vs.size()) - 1;

    auto add_vertex = [&](double u, double v) {
        auto p = s.at(u, v);
        const double u_at = u, v_at = v;
        // The normal from the partial derivatives, by differences; where they vanish (a pole),
        // from wider steps into the domain.
        std::array<double, 3> n{0, 0, 0};
        double uc = 0.5 * (s.umin + s.umax), vc = 0.5 * (s.vmin + s.vmax);
        for (double inward : {0.0, 1e-3, 1e-2}) {
            double du = (s.umax - s.umin) * 1e-4, dv = (s.vmax - s.vmin) * 1e-4;
            u = u + (uc - u) * inward;
            v = v + (vc - v) * inward;
            auto pu0 = s.at(std::max(s.umin, u - du), v), pu1 = s.at(std::min(s.umax, u + du), v);
            auto pv0 = s.at(u, std::max(s.vmin, v - dv)), pv1 = s.at(u, std::min(s.vmax, v + dv));
            std::array<double, 3> a{pu1[0] - pu0[0], pu1[1] - pu0[1], pu1[2] - pu0[2]};
            std::array<double, 3> b{pv1[0] - pv0[0], pv1[1] - pv0[1], pv1[2] - pv0[2]};
            n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (len > 0) {
                n = {n[0] / len, n[1] / len, n[2] / len};
                break;
            }
        }
        auto slot = std::uint32_t(mesh.positions.size() / 3);
        for (int d = 0; d < 3; ++d) {
            mesh.positions.push_back(float(p[std::size_t(d)]));
            mesh.normals.push_back(float(n[std::size_t(d)]));
        }
        mesh.uvs.push_back(float((u_at - s.umin) / (s.umax - s.umin)));
        mesh.uvs.push_back(float((v_at - s.vmin) / (s.vmax - s.vmin)));
        return slot;
    };
    std::vector<std::int64_t> grid(std::size_t(cu + 1) * std::size_t(cv + 1), -1);
    auto grid_vertex = [&](int i, int j) {
        std::int64_t& slot = grid[std::size_t(j) * std::size_t(cu + 1) + std::size_t(i)];
        if (slot < 0) slot = add_vertex(us[std::size_t(i)], vs[std::size_t(j)]);
        return std::uint32_t(slot);
    };
    auto whole_cell = [&](int i, int j) {
        std::uint32_t a = grid_vertex(i, j), b = grid_vertex(i + 1, j),
                      c = grid_vertex(i + 1, j + 1), d = grid_vertex(i, j + 1);
        mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
    };
    if (loops.empty()) {
        for (int j = 0; j < cv; ++j)
            for (int i = 0; i < cu; ++i) whole_cell(i, j);
        return true;
    }
    // The cells a loop's edge may cross: those its box covers.
    auto cell_of = [](const std::vector<double>& lines, double t) {
        long i = long(std::upper_bound(lines.begin(), lines.end(), t) - lines.begin()) - 1;
        return int(std::clamp(i, 0L, long(lines.size()) - 2));
    };
    std::vector<char> crossed(std::size_t(cu) * std::size_t(cv), 0);
    for (const Loop& l : loops)
        for (std::size_t k = 0; k < l.size(); ++k) {
            const UV& a = l[k];
            const UV& b = l[(k + 1) % l.size()];
            int i0 = cell_of(us, std::min(a[0], b[0])), i1 = cell_of(us, std::max(a[0], b[0]));
            int j0 = cell_of(vs, std::min(a[1], b[1])), j1 = cell_of(vs, std::max(a[1], b[1]));
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i)
                    crossed[std::size_t(j) * std::size_t(cu) + std::size_t(i)] = 1;
        }
    Triangulator triangulate;
    if (!triangulate.ok()) return false;
    std::vector<UV> corners;
    std::vector<Loop> band, cell;
    for (int j = 0; j < cv; ++j) {
        // The loops cut to this row first, so that each of its cells cuts only what is near.
        band.clear();
        for (const Loop& l : loops) {
            Loop b = clip(clip(l, 1, vs[std::size_t(j)], true), 1, vs[std::size_t(j) + 1], false);
            if (b.size() >= 3) band.push_back(std::move(b));
        }
        bool run_known = false, run_inside = false;  // cells between crossed ones share a side
        for (int i = 0; i < cu; ++i) {
            if (!crossed[std::size_t(j) * std::size_t(cu) + std::size_t(i)]) {
                if (!run_known)
                    run_inside = inside(loops, 0.5 * (us[std::size_t(i)] + us[std::size_t(i) + 1]),
                                        0.5 * (vs[std::size_t(j)] + vs[std::size_t(j) + 1]));
                run_known = true;
                if (run_inside) whole_cell(i, j);
                continue;
            }
            run_known = false;
            cell.clear();
            for (const Loop& l : band) {
                Loop c =
                    clip(clip(l, 0, us[std::size_t(i)], true), 0, us[std::size_t(i) + 1], false);
                if (c.size() >= 3) cell.push_back(std::move(c));
            }
            if (cell.empty() || !triangulate.run(cell, corners)) continue;
            std::map<UV, std::uint32_t> at;
            for (const UV& c : corners) {
                auto it = at.find(c);
                if (it == at.end()) it = at.emplace(c, add_vertex(c[0], c[1])).first;
                mesh.indices.push_back(it->second);
            }
        }
    }
    return true;
}

}  // namespace scene_reader
