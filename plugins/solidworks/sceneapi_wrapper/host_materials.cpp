// The material calls: materials defined by number and given to the nodes under construction.
#include "host_materials.h"

#include <memory>
#include <utility>

#include "SimpleNurbsSurface.h"
#include "SmartMaterial.h"
#include "TriangleObject.h"
#include "host_guard.h"
#include "host_state.h"
#include "host_text.h"
#include "host_trace.h"
#include "kivmaterial.h"
#include "sceneapi_wrapper.h"

using namespace sceneapi;

namespace sceneapi {

std::shared_ptr<kiv::Material> find_material(unsigned number) {
    const auto& table = host().materials;
    const auto found = table.find(number);
    return found == table.end() ? nullptr : found->second;
}

}  // namespace sceneapi

namespace {

// Writes the material's definition at this point of the scene and keeps it under `number`. A
// number already taken keeps its first material; the new one is dropped unwritten.
void register_material(kiv::kivSceneapi_oo& fe, unsigned number,
                       std::shared_ptr<kiv::Material> material) {
    auto& table = host().materials;
    if (table.count(number)) return;
    material->define(fe);
    table.emplace(number, std::move(material));
}

// Builds a material of type M named `name`, lets `configure` set it up and registers it. While
// no scene is open nothing is built.
template <typename M, typename Configure>
void add_material(unsigned number, const kiv_wchar* name, Configure&& configure) {
    kiv::kivSceneapi_oo* fe = open_front_end();
    if (!fe) return;
    auto material = std::make_shared<M>(host_text(name));
    std::forward<Configure>(configure)(*material);
    register_material(*fe, number, std::move(material));
}

}  // namespace

SCENEAPI_FN(void) setDiffuse(unsigned n, const kiv_wchar* name, float r, float g, float b) {
    SCENEAPI_TRACE(setDiffuse, (n, name, r, g, b));
    guarded("setDiffuse", [&] {
        add_material<kiv::Diffuse>(n, name, [&](kiv::Diffuse& m) { m.set_color(r, g, b); });
    });
}

SCENEAPI_FN(void) setPlastic(unsigned n, const kiv_wchar* name, float r, float g, float b) {
    SCENEAPI_TRACE(setPlastic, (n, name, r, g, b));
    guarded("setPlastic", [&] {
        add_material<kiv::PlasticMaterial>(n, name,
                                           [&](kiv::PlasticMaterial& m) { m.set_color(r, g, b); });
    });
}

SCENEAPI_FN(void) setMetal(unsigned n, const kiv_wchar* name, float r, float g, float b) {
    SCENEAPI_TRACE(setMetal, (n, name, r, g, b));
    guarded("setMetal", [&] {
        add_material<kiv::MetalMaterial>(n, name,
                                         [&](kiv::MetalMaterial& m) { m.set_color(r, g, b); });
    });
}

SCENEAPI_FN(void) setGlass(unsigned n, const kiv_wchar* name, float r, float g, float b) {
    SCENEAPI_TRACE(setGlass, (n, name, r, g, b));
    guarded("setGlass", [&] {
        add_material<kiv::GlassMaterial>(
            n, name, [&](kiv::GlassMaterial& m) { m.set_transmission(r, g, b); });
    });
}

SCENEAPI_FN(void) setEmissive(unsigned n, const kiv_wchar* name) {
    SCENEAPI_TRACE(setEmissive, (n, name));
    guarded("setEmissive", [&] {
        add_material<kiv::EmissiveMaterial>(
            n, name, [](kiv::EmissiveMaterial& m) { m.set_visible_in_shadows(false); });
    });
}

SCENEAPI_FN(void)
setGeneric(unsigned n, const kiv_wchar* name, const kiv_wchar* texture, bool blend,
           const kiv_wchar* bump, float r, float g, float b) {
    SCENEAPI_TRACE(setGeneric, (n, name, texture, blend, bump, r, g, b));
    guarded("setGeneric", [&] {
        add_material<kiv::SmartMaterial>(n, name, [&](kiv::SmartMaterial& m) {
            m.set_color(r, g, b);
            m.set_texture(host_text(texture));
            m.set_bump_texture(host_text(bump));
            m.set_blend_color(blend);
        });
    });
}

// Gives the registered material to the mesh and the surface under construction, whichever exist.
SCENEAPI_FN(void) setMaterial(unsigned n) {
    SCENEAPI_TRACE(setMaterial, (n));
    guarded("setMaterial", [&] {
        std::shared_ptr<kiv::Material> material = find_material(n);
        if (!material) return;
        HostState& state = host();
        if (state.mesh) state.mesh->set_material(material);
        if (state.surface) state.surface->set_material(material);
    });
}
