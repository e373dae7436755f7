// The material calls: materials defined by number and given to the nodes under construction.
#include "host_materials.h"

#include <memory>
#include <utility>

#include "SimpleNurbsSurface.h"
#include "SmartMaterial.h"
#include "TriangleObject.h"
#include "host_guard.h"
#include "host_scene.h"
#include "host_state.h"
#include "host_text.h"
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

template <typename M, void (M::*set)(float, float, float)>
void coloured_material(unsigned number, const kiv_wchar* name, float r, float g, float b) {
    kiv::kivSceneapi_oo* fe = open_front_end();
    if (!fe) return;
    auto material = std::make_shared<M>(host_text(name));
    ((*material).*set)(r, g, b);
    register_material(*fe, number, std::move(material));
}

}  // namespace

SCENEAPI_FN(void) setDiffuse(unsigned n, const kiv_wchar* name, float r, float g, float b) {
    guarded("setDiffuse",
            [&] { coloured_material<kiv::Diffuse, &kiv::Diffuse::set_color>(n, name, r, g, b); });
}

SCENEAPI_FN(void) setPlastic(unsigned n, const kiv_wchar* name, float r, float g, float b) {
    guarded("setPlastic", [&] {
        coloured_material<kiv::PlasticMaterial, &kiv::PlasticMaterial::set_color>(n, name, r, g, b);
    });
}

SCENEAPI_FN(void) setMetal(unsigned n, const kiv_wchar* name, float r, float g, float b) {
    guarded("setMetal", [&] {
        coloured_material<kiv::MetalMaterial, &kiv::MetalMaterial::set_color>(n, name, r, g, b);
    });
}

SCENEAPI_FN(void) setGlass(unsigned n, const kiv_wchar* name, float r, float g, float b) {
    guarded("setGlass", [&] {
        coloured_material<kiv::GlassMaterial, &kiv::GlassMaterial::set_transmission>(n, name, r, g,
                                                                                     b);
    });
}

SCENEAPI_FN(void) setEmissive(unsigned n, const kiv_wchar* name) {
    guarded("setEmissive", [&] {
        kiv::kivSceneapi_oo* fe = open_front_end();
        if (!fe) return;
        auto material = std::make_shared<kiv::EmissiveMaterial>(host_text(name));
        material->set_visible_in_shadows(false);
        register_material(*fe, n, std::move(material));
    });
}

SCENEAPI_FN(void) setGeneric(unsigned n, const kiv_wchar* name, const kiv_wchar* texture,
                             bool blend, const kiv_wchar* bump, float r, float g, float b) {
    guarded("setGeneric", [&] {
        kiv::kivSceneapi_oo* fe = open_front_end();
        if (!fe) return;
        auto material = std::make_shared<kiv::SmartMaterial>(host_text(name));
        material->set_color(r, g, b);
        material->set_texture(host_text(texture));
        material->set_bump_texture(host_text(bump));
        material->set_blend_color(blend);
        register_material(*fe, n, std::move(material));
    });
}

// Gives the registered material to the mesh and the surface under construction, whichever exist.
SCENEAPI_FN(void) setMaterial(unsigned n) {
    guarded("setMaterial", [&] {
        std::shared_ptr<kiv::Material> material = find_material(n);
        if (!material) return;
        HostState& state = host();
        if (state.mesh) state.mesh->set_material(material);
        if (state.surface) state.surface->set_material(material);
    });
}
