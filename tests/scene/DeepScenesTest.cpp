// Scenes at the sizes users reach: parent chains a hundred thousand links
// deep, models of as many nodes, and more entities than the world can hold.
#include "assets/AssetManager.h"
#include "ecs/Components.h"
#include "scene/Prefab.h"
#include "scene/SceneFile.h"
#include "NodeGltf.h"
#include "SceneTestSupport.h"

namespace zv {
namespace {

using nlohmann::json;
using test::SceneEngine;

// Pushes saving, loading, play-sized copies, prefabs and model nodes to chains of a hundred
// thousand links, and entity counts past the world's limit. Chains are built flat and linked in
// one call, then measured by walking parents in a loop. Each result is checked by exact entity
// counts, so a lost or doubled entity shows.
class DeepScenes : public SceneEngine {};

constexpr size_t kLinks = 100000;

// chain[0] is the root; chain[i] one unit above chain[i - 1].
std::vector<Entity> makeChain(World& w) {
    std::vector<Entity> chain;
    std::vector<std::pair<Entity, Entity>> links;
    for (size_t i = 0; i <= kLinks; ++i) {
        chain.push_back(w.create("m" + std::to_string(i), {0, 1, 0}));
        if (i > 0) links.emplace_back(chain[i], chain[i - 1]);
    }
    w.setParents(links);
    // A mark on the deepest entity, to check after a reload that components at the far end came
    // through.
    w.add<PointLightComponent>(chain.back()).intensity = 7;
    return chain;
}

// The deepest entity is found by its name and its chain walked back to the root.
size_t depthOf(World& w, const std::string& name) {
    // The name must exist in the world, since the first lookup reads its transform directly. A
    // root gives 0.
    size_t depth = 0;
    for (Entity e = w.find(name); w.get<TransformComponent>(e).parent != Entity::kNone; ++depth)
        e = w.get<TransformComponent>(e).parent;
    return depth;
}

TEST_F(DeepScenes, AHundredThousandLinkChainSavesPlaysReloadsAndCopies) {
    World& w = engine().world;
    makeChain(w);
    const std::string deepest = "m" + std::to_string(kLinks);

    const json doc = serial::saveScene(engine());
    ASSERT_EQ(doc["entities"].size(), kLinks + 1);
    ASSERT_TRUE(serial::loadScene(engine(), doc));
    EXPECT_EQ(w.entityCount(), kLinks + 1);
    EXPECT_EQ(depthOf(w, deepest), kLinks);
    EXPECT_EQ(w.get<PointLightComponent>(w.find(deepest)).intensity, 7.0f);

    const std::string asset = "prefabs/chaine.zvprefab";
    ASSERT_TRUE(serial::savePrefab(engine(), w.find("m0"), root() / asset));
    const Entity copy = serial::instantiatePrefab(engine(), asset, {0, 0, 0}, Entity::kNone);
    ASSERT_NE(copy, Entity::kNone);
    // The original and its copy: 2 * 100001 = 200002 entities.
    EXPECT_EQ(w.entityCount(), 2 * (kLinks + 1));
    // The entity passed last is left out of the refresh, so only one of the two chains is counted.
    EXPECT_EQ(serial::refreshPrefabInstances(engine(), asset, w.find("m0")), 1);
    // Destroying a root takes its whole chain along, leaving the 100001 entities of the other.
    w.destroy(w.find("m0"));
    EXPECT_EQ(w.entityCount(), kLinks + 1);
}

TEST_F(DeepScenes, NodesOfADeepModelKeepTheirLinkWhenSaved) {
    // A model node chain as deep, with the user's addition at its bottom.
    constexpr size_t kNodes = kLinks;
    test::writeNodeChainGltf(root() / "models" / "chaine.gltf", kNodes);
    const json placed = {{"format", "zorvan-scene"},
                         {"entities", {{{"uid", 9}, {"name", "Chaîne"}, {"components", {{"Model", {{"path", "models/chaine.gltf"}}}}}}}}};
    ASSERT_TRUE(serial::loadScene(engine(), placed));
    World& w = engine().world;
    const ModelComponent& model = w.get<ModelComponent>(w.find("Chaîne"));
    ASSERT_EQ(model.nodes.size(), kNodes);
    w.add<ColliderComponent>(model.nodes.back()).radius = 0.5f;

    const json doc = serial::saveScene(engine());
    ASSERT_EQ(doc["entities"].size(), kNodes + 1) << "the root, and the nodes down to the one the user changed";
    const json& last = doc["entities"].back();
    // Nodes are numbered from 0, so the last is 99999. The model is named by the uid of its root
    // entity, the 9 given above.
    EXPECT_EQ(last["node"], kNodes - 1);
    EXPECT_EQ(last["model"], 9);
    ASSERT_TRUE(serial::loadScene(engine(), doc));
    // The saved node elements attach to the nodes the model file builds instead of adding their
    // own: one root and 100000 nodes.
    EXPECT_EQ(w.entityCount(), kNodes + 1) << "no node is built twice";
    // Fetched anew, because loading replaced the scene that the earlier reference pointed into.
    const ModelComponent& again = w.get<ModelComponent>(w.find("Chaîne"));
    EXPECT_EQ(w.get<ColliderComponent>(again.nodes.back()).radius, 0.5f);
}

TEST_F(DeepScenes, MoreEntitiesThanTheWorldHoldsAreRefusedBeforeAnyIsMade) {
    World& w = engine().world;
    w.create("Gardée");
    json doc = {{"format", "zorvan-scene"}, {"entities", json::array()}};
    // The added elements are null: the count alone, one over the limit, must cause the refusal.
    doc["entities"].get_ref<json::array_t&>().resize(size_t(World::kMaxEntities) + 1);
    EXPECT_FALSE(serial::loadScene(engine(), doc));
    EXPECT_NE(w.find("Gardée"), Entity::kNone) << "the open scene stays";
    // The same document read into the open scene is refused too, with a message of its own.
    EXPECT_TRUE(serial::readEntities(engine(), doc, true, Entity::kNone).empty());
    EXPECT_EQ(w.entityCount(), 1u);

    // A file is counted before its document is built.
    std::string text = R"({"format":"zorvan-scene","entities":[)";
    // One "{}," per allowed entity, and the closing "{}" makes one too many. The text comes to
    // about 50 MB, which is why the file is removed below.
    for (uint32_t i = 0; i < World::kMaxEntities; ++i) text += "{},";
    text += "{}]}";
    const std::filesystem::path file = root() / "immense.zvscene";
    ASSERT_TRUE(writeTextFile(file, text));
    text.clear();
    EXPECT_FALSE(serial::loadSceneFile(engine(), file));
    EXPECT_NE(w.find("Gardée"), Entity::kNone);
    std::filesystem::remove(file);

    const std::string log = logged();
    // Two refusals of a whole scene, one from the document and one from the file; the line after
    // counts the one from readEntities.
    EXPECT_EQ(count(log, "ERREUR Scène refusée : 16777217 entités, le monde en tient au plus 16777216"), 2u);
    EXPECT_EQ(count(log, "ERREUR Scène : 16777217 entités refusées"), 1u);
}

}  // namespace
}  // namespace zv
