/*
 * Exercises the model libraries on small shapes whose counts are known in advance. tinygltf and
 * Assimp each read a box from the test data folder, while meshoptimizer works on a grid built in
 * memory. The loading checks stop at the first failed precondition, because later lines index into
 * what was loaded.
 */
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <meshoptimizer.h>
#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "support/TestData.h"

namespace {
std::string models() { return zv::test::testDataDir().string() + "/models/"; }
}

// External .bin and PNG beside the .gltf: the PNG is decoded through libstb.
TEST(Deps, TinygltfLoadsTexturedBox) {
    ZV_NEED_TESTDATA();
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    ASSERT_TRUE(loader.LoadASCIIFromFile(&model, &error, &warning,
                                         models() + "glTF2/BoxTextured-glTF/BoxTextured.gltf"))
        << error;
    ASSERT_EQ(model.meshes.size(), 1u);
    ASSERT_EQ(model.meshes[0].primitives.size(), 1u);
    const auto& attributes = model.meshes[0].primitives[0].attributes;
    ASSERT_EQ(attributes.count("POSITION"), 1u);
    // A box has 8 corners but 24 vertices here: each of the 6 faces has its own 4, so that normals
    // and texture coordinates can differ between faces.
    EXPECT_EQ(model.accessors.at(static_cast<size_t>(attributes.at("POSITION"))).count, 24u);
    ASSERT_EQ(model.images.size(), 1u);
    EXPECT_GT(model.images[0].width, 0);
    EXPECT_FALSE(model.images[0].image.empty());
}

TEST(Deps, AssimpLoadsObjBox) {
    ZV_NEED_TESTDATA();
    Assimp::Importer importer;
    // The importer owns the scene, so the pointer is valid only while importer lives.
    // Triangulation splits the 6 square faces into the 12 triangles expected below.
    const aiScene* scene = importer.ReadFile(models() + "OBJ/box.obj", aiProcess_Triangulate);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_GE(scene->mNumMeshes, 1u);
    unsigned triangles = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        triangles += scene->mMeshes[i]->mNumFaces;
    }
    EXPECT_EQ(triangles, 12u);
}

TEST(Deps, MeshoptimizerSimplifiesFlatGrid) {
    constexpr unsigned kSide = 9;  // vertices per side of a flat grid
    std::vector<float> positions;
    for (unsigned z = 0; z < kSide; ++z) {
        for (unsigned x = 0; x < kSide; ++x) {
            positions.insert(positions.end(), {static_cast<float>(x), 0.0f, static_cast<float>(z)});
        }
    }
    std::vector<unsigned> indices;
    for (unsigned z = 0; z + 1 < kSide; ++z) {
        for (unsigned x = 0; x + 1 < kSide; ++x) {
            // a and b are neighbours on one row, c and d lie below them on the next. For the first
            // cell they are 0, 1, 9 and 10, giving triangles (0, 9, 1) and (1, 9, 10).
            const unsigned a = z * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    // The output needs room for as many indices as the input, since simplification may stop early.
    std::vector<unsigned> simplified(indices.size());
    float error = -1.0f;
    const size_t count = meshopt_simplify(simplified.data(), indices.data(), indices.size(), positions.data(),
                                          positions.size() / 3, 3 * sizeof(float), 6, 0.01f, 0, &error);
    // A flat grid collapses without error to far fewer triangles.
    EXPECT_GT(count, 0u);
    // The 8 by 8 cells give 128 triangles, or 384 indices, so fewer than 96 indices must remain.
    // The target passed above is 6, two triangles.
    EXPECT_LT(count, indices.size() / 4);
    EXPECT_EQ(count % 3, 0u);
    EXPECT_GE(error, 0.0f);
    EXPECT_LT(error, 0.01f);
}
