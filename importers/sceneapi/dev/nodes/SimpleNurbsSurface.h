// A rational B-spline face as the host sends it, with the trim loops of its parameter space. Both
// are stored and written unchanged: nothing here evaluates or tessellates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivlightnode.h"

namespace kiv {

// All trim loops of one face. Loop and edge data lie in parallel arrays; the knots and control
// points of all edges are concatenated in edge order. Counts are never compared with each other.
class NurbsCurve : public LightNode {
  public:
    void add_trim_loop(std::uint32_t edge_count, std::uint32_t inside);
    void add_edge_domain(double min, double max);
    void add_edge_order(std::uint32_t order);
    void add_edge_knot_count(std::uint32_t count);
    void add_edge_knot(double knot);
    void add_edge_control_point(double u, double v, double w);
    void clear_data();
    std::size_t data_size() const;

    // The eight arrays as parameters of the open geometry block, empty ones included.
    void emit(kivSceneapi_oo& fe) override;
    void define(kivSceneapi_oo&) override {}
    bool is_defined() override { return false; }

    const std::vector<int>& trim_nedges() const { return trim_nedges_; }
    const std::vector<double>& edge_uvw() const { return edge_uvw_; }

  private:
    std::vector<int> trim_nedges_;
    std::vector<int> edge_order_;
    std::vector<int> edge_nknots_;
    std::vector<int> trim_inside_;
    std::vector<double> edge_knot_;
    std::vector<double> edge_min_;
    std::vector<double> edge_max_;
    std::vector<double> edge_uvw_;
};

class SimpleNurbsSurface : public LightGeometry {
  public:
    // Starts with its own Diffuse material named "default" and a domain that fails the check
    // until the host sets one.
    explicit SimpleNurbsSurface(std::string name);

    void set_knot_domain(double umin, double umax, double vmin, double vmax);
    void set_orders(double uorder, double vorder);
    void add_uknot(double knot);
    void add_vknot(double knot);
    void add_control_point(double x, double y, double z, double w);
    // Shares the trim node; a later call replaces it.
    void set_trim(std::shared_ptr<NurbsCurve> trim);

    // A placed object: the geometry block and the material.
    void emit(kivSceneapi_oo& fe) override;
    // A definition object under a new identifier; empties the knots, control points and trim
    // arrays (domain and orders stay) and marks the surface defined.
    void define(kivSceneapi_oo& fe) override;
    std::size_t data_size() override;
    // "instance" of the definition once defined, else "nurbs" with the surface data and trims.
    void emit_geometry(kivSceneapi_oo& fe);

    double get_uorder() const { return uorder_; }
    double get_vorder() const { return vorder_; }
    const std::shared_ptr<NurbsCurve>& get_trim() const { return trim_; }

  private:
    double umin_ = 3.4028234663852886e+38;  // the largest finite float
    double umax_ = 1.1754943508222875e-38;  // the smallest positive normal float
    double vmin_ = 3.4028234663852886e+38;
    double vmax_ = 1.1754943508222875e-38;
    double uorder_ = -1.0;
    double vorder_ = -1.0;
    std::vector<double> uknots_;
    std::vector<double> vknots_;
    std::vector<double> control_points_;  // x, y, z, w per point
    std::shared_ptr<NurbsCurve> trim_;
};

// The report of a domain that is empty or reversed: the four values, no host text.
std::string knot_domain_error(double umin, double umax, double vmin, double vmax);

}  // namespace kiv
