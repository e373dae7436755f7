/*
 * Stores a mesh as flat scalar arrays, checks that they fit together and writes them as an object.
 * A mesh can be placed directly with its arrays, or first written by define, which empties the
 * arrays and records an identifier; from then on emit writes a reference to it. Both paths share
 * emit_geometry, which chooses the form by the defined state.
 */
#include "TriangleObject.h"

#include <memory>
#include <utility>

#include "kivmaterial.h"
#include "kivsceneapi_oo.h"

namespace kiv {

TriangleObject::TriangleObject(std::string name) : LightGeometry(std::move(name)) {
    use_default_material();
}

void TriangleObject::set_vertices(const float* data, std::size_t count) {
    vertices_.assign(data, count);
}

void TriangleObject::set_uvs(const float* data, std::size_t count) { uvs_.assign(data, count); }

void TriangleObject::set_normals(const float* data, std::size_t count) {
    normals_.assign(data, count);
}

void TriangleObject::set_triangles(const std::uint32_t* data, std::size_t count) {
    triangles_.assign(data, count);
}

void TriangleObject::set_normal_indices(const std::uint32_t* data, std::size_t count) {
    normal_indices_.assign(data, count);
}

void TriangleObject::set_uv_indices(const std::uint32_t* data, std::size_t count) {
    uv_indices_.assign(data, count);
}

void TriangleObject::set_uv_indices(const std::vector<std::uint32_t>& indices) {
    uv_indices_.assign(indices.data(), indices.size());
}

// Findings are joined without a separator. Apart from missing triangles they are only reported: a
// mesh with mismatched arrays still passes and is written.
bool TriangleObject::validate(kivSceneapi_oo&) {
    // define has emptied the arrays, so checking them again would reject the mesh for having no
    // triangles.
    if (is_defined()) return true;
    std::string found;

    if (normals_.empty() && !normal_indices_.empty()) {
        found += "No normals defined for index";
    } else if (!normals_.empty() && normal_indices_.empty()) {
        // Without an index list normals go one per vertex, so the float counts must agree: 4
        // vertices need 12 floats in each array.
        if (normals_.size() != vertices_.size())
            found += "Number of normals does not equal number of vertices";
    } else if (!normals_.empty() && normal_indices_.size() != triangles_.size()) {
        // Both lists hold three indices per triangle, so 2 triangles need 6 normal indices.
        found += "Normals count does not match number of triangles " +
                 std::to_string(normal_indices_.size()) + " vs " +
                 std::to_string(triangles_.size());
    }

    if (uvs_.empty() && !uv_indices_.empty()) {
        found += "No uvs defined for index";
    } else if (!uvs_.empty() && uv_indices_.empty()) {
        // Two floats per texture coordinate against three per vertex.
        if (2 * vertices_.size() != 3 * uvs_.size())
            found += "Number of uvs(" + std::to_string(uvs_.size()) +
                     ")  does not match vertex count(" + std::to_string(vertices_.size()) + ")";
    } else if (!uvs_.empty() && uv_indices_.size() != triangles_.size()) {
        found += "UV index count does not match triangle count";
    }

    if (!vcolors_.empty() && vcolors_.size() != vertices_.size())
        found += "VetexColor count does not match number of vertices";

    if (triangles_.empty()) found += "No triangles defined";

    // Replaces the findings of the previous check, so a repaired mesh ends up with an empty text.
    error_ = std::move(found);
    return !triangles_.empty();
}

void TriangleObject::emit(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    if (validate(fe)) {
        api->begin_object(name_.c_str(), true);
        api->flags(flags_);
        emit_geometry(fe);
        // set_material accepts a null pointer; the object is then written without a material.
        if (material_) material_->emit(fe);
        api->end_object();
    }
    // Outside the branch on purpose: it reports both a mesh that was skipped and one written
    // despite its findings.
    if (!error_.empty()) fe.error(error_);
}

// Neither validates nor writes the material; each placed object brings its own.
void TriangleObject::define(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    api->begin_object(name_.c_str(), false);
    const std::uint32_t id = fe.next_id();
    api->flags(flags_);
    emit_geometry(fe);
    api->end_object();
    // The arrays must be written before they are emptied, and the identifier set last: once
    // defined, emit_geometry would write a reference instead of the triangles.
    clear_data();
    set_instance_id(id);
}

void TriangleObject::emit_geometry(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api || emit_instance_geometry(fe)) return;
    api->begin_geometry("triangles");
    // Vertices and triangles are written even when empty; the optional arrays are left out.
    fe.set_vec3_array("vertices", vertices_.data(), vertices_.size());
    fe.set_array("triangles", triangles_.data(), triangles_.size());
    if (!uv_indices_.empty()) fe.set_array("triangles_uv", uv_indices_.data(), uv_indices_.size());
    if (!uvs_.empty()) fe.set_array("uv_tex", uvs_.data(), uvs_.size());
    if (!normal_indices_.empty())
        fe.set_array("triangles_norm", normal_indices_.data(), normal_indices_.size());
    if (!normals_.empty()) fe.set_vec3_array("normals", normals_.data(), normals_.size());
    if (!vcolors_.empty()) fe.set_vec3_array("vcolors", vcolors_.data(), vcolors_.size());
    api->end_geometry();
}

// Bytes, at 4 per float or index: 4 vertices and 2 triangles alone give 4 * (12 + 6) = 72.
std::size_t TriangleObject::data_size() {
    return 4 * (vertices_.size() + triangles_.size() + uvs_.size() + uv_indices_.size() +
                normals_.size() + normal_indices_.size() + vcolors_.size());
}

void TriangleObject::clear_data() {
    vertices_.release();
    triangles_.release();
    uvs_.release();
    uv_indices_.release();
    normals_.release();
    normal_indices_.release();
    vcolors_.release();
}

}  // namespace kiv
