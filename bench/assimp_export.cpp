/*
 * Builds an assimp scene of one node, one material and one triangle mesh from flat arrays, then
 * hands it to assimp's exporter. The constructor does all the copying, so export_to can run
 * repeatedly on the same scene.
 */
#include "assimp_export.h"

#include <assimp/scene.h>
#include <assimp/Exporter.hpp>

namespace scene_bench {

AssimpScene::AssimpScene(const MeshArrays& m) : scene_(std::make_unique<aiScene>()) {
    // Three floats make a vertex and three indices a triangle: 12 floats give 4 vertices.
    const unsigned vertices = static_cast<unsigned>(m.vertices.size() / 3);
    const unsigned faces = static_cast<unsigned>(m.triangles.size() / 3);
    // aiScene's destructor owns and frees everything hung on it below.
    aiScene& s = *scene_;
    s.mRootNode = new aiNode("mesh");
    s.mRootNode->mNumMeshes = 1;
    // The node refers to its mesh by position, here entry 0 of mMeshes.
    s.mRootNode->mMeshes = new unsigned[1]{0};
    s.mNumMaterials = 1;
    s.mMaterials = new aiMaterial* [1] { new aiMaterial() };
    auto* mesh = new aiMesh();
    s.mNumMeshes = 1;
    s.mMeshes = new aiMesh* [1] { mesh };
    mesh->mName = "mesh";
    mesh->mMaterialIndex = 0;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = vertices;
    mesh->mVertices = new aiVector3D[vertices];
    mesh->mNormals = new aiVector3D[vertices];
    mesh->mTextureCoords[0] = new aiVector3D[vertices];
    // Assimp stores texture coordinates as 3D vectors; 2 says that only u and v count, so the
    // third is set to 0.
    mesh->mNumUVComponents[0] = 2;
    for (unsigned i = 0; i < vertices; ++i) {
        mesh->mVertices[i] =
            aiVector3D(m.vertices[3 * i], m.vertices[3 * i + 1], m.vertices[3 * i + 2]);
        mesh->mNormals[i] =
            aiVector3D(m.normals[3 * i], m.normals[3 * i + 1], m.normals[3 * i + 2]);
        mesh->mTextureCoords[0][i] = aiVector3D(m.uvs[2 * i], m.uvs[2 * i + 1], 0.0f);
    }
    mesh->mNumFaces = faces;
    mesh->mFaces = new aiFace[faces];
    for (unsigned f = 0; f < faces; ++f) {
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = 3;
        face.mIndices =
            new unsigned[3]{m.triangles[3 * f], m.triangles[3 * f + 1], m.triangles[3 * f + 2]};
    }
}

// Defined here, where aiScene is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
AssimpScene::~AssimpScene() = default;

bool AssimpScene::export_to(const char* format, const std::string& path) const {
    Assimp::Exporter exporter;
    return exporter.Export(scene_.get(), format, path) == aiReturn_SUCCESS;
}

}  // namespace scene_bench
