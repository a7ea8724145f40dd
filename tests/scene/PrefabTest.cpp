// Prefab files, their cache and the refresh of instances.
#include <fstream>

#include "assets/AssetManager.h"
#include "ecs/Components.h"
#include "scene/Prefab.h"
#include "scene/SceneFile.h"
#include "SceneTestSupport.h"

namespace zv {
namespace {

using nlohmann::json;
using test::SceneEngine;
namespace fs = std::filesystem;

// Saves entity subtrees as prefab files, instantiates them and refreshes the instances after the
// file changes. A prefab is tied to its instances by the asset path in their PrefabComponent,
// which is how a refresh finds them. The tests also cover files that are missing or malformed, and
// how parents and joint targets are rewritten when a subtree is copied. Refreshed instances are
// looked up again by name, not by their old handles.
class Prefabs : public SceneEngine {
protected:
    // The first child is enough here, as the trees in these tests have one child per level. A leaf
    // gives kNone.
    Entity childOf(Entity e) {
        const auto children = engine().world.children(e);
        return children.empty() ? Entity::kNone : children[0];
    }
};

TEST_F(Prefabs, SavedInstantiatedEditedAndRefreshed) {
    World& w = engine().world;
    // Placed away from the origin, so the zero position expected in the file shows that the root's
    // own place is not saved.
    const Entity source = w.create("Préfab essai", {0, 5, -30});
    const Entity child = w.create("Enfant", {1, 0, 0});
    w.setParent(child, source);
    w.add<PointLightComponent>(child).intensity = 3;
    const std::string asset = "prefabs/_essai.zvprefab";
    const fs::path file = root() / asset;
    ASSERT_TRUE(serial::savePrefab(engine(), source, file));
    // Saving also turns the source into an instance of the prefab, which is why the refresh below
    // has to be told to leave it out.
    EXPECT_EQ(w.get<PrefabComponent>(source).path, asset);

    const std::string text = readFileToString(file);
    EXPECT_TRUE(text.starts_with("{\n \"entities\": [")) << "one-space indent";
    EXPECT_TRUE(text.ends_with("}\n"));
    const json doc = json::parse(text);
    EXPECT_EQ(doc.size(), 2u) << "only entities and materials";
    EXPECT_EQ(doc["entities"][0]["components"]["Transform"]["position"], json::array({0, 0, 0}));
    EXPECT_EQ(doc["entities"][0]["parent"], 0);
    // Parents are written as uids, and 0 stands for none.
    EXPECT_EQ(doc["entities"][1]["parent"], doc["entities"][0]["uid"]);
    EXPECT_EQ(doc["entities"][0]["components"]["Prefab"]["path"], asset);

    const uint32_t before = w.entityCount();
    const Entity a = serial::instantiatePrefab(engine(), asset, {5, 1, -30}, Entity::kNone);
    const Entity b = serial::instantiatePrefab(engine(), asset, {-5, 1, -30}, Entity::kNone);
    ASSERT_NE(a, Entity::kNone);
    ASSERT_NE(b, Entity::kNone);
    // Two instances of two entities each.
    EXPECT_EQ(w.entityCount(), before + 4);
    // Elements 12 and 13 of the matrix are the x and y translation, here the position asked for at
    // instantiation.
    EXPECT_NEAR(w.worldMatrix(a).m[12], 5.0f, 1e-3f);
    EXPECT_NEAR(w.worldMatrix(a).m[13], 1.0f, 1e-3f);
    // Instances get uids of their own, different from each other and from those of the source.
    EXPECT_NE(w.uid(a), w.uid(b));
    EXPECT_NE(w.uid(a), w.uid(source));
    EXPECT_NE(w.uid(childOf(a)), w.uid(child));

    // Overrides on an instance: the root's pose and name stay, the rest follows the file.
    w.get<TransformComponent>(b).scale = {2, 2, 2};
    w.get<NameComponent>(b).name = "Renommée";
    // An edit below the root is not kept: the refresh brings back the 3 from the file.
    w.get<PointLightComponent>(childOf(b)).intensity = 99;
    w.get<NameComponent>(child).name = "Enfant modifié";
    ASSERT_TRUE(serial::savePrefab(engine(), source, file));
    // Both a and b are refreshed; the source, passed last, is not counted.
    EXPECT_EQ(serial::refreshPrefabInstances(engine(), asset, source), 2);
    // The old children are replaced, not joined by new ones, so the total stays the same.
    EXPECT_EQ(w.entityCount(), before + 4);
    const Entity renamed = w.find("Renommée");
    ASSERT_NE(renamed, Entity::kNone);
    EXPECT_EQ(w.get<TransformComponent>(renamed).scale.x, 2.0f);
    EXPECT_EQ(w.get<TransformComponent>(renamed).position.x, -5.0f);
    EXPECT_STREQ(w.name(childOf(renamed)), "Enfant modifié");
    EXPECT_EQ(w.get<PointLightComponent>(childOf(renamed)).intensity, 3.0f);
    EXPECT_TRUE(w.alive(source)) << "the source is not re-created";
}

TEST_F(Prefabs, MissingOrUnreadablePrefabsLeaveInstancesAlone) {
    World& w = engine().world;
    const Entity source = w.create("Caisse");
    const std::string asset = "prefabs/caisse.zvprefab";
    ASSERT_TRUE(serial::savePrefab(engine(), source, root() / asset));
    const Entity a = serial::instantiatePrefab(engine(), asset, {}, Entity::kNone);
    ASSERT_NE(a, Entity::kNone);

    EXPECT_EQ(serial::instantiatePrefab(engine(), "prefabs/absent.zvprefab", {}, Entity::kNone), Entity::kNone);
    EXPECT_EQ(logged().find("Préfabriqué"), std::string::npos) << "a missing file is silent";

    // Valid JSON, but an array where an object with entities is needed.
    std::ofstream(root() / asset) << "[]";
    // Moves the file's time clearly forward, so that the content cached from the first save counts
    // as outdated even if both writes fall within one clock tick.
    fs::last_write_time(root() / asset, fs::last_write_time(root() / asset) + std::chrono::seconds(5));
    // An unreadable file refreshes nothing and must leave the existing instances alive, with a
    // single error in the log.
    EXPECT_EQ(serial::refreshPrefabInstances(engine(), asset, Entity::kNone), 0);
    EXPECT_TRUE(w.alive(a));
    EXPECT_TRUE(w.alive(source));
    EXPECT_EQ(count(logged(), "ERREUR Préfabriqué illisible : " + asset), 1u);

    fs::remove(root() / asset);
    EXPECT_EQ(serial::refreshPrefabInstances(engine(), asset, Entity::kNone), 0);
    EXPECT_TRUE(w.alive(a));
    // A path that climbs out of the project root gives no instance either.
    EXPECT_EQ(serial::instantiatePrefab(engine(), "../dehors.zvprefab", {}, Entity::kNone), Entity::kNone);
}

TEST_F(Prefabs, SubtreesLinkOnlyInsideTheDocument) {
    World& w = engine().world;
    const Entity outer = w.create("Dehors");
    const Entity inner = w.create("Dedans");
    const Entity leaf = w.create("Feuille");
    w.setParent(inner, outer);
    w.setParent(leaf, inner);
    w.add<JointComponent>(leaf).target = inner;
    const json doc = serial::saveEntities(engine(), {inner});
    ASSERT_EQ(doc["entities"].size(), 2u);
    // The parent lies outside the saved subtree, so the link is dropped and the entity becomes a
    // root of the document.
    EXPECT_EQ(doc["entities"][0]["parent"], 0);
    const Entity holder = w.create("Support");
    const auto roots = serial::loadEntities(engine(), doc, true, holder);
    ASSERT_EQ(roots.size(), 1u);
    // Roots of the document hang below the entity given to the load.
    EXPECT_EQ(w.get<TransformComponent>(roots[0]).parent, holder);
    const Entity copyLeaf = childOf(roots[0]);
    // The joint must point at the copied parent; keeping the old target would tie the copy to the
    // original.
    EXPECT_EQ(w.get<JointComponent>(copyLeaf).target, roots[0]) << "references follow the copy";
    // A document without entities loads as nothing.
    EXPECT_TRUE(serial::loadEntities(engine(), json::object(), true, Entity::kNone).empty());

    std::vector<Entity> subtree;
    // Makes the middle entity a model root: the collection still includes it but stops there, so
    // the leaf is absent from the result.
    w.add<ModelComponent>(inner);
    w.collectSubtree(outer, subtree);
    EXPECT_EQ(subtree, (std::vector<Entity>{outer, inner})) << "nothing below a model root";
}

}  // namespace
}  // namespace zv
