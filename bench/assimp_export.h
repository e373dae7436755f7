// The peer a user would reach for: assimp exporting the benchmark's mesh.
#pragma once

#include <memory>
#include <string>

#include "scene_mesh.h"

struct aiScene;

namespace scene_bench {

// The mesh as an assimp scene. Assimp keeps one index per corner, so the normals and texture
// coordinates (as many as vertices) go in per vertex and the triangles index all three.
class AssimpScene {
  public:
    explicit AssimpScene(const MeshArrays& mesh);
    ~AssimpScene();
    AssimpScene(const AssimpScene&) = delete;
    AssimpScene& operator=(const AssimpScene&) = delete;

    // Exports in assimp's format `format` ("ply" is ASCII PLY, "obj" OBJ); false on failure.
    bool export_to(const char* format, const std::string& path) const;

  private:
    std::unique_ptr<aiScene> scene_;
};

}  // namespace scene_bench
