// sceneapi_inspect gltf: the scene as binary glTF 2.0, written by tinygltf.
//
// Materials as PBR (metallic-roughness) approximations of the scene's shaders:
//   diffuse  base colour, metallic 0, roughness 0.9      plastic  base colour, metallic 0,
//   roughness 0.4 metal    base colour, metallic 1, roughness 0.3      glass    transmission
//   colour, alpha 0.25, blended emissive base and emissive colour                     other    base
//   colour, metallic 0, roughness 0.8
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <map>

#include "commands.h"
#include "scene_model.h"

namespace inspect {
namespace {

using scene_reader::MaterialKind;

constexpr double kPi = 3.14159265358979323846;

// Appends data to the one buffer, 4-byte aligned, and returns a view of it.
int add_view(tinygltf::Model& gltf, const void* data, std::size_t bytes, int target) {
    auto& buffer = gltf.buffers[0].data;
    while (buffer.size() % 4) buffer.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = buffer.size();
    view.byteLength = bytes;
    view.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    buffer.insert(buffer.end(), p, p + bytes);
    gltf.bufferViews.push_back(view);
    return static_cast<int>(gltf.bufferViews.size()) - 1;
}

int add_floats(tinygltf::Model& gltf, const std::vector<float>& values, int components,
               bool bounds) {
    tinygltf::Accessor a;
    a.bufferView =
        add_view(gltf, values.data(), values.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER);
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.count = values.size() / std::size_t(components);
    a.type = components == 3 ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC2;
    if (bounds) {
        a.minValues.assign(3, 1e300);
        a.maxValues.assign(3, -1e300);
        for (std::size_t i = 0; i < values.size(); ++i) {
            a.minValues[i % 3] = std::min(a.minValues[i % 3], double(values[i]));
            a.maxValues[i % 3] = std::max(a.maxValues[i % 3], double(values[i]));
        }
    }
    gltf.accessors.push_back(a);
    return static_cast<int>(gltf.accessors.size()) - 1;
}

tinygltf::Material pbr(const ModelMaterial& m) {
    tinygltf::Material out;
    out.name = m.name;
    auto& p = out.pbrMetallicRoughness;
    p.baseColorFactor = {m.color[0], m.color[1], m.color[2], 1.0};
    p.metallicFactor = 0;
    p.roughnessFactor = 0.8;
    switch (m.kind) {
        case MaterialKind::Diffuse:
            p.roughnessFactor = 0.9;
            break;
        case MaterialKind::Plastic:
            p.roughnessFactor = 0.4;
            break;
        case MaterialKind::Metal:
            p.metallicFactor = 1;
            p.roughnessFactor = 0.3;
            break;
        case MaterialKind::Glass:
            p.baseColorFactor[3] = 0.25;
            p.roughnessFactor = 0.05;
            out.alphaMode = "BLEND";
            out.doubleSided = true;
            break;
        case MaterialKind::Emissive:
        case MaterialKind::Light:
            out.emissiveFactor = {m.color[0], m.color[1], m.color[2]};
            break;
        default:
            break;
    }
    return out;
}

// glTF matrices are column by column; the scene's row by row.
std::vector<double> column_major(const scene_reader::Matrix& m) {
    std::vector<double> out(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[std::size_t(c * 4 + r)] = m[std::size_t(r * 4 + c)];
    return out;
}

bool is_identity(const scene_reader::Matrix& m) { return m == scene_reader::identity_matrix(); }

void normalise(std::array<double, 3>& v) {
    double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        for (double& x : v) x /= l;
}

std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

// The scene's camera as a glTF camera node: it looks along its -z with +y up.
scene_reader::Matrix camera_matrix(const scene_reader::CameraRecord& c) {
    std::array<double, 3> f = c.direction;
    if (c.look_at)
        f = {(*c.look_at)[0] - c.eye[0], (*c.look_at)[1] - c.eye[1], (*c.look_at)[2] - c.eye[2]};
    normalise(f);
    std::array<double, 3> x = cross(f, c.up);
    normalise(x);
    std::array<double, 3> y = cross(x, f);
    return {x[0], y[0], -f[0], c.eye[0], x[1], y[1], -f[1], c.eye[1],
            x[2], y[2], -f[2], c.eye[2], 0,    0,    0,     1};
}

int run_gltf(const std::string& scene, const std::string& output, std::ostream& out,
             std::ostream& err, const TessellationOptions& tessellation) {
    SceneModel model;
    std::string error;
    if (!load_scene_model(scene, model, error, tessellation)) {
        err << "sceneapi_inspect: " << error << "\n";
        return 1;
    }
    tinygltf::Model gltf;
    gltf.asset.version = "2.0";
    gltf.asset.generator = "sceneapi_inspect";
    gltf.buffers.resize(1);
    for (const ModelMaterial& m : model.materials) gltf.materials.push_back(pbr(m));
    int fallback = -1;  // objects without a material of their own
    // One geometry's accessors serve every glTF mesh (geometry, material) made of it.
    struct Attributes {
        int position = -1, normal = -1, uv = -1, indices = -1;
    };
    std::vector<Attributes> attributes(model.meshes.size());
    std::map<std::pair<int, int>, int> meshes;
    auto mesh_for = [&](int mesh, int material) {
        if (material < 0) {
            if (fallback < 0) {
                ModelMaterial grey;
                grey.name = "default";
                gltf.materials.push_back(pbr(grey));
                fallback = static_cast<int>(gltf.materials.size()) - 1;
            }
            material = fallback;
        }
        auto key = std::make_pair(mesh, material);
        auto it = meshes.find(key);
        if (it != meshes.end()) return it->second;
        const ModelMesh& m = model.meshes[std::size_t(mesh)];
        Attributes& a = attributes[std::size_t(mesh)];
        if (a.position < 0) {
            a.position = add_floats(gltf, m.positions, 3, true);
            if (!m.normals.empty()) a.normal = add_floats(gltf, m.normals, 3, false);
            if (!m.uvs.empty()) a.uv = add_floats(gltf, m.uvs, 2, false);
            tinygltf::Accessor idx;
            idx.bufferView = add_view(gltf, m.indices.data(), m.indices.size() * 4,
                                      TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
            idx.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
            idx.count = m.indices.size();
            idx.type = TINYGLTF_TYPE_SCALAR;
            gltf.accessors.push_back(idx);
            a.indices = static_cast<int>(gltf.accessors.size()) - 1;
        }
        tinygltf::Primitive p;
        p.attributes["POSITION"] = a.position;
        if (a.normal >= 0) p.attributes["NORMAL"] = a.normal;
        if (a.uv >= 0) p.attributes["TEXCOORD_0"] = a.uv;
        p.indices = a.indices;
        p.material = material;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        tinygltf::Mesh gm;
        gm.primitives.push_back(p);
        gltf.meshes.push_back(gm);
        return meshes[key] = static_cast<int>(gltf.meshes.size()) - 1;
    };
    for (const ModelLight& l : model.lights) {
        tinygltf::Light light;
        light.name = l.name;
        light.type = "point";
        light.color = {l.color[0], l.color[1], l.color[2]};
        // Lumen to candela for an isotropic point light.
        light.intensity = l.power > 0 ? l.power / (4 * kPi) : 1.0;
        gltf.lights.push_back(light);
    }
    // The scene's nodes in order; node 0, the root, carries the metre scale and turns a z-up
    // scene (import_up_vector 1) to glTF's y up.
    for (const ModelNode& n : model.nodes) {
        tinygltf::Node g;
        g.name = n.name;
        if (!is_identity(n.local)) g.matrix = column_major(n.local);
        for (int c : n.children) g.children.push_back(c);
        if (n.mesh >= 0) g.mesh = mesh_for(n.mesh, n.material);
        if (n.light >= 0) {
            tinygltf::Value::Object ext;
            ext["light"] = tinygltf::Value(n.light);
            g.extensions["KHR_lights_punctual"] = tinygltf::Value(ext);
        }
        gltf.nodes.push_back(g);
    }
    scene_reader::Matrix root = scene_reader::identity_matrix();
    double s = model.meter_scale;
    if (model.up_vector == 1)
        root = {s, 0, 0, 0, 0, 0, s, 0, 0, -s, 0, 0, 0, 0, 0, 1};
    else
        root = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    gltf.nodes[0].matrix = column_major(root);
    if (model.camera) {
        tinygltf::Camera cam;
        cam.name = model.camera->name;
        cam.type = "perspective";
        cam.perspective.yfov = (model.camera->fov ? *model.camera->fov : 40.0) * kPi / 180.0;
        cam.perspective.znear = 0.001;
        cam.perspective.zfar = 10000;  // metres; readers such as assimp want a far plane
        cam.perspective.aspectRatio = 4.0 / 3.0;
        gltf.cameras.push_back(cam);
        tinygltf::Node node;
        node.name = model.camera->name;
        node.camera = 0;
        node.matrix = column_major(camera_matrix(*model.camera));
        gltf.nodes.push_back(node);
        gltf.nodes[0].children.push_back(static_cast<int>(gltf.nodes.size()) - 1);
    }
    if (!gltf.lights.empty()) gltf.extensionsUsed.push_back("KHR_lights_punctual");
    tinygltf::Scene root_scene;
    root_scene.nodes.push_back(0);
    gltf.scenes.push_back(root_scene);
    gltf.defaultScene = 0;
    if (gltf.buffers[0].data.empty()) gltf.buffers.clear();
    tinygltf::TinyGLTF writer;
    bool binary = output.size() < 5 || output.substr(output.size() - 5) != ".gltf";
    if (!writer.WriteGltfSceneToFile(&gltf, output, true, true, true, binary)) {
        err << "sceneapi_inspect: cannot write " << output << "\n";
        return 1;
    }
    std::size_t triangles = 0;
    for (const ModelMesh& m : model.meshes) triangles += m.indices.size() / 3;
    out << "sceneapi_inspect: wrote " << output << ": " << gltf.meshes.size() << " meshes ("
        << triangles << " triangles, " << surface_summary(model) << "), " << gltf.nodes.size()
        << " nodes, " << gltf.materials.size() << " materials, " << gltf.lights.size()
        << " lights, " << gltf.cameras.size() << " cameras\n";
    report_empty_surfaces(model, err, "sceneapi_inspect");
    if (model.triangles_left_out)
        err << "sceneapi_inspect: " << model.triangles_left_out
            << " triangles left out: their indices lie outside their arrays or their vertices are "
               "not finite\n";
    return 0;
}

}  // namespace inspect
