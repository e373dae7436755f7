// sceneapi_inspect gltf: the scene as glTF 2.0, written by tinygltf: binary (.glb, and on the
// standard output) or text with its buffer embedded (.gltf). Colours go from the scene's sRGB to
// glTF's linear factors; names are made UTF-8 (json_text.h); a number a 32-bit float cannot hold
// is refused, as glTF's positions and every reader's matrices are floats.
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

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include "commands.h"
#include "json_text.h"
#include "output_place.h"
#include "scene_model.h"
#include "terminal_text.h"

namespace inspect {
namespace {

using scene_reader::MaterialKind;

constexpr double kPi = 3.14159265358979323846;

// Appends data to the one buffer, 4-byte aligned, and returns a view of it.
int add_view(tinygltf::Model& gltf, const void* data, std::size_t bytes, int target) {
    // Needs buffers[0] to exist already; run_gltf creates it before anything is added. Padding
    // goes in before the offset is taken: with 10 bytes present, two zeros are added and the view
    // starts at 12. The padding belongs to no view.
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
            if (!std::isfinite(values[i])) continue;  // a vertex no triangle uses
            a.minValues[i % 3] = std::min(a.minValues[i % 3], double(values[i]));
            a.maxValues[i % 3] = std::max(a.maxValues[i % 3], double(values[i]));
        }
    }
    gltf.accessors.push_back(a);
    return static_cast<int>(gltf.accessors.size()) - 1;
}

// The scene's colours are sRGB (as cad_export takes them from the CAD file); glTF's colour
// factors are linear.
double linear(float srgb) {
    const double c = std::clamp(double(srgb), 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::vector<double> linear_rgb(const std::array<float, 3>& c) {
    return {linear(c[0]), linear(c[1]), linear(c[2])};
}

tinygltf::Material pbr(const ModelMaterial& m) {
    tinygltf::Material out;
    out.name = m.name;
    auto& p = out.pbrMetallicRoughness;
    p.baseColorFactor = linear_rgb(m.color);
    p.baseColorFactor.push_back(1.0);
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
            out.emissiveFactor = linear_rgb(m.color);
            break;
        default:
            break;
    }
    return out;
}

// glTF matrices are column by column; the scene's row by row.
std::vector<double> column_major(const scene_reader::Matrix& m) {
    std::vector<double> out(16);
    // The element at row r, column c moves from r * 4 + c to c * 4 + r. The x translation, row 0
    // and column 3, goes from index 3 to index 12.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[std::size_t(c * 4 + r)] = m[std::size_t(r * 4 + c)];
    return out;
}

// An exact comparison, so a matrix that is off by rounding is still written out.
bool is_identity(const scene_reader::Matrix& m) { return m == scene_reader::identity_matrix(); }

void normalise(std::array<double, 3>& v) {
    double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of being divided by zero.
    if (l > 0)
        for (double& x : v) x /= l;
}

std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Binary for ".glb" (in any case), "-" and a device or pipe (streams, as the standard output);
// text for ".gltf"; nothing for any other name.
std::optional<bool> binary_by_name(const std::string& output) {
    if (output == "-" || tool::is_device_or_pipe(output)) return true;
    const std::size_t dot = output.rfind('.');
    if (dot == std::string::npos || output.find('/', dot) != std::string::npos) return {};
    std::string extension = output.substr(dot + 1);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "glb") return true;
    if (extension == "gltf") return false;
    return {};
}

bool float_range(double v) { return std::fabs(v) <= std::numeric_limits<float>::max(); }

// The first place where a number does not fit glTF's 32-bit floats, or empty: the vertices and
// texture coordinates the triangles use (converted to float, so infinite there; a triangle with a
// vertex not finite in the file is left out before) and the nodes' matrices. Normals that do not
// fit have already become the default normal.
std::string beyond_float(const SceneModel& model) {
    for (const ModelNode& n : model.nodes) {
        for (double v : n.local)
            if (!float_range(v)) return "the transform of \"" + n.name + "\"";
        if (n.mesh < 0) continue;
        const ModelMesh& m = model.meshes[std::size_t(n.mesh)];
        const bool uvs = m.uvs.size() / 2 == m.positions.size() / 3;
        for (std::uint32_t index : m.indices) {
            const std::size_t i = index;
            if (!std::isfinite(m.positions[3 * i]) || !std::isfinite(m.positions[3 * i + 1]) ||
                !std::isfinite(m.positions[3 * i + 2]) ||
                (uvs && (!std::isfinite(m.uvs[2 * i]) || !std::isfinite(m.uvs[2 * i + 1]))))
                return "the geometry of \"" + n.name + "\"";
        }
    }
    return {};
}

// Every name in the glTF as UTF-8; how many had to change.
std::size_t names_to_json(tinygltf::Model& gltf) {
    std::size_t changed = 0;
    for (auto& n : gltf.nodes) changed += to_json_text(n.name);
    for (auto& m : gltf.materials) changed += to_json_text(m.name);
    for (auto& l : gltf.lights) changed += to_json_text(l.name);
    for (auto& c : gltf.cameras) changed += to_json_text(c.name);
    return changed;
}

}  // namespace

// The scene's camera as a glTF camera node: it looks along its -z with +y up.
scene_reader::Matrix camera_matrix(const scene_reader::CameraRecord& c) {
    std::array<double, 3> f = c.direction;
    // A look_at point takes precedence over the direction; the view then runs from the eye to that
    // point.
    if (c.look_at)
        f = {(*c.look_at)[0] - c.eye[0], (*c.look_at)[1] - c.eye[1], (*c.look_at)[2] - c.eye[2]};
    normalise(f);
    std::array<double, 3> x = cross(f, c.up);
    normalise(x);
    // Needs no normalising when x and f are perpendicular unit vectors. Looking along (0, 0, -1)
    // with up (0, 1, 0) gives x = (1, 0, 0) and y = (0, 1, 0), so the camera is not turned at all.
    std::array<double, 3> y = cross(x, f);
    // Row by row like the scene's matrices: the columns are x, y, -f and the eye. It must pass
    // through column_major before it goes into a node.
    return {x[0], y[0], -f[0], c.eye[0], x[1], y[1], -f[1], c.eye[1],
            x[2], y[2], -f[2], c.eye[2], 0,    0,    0,     1};
}

int run_gltf(const std::string& scene, const std::string& output, std::ostream& out,
             std::ostream& err, const TessellationOptions& tessellation) {
    // Said first: that the output is the scene read matters more than its name.
    if (tool::written_over(output, {scene})) {
        err << "sceneapi_inspect: " << output << " is the scene "
            << (scene == "-" ? std::string("on the standard input") : scene)
            << " being read: not written over\n";
        return 1;
    }
    const std::optional<bool> binary = binary_by_name(output);
    if (!binary) {
        err << "sceneapi_inspect: gltf -o " << output
            << ": the name ends in .glb (binary glTF) or .gltf (text), or is - (binary on the "
               "standard output) or a device\n";
        return 2;
    }
    SceneModel model;
    std::string error;
    if (!load_scene_model(scene, model, error, tessellation)) {
        err << "sceneapi_inspect: " << terminal_text::printable(error) << "\n";
        return 1;
    }
    const std::string too_large = beyond_float(model);
    if (!too_large.empty()) {
        err << "sceneapi_inspect: " << terminal_text::printable(too_large)
            << " holds a number a 32-bit float cannot hold: no glTF written\n";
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
        light.color = linear_rgb(l.color);  // KHR_lights_punctual's colour is linear too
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
    if (const std::size_t renamed = names_to_json(gltf))
        err << "sceneapi_inspect: " << renamed
            << " names are not UTF-8: written with U+FFFD in place of their bad bytes\n";
    OutputPlace place(output, scene, out);
    std::string note;
    if (!place.open(error, note)) {
        err << "sceneapi_inspect: " << terminal_text::printable(error) << "\n";
        return 1;
    }
    if (!note.empty()) err << "sceneapi_inspect: " << terminal_text::printable(note) << "\n";
    tinygltf::TinyGLTF writer;
    bool serialised = false;
    try {
        serialised = writer.WriteGltfSceneToStream(&gltf, place.stream(), true, *binary);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!place.finish(error) || !serialised) {
        err << "sceneapi_inspect: "
            << terminal_text::printable(error.empty() ? "tinygltf failed on " + place.where()
                                                      : error)
            << "\n";
        return 1;
    }
    std::size_t triangles = 0;
    for (const ModelMesh& m : model.meshes) triangles += m.indices.size() / 3;
    // A glTF on the standard output leaves it to the glTF alone.
    std::ostream& said = place.standard_output() ? err : out;
    said << "sceneapi_inspect: wrote " << terminal_text::printable(place.where()) << ": "
         << gltf.meshes.size() << " meshes (" << triangles << " triangles, "
         << surface_summary(model) << "), " << gltf.nodes.size() << " nodes, "
         << gltf.materials.size() << " materials, " << gltf.lights.size() << " lights, "
         << gltf.cameras.size() << " cameras\n";
    report_empty_surfaces(model, err, "sceneapi_inspect");
    if (model.triangles_left_out)
        err << "sceneapi_inspect: " << model.triangles_left_out
            << " triangles left out: their indices lie outside their arrays or their vertices are "
               "not finite\n";
    return 0;
}

}  // namespace inspect
