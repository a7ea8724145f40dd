// The steps both importers share: weights, node matrices, loop repair,
// bounds, and choosing the importer by extension.

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "assets/Model.h"
#include "render/MeshData.h"

namespace zv {
namespace {

// Checks the shared steps on values and node lists built in memory, so no test data folder is
// needed. Expected results are worked out by hand from inputs small enough to follow. The last
// test alone touches the disk: it writes one tiny file to a temporary folder and deletes the
// folder afterwards. The tests share no variables, so their order does not matter.
TEST(ModelData, WeightsPackAsUnsignedNormalised) {
    const std::pair<float, uint16_t> cases[] = {{1.0f, 65535}, {0.5f, 32768}, {-0.2f, 0}, {1.5f, 65535}, {0.0f, 0}};
    for (const auto& [w, expected] : cases) EXPECT_EQ(unormWeight(w), expected) << w;
    const uint32_t joints[4] = {3, 1, 0, 0};
    // Weights are divided by their sum before packing: 2 of 4 gives 0.5, and 0.5 * 65535 = 32767.5
    // rounds up to 32768. A sum of zero has nothing to divide by, so all four weights stay 0.
    const float even[4] = {2, 2, 0, 0}, none[4] = {0, 0, 0, 0};
    const VertexSkin a = packSkin(joints, even), b = packSkin(joints, none);
    EXPECT_EQ(a.weights[0], 32768);
    EXPECT_EQ(a.weights[1], 32768);
    EXPECT_EQ(a.joints[0], 3);
    EXPECT_EQ(b.weights[0] + b.weights[1] + b.weights[2] + b.weights[3], 0);
}

TEST(ModelData, NodeMatricesIgnoreListOrderAndLoopsAreCut) {
    Model m;
    m.nodes.resize(3);
    m.nodes[0].parent = 1;  // child listed first
    m.nodes[0].translation = {0, 1, 0};
    m.nodes[1].parent = 2;
    m.nodes[1].translation = {1, 0, 0};
    m.nodes[2].scale = {2, 2, 2};
    NodeMatrices matrices(m.nodes);
    // Node 0 adds up to (1, 1, 0) through node 1, then node 2 doubles it to (2, 2, 0). A single
    // forward pass would reach node 0 before its parents were ready.
    EXPECT_EQ(matrices(0).translation(), (Vec3{2, 2, 0}));

    m.nodes[2].parent = 0;  // 0 -> 1 -> 2 -> 0
    m.nodes.push_back({});
    m.nodes[3].parent = 7;  // outside the list
    m.nodes[3].mesh = 4;
    // The result is 1 although two parent links change, so it is not a count of every repaired
    // link.
    EXPECT_EQ(repairNodeLinks(m), 1u);
    int roots = 0;
    for (const ModelNode& n : m.nodes) roots += n.parent < 0;
    EXPECT_EQ(roots, 2);
    EXPECT_EQ(m.nodes[3].mesh, -1);
    NodeMatrices after(m.nodes);
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(after(i).m[0]));
}

TEST(ModelData, BoundsCoverEveryPlacementOfAMesh) {
    Model m;
    EXPECT_GT(m.bounds.min.x, m.bounds.max.x) << "a model without primitives keeps the empty box";
    m.meshes = {{ModelPrimitive{}}};
    m.nodes.resize(2);
    m.nodes[0].mesh = 0;
    m.nodes[1].mesh = 0;
    m.nodes[1].translation = {10, 0, 0};
    // The boxes are nested by mesh, then by primitive, like m.meshes. The second node moves the
    // box to x 9..11, which joins -1..1 to give -1..11.
    computeModelBounds(m, {{Aabb{{-1, -1, -1}, {1, 1, 1}}}});
    EXPECT_EQ(m.bounds.min, (Vec3{-1, -1, -1}));
    EXPECT_EQ(m.bounds.max, (Vec3{11, 1, 1}));
}

TEST(ModelData, ImporterChosenByExtension) {
    const std::pair<const char*, bool> files[] = {
        {"Maison.GLB", true},   {"perso.Fbx", true}, {"scene.OBJ", true},        {"a.gltf", true},
        {"texture.png", false}, {"sans", false},     {"archive.gltf.zip", false}};
    for (const auto& [f, model] : files) EXPECT_EQ(isModelFile(f), model) << f;

    // Anything that is not FBX or OBJ goes to the glTF reader, which says it cannot read it.
    const auto dir = std::filesystem::temp_directory_path() / ("zv_dispatch_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    writeTextFile(dir / "x.dae", "<COLLADA/>");
    test::RecordingResources res;
    test::LogCapture log;
    EXPECT_FALSE(loadModel(dir / "x.dae", res, "x.dae"));
    EXPECT_TRUE(log.contains("glTF illisible")) << log.text();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zv
