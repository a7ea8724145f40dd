// A skinned glTF file of the test data plays its clip: the bone matrices the
// renderer would build match the file's own key frames, read here directly.
#include <cmath>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include "AnimTestRig.h"
#include "assets/GltfImport.h"
#include "assets/ModelResources.h"
#include "support/TestData.h"

namespace zv {
namespace {

using namespace zv::test;

// Hands out handles without a GPU; this test only looks at the skeleton.
class CountingResources final : public ModelResources {
public:
    MeshHandle createMesh(const MeshData&, const std::string&, const std::string&) override { return {++meshes, 1}; }
    MeshHandle findMesh(const std::string&) override { return {}; }
    bool hasMesh(MeshHandle mesh) const override { return mesh.generation == 1 && mesh.index <= meshes; }
    MaterialHandle createMaterial(const Material&) override { return {++materials, 1}; }
    rhi::TextureHandle createTexture(const TextureSource&) override { return {}; }
    uint32_t meshes = 0, materials = 0;
};

template <typename T>
std::vector<T> readAccessor(const tinygltf::Model& g, int index) {
    const tinygltf::Accessor& acc = g.accessors[static_cast<size_t>(index)];
    const tinygltf::BufferView& view = g.bufferViews[static_cast<size_t>(acc.bufferView)];
    const tinygltf::Buffer& buffer = g.buffers[static_cast<size_t>(view.buffer)];
    std::vector<T> out(acc.count);
    const size_t stride = view.byteStride ? view.byteStride : sizeof(T);
    for (size_t i = 0; i < acc.count; ++i)
        std::memcpy(&out[i], buffer.data.data() + view.byteOffset + acc.byteOffset + i * stride, sizeof(T));
    return out;
}

TEST(SkinnedModel, BoneMatricesFollowTheFileKeys) {
    ZV_NEED_TESTDATA();
    const auto file = zv::test::testDataDir() / "models" / "glTF2/simple_skin/simple_skin.gltf";
    CountingResources resources;
    const std::shared_ptr<Model> model = loadGltfModel(file, resources, "glTF2/simple_skin/simple_skin.gltf");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->animations.size(), 1u);
    ASSERT_EQ(model->skins.size(), 1u);

    // The file's own keys: one rotation channel on node 2.
    tinygltf::TinyGLTF loader;
    tinygltf::Model g;
    std::string err, warn;
    ASSERT_TRUE(loader.LoadASCIIFromFile(&g, &err, &warn, file.string())) << err;
    const tinygltf::AnimationChannel& channel = g.animations[0].channels[0];
    const tinygltf::AnimationSampler& sampler = g.animations[0].samplers[static_cast<size_t>(channel.sampler)];
    const std::vector<float> times = readAccessor<float>(g, sampler.input);
    const std::vector<Quat> keys = readAccessor<Quat>(g, sampler.output);
    ASSERT_EQ(channel.target_node, 2);
    ASSERT_GE(times.size(), 3u);
    const std::vector<Mat4> inverseBind = readAccessor<Mat4>(g, g.skins[0].inverseBindMatrices);

    Rig rig(model);
    const auto expectedRotation = [&](float t) {
        size_t k = 1;
        while (k + 1 < times.size() && times[k] <= t) ++k;
        const float u = std::clamp((t - times[k - 1]) / (times[k] - times[k - 1]), 0.0f, 1.0f);
        return slerp(keys[k - 1], keys[k], u);
    };
    const float duration = times.back();
    for (const float t : {times[1], times[2], 0.5f * (times[2] + times[3]), duration * 0.8f}) {
        SCOPED_TRACE(t);
        rig.a().time = t - 0.1f;
        rig.update(0.1f);
        rig.world.updateTransforms();
        const Quat want = expectedRotation(t);
        const Quat got = rig.node(2).rotation;
        EXPECT_NEAR(std::fabs(got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w), 1.0f, 1e-5f);

        // Skinning matrix of joint 1 (node 2): its world matrix times its inverse bind
        // matrix, relative to the skinned mesh node, as the renderer forms it.
        const Mat4 meshWorld = rig.world.worldMatrix(rig.a().nodes[0]);
        const Mat4 joint = rig.world.worldMatrix(rig.a().nodes[2]);
        const Mat4 skin = inverse(meshWorld) * joint * model->skins[0].inverseBindMatrices[1];
        // Expected from the file alone: node 1 translated by its file translation, node 2 turned by the key.
        const Mat4 expectedJoint =
            Mat4::fromTranslation({0, 1, 0}) * Mat4::fromTrs({}, want, {1, 1, 1});
        const Mat4 expectedSkin = expectedJoint * inverseBind[1];
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(skin.m[i], expectedSkin.m[i], 1e-4f) << i;
    }
}

// A clip whose only channel drives morph weights has no tracks here: it plays
// as the rest pose, whatever the time.
TEST(SkinnedModel, ClipWithoutTracksHoldsTheRestPose) {
    ZV_NEED_TESTDATA();
    const auto file = zv::test::testDataDir() / "models" / "glTF2/SimpleMorph/glTF/SimpleMorph.gltf";
    CountingResources resources;
    const std::shared_ptr<Model> model = loadGltfModel(file, resources, "glTF2/SimpleMorph/glTF/SimpleMorph.gltf");
    ASSERT_TRUE(model);
    Rig rig(model);
    for (int i = 0; i < 5; ++i) rig.update(0.3f);
    for (size_t i = 0; i < model->nodes.size(); ++i) {
        EXPECT_EQ(rig.node(i).position, model->nodes[i].translation);
        EXPECT_EQ(rig.node(i).rotation, model->nodes[i].rotation);
    }
}

}  // namespace
}  // namespace zv
