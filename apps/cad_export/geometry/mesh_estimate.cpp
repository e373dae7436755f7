#include "mesh_estimate.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_CLProps.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <limits>

#include "part_mesh.h"

namespace cad {

namespace {

constexpr int kSamples = 5;  // along each parameter of a surface, at a few points of a curve

// The longest chord that stays within both deflections on a curve of this curvature: the sagitta
// of a chord c on radius r is about c * c / (8 r), and a chord turns by c / r.
double chord(double curvature, double linear, double angular) {
    if (!(curvature > 1e-12)) return std::numeric_limits<double>::infinity();
    const double radius = 1.0 / curvature;
    return std::min(std::sqrt(8.0 * radius * linear), angular * radius);
}

// The segments the mesher cuts the edge into: one for a straight edge.
double edge_segments(const TopoDS_Edge& edge, double linear, double angular) {
    if (BRep_Tool::Degenerated(edge)) return 0;
    BRepAdaptor_Curve curve(edge);
    if (curve.GetType() == GeomAbs_Line) return 1;
    const double length = GCPnts_AbscissaPoint::Length(curve);
    BRepLProp_CLProps props(curve, 2, 1e-9);
    double curvature = 0;
    const double first = curve.FirstParameter(), last = curve.LastParameter();
    for (int i = 0; i < kSamples; ++i) {
        props.SetParameter(first + (last - first) * (i + 0.5) / kSamples);
        if (props.IsTangentDefined()) curvature = std::max(curvature, std::abs(props.Curvature()));
    }
    return std::max(1.0, std::ceil(length / chord(curvature, linear, angular)));
}

}  // namespace

double estimate_triangles(const TopoDS_Face& face, double linear_deflection,
                          double angular_deflection) {
    double boundary = 0;  // the nodes on the face's edges, each a triangle's corner
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
        boundary += edge_segments(TopoDS::Edge(e.Current()), linear_deflection, angular_deflection);

    BRepAdaptor_Surface surface(face, Standard_False);
    if (surface.GetType() == GeomAbs_Plane) return std::max(1.0, boundary - 2);
    // The inside: the mesher fills a curved face with nodes about the chord its strongest
    // curvature allows apart, in both directions, and its memory follows that count even where
    // it keeps fewer triangles in the end. Sampled over the face's parameter range.
    Standard_Real u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    const double area = face_area(face);
    const double size = std::sqrt(std::max(area, 0.0));
    BRepLProp_SLProps props(surface, 2, 1e-9);
    double cells = 0;  // per unit of area, summed over the samples
    int taken = 0;
    for (int i = 0; i < kSamples; ++i) {
        for (int j = 0; j < kSamples; ++j) {
            props.SetParameters(u0 + (u1 - u0) * (i + 0.5) / kSamples,
                                v0 + (v1 - v0) * (j + 0.5) / kSamples);
            if (!props.IsCurvatureDefined()) continue;
            const double curvature =
                std::max(std::abs(props.MaxCurvature()), std::abs(props.MinCurvature()));
            const double step =
                std::min(size, chord(curvature, linear_deflection, angular_deflection));
            if (step > 0) cells += 1.0 / (step * step);
            ++taken;
        }
    }
    const double inside = taken > 0 && size > 0 ? 2.0 * area * cells / taken : 0;
    return std::max(1.0, inside + boundary - 2);
}

}  // namespace cad
