// What the user adds to a model's node entities survives a missing model
// file, a model whose file changed, copies of a node and prefab refreshes.
#include <fstream>
#include <set>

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
namespace fs = std::filesystem;

class ModelNodes : public SceneEngine {
protected:
    static const json* element(const json& doc, uint64_t uid) {
        for (const json& e : doc["entities"])
            if (e["uid"] == uid) return &e;
        return nullptr;
    }
    static Entity parentOf(World& w, Entity e) { return w.get<TransformComponent>(e).parent; }
};

// A house whose roof node carries a collider and a lamp; its model file is given by the test.
json house(const std::string& modelPath) {
    return json::parse(R"({"format":"zorvan-scene","version":1,"entities":[
        {"uid":50,"name":"Maison","parent":0,"components":{"Model":{"path":")" + modelPath + R"("},
            "Transform":{"position":[1.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0]}}},
        {"uid":51,"name":"toit","parent":50,"model":50,"node":1,"nodeName":"toit",
            "components":{"Collider":{"radius":0.3},"Transform":{"position":[0.0,2.0,0.0]}}},
        {"uid":52,"name":"Lampe","parent":51,"components":{"PointLight":{"intensity":3.0}}}]})");
}

TEST_F(ModelNodes, AMissingModelKeepsTheNodeElementsAsReadUntilItsFileIsThere) {
    World& w = engine().world;
    const json original = house("models/absente.gltf");
    ASSERT_TRUE(serial::loadScene(engine(), original));
    EXPECT_EQ(parentOf(w, w.find("Lampe")), w.find("Maison")) << "on the root while the node is not there";
    EXPECT_EQ(count(logged(), "1 nœud(s) du modèle « models/absente.gltf » introuvable(s)"), 1u);

    const json saved = serial::saveScene(engine());
    ASSERT_NE(element(saved, 51), nullptr);
    EXPECT_EQ(*element(saved, 51), original["entities"][1]) << "written back unchanged";
    EXPECT_EQ((*element(saved, 52))["parent"], 51);
    ASSERT_TRUE(serial::loadScene(engine(), saved));
    EXPECT_EQ(serial::saveScene(engine())["entities"], saved["entities"]) << "and again at the next save";

    // Copies of the house keep the roof element too, each under a uid of its own.
    const json copy = serial::saveEntities(engine(), {w.find("Maison")});
    serial::loadEntities(engine(), copy, true, Entity::kNone);
    serial::loadEntities(engine(), copy, true, Entity::kNone);
    std::set<uint64_t> roofs;
    const json three = serial::saveScene(engine());
    for (const json& e : three["entities"])
        if (e.contains("node")) roofs.insert(e["uid"].get<uint64_t>());
    EXPECT_EQ(roofs.size(), 3u);
    for (const json& e : three["entities"])
        if (e["name"] == "Lampe") EXPECT_TRUE(roofs.contains(e["parent"].get<uint64_t>()));

    // The model's file is there now (under the name the scene gives it).
    test::writeNodeGltf(root() / "models" / "maison.gltf", {"porte", "toit"}, {-1, -1});
    json later = saved;
    later["entities"][0]["components"]["Model"]["path"] = "models/maison.gltf";
    ASSERT_TRUE(serial::loadScene(engine(), later));
    const ModelComponent& model = w.get<ModelComponent>(w.find("Maison"));
    ASSERT_EQ(model.nodes.size(), 2u);
    EXPECT_TRUE(model.keptNodes.empty());
    EXPECT_EQ(w.get<ColliderComponent>(model.nodes[1]).radius, 0.3f);
    EXPECT_EQ(w.uid(model.nodes[1]), 51u);
    EXPECT_EQ(parentOf(w, w.find("Lampe")), model.nodes[1]);
}

TEST_F(ModelNodes, CopiesAndChangedModelFilesKeepWhatTheUserHad) {
    World& w = engine().world;
    test::writeNodeGltf(root() / "models" / "porte.gltf", {"porte", "toit"}, {-1, -1});
    test::writeNodeGltf(root() / "models" / "porte_inverse.gltf", {"toit", "porte"}, {-1, -1});
    test::writeNodeGltf(root() / "models" / "porte_seule.gltf", {"porte"}, {-1});
    ASSERT_TRUE(serial::loadScene(engine(), house("models/porte.gltf")));
    const Entity roof = w.get<ModelComponent>(w.find("Maison")).nodes[1];
    ASSERT_EQ(w.get<ColliderComponent>(roof).radius, 0.3f);
    ASSERT_EQ(parentOf(w, w.find("Lampe")), roof);

    // Duplicating the node: a plain copy with its collider and its lamp.
    const json copyDoc = serial::saveEntities(engine(), {roof});
    const std::vector<Entity> copies = serial::loadEntities(engine(), copyDoc, true, parentOf(w, roof));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_STREQ(w.name(copies[0]), "toit");
    EXPECT_EQ(w.get<ColliderComponent>(copies[0]).radius, 0.3f);
    ASSERT_EQ(w.children(copies[0]).size(), 1u);
    EXPECT_TRUE(w.has<PointLightComponent>(w.children(copies[0])[0]));
    EXPECT_EQ(count(logged(), "Copie : « toit » (1 entité(s)) fait partie d'un modèle non copié"), 1u);

    // Saving the node as a prefab: its instances are such copies too.
    ASSERT_TRUE(serial::savePrefab(engine(), roof, root() / "prefabs" / "toit.zvprefab"));
    const Entity instance = serial::instantiatePrefab(engine(), "prefabs/toit.zvprefab", {0, 0, 0}, Entity::kNone);
    ASSERT_NE(instance, Entity::kNone);
    EXPECT_EQ(w.get<ColliderComponent>(instance).radius, 0.3f);
    EXPECT_EQ(w.children(instance).size(), 1u);

    // The model's file changed the order of its nodes: the additions follow the roof by name.
    w.destroy(copies[0]);
    w.destroy(instance);
    json saved = serial::saveScene(engine());
    saved["entities"][0]["components"]["Model"]["path"] = "models/porte_inverse.gltf";
    ASSERT_TRUE(serial::loadScene(engine(), saved));
    const ModelComponent& reordered = w.get<ModelComponent>(w.find("Maison"));
    EXPECT_STREQ(w.name(reordered.nodes[0]), "toit");
    EXPECT_TRUE(w.has<ColliderComponent>(reordered.nodes[0]));
    EXPECT_FALSE(w.has<ColliderComponent>(reordered.nodes[1])) << "not given to another node";
    EXPECT_EQ(parentOf(w, w.find("Lampe")), reordered.nodes[0]);

    // The roof is gone from the model: its element is kept for when it comes back.
    saved["entities"][0]["components"]["Model"]["path"] = "models/porte_seule.gltf";
    ASSERT_TRUE(serial::loadScene(engine(), saved));
    EXPECT_FALSE(w.has<ColliderComponent>(w.get<ModelComponent>(w.find("Maison")).nodes[0]));
    EXPECT_EQ(count(logged(), "1 nœud(s) du modèle « models/porte_seule.gltf » introuvable(s)"), 1u);
    const json kept = serial::saveScene(engine());
    ASSERT_NE(element(kept, 51), nullptr);
    EXPECT_EQ((*element(kept, 51))["components"]["Collider"], (*element(saved, 51))["components"]["Collider"]);
}

TEST_F(ModelNodes, NodeElementsWithoutTheirModelAreReadAsPlainEntitiesWithOneWarning) {
    World& w = engine().world;
    const json doc = json::parse(R"({"format":"zorvan-scene","entities":[
        {"uid":1,"name":"a","parent":7,"model":7,"node":0,"components":{"Collider":{"radius":0.5}}},
        {"uid":2,"name":"b","parent":1,"model":7,"node":1},
        {"uid":3,"name":"c","parent":0,"model":8,"node":0}]})");
    ASSERT_TRUE(serial::loadScene(engine(), doc));
    EXPECT_EQ(w.entityCount(), 3u);
    EXPECT_EQ(w.get<ColliderComponent>(w.find("a")).radius, 0.5f);
    EXPECT_EQ(parentOf(w, w.find("b")), w.find("a"));
    EXPECT_EQ(count(logged(), "Scène : 3 entité(s) d'un modèle absent du fichier, lue(s) comme entités simples"), 1u);

    // A prefab made of such elements (saved from a node before copies were
    // made plain) still gives its instances something: none is emptied.
    const Entity source = w.create("Caisse");
    const std::string asset = "prefabs/noeud.zvprefab";
    ASSERT_TRUE(serial::savePrefab(engine(), source, root() / asset));
    const Entity instance = serial::instantiatePrefab(engine(), asset, {3, 0, 0}, Entity::kNone);
    ASSERT_NE(instance, Entity::kNone);
    std::ofstream(root() / asset) << R"({"entities":[{"uid":4,"name":"n","parent":0,"model":9,"node":0}]})";
    fs::last_write_time(root() / asset, fs::last_write_time(root() / asset) + std::chrono::seconds(5));
    EXPECT_EQ(serial::refreshPrefabInstances(engine(), asset, Entity::kNone), 2);
    EXPECT_EQ(w.pool<PrefabComponent>().size(), 2u);
}

TEST_F(ModelNodes, AFailedPrefabSaveSaysSo) {
    World& w = engine().world;
    std::ofstream(root() / "fichier") << "x";
    EXPECT_FALSE(serial::savePrefab(engine(), w.create("Caisse"), root() / "fichier" / "caisse.zvprefab"));
    EXPECT_EQ(count(logged(), "ERREUR Impossible d'écrire " + (root() / "fichier" / "caisse.zvprefab").string()), 1u);
}

}  // namespace
}  // namespace zv
