// Deformable animations: whole frame meshes are kept in their holder as they arrive; one final
// call hands them to the animation's node, which writes them after the block of time stamps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TriangleObject.h"
#include "host_guard.h"
#include "host_materials.h"
#include "host_state.h"
#include "host_trace.h"
#include "kivdeformable.h"
#include "sceneapi_wrapper.h"

using namespace sceneapi;

namespace {

// The number of scalars to read from a host buffer: none for a null buffer or a count below 1.
std::size_t scalars(const void* data, int count) {
    return data && count > 0 ? static_cast<std::size_t>(count) : 0;
}

template <typename T>
std::vector<T> copy_of(const T* data, int count) {
    const std::size_t n = scalars(data, count);
    return n ? std::vector<T>(data, data + n) : std::vector<T>();
}

}  // namespace

SCENEAPI_FN(void)
addFrameDeformable(unsigned frame, const float* vertices, int nv, const unsigned* triangles, int nt,
                   const float* normals, int nn, const unsigned* normal_indices, int nni,
                   const float* uvs, int nuv, const unsigned* uv_indices, int nuvi,
                   unsigned material, unsigned flags) {
    SCENEAPI_TRACE(addFrameDeformable,
                   (frame, vertices, nv, triangles, nt, normals, nn, normal_indices, nni, uvs, nuv,
                    uv_indices, nuvi, material, flags));
    guarded("addFrameDeformable", [&] {
        auto mesh = std::make_shared<kiv::TriangleObject>("");
        mesh->set_object_flags(flags);
        mesh->set_vertices(vertices, scalars(vertices, nv));
        mesh->set_triangles(triangles, scalars(triangles, nt));
        mesh->set_normal_indices(normal_indices, scalars(normal_indices, nni));
        mesh->set_normals(normals, scalars(normals, nn));
        mesh->set_uvs(uvs, scalars(uvs, nuv));
        mesh->set_uv_indices(uv_indices, scalars(uv_indices, nuvi));
        // A number the table does not hold leaves the frame with its own default material.
        if (auto registered = find_material(material)) mesh->set_material(std::move(registered));
        host().deformable_frames.emplace_back(frame, std::move(mesh));
    });
}

SCENEAPI_FN(void)
insertDeformableAnimation(const char* name, float start, float duration, const int* stamps,
                          int count, unsigned flags) {
    SCENEAPI_TRACE(insertDeformableAnimation, (name, start, duration, stamps, count, flags));
    guarded("insertDeformableAnimation", [&] {
        kiv::kivSceneapi_oo* fe = open_front_end();
        if (!fe) return;
        kiv::DeformableAnimation animation(name ? name : "", start, duration,
                                           copy_of(stamps, count), flags);
        // The holder is emptied before writing, so a failing frame cannot leave it half written.
        animation.set_frames(std::exchange(host().deformable_frames, {}));
        fe->add_node(animation);
    });
}
