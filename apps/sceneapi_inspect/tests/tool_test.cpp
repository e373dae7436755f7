// The command line on the scenes the library writes (the demo and cad_export's sample assembly,
// written by the test fixtures) and on small hand-made scenes: stats, gltf read back with
// assimp, and the preview read back with libpng.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <png.h>
#include <nlohmann/json.hpp>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "commands.h"
#include "scene_model.h"

namespace {

const std::string kScenes = INSPECT_SCENES;

struct Outcome {
    int status;
    std::string out, err;
};

Outcome inspect(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = inspect::run_inspect(args, out, err);
    return {status, out.str(), err.str()};
}

std::string scratch(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / "sceneapi_inspect_tests";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// The four lines the library writes first, and the empty line after them.
const std::string kHeader =
    "//---quorin:dal:7---\n//---import:dal:1---\n//---id:1---\n"
    "// This is a RayDeck scene file\n\n";

std::string write_scene(const std::string& name, const std::string& text) {
    std::string path = scratch(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(InspectCommandLine, ExitStatusTellsCleanFromFaultyAndMisuse) {
    std::string faulty = write_scene("faulty.rdscene", kHeader +
                                                           "version 9\n#error \"No triangles "
                                                           "defined\"\n");
    Outcome r = inspect({"check", faulty});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, faulty + ": line 7, column 1: #error \"No triangles defined\"\n");
    EXPECT_EQ(inspect({"check", kScenes + "/demo.rdscene"}).status, 0);
    EXPECT_EQ(inspect({"check", scratch("absent.rdscene")}).status, 2);
    EXPECT_EQ(inspect({"gltf", faulty}).status, 2);  // no -o
    EXPECT_EQ(inspect({"preview", faulty, "-o", "x.png", "--size", "10x"}).status, 2);
    EXPECT_EQ(inspect({"frobnicate", faulty}).status, 2);
}

// Names from the file system and from the scene are outside input: their control bytes come out as
// "\u" escapes, never raw to the terminal.
TEST(InspectCommandLine, ShowsControlBytesInNamesAsEscapes) {
    const std::string hostile = "t\x1b]0;title\x07\x1b[8mx";
    const std::string shown = "t\\u001b]0;title\\u0007\\u001b[8mx";
    const std::string scene = write_scene(
        hostile + ".rdscene", "#define object \"" + hostile +
                                  "\" {\n id 1\n geometry \"triangles\" {\n"
                                  "  \"vertices\" [ 0 0 0,1 0 0,0 1 0 ] ,\n"
                                  "  \"triangles\" [ 0,1,3 ] ,\n }\n}\n"
                                  "camera \"" +
                                  hostile +
                                  "\" {\n projection \"perspective\"\n fov 40\n"
                                  " position 0 0 10\n direction 0 0 -1\n up 0 1 0\n}\n");
    const Outcome check = inspect({"check", scene});
    const Outcome stats = inspect({"stats", scene});
    const Outcome missing = inspect({"check", scratch(hostile + "absent.rdscene")});
    const Outcome argument = inspect({"check", scene, "--" + hostile});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(shown + ".rdscene: line 5, column 15: object \"" + shown + "\""),
              std::string::npos)
        << check.out;
    EXPECT_EQ(stats.status, 0) << stats.err;
    EXPECT_NE(stats.out.find("file            "), std::string::npos);
    EXPECT_NE(stats.out.find("cameras         1 \"" + shown + "\""), std::string::npos)
        << stats.out;
    EXPECT_NE(missing.err.find(shown + "absent.rdscene"), std::string::npos) << missing.err;
    EXPECT_NE(argument.err.find("unexpected argument --" + shown), std::string::npos)
        << argument.err;
    for (const Outcome* o : {&check, &stats, &missing, &argument})
        for (const std::string* text : {&o->out, &o->err})
            EXPECT_EQ(text->find_first_of("\x1b\x07"), std::string::npos) << *text;
}

TEST(InspectStats, CountsTheDemo) {
    Outcome r = inspect({"stats", kScenes + "/demo.rdscene", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    // Floor, base plate, block, window, lamp panel; three flag frames; the light geometries are
    // lights, not meshes.
    EXPECT_EQ(j["meshes"], 8);
    EXPECT_EQ(j["definitions"], 6);
    EXPECT_EQ(j["instances"], 7);
    EXPECT_EQ(j["nurbs"]["surfaces"], 1);
    EXPECT_EQ(j["nurbs"]["trim_loops"], 2);
    EXPECT_EQ(j["nurbs"]["trim_curves"], 8);
    EXPECT_EQ(j["groups"]["count"], 3);
    EXPECT_EQ(j["groups"]["depth"], 2);
    EXPECT_EQ(j["lights"], (nlohmann::json{{"ies", 1}, {"line", 1}, {"point", 1}}));
    EXPECT_EQ(j["materials"]["diffuse"], 3);
    EXPECT_EQ(j["animations"]["rigid"], 2);
    EXPECT_EQ(j["animations"]["deformable"], 1);
    EXPECT_EQ(j["cameras"], nlohmann::json::array({"Demo camera"}));
    // The base plate's copy is shifted 150 mm; the floor is 400 x 300 mm; meter_scale 0.001.
    EXPECT_NEAR(j["bounds_m"]["max"][0].get<double>(), 0.4, 1e-9);
    EXPECT_NEAR(j["bounds_m"]["max"][1].get<double>(), 0.3, 1e-9);
    EXPECT_NEAR(j["bounds_m"]["max"][2].get<double>(), 0.09, 1e-9);
}

// The sample assembly as meshes and as trimmed NURBS faces covers the same space: the faces'
// bounds come from the trimmed surfaces, not from their control points' hull.
TEST(InspectStats, BoundsOfMeshAndNurbsExportsAgree) {
    auto bounds = [](const std::string& scene) {
        Outcome r = inspect({"stats", kScenes + "/" + scene, "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(r.out)["bounds_m"];
    };
    auto mesh = bounds("cad_sample_mesh.rdscene"), nurbs = bounds("cad_sample_nurbs.rdscene");
    for (const char* end : {"min", "max"})
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(nurbs[end][k].get<double>(), mesh[end][k].get<double>(), 1e-4)
                << end << " " << k;
}

// Groups nest as deep as the file says: nothing on the way recurses per group.
TEST(InspectCommandLine, ReadsGroupsNestedFiftyThousandDeep) {
    const int depth = 50000;
    std::string text =
        kHeader +
        "#define object \"t\" {\n id 1\n geometry \"triangles\" {\n"
        "  \"vertices\" [ 0 0 0,1 0 0,0 1 0 ] ,\n  \"triangles\" [ 0,1,2 ] ,\n }\n}\n";
    for (int i = 0; i < depth; ++i) text += "group \"g\" {\n";
    text +=
        "object \"o\" {\n geometry \"instance\" {\n  \"id\" 1,\n }\n material \"m\" {\n"
        "  surface  \"kiv_diffuse\" {\n   \"diffuse\" 0.5 0.5 0.5,\n  } \n }\n}\n";
    for (int i = 0; i < depth; ++i) text += "}\n";
    std::string scene = write_scene("deep.rdscene", text);
    Outcome r = inspect({"stats", scene, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["groups"]["depth"], depth);
    EXPECT_EQ(inspect({"check", scene}).status, 0);
    EXPECT_EQ(inspect({"gltf", scene, "-o", scratch("deep.glb")}).status, 0);
    EXPECT_EQ(inspect({"preview", scene, "-o", scratch("deep.png"), "--size", "32x32"}).status, 0);
}

const aiScene* read_back(Assimp::Importer& importer, const std::string& path) {
    return importer.ReadFile(path, aiProcess_ValidateDataStructure);
}

void count_references(const aiNode* node, std::vector<int>& uses) {
    for (unsigned i = 0; i < node->mNumMeshes; ++i) ++uses[node->mMeshes[i]];
    for (unsigned i = 0; i < node->mNumChildren; ++i) count_references(node->mChildren[i], uses);
}

TEST(InspectGltf, InstancesShareOneMeshAndAssimpReadsItBack) {
    std::string out = scratch("cad_sample.glb");
    Outcome r = inspect({"gltf", kScenes + "/cad_sample_mesh.rdscene", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    Assimp::Importer importer;
    const aiScene* s = read_back(importer, out);
    ASSERT_NE(s, nullptr) << importer.GetErrorString();
    // Four parts, one of them in two colours: five meshes, placed eight times.
    EXPECT_EQ(s->mNumMeshes, 5u);
    std::vector<int> uses(s->mNumMeshes);
    count_references(s->mRootNode, uses);
    int placed = 0;
    for (int u : uses) placed += u;
    EXPECT_EQ(placed, 8);
    unsigned faces = 0;
    for (unsigned i = 0; i < s->mNumMeshes; ++i) {
        faces += s->mMeshes[i]->mNumFaces;
        EXPECT_TRUE(s->mMeshes[i]->HasNormals());
    }
    // Every triangle of the scene once: what the sample holds follows cad_export's mesher.
    Outcome stats = inspect({"stats", "--json", kScenes + "/cad_sample_mesh.rdscene"});
    ASSERT_EQ(stats.status, 0) << stats.err;
    EXPECT_EQ(faces, nlohmann::json::parse(stats.out)["triangles"]["unique"].get<unsigned>());
    EXPECT_EQ(s->mNumCameras, 1u);
}

TEST(InspectGltf, CarriesLightsCameraAndTessellatedSurfaces) {
    std::string out = scratch("demo.glb");
    Outcome r = inspect({"gltf", kScenes + "/demo.rdscene", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    Assimp::Importer importer;
    const aiScene* s = read_back(importer, out);
    ASSERT_NE(s, nullptr) << importer.GetErrorString();
    EXPECT_EQ(s->mNumLights, 3u);
    EXPECT_EQ(s->mNumCameras, 1u);
    bool metal = false;
    for (unsigned i = 0; i < s->mNumMaterials; ++i) {
        aiString name;
        s->mMaterials[i]->Get(AI_MATKEY_NAME, name);
        float metallic = 0;
        if (std::string(name.C_Str()) == "Brushed steel" &&
            s->mMaterials[i]->Get(AI_MATKEY_METALLIC_FACTOR, metallic) == AI_SUCCESS)
            metal = metallic == 1.0f;
    }
    EXPECT_TRUE(metal);
    std::string nurbs = scratch("cad_nurbs.glb");
    ASSERT_EQ(inspect({"gltf", kScenes + "/cad_sample_nurbs.rdscene", "-o", nurbs}).status, 0);
    const aiScene* n = read_back(importer, nurbs);
    ASSERT_NE(n, nullptr) << importer.GetErrorString();
    EXPECT_EQ(n->mNumMeshes, 17u);  // one per face of the four parts
}

// Bad data from a file is left out, said, and the rest converted.
TEST(InspectGltf, LeavesOutTrianglesWithBadIndicesOrNumbers) {
    std::string scene = write_scene("bad.rdscene", R"(object "Bad" {
 geometry "triangles" {
  "vertices" [ 0 0 0,1 0 0,0 1 0,nan 1 1 ] ,
  "triangles" [ 0,1,2,0,1,9,0,1,3 ] ,
 }
 material "default" {
  surface  "kiv_diffuse" {
   "diffuse" 0.75 0.5 0.5,
  } 
 }
}
)");
    std::string out = scratch("bad.glb");
    Outcome r = inspect({"gltf", scene, "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("2 triangles left out"), std::string::npos) << r.err;
    Assimp::Importer importer;
    const aiScene* s = read_back(importer, out);
    ASSERT_NE(s, nullptr) << importer.GetErrorString();
    ASSERT_EQ(s->mNumMeshes, 1u);
    EXPECT_EQ(s->mMeshes[0]->mNumFaces, 1u);
    EXPECT_EQ(inspect({"preview", scene, "-o", scratch("bad.png"), "--size", "32x32"}).status, 0);
}

// A unit square face over the domain 0..1 with an outer loop and a square hole from 0.25 to
// 0.75: the tessellation covers three quarters of the square and nothing of the hole.
TEST(InspectTessellation, KeepsWhatTheTrimLoopsEnclose) {
    const std::string text = R"(#define object "Face" {
 id 1
 geometry "nurbs" {
  "umin" 0,
  "umax" 1,
  "vmin" 0,
  "vmax" 1,
  "uorder" 2,
  "vorder" 2,
  "uknot" [ 0,0,1,1 ] ,
  "vknot" [ 0,0,1,1 ] ,
  "Pw" [ 0,0,0,1,1,0,0,1,0,1,0,1,1,1,0,1 ] ,
  "trim_nedges" [ 1,1 ] ,
  "trim_inside" [ 1,0 ] ,
  "edge_order" [ 2,2 ] ,
  "edge_nknots" [ 7,7 ] ,
  "edge_min" [ 0,0 ] ,
  "edge_max" [ 4,4 ] ,
  "edge_knot" [ 0,0,1,2,3,4,4,0,0,1,2,3,4,4 ] ,
  "edge_uvw" [ 0,0,1,1,0,1,1,1,1,0,1,1,0,0,1,0.25,0.25,1,0.25,0.75,1,0.75,0.75,1,0.75,0.25,1,0.25,0.25,1 ] ,
 }
}
)";
    struct Grab : scene_reader::SceneVisitor {
        scene_reader::GeometryRecord g;
        void object(const scene_reader::ObjectRecord& o) override { g = o.geometry; }
    } grab;
    scene_reader::MemoryInput input(text.data(), text.size());
    scene_reader::WalkOptions keep;
    keep.keep_geometry = true;
    scene_reader::SyntaxError e;
    ASSERT_TRUE(scene_reader::walk_scene(input, grab, keep, e)) << e.message;
    inspect::ModelMesh mesh;
    ASSERT_TRUE(scene_reader::tessellate_nurbs(grab.g, mesh));
    double area = 0;
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        const float* a = &mesh.positions[3 * mesh.indices[t]];
        const float* b = &mesh.positions[3 * mesh.indices[t + 1]];
        const float* c = &mesh.positions[3 * mesh.indices[t + 2]];
        area += 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
        double cx = (a[0] + b[0] + c[0]) / 3, cy = (a[1] + b[1] + c[1]) / 3;
        EXPECT_FALSE(cx > 0.26 && cx < 0.74 && cy > 0.26 && cy < 0.74) << cx << " " << cy;
    }
    EXPECT_NEAR(area, 0.75, 0.03);  // positive: the faces turn counter-clockwise, normal +z
    ASSERT_FALSE(mesh.normals.empty());
    EXPECT_NEAR(mesh.normals[2], 1.0, 1e-6);
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[std::size_t(3 * (y * width + x))]; }
};

Image read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    Image image;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        image.width = int(png.width);
        image.height = int(png.height);
    }
    return image;
}

// One red square in the z = 0 plane, seen from above, with its normal given up or down.
std::string square(float nz) {
    char normals[64];
    std::snprintf(normals, sizeof normals, "0 0 %g", nz);
    return std::string(R"(load "kivrtopt.so" {
 "import_up_vector" 1,
}
#define material "Red" {
 surface  "kiv_plastic_simple" {
  "diffuse" 0.9 0.1 0.1,
 } 
}
object "Square" {
 geometry "triangles" {
  "vertices" [ -1 -1 0,1 -1 0,1 1 0,-1 1 0 ] ,
  "triangles" [ 0,1,2,0,2,3 ] ,
  "triangles_norm" [ 0,0,0,0,0,0 ] ,
  "normals" [ )") +
           normals + R"( ] ,
 }
 material "Red"
}
camera "Top" {
 projection "perspective"
 fov 40
 position 0 0 10
 direction 0 0 -1
 up 0 1 0
}
)";
}

TEST(InspectPreview, ShadesTheMaterialAndShowsReversedNormals) {
    std::string up = write_scene("up.rdscene", square(1)),
                down = write_scene("down.rdscene", square(-1));
    ASSERT_EQ(inspect({"preview", up, "-o", scratch("up.png"), "--size", "64x48"}).status, 0);
    ASSERT_EQ(inspect({"preview", down, "-o", scratch("down.png"), "--size", "64x48"}).status, 0);
    Image lit = read_png(scratch("up.png")), reversed = read_png(scratch("down.png"));
    ASSERT_EQ(lit.width, 64);
    ASSERT_EQ(lit.height, 48);
    const unsigned char* c = lit.at(32, 24);
    EXPECT_GT(c[0], 150);  // red, lit from above
    EXPECT_LT(c[1], 60);
    const unsigned char* corner = lit.at(0, 0);  // background, not the square
    EXPECT_GT(corner[1], 150);
    const unsigned char* r = reversed.at(32, 24);
    EXPECT_LT(r[0], c[0] - 40);  // a face turned away is dark
}

// One fine grid, defined once and placed three times side by side in red, green and blue: the
// placed triangles (more than one of the preview's transform chunks) must each land where their
// own placement puts them, in its colour.
TEST(InspectPreview, DrawsEveryPlacementOfADefinitionInItsOwnColour) {
    const int cells = 80;  // 12,800 triangles a placement
    std::ostringstream scene;
    scene << "load \"kivrtopt.so\" {\n \"import_up_vector\" 1,\n}\n";
    const char* colours[3][2] = {{"R", "0.9 0.1 0.1"}, {"G", "0.1 0.9 0.1"}, {"B", "0.1 0.1 0.9"}};
    for (auto& c : colours)
        scene << "#define material \"" << c[0] << "\" {\n surface \"kiv_plastic_simple\" {\n"
              << "  \"diffuse\" " << c[1] << ",\n }\n}\n";
    scene << "#define object \"grid\" {\n id 1\n geometry \"triangles\" {\n  \"vertices\" [ ";
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x)
            scene << (y || x ? "," : "") << -1 + 2.0 * x / cells << " " << -1 + 2.0 * y / cells
                  << " 0";
    scene << " ] ,\n  \"triangles\" [ ";
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            int a = y * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
            scene << (y || x ? "," : "") << a << "," << b << "," << d << "," << a << "," << d << ","
                  << c;
        }
    scene << " ] ,\n }\n}\n";
    for (int k = 0; k < 3; ++k)
        scene << "group \"g" << k << "\" {\n transform 1 0 0 " << 3 * (k - 1)
              << " 0 1 0 0 0 0 1 0 0 0 0 1\n object \"grid\" {\n  geometry \"instance\" {\n"
              << "   \"id\" 1,\n  }\n  material \"" << colours[k][0] << "\"\n }\n}\n";
    scene << "camera \"Top\" {\n projection \"perspective\"\n fov 40\n position 0 0 20\n"
          << " direction 0 0 -1\n up 0 1 0\n}\n";
    std::string path = write_scene("placed.rdscene", scene.str());
    Outcome r = inspect({"preview", path, "-o", scratch("placed.png"), "--size", "360x120"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("38400 triangles"), std::string::npos) << r.out;
    // The ray structure holds the definition once, however often it is placed.
    EXPECT_NE(r.out.find("(12800 held)"), std::string::npos) << r.out;
    Image image = read_png(scratch("placed.png"));
    ASSERT_EQ(image.width, 360);
    // The view frames the three squares side by side, each 26 pixels wide, their centres 40 apart.
    for (int k = 0; k < 3; ++k)
        for (int dx : {-9, 0, 9})
            for (int y : {52, 60, 68}) {
                const unsigned char* px = image.at(140 + 40 * k + dx, y);
                SCOPED_TRACE("placement " + std::to_string(k) + " at " + std::to_string(dx) + ", " +
                             std::to_string(y));
                for (int channel = 0; channel < 3; ++channel)
                    if (channel == k)
                        EXPECT_GT(px[channel], 150);
                    else
                        EXPECT_LT(px[channel], 60);
            }
}

// A bent sheet placed twice, turned and stretched: as instances of one definition (held once)
// and as two definitions placed once each (copied into the world list), the pictures agree.
TEST(InspectPreview, InstancesDrawAsTheCopiesDo) {
    auto scene = [](bool shared) {
        const int cells = 12;
        std::ostringstream s;
        s << "load \"kivrtopt.so\" {\n \"import_up_vector\" 1,\n}\n#define material \"M\" {\n"
          << " surface \"kiv_plastic_simple\" {\n  \"diffuse\" 0.2 0.6 0.9,\n }\n}\n";
        for (int d = 1; d <= (shared ? 1 : 2); ++d) {
            s << "#define object \"sheet" << d << "\" {\n id " << d
              << "\n geometry \"triangles\" {\n  \"vertices\" [ ";
            for (int y = 0; y <= cells; ++y)
                for (int x = 0; x <= cells; ++x) {
                    double u = -1 + 2.0 * x / cells, v = -1 + 2.0 * y / cells;
                    s << (y || x ? "," : "") << u << " " << v << " " << 0.4 * u * u;
                }
            s << " ] ,\n  \"triangles\" [ ";
            for (int y = 0; y < cells; ++y)
                for (int x = 0; x < cells; ++x) {
                    int a = y * (cells + 1) + x, b = a + 1, c = a + cells + 1, e = c + 1;
                    s << (y || x ? "," : "") << a << "," << b << "," << e << "," << a << "," << e
                      << "," << c;
                }
            s << " ] ,\n }\n}\n";
        }
        const char* transforms[2] = {"1 0 0 -1.5 0 1 0 0 0 0 1 0 0 0 0 1",
                                     "0 -1.6 0 1.5 0.8 0 0 0 0 0 1.2 0 0 0 0 1"};
        for (int k = 0; k < 2; ++k)
            s << "group \"g" << k << "\" {\n transform " << transforms[k]
              << "\n object \"o\" {\n  geometry \"instance\" {\n   \"id\" " << (shared ? 1 : k + 1)
              << ",\n  }\n  material \"M\"\n }\n}\n";
        return write_scene(shared ? "shared.rdscene" : "copied.rdscene", s.str());
    };
    Outcome shared =
        inspect({"preview", scene(true), "-o", scratch("shared.png"), "--size", "160x120"});
    Outcome copied =
        inspect({"preview", scene(false), "-o", scratch("copied.png"), "--size", "160x120"});
    ASSERT_EQ(shared.status, 0) << shared.err;
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_NE(shared.out.find("576 triangles (288 held)"), std::string::npos) << shared.out;
    EXPECT_NE(copied.out.find("576 triangles (576 held)"), std::string::npos) << copied.out;
    Image a = read_png(scratch("shared.png")), b = read_png(scratch("copied.png"));
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    int differ = 0, sheet = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned char *p = a.at(x, y), *q = b.at(x, y);
            if (p[2] > 150 && p[0] < 120) ++sheet;  // the sheets' blue
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(q[c])) > 2) {
                    ++differ;
                    break;
                }
        }
    EXPECT_GT(sheet, 1000);
    EXPECT_LE(differ, 10);  // an edge pixel here and there, from rounding in the other frame
}

// Copies of one triangle stacked in one place: every ray through their box tests them all.
// Past its budget of overlapping triangles the preview draws them from a sample, says so, and
// still shows the triangle in its colour where it lies, the background around it.
TEST(InspectPreview, BoundsTheWorkOfRaysThroughStackedTriangles) {
    auto scene = [](int copies) {
        std::ostringstream s;
        s << "#define material \"R\" {\n surface \"kiv_plastic_simple\" {\n"
          << "  \"diffuse\" 0.9 0.1 0.1,\n }\n}\nobject \"stack\" {\n geometry \"triangles\" {\n"
          << "  \"vertices\" [ -1 -1 0,1 -1 0,0 1 0 ] ,\n  \"triangles\" [ ";
        for (int k = 0; k < copies; ++k) s << (k ? "," : "") << "0,1,2";
        s << " ] ,\n }\n material \"R\"\n}\ncamera \"Top\" {\n projection \"perspective\"\n"
          << " fov 40\n position 0 0 10\n direction 0 0 -1\n up 0 1 0\n}\n";
        return write_scene("stack" + std::to_string(copies) + ".rdscene", s.str());
    };
    struct Case {
        int copies;
        bool bounded;
    };
    for (Case c : {Case{3, false}, Case{2000, true}}) {
        SCOPED_TRACE(c.copies);
        std::string png = scratch("stack.png");
        Outcome r = inspect({"preview", scene(c.copies), "-o", png, "--size", "64x48"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("drawn from a sample") != std::string::npos, c.bounded) << r.out;
        Image image = read_png(png);
        ASSERT_EQ(image.width, 64);
        EXPECT_GT(image.at(32, 26)[0], 150);  // the triangle, red
        EXPECT_LT(image.at(32, 26)[1], 60);
        EXPECT_GT(image.at(2, 2)[1], 150);  // the background
    }
}

}  // namespace
