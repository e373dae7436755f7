/*
 * Stores a NURBS surface with optional trim curves and writes it as a geometry block. Both emit
 * and define wrap that block in an object through emit_geometry; emit adds the material, while
 * define records an instance id. The trim curves are flat arrays written into the same block,
 * where counts tell how far each loop or edge reaches. define frees the arrays once they are
 * written, so the surface and its trim must be complete before it is called.
 */
#include "SimpleNurbsSurface.h"

#include <charconv>
#include <utility>

#include "kivmaterial.h"
#include "kivsceneapi_oo.h"

namespace kiv {

namespace {

// The shortest text that reads back as the same double, independent of the process locale.
std::string number_text(double value) {
    // The longest result has 24 characters, as in -1.7976931348623157e+308, so the buffer cannot
    // run out. to_chars adds no terminating zero, which is why the string is built up to
    // result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
template <typename T>
void release(std::vector<T>& array) {
    std::vector<T>().swap(array);
}

}  // namespace

std::string knot_domain_error(double umin, double umax, double vmin, double vmax) {
    return "NURBS knot domain needs umin < umax and vmin < vmax: umin " + number_text(umin) +
           ", umax " + number_text(umax) + ", vmin " + number_text(vmin) + ", vmax " +
           number_text(vmax);
}

// ---- NurbsCurve ----

void NurbsCurve::add_trim_loop(std::uint32_t edge_count, std::uint32_t inside) {
    // Edges carry no loop index, so their order assigns them: with counts 4 and 1, the first four
    // edges belong to the first loop and the fifth to the second.
    trim_nedges_.push_back(static_cast<int>(edge_count));
    trim_inside_.push_back(static_cast<int>(inside));
}

void NurbsCurve::add_edge_domain(double min, double max) {
    edge_min_.push_back(min);
    edge_max_.push_back(max);
}

void NurbsCurve::add_edge_order(std::uint32_t order) {
    edge_order_.push_back(static_cast<int>(order));
}

void NurbsCurve::add_edge_knot_count(std::uint32_t count) {
    edge_nknots_.push_back(static_cast<int>(count));
}

// The knots of all edges share one array, divided by the knot counts: with counts 4 and 6, entries
// 4 to 9 are the second edge's.
void NurbsCurve::add_edge_knot(double knot) { edge_knot_.push_back(knot); }

void NurbsCurve::add_edge_control_point(double u, double v, double w) {
    edge_uvw_.push_back(u);
    edge_uvw_.push_back(v);
    edge_uvw_.push_back(w);
}

void NurbsCurve::clear_data() {
    release(trim_nedges_);
    release(edge_order_);
    release(edge_nknots_);
    release(trim_inside_);
    release(edge_knot_);
    release(edge_min_);
    release(edge_max_);
    release(edge_uvw_);
}

// Bytes of the stored elements, 4 for an int and 8 for a double, without spare capacity. One loop
// of one edge with 4 knots and 2 control points gives 4 * 4 + 8 * (4 + 1 + 1 + 6) = 112.
std::size_t NurbsCurve::data_size() const {
    return 4 * (trim_nedges_.size() + edge_order_.size() + edge_nknots_.size() +
                trim_inside_.size()) +
           8 * (edge_knot_.size() + edge_min_.size() + edge_max_.size() + edge_uvw_.size());
}

void NurbsCurve::emit(kivSceneapi_oo& fe) {
    fe.set_array("trim_nedges", trim_nedges_);
    fe.set_array("trim_inside", trim_inside_);
    fe.set_array("edge_order", edge_order_);
    fe.set_array("edge_nknots", edge_nknots_);
    fe.set_array("edge_min", edge_min_);
    fe.set_array("edge_max", edge_max_);
    fe.set_array("edge_knot", edge_knot_);
    fe.set_array("edge_uvw", edge_uvw_);
}

// ---- SimpleNurbsSurface ----

SimpleNurbsSurface::SimpleNurbsSurface(std::string name) : LightGeometry(std::move(name)) {
    use_default_material();
}

void SimpleNurbsSurface::set_knot_domain(double umin, double umax, double vmin, double vmax) {
    umin_ = umin;
    umax_ = umax;
    vmin_ = vmin;
    vmax_ = vmax;
}

void SimpleNurbsSurface::set_orders(double uorder, double vorder) {
    uorder_ = uorder;
    vorder_ = vorder;
}

void SimpleNurbsSurface::add_uknot(double knot) { uknots_.push_back(knot); }

void SimpleNurbsSurface::add_vknot(double knot) { vknots_.push_back(knot); }

void SimpleNurbsSurface::add_control_point(double x, double y, double z, double w) {
    // Point i starts at entry 4 * i. The values are kept as given: x, y and z are not multiplied
    // by w here.
    control_points_.push_back(x);
    control_points_.push_back(y);
    control_points_.push_back(z);
    control_points_.push_back(w);
}

void SimpleNurbsSurface::set_trim(std::shared_ptr<NurbsCurve> trim) { trim_ = std::move(trim); }

void SimpleNurbsSurface::emit_geometry(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    // When emit_instance_geometry returns true, no geometry block is opened and the stored arrays
    // are not read.
    if (!api || emit_instance_geometry(fe)) return;
    api->begin_geometry("nurbs");
    // A bad domain is reported where it is found, and the surface is still written as sent:
    // the renderer decides what to do with it. The negated test also catches NaN.
    if (!(umin_ < umax_ && vmin_ < vmax_)) fe.error(knot_domain_error(umin_, umax_, vmin_, vmax_));
    fe.set_parameter("umin", umin_);
    fe.set_parameter("umax", umax_);
    fe.set_parameter("vmin", vmin_);
    fe.set_parameter("vmax", vmax_);
    fe.set_parameter("uorder", uorder_);
    fe.set_parameter("vorder", vorder_);
    fe.set_array("uknot", uknots_);
    fe.set_array("vknot", vknots_);
    fe.set_array("Pw", control_points_);
    if (trim_) fe.add_node(*trim_);
    api->end_geometry();
}

void SimpleNurbsSurface::define(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    api->begin_object(name_.c_str(), false);
    // The id is drawn here but stored only at the end, so emit_geometry runs before the surface
    // carries it.
    const std::uint32_t id = fe.next_id();
    emit_geometry(fe);
    api->end_object();
    release(uknots_);
    release(vknots_);
    release(control_points_);
    // The trim object is shared and stays attached; only its arrays are emptied, for every holder
    // of it.
    if (trim_) trim_->clear_data();
    set_instance_id(id);
}

// Unlike define, this keeps the arrays, so the surface can be written again.
void SimpleNurbsSurface::emit(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    api->begin_object(name_.c_str(), true);
    emit_geometry(fe);
    if (material_) material_->emit(fe);
    api->end_object();
}

std::size_t SimpleNurbsSurface::data_size() {
    // Four knots in each direction and 4 control points give 8 * (4 + 4 + 16) = 192 bytes before
    // any trim; after define the result is 0 until new data is added.
    return 8 * (uknots_.size() + vknots_.size() + control_points_.size()) +
           (trim_ ? trim_->data_size() : 0);
}

}  // namespace kiv
