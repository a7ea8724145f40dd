// A model turned into entities: one per node, mesh renderers, skins, the
// model component and the animator; and the cache shared by two instances.

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "ecs/AnimationComponents.h"
#include "ecs/RenderComponents.h"
#include "ecs/World.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Three nodes, listed child first: a root, a skinned body of two primitives, a bone.
std::shared_ptr<Model> handMade(bool animated) {
    // Nodes 0 and 1 name parent 2, which comes after them in the list, so instancing gets the
    // hierarchy right only if it can link a node to a parent with a higher index.
    auto m = std::make_shared<Model>();
    m->path = "personnages/Renard.glb";
    m->nodes.resize(3);
    m->nodes[0] = {"Os", {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}, 2, -1, -1};
    // The last three numbers are parent, mesh and skin indices, with -1 for none. This is the one
    // node that has a mesh and a skin.
    m->nodes[1] = {"Corps", {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, 2, 0, 0};
    m->nodes[2] = {"Racine", {1, 0, 0}, {0, 0, 0, 1}, {2, 2, 2}, -1, -1, -1};
    m->roots = {2};
    // One mesh with two primitives. Their mesh handles have index 1 and 2, so the test can tell
    // which primitive ended up on which entity.
    m->meshes = {{{{1, 1}, {1, 1}}, {{2, 1}, {2, 1}}}};
    // The joint list skips node 1 and the second inverse bind matrix is a translation, so joints
    // mixed up with node order, or matrices in the wrong slots, would show.
    m->skins = {{{0, 2}, {Mat4{}, Mat4::fromTranslation({0, -1, 0})}}};
    // Whether the model has a clip decides if instancing adds an animator of its own.
    if (animated) m->animations.push_back({"Marche", 1.0f, {}});
    return m;
}

TEST(ModelInstancing, OneEntityPerNodeWithItsComponents) {
    World world;
    AssetManager assets(std::make_unique<test::RecordingResources>(), fs::temp_directory_path() / "zv_inst_assets");
    const auto model = handMade(true);
    // With kNone as the target a new root entity is made, named after the path without folder and
    // extension: "personnages/Renard.glb" gives "Renard".
    const Entity root = assets.instantiateModel(model, world, Entity::kNone);
    ASSERT_TRUE(world.alive(root));
    EXPECT_STREQ(world.name(root), "Renard");

    const ModelComponent& mc = world.get<ModelComponent>(root);
    EXPECT_EQ(mc.path, "personnages/Renard.glb");
    EXPECT_EQ(mc.model, model);
    // Has to be an ASSERT, since the next line indexes three entries. The list runs parallel to
    // the model's nodes: entry i is the entity of node i.
    ASSERT_EQ(mc.nodes.size(), 3u);
    const Entity os = mc.nodes[0], corps = mc.nodes[1], racine = mc.nodes[2];
    EXPECT_EQ(world.get<TransformComponent>(os).parent, racine);
    // The model's own root node hangs below the instance root instead of being merged with it, so
    // its scale of 2 stays on its own entity.
    EXPECT_EQ(world.get<TransformComponent>(racine).parent, root);
    EXPECT_EQ(world.get<TransformComponent>(racine).scale, (Vec3{2, 2, 2}));

    // Two primitives: one child entity each, the node itself draws nothing.
    EXPECT_FALSE(world.has<MeshRendererComponent>(corps));
    const std::vector<Entity> parts = world.children(corps);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_STREQ(world.name(parts[0]), "Corps [0]");
    EXPECT_STREQ(world.name(parts[1]), "Corps [1]");
    for (size_t j = 0; j < 2; ++j) {
        const MeshRendererComponent& r = world.get<MeshRendererComponent>(parts[j]);
        // Primitive j carries mesh index j + 1 in handMade, so this also checks that the parts
        // keep the primitives' order.
        EXPECT_EQ(r.mesh.index, j + 1);
        EXPECT_TRUE(r.castShadows && r.visible);
        const SkinnedMeshComponent& s = world.get<SkinnedMeshComponent>(parts[j]);
        // The skin's joint indices {0, 2} become the entities of those nodes, in the skin's order.
        // Order matters because inverseBind is matched to joints by position.
        EXPECT_EQ(s.joints, (std::vector<Entity>{os, racine}));
        EXPECT_EQ(s.inverseBind[1], Mat4::fromTranslation({0, -1, 0}));
    }
    const AnimatorComponent& a = world.get<AnimatorComponent>(root);
    EXPECT_EQ(a.model, model);
    EXPECT_EQ(a.nodes, mc.nodes);

    // An animator already there keeps its settings and follows the new hierarchy.
    const Entity other = world.create("autre");
    // The animator is there before the model is, and the model below has no animations, so the
    // node list checked afterwards can only have been filled in for an existing animator.
    world.add<AnimatorComponent>(other).speed = 2.5f;
    // Given a live entity instead of kNone, instancing uses it as the root: the ModelComponent is
    // then found on it.
    assets.instantiateModel(handMade(false), world, other);
    EXPECT_EQ(world.get<AnimatorComponent>(other).speed, 2.5f);
    EXPECT_EQ(world.get<AnimatorComponent>(other).nodes, world.get<ModelComponent>(other).nodes);
    // Without animations and without an animator there is none.
    const Entity still = assets.instantiateModel(handMade(false), world, Entity::kNone);
    EXPECT_FALSE(world.has<AnimatorComponent>(still));

    // A null model is answered with kNone.
    EXPECT_EQ(assets.instantiateModel(nullptr, world, Entity::kNone), Entity::kNone);
}

TEST(ModelInstancing, TwoSpawnsShareOneModelAndFollowTheFile) {
    ZV_NEED_TESTDATA();
    // The process id keeps test processes running at the same time out of each other's folder; the
    // removal that follows clears what an earlier run with the same id may have left.
    const fs::path root = fs::temp_directory_path() / ("zv_spawn_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "personnages");
    // The copy gets another file name, so the entity name "peau" expected below must come from the
    // asset path.
    fs::copy_file(test::testdata() / "glTF2/simple_skin/simple_skin.gltf", root / "personnages/peau.gltf");
    World world;
    {
        // The inner block destroys the asset manager before its root folder is removed at the end.
        AssetManager assets(std::make_unique<test::RecordingResources>(), root);
        const Entity a = assets.spawnModel(world, "personnages/peau.gltf", {1, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
        const Entity b = assets.spawnModel(world, "personnages/peau.gltf", {-1, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
        ASSERT_TRUE(world.alive(a) && world.alive(b));
        EXPECT_STREQ(world.name(a), "peau");
        EXPECT_EQ(world.get<TransformComponent>(a).position, (Vec3{1, 0, 0}));
        const ModelComponent& ma = world.get<ModelComponent>(a);
        const ModelComponent& mb = world.get<ModelComponent>(b);
        // Compares the pointers, not the contents: both instances must refer to the very same
        // Model.
        EXPECT_EQ(ma.model, mb.model);
        ASSERT_EQ(ma.nodes.size(), ma.model->nodes.size());
        for (size_t i = 0; i < ma.nodes.size(); ++i) {
            const int32_t parent = ma.model->nodes[i].parent;
            // A node without a parent (-1) hangs below the spawned root; any other hangs below the
            // entity at its parent's index.
            EXPECT_EQ(world.get<TransformComponent>(ma.nodes[i]).parent, parent < 0 ? a : ma.nodes[size_t(parent)]);
            EXPECT_STREQ(world.name(ma.nodes[i]), ma.model->nodes[i].name.c_str());
        }
        EXPECT_TRUE(world.has<AnimatorComponent>(a));

        // Counted first, so that a failed spawn that left a root entity behind would be noticed.
        const uint32_t before = world.entityCount();
        EXPECT_EQ(assets.spawnModel(world, "personnages/absent.gltf", {}, {0, 0, 0, 1}, {1, 1, 1}), Entity::kNone);
        EXPECT_EQ(world.entityCount(), before);
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace zv
