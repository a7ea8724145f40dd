// Scene documents and files: exact round trips, refusals that leave the open
// scene alone, hostile content, materials and saving.
#include <fstream>
#include <set>

#include "ecs/Components.h"
#include "navigation/Navigation.h"
#include "assets/AssetManager.h"
#include "render/Renderer.h"
#include "scene/Materials.h"
#include "scene/Context.h"
#include "scene/Registry.h"
#include "scene/SceneFile.h"
#include "SceneTestSupport.h"
#include "support/TestData.h"

namespace zv {
namespace {

using nlohmann::json;
using test::SceneEngine;
namespace fs = std::filesystem;

class SceneFile : public SceneEngine {
protected:
    // The text form, indented by two spaces, is what the round-trip tests compare: one changed
    // digit or one member more is enough to make them fail.
    std::string saveText() { return serial::saveScene(engine()).dump(2); }
    bool loadText(const std::string& text) { return serial::loadScene(engine(), json::parse(text)); }
};

// Every number, flag and text of a written value moved off its default, the
// same way for every codec.
void perturb(json& v, int& seed) {
    // Counts every node visited, containers included, so neighbouring numbers and texts receive
    // different values and two members swapped by a codec would show.
    ++seed;
    if (v.is_object()) {
        for (auto& [key, member] : v.items()) perturb(member, seed);
    } else if (v.is_array()) {
        for (json& member : v) perturb(member, seed);
    } else if (v.is_boolean()) {
        v = !v.get<bool>();
    } else if (v.is_number_float()) {
        // The result passes through float so that a float field can hold it exactly; a plain
        // double would be rounded on the first read and spoil the byte comparison. For example,
        // 1.0 with seed 3 gives 0.75 + 0.125 * 4 = 1.25.
        v = double(float(v.get<double>() * 0.75 + 0.125 * (seed % 7 + 1)));
    } else if (v.is_number_integer()) {
        v = v.get<int64_t>() + 1;
    } else if (v.is_string()) {
        // A plain relative name, which the path rules accept wherever the text is a path.
        v = "n" + std::to_string(seed) + ".dat";
    }
}

TEST_F(SceneFile, EveryComponentTypeRoundTripsByteForByte) {
    World& w = engine().world;
    auto& codecs = serial::registeredComponents();
    const Entity first = w.create("Première");
    std::vector<Entity> holders;
    int seed = 0;
    for (size_t i = 0; i < 28; ++i) {
        const Entity e = w.create("Entité " + codecs[i].name, {float(i), 0, 0});
        // Every third entity, starting with the second, hangs under the one made just before it,
        // so the round trip covers parent links as well as roots.
        if (i % 3 == 1) w.setParent(e, holders.back());
        holders.push_back(e);
        if (codecs[i].name == "Model") continue;  // built below, with its animator
        if (codecs[i].name == "Animator") continue;
        // Defaults through the codec, moved off, read back through the codec.
        codecs[i].read(w, e, json::object());
        json value = json::object();
        codecs[i].write(w, e, value);
        perturb(value, seed);
        // perturb has just added 1 to the uids, which would then name no entity. Real ones are put
        // back here and for the wheels, where 0 stands for a wheel without an entity.
        if (value.contains("target")) value["target"] = w.uid(first);
        if (value.contains("wheels")) value["wheels"] = {w.uid(first), 0, w.uid(first), 0};
        // A mesh is saved by name, and a made-up name would match none, so the name of an existing
        // primitive is used.
        if (codecs[i].name == "MeshRenderer") value["mesh"] = "Sphère";
        serial::LoadContext context{&engine(), {}, nullptr};
        // Entity references resolve only while a load is active, and calling the codec directly
        // starts none. The pointer is cleared right after the read because the context is local to
        // this iteration and dies with it.
        serial::activeLoad = &context;
        codecs[i].read(w, e, value);
        serial::activeLoad = nullptr;
    }
    // A model whose file is missing keeps its path and its animator settings.
    const std::string withModel =
        R"({"format":"zorvan-scene","version":1,"entities":[{"uid":77,"name":"Modèle","parent":0,"components":{
        "Model":{"path":"models/absent.glb"},"Animator":{"clip":"marche","speed":1.5,"playing":false,"loop":false,
        "events":[["marche",0.5,"pas"]],"feet":["pied_g","pied_d"],"rootMotion":[7,"hanches"],
        "lookAt":["tête",0.5,70.0],"layers":[{"name":"haut","clip":"salut","mask":"dos","weight":0.8}],
        "graph":{"params":[{"name":"vitesse","type":0,"default":0.5}],"states":[{"name":"Repos","clip":"idle",
        "blendParam":"vitesse","blend":[{"t":0,"clip":"idle"}]}],"transitions":[{"from":-1,"to":0,
        "conditions":[{"param":"vitesse","op":9,"value":1}]}],"entry":4}}}}]})";
    // This adds to the world instead of replacing it: the 29 entities made so far stay, and the
    // model becomes the thirtieth and the last one in the saved document.
    serial::readEntities(engine(), json::parse(withModel), true, Entity::kNone);
    w.updateTransforms();

    const std::string save1 = saveText();
    const json doc = json::parse(save1);
    // Comparing saves cannot reveal a component that is missing from the first one, since it would
    // be missing from all three. The names are therefore collected and all 28 are required.
    std::set<std::string> present;
    for (const json& e : doc["entities"])
        for (const auto& [name, value] : e["components"].items()) present.insert(name);
    for (const char* name : {"Transform", "Model", "Animator", "Joint", "Vehicle", "AiBrain", "StreamingVolume",
                             "Cinematic", "Terrain", "UiWorld", "MeshRenderer", "Decal"})
        EXPECT_TRUE(present.contains(name)) << name;
    for (size_t i = 0; i < 28; ++i) EXPECT_TRUE(present.contains(codecs[i].name)) << codecs[i].name;
    const json animator = doc["entities"].back()["components"]["Animator"];
    EXPECT_EQ(animator["rootMotion"][0], 2) << "clamped, not cut";
    // The graph has a single state, so entry 4 points outside it and is read as 0. The operator 9
    // below is likewise brought down to its highest value, 5.
    EXPECT_EQ(animator["graph"]["entry"], 0);
    EXPECT_EQ(animator["graph"]["transitions"][0]["conditions"][0]["op"], 5);

    ASSERT_TRUE(loadText(save1));
    const std::string save2 = saveText();
    ASSERT_TRUE(loadText(save2));
    const std::string save3 = saveText();
    // The first comparison shows that loading loses nothing that was saved; the second shows that
    // the result stays stable when the cycle is repeated.
    EXPECT_EQ(save1, save2);
    EXPECT_EQ(save2, save3);
    // One target, 28 holders and the model entity.
    EXPECT_EQ(w.entityCount(), 30u);
    // References by uid come back to the same entity.
    const Entity joint = w.find("Entité Joint");
    ASSERT_NE(joint, Entity::kNone);
    EXPECT_EQ(w.get<JointComponent>(joint).target, w.find("Première"));
}

TEST_F(SceneFile, DocumentShapeOrderAndMaterialsByFirstUse) {
    World& w = engine().world;
    Material m;
    m.name = "Brique";
    m.water = true;
    // One material on three entities must be listed once, under its handle value as id, with the
    // entities referring to that id.
    const MaterialHandle shared = engine().renderer->createMaterial(m);
    const Entity a = w.create("A");
    const Entity b = w.create("B");
    const Entity c = w.create("C");
    // C is made last but becomes a child of A, so the saved order is A, C, B. This tells a
    // depth-first walk from plain creation order.
    w.setParent(c, a);
    for (const Entity e : {a, b, c}) {
        auto& mr = w.add<MeshRendererComponent>(e);
        mr.mesh = engine().primitiveMeshes[1];
        mr.material = shared;
    }
    engine().camera.yaw = 1.0f;
    const json doc = serial::saveScene(engine());
    const std::string text = doc.dump(2);
    // nlohmann::json sorts object members by key, which puts "camera" first.
    EXPECT_TRUE(text.starts_with("{\n  \"camera\": {")) << text.substr(0, 40);
    EXPECT_EQ(doc["format"], "zorvan-scene");
    EXPECT_EQ(doc["version"], 1);
    ASSERT_EQ(doc["materials"].size(), 1u);
    EXPECT_EQ(doc["materials"][0]["id"], shared.value());
    // Optional members are written when they are in use: this material is water and has no
    // texture, so "water" is there and "textures" is not.
    EXPECT_TRUE(doc["materials"][0].contains("water"));
    EXPECT_FALSE(doc["materials"][0].contains("textures"));
    // The camera angle is also stored in degrees: 1 radian is 57.29577.
    EXPECT_NEAR(doc["camera"]["yaw"].get<double>(), 57.29577, 1e-4);
    ASSERT_EQ(doc["entities"].size(), 3u);
    EXPECT_EQ(doc["entities"][0]["name"], "A");
    EXPECT_EQ(doc["entities"][1]["name"], "C") << "depth first";
    EXPECT_EQ(doc["entities"][1]["parent"], w.uid(a));
    EXPECT_EQ(doc["entities"][0]["components"]["MeshRenderer"]["mesh"], "Sphère");

    // Reading the same document again reuses its materials in place.
    ASSERT_TRUE(serial::loadScene(engine(), doc));
    // The live material still matches what the file says, so its handle is kept and no second copy
    // is made.
    EXPECT_EQ(w.get<MeshRendererComponent>(w.find("B")).material, shared);
    EXPECT_EQ(w.get<MeshRendererComponent>(w.find("B")).mesh, engine().primitiveMeshes[1]);
    EXPECT_EQ(w.uid(w.find("A")), doc["entities"][0]["uid"].get<uint64_t>());
    EXPECT_FLOAT_EQ(engine().camera.yaw, 1.0f);
}

TEST_F(SceneFile, AMaterialOfAnotherRunNeverRewritesAnUnrelatedLiveOne) {
    Material mine;
    mine.name = "Matériau";
    mine.roughness = 0.9f;
    const MaterialHandle live = engine().renderer->createMaterial(mine);
    // A file from an earlier run whose id happens to be this handle's value.
    json doc = {{"format", "zorvan-scene"},
                {"entities", {{{"uid", 5}, {"name", "x"}, {"components", {{"MeshRenderer", {{"material", live.value()}}}}}}}},
                {"materials", {{{"id", live.value()}, {"name", "Matériau"}, {"roughness", 0.1}}}}};
    ASSERT_TRUE(serial::loadScene(engine(), doc));
    EXPECT_FLOAT_EQ(engine().renderer->getMaterial(live)->roughness, 0.9f);
    const MaterialHandle used = engine().world.get<MeshRendererComponent>(engine().world.find("x")).material;
    EXPECT_NE(used, live);
    EXPECT_FLOAT_EQ(engine().renderer->getMaterial(used)->roughness, 0.1f);
}

// A file written by one run and read by the next: the first material read is
// made under a handle that a later material of the same file names as its id.
TEST_F(SceneFile, SameNamedMaterialsOfOneFileStayApartInTheNextRun) {
    // Two separate sets of engine parts over the same root play the two runs. Each has its own
    // renderer, so the second one hands out its handles without knowing those of the first.
    test::SceneParts written(root()), next(root());
    Material brown, white;
    brown.name = white.name = "Décalcomanie";
    brown.baseColor = {0.25f, 0.2f, 0.15f, 0.9f};
    const MaterialHandle first = written.renderer->createMaterial(brown);
    const MaterialHandle second = written.renderer->createMaterial(white);
    World& w = written.world;
    // The entity created first uses the material created second. The file therefore lists the
    // materials in the reverse of their creation order, and the ids it names cross the handles
    // that the next run gives out.
    w.add<DecalComponent>(w.create("Objet")).material = second;
    w.add<DecalComponent>(w.create("Tache")).material = first;
    const json doc = serial::saveScene(written.context);
    ASSERT_EQ(doc["materials"].size(), 2u);
    ASSERT_EQ(doc["materials"][0]["id"], second.value()) << "listed by first use";

    ASSERT_TRUE(serial::loadScene(next.context, doc));
    const MaterialHandle objet = next.world.get<DecalComponent>(next.world.find("Objet")).material;
    const MaterialHandle tache = next.world.get<DecalComponent>(next.world.find("Tache")).material;
    EXPECT_NE(objet, tache);
    // The unset colour keeps its default of 1 and the other its 0.25. If the second entry were
    // taken for the material just made from the first, both entities would show the same colour.
    EXPECT_FLOAT_EQ(next.renderer->getMaterial(objet)->baseColor.x, 1.0f);
    EXPECT_FLOAT_EQ(next.renderer->getMaterial(tache)->baseColor.x, 0.25f);
    EXPECT_EQ(serial::saveScene(next.context)["materials"].size(), 2u);
}

TEST_F(SceneFile, MaterialTexturesAreWrittenByPathAndColourSpace) {
    ZV_NEED_TESTDATA();
    fs::create_directories(root() / "textures");
    fs::copy_file(zv::test::testDataDir() / "models" / "glTF2" / "BoxTextured-glTF" / "CesiumLogoFlat.png",
                  root() / "textures" / "logo.png", fs::copy_options::overwrite_existing);
    Material m;
    m.name = "Logo";
    // The same image is asked for twice, once as sRGB colour and once as linear data. The path
    // alone cannot tell the two apart, so the linear one is written with the suffix "|lin", even
    // in the normal slot.
    m.baseColorTexture = engine().assets->getTexture("textures/logo.png", true);
    m.normalTexture = engine().assets->getTexture("textures/logo.png", false);
    ASSERT_TRUE(m.baseColorTexture.isValid());
    const MaterialHandle h = engine().renderer->createMaterial(m);
    const json o = serial::writeMaterial(engine(), h, m);
    EXPECT_EQ(o["textures"], json({{"baseColor", "textures/logo.png"}, {"normal", "textures/logo.png|lin"}}));
    Material back;
    serial::readMaterial(engine(), back, o);
    // The handles themselves are equal: asking again for the same path in the same colour space
    // gives the texture already loaded.
    EXPECT_EQ(back.baseColorTexture, m.baseColorTexture);
    EXPECT_EQ(back.normalTexture, m.normalTexture);
    // A linear reference read into an sRGB slot stays linear; one without a '.' is not looked up.
    Material other;
    serial::readMaterial(engine(), other, {{"textures", {{"emissive", "textures/logo.png|lin"}, {"occlusion", "sans"}}}});
    EXPECT_EQ(other.emissiveTexture, m.normalTexture);
    EXPECT_FALSE(other.occlusionTexture.isValid());
    EXPECT_EQ(count(logged(), "Scène : texture « sans » introuvable"), 1u);
}

TEST_F(SceneFile, RefusedDocumentsLeaveTheOpenSceneAsItWas) {
    World& w = engine().world;
    w.create("Gardée");
    // Moved off its default so that the saved text would also betray a refused load that had reset
    // the render settings.
    engine().renderSettings.exposure = 2.5f;
    const std::string before = saveText();
    // In turn: no entity list, a foreign format, an entity list that is an object, a format that
    // is not a text, and a document that is not an object. The saved text is compared after each
    // one, so damage is tied to the document that did it.
    const json refused[] = {
        {{"format", "zorvan-scene"}},
        {{"format", "autre"}, {"entities", json::array()}},
        {{"format", "zorvan-scene"}, {"entities", json::object()}},
        {{"format", 1}, {"entities", json::array()}},
        json::array(),
    };
    for (const json& doc : refused) {
        SCOPED_TRACE(doc.dump());
        EXPECT_FALSE(serial::loadScene(engine(), doc));
        EXPECT_EQ(saveText(), before);
    }
    EXPECT_EQ(count(logged(), "ERREUR Ce fichier n'est pas une scène Zorvan"), std::size(refused));

    const fs::path dir = root() / "refus";
    fs::create_directories(dir);
    std::ofstream(dir / "bad.zvscene") << "{ \"format\": ";
    // Unclosed brackets, so this file is broken as well as deep. The nesting limit must stop it
    // long before its end.
    std::string deep(100000, '[');
    std::ofstream(dir / "deep.zvscene") << deep;
    // Correct JSON with the right format and an entity list, so its depth is the sole reason to
    // refuse it. This shows that the limit is checked for itself and does not depend on a syntax
    // error.
    std::ofstream(dir / "deep2.zvscene") << "{\"format\":\"zorvan-scene\",\"entities\":[" + std::string(5000, '[') +
                                                std::string(5000, ']') + "]}";
    EXPECT_FALSE(serial::loadSceneFile(engine(), dir / "missing.zvscene"));
    EXPECT_FALSE(serial::loadSceneFile(engine(), dir / "bad.zvscene"));
    EXPECT_FALSE(serial::loadSceneFile(engine(), dir / "deep.zvscene"));
    EXPECT_FALSE(serial::loadSceneFile(engine(), dir / "deep2.zvscene"));
    EXPECT_EQ(saveText(), before);
    const std::string log = logged();
    EXPECT_EQ(count(log, "Scène introuvable : " + (dir / "missing.zvscene").string()), 1u);
    // Just the truncated file counts as invalid JSON. The two deep ones have their own message,
    // checked below, and must not be reported twice.
    EXPECT_EQ(count(log, "Scène illisible (JSON invalide) : "), 1u);
    // Too deep is a limit of scene files, named as such.
    for (const char* name : {"deep.zvscene", "deep2.zvscene"})
        EXPECT_EQ(count(log, "warn  Scène " + pathToUtf8(dir / name) + " illisible : plus de 256 niveaux d'imbrication"), 1u)
            << log;
}

TEST_F(SceneFile, HostileContentLoadsAUsableSceneWithOneWarning) {
    // Wrong types and absurd sizes in all the sections of a document. The format and the entity
    // list are right, so the load has to succeed and repair or skip the rest piece by piece.
    json doc = {{"format", "zorvan-scene"}, {"version", "x"}, {"settings", {{"exposure", "fort"}, {"ssr", 3}}},
                {"navigation", {{"tileSize", 1e12}, {"cellSize", "x"}}}, {"camera", {{"yaw", "x"}}},
                {"materials", {1, {{"id", "x"}, {"baseColor", {1, 2}}}}}};
    json entities = json::array();
    // The first two entities name each other as parent, and the third names itself. Followed as
    // written, those links would make any walk up or down the tree endless.
    entities.push_back({{"uid", 1}, {"name", 3}, {"parent", 2}, {"components", {{"Inconnu", 1}, {"Transform", 4}}}});
    entities.push_back({{"uid", 2}, {"name", "B"}, {"parent", 1}, {"components", "x"}});
    entities.push_back({{"uid", 3}, {"name", "C"}, {"parent", 3}});
    entities.push_back("pas un objet");
    entities.push_back({{"uid", -4}, {"components", {{"RigidBody", {{"mass", "x"}, {"layer", 1e300}}},
                                                        {"Cinematic", {{"keys", json::array({1, 2, 3})}}},
                                                        {"UiWorld", {{"vars", {{"a", {{"b", 1}}}}}}}}}});
    // Many events of rising type, most of them out of range, so that clamping is also exercised on
    // a long list.
    json big = json::array();
    for (int i = 0; i < 20000; ++i) big.push_back({{"t", i}, {"type", i}});
    entities.push_back({{"uid", 5}, {"components", {{"Cinematic", {{"events", big}}}}}});
    doc["entities"] = entities;
    ASSERT_TRUE(serial::loadScene(engine(), doc));
    World& w = engine().world;
    // Six entries are listed; the one that is a text is skipped and the other five become
    // entities, whatever is wrong inside them.
    EXPECT_EQ(w.entityCount(), 5u);
    // The tile size of 1e12 is brought down to its limit of 512, while the cell size, being a
    // text, keeps its default of 0.25.
    EXPECT_EQ(engine().navigation.tileSize, 512);
    EXPECT_FLOAT_EQ(engine().navigation.cellSize, 0.25f);
    // The cycle is cut: one of the two stands as a root.
    const Entity a = w.find("Entité");
    const Entity b = w.find("B");
    EXPECT_TRUE(w.get<TransformComponent>(a).parent == Entity::kNone ||
                w.get<TransformComponent>(b).parent == Entity::kNone);
    // The bad values are counted during the load and reported together in a single line, so a
    // damaged file does not flood the log.
    EXPECT_EQ(count(logged(), "valeur(s) d'un type inattendu"), 1u);
    // What was read saves and reads again.
    const std::string again = saveText();
    ASSERT_TRUE(loadText(again));
    EXPECT_EQ(saveText(), again);
}

// A near plane at or behind the eye, or a terrain of no size, was taken as read.
TEST_F(SceneFile, CameraNearAndTerrainSizeBelowTheirLimitsAreClamped) {
    // A near distance of 0 or less is read as 0.001 and a terrain size of 0 or less as 1, with one
    // warning for each value changed. The last row lies within the limits: it must come through as
    // written and say nothing.
    struct Case {
        double near, size;
        float nearRead, sizeRead;
        size_t warnings;
    } cases[] = {
        {0.0, 0.0, 0.001f, 1.0f, 2},
        {-3.0, -128.0, 0.001f, 1.0f, 2},
        {0.2, 64.0, 0.2f, 64.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.near);
        // The log keeps growing from case to case, so the warnings of one case are the difference
        // between two counts.
        const size_t before = count(logged(), "hors limites, ramené à");
        json doc = {{"format", "zorvan-scene"},
                    {"entities", {{{"uid", 1}, {"name", "Cam"}, {"components", {{"Camera", {{"near", c.near}}}}}},
                                  {{"uid", 2}, {"name", "Sol"}, {"components", {{"Terrain", {{"size", c.size}}}}}}}}};
        ASSERT_TRUE(serial::loadScene(engine(), doc));
        World& w = engine().world;
        EXPECT_FLOAT_EQ(w.get<CameraComponent>(w.find("Cam")).near, c.nearRead);
        EXPECT_FLOAT_EQ(w.get<TerrainComponent>(w.find("Sol")).size, c.sizeRead);
        EXPECT_EQ(count(logged(), "hors limites, ramené à") - before, c.warnings) << logged();
    }
}

// A refused model path went on to load the empty path, that is the asset root folder.
TEST_F(SceneFile, ARefusedOrEmptyModelPathStopsThere) {
    struct Case {
        json path;
        const char* said;
    } cases[] = {{"../dehors.glb", "refusé : il sort du dossier des ressources"},
                 {"", "Modèle refusé : le chemin est vide"},
                 {5, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.dump());
        // Marks where this case begins in the log; what follows is searched on its own, so
        // messages of earlier cases cannot interfere.
        const size_t start = logged().size();
        json doc = {{"format", "zorvan-scene"},
                    {"entities", {{{"uid", 1}, {"name", "M"}, {"components", {{"Model", {{"path", c.path}}}}}}}}};
        ASSERT_TRUE(serial::loadScene(engine(), doc));
        const std::string said = logged().substr(start);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // Neither "illisible" nor "introuvable" may follow a refusal: either word would mean that
        // the loader had still gone to the disk with a path already turned down.
        EXPECT_EQ(said.find("illisible"), std::string::npos) << said;
        EXPECT_EQ(said.find("introuvable"), std::string::npos) << said;
        // A refused path leaves the entity without a model component, unlike a file that is merely
        // missing, whose path is kept.
        EXPECT_FALSE(engine().world.has<ModelComponent>(engine().world.find("M")));
    }
}

// A model file that is there but cannot be read was called "introuvable"
// like a missing one, and a missing one was also called "illisible".
TEST_F(SceneFile, AModelIsIntrouvableOnlyWithoutItsFileAndIllisibleWithTheReasonOtherwise) {
    const fs::path models = root() / "modeles_lus";
    // A folder that bears a model's name. It exists, but it is not a file, so it must be reported
    // as missing.
    fs::create_directories(models / "dossier.glb");
    // Starts with the signature of a binary glTF and goes on with filler, so the file is
    // recognised and then fails in the parser. The reason depends on the parser, which is why the
    // expected line stops at the opening bracket.
    std::ofstream(models / "casse.glb") << "glTF" << std::string(60, 'x');
    std::ofstream(models / "vide.gltf") << "";
    std::ofstream(models / "casse.obj") << "";
    struct Case {
        const char* file;
        const char* line;  // the line said, reason included where known
        const char* never;
    } cases[] = {
        {"absent.glb", "warn  Scène : modèle « modeles_lus/absent.glb » introuvable\n", "illisible"},
        {"absent.fbx", "warn  Scène : modèle « modeles_lus/absent.fbx » introuvable\n", "mpossible"},
        {"vide.gltf", "warn  Scène : modèle « modeles_lus/vide.gltf » illisible (fichier vide)\n", "introuvable"},
        {"dossier.glb", "warn  Scène : modèle « modeles_lus/dossier.glb » introuvable\n", "illisible"},
        {"casse.glb", "warn  Scène : modèle « modeles_lus/casse.glb » illisible (", "introuvable"},
        {"casse.obj", "warn  Scène : modèle « modeles_lus/casse.obj » illisible (", "introuvable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const size_t start = logged().size();
        const std::string path = std::string("modeles_lus/") + c.file;
        const json doc = {{"format", "zorvan-scene"},
                          {"entities", {{{"uid", 1}, {"name", "M"}, {"components", {{"Model", {{"path", path}}}}}}}}};
        // Loaded twice because a failure must be reported on every load: a result remembered from
        // the first one must neither silence the line nor change it. Hence the count of 2.
        for (int load = 0; load < 2; ++load) ASSERT_TRUE(serial::loadScene(engine(), doc));
        const std::string said = logged().substr(start);
        EXPECT_EQ(count(said, c.line), 2u) << said;
        EXPECT_EQ(said.find(c.never), std::string::npos) << said;
        EXPECT_EQ(engine().world.get<ModelComponent>(engine().world.find("M")).path, path) << "kept for the next save";
    }
}

TEST_F(SceneFile, SavingReplacesTheFileWholeOrNotAtAll) {
    const fs::path file = root() / "scenes" / "niveau.zvscene";
    engine().world.create("Un");
    ASSERT_TRUE(serial::saveSceneFile(engine(), file));
    const std::string first = readFileToString(file);
    EXPECT_TRUE(first.ends_with("}")) << "no line feed after the last brace";
    EXPECT_EQ(count(logged(), "Scène enregistrée : " + file.string()), 1u);

    // A folder cannot be replaced by a file: the save fails and says so.
    fs::create_directories(root() / "occupé.zvscene");
    // The target exists as a folder here. In the next attempt its parent "bloc" is an ordinary
    // file, so there is no folder to write into. Each failure adds one error line.
    EXPECT_FALSE(serial::saveSceneFile(engine(), root() / "occupé.zvscene"));
    std::ofstream(root() / "bloc") << "x";
    EXPECT_FALSE(serial::saveSceneFile(engine(), root() / "bloc" / "s.zvscene"));
    EXPECT_EQ(count(logged(), "ERREUR Impossible d'écrire "), 2u);
    // The failed saves must not have touched the scene saved earlier, and the loop below finds
    // nothing else in its folder.
    EXPECT_EQ(readFileToString(file), first);
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "niveau.zvscene") << "no temporary left behind";

    ASSERT_TRUE(serial::loadSceneFile(engine(), file));
    EXPECT_EQ(count(logged(), "Scène ouverte : " + file.string()), 1u);
    EXPECT_NE(engine().world.find("Un"), Entity::kNone);
}

TEST_F(SceneFile, SampleSceneRoundTripsByteForByte) {
    const fs::path sample = fs::path(ZV_SOURCE_DIR) / "samples" / "demo" / "assets" / "scenes" / "demo.zvscene";
    ASSERT_TRUE(serial::loadSceneFile(engine(), sample));
    EXPECT_GE(engine().world.entityCount(), 4u);
    const fs::path a = root() / "demo_a.zvscene", b = root() / "demo_b.zvscene";
    ASSERT_TRUE(serial::saveSceneFile(engine(), a));
    ASSERT_TRUE(serial::loadSceneFile(engine(), a));
    // The two saves are compared with each other and not with the sample, whose own layout need
    // not match what the writer produces.
    ASSERT_TRUE(serial::saveSceneFile(engine(), b));
    EXPECT_EQ(readFileToString(a), readFileToString(b));
    // The sample is expected to hold no value of a wrong type, so a codec that becomes stricter
    // than the sample shows here.
    EXPECT_EQ(count(logged(), "type inattendu"), 0u);
}

TEST_F(SceneFile, WhatTheUserHungBelowAModelIsSaved) {
    World& w = engine().world;
    const Entity root = w.create("Maison");
    const Entity node0 = w.create("porte");
    const Entity node1 = w.create("toit");
    w.setParent(node0, root);
    w.setParent(node1, root);
    ModelComponent& model = w.add<ModelComponent>(root);
    model.path = "models/maison.glb";
    // Set by hand, as no model file is loaded. The position in this list is the node number
    // written to the file: "porte" is 0 and "toit" is 1.
    model.nodes = {node0, node1};
    const Entity lamp = w.create("Lampe");
    // A child under a node is what makes that node worth saving: "porte" is written because the
    // lamp needs it as a parent, and "toit" has nothing attached.
    w.setParent(lamp, node0);
    w.add<PointLightComponent>(lamp);
    const Entity plain = w.create("Panneau");
    w.setParent(plain, root);
    const json doc = serial::saveScene(engine());
    std::vector<std::string> names;
    for (const json& e : doc["entities"]) names.push_back(e["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Maison", "porte", "Lampe", "Panneau"}))
        << "the untouched node « toit » is rebuilt by the model";
    // A node is identified by its number and by the uid of the model's root, so that a load can
    // find it again among the nodes the model rebuilds.
    EXPECT_EQ(doc["entities"][1]["node"], 0);
    EXPECT_EQ(doc["entities"][1]["model"], w.uid(root));
    // The model file is missing here: its additions go under the model root.
    ASSERT_TRUE(serial::loadScene(engine(), doc));
    const Entity loadedRoot = w.find("Maison");
    // The lamp was below "porte". Without the model there is no node 0 to hang it on, so it moves
    // up to the root instead of being lost.
    EXPECT_EQ(w.get<TransformComponent>(w.find("Lampe")).parent, loadedRoot);
    EXPECT_EQ(w.get<TransformComponent>(w.find("Panneau")).parent, loadedRoot);
    EXPECT_EQ(w.get<ModelComponent>(loadedRoot).path, "models/maison.glb");
}

TEST_F(SceneFile, ModelsAreRebuiltOnLoadWithTheUsersAdditions) {
    ZV_NEED_TESTDATA();
    fs::create_directories(root() / "models");
    fs::copy_file(zv::test::testDataDir() / "models" / "glTF2" / "simple_skin" / "simple_skin.gltf",
                  root() / "models" / "peau.gltf", fs::copy_options::overwrite_existing);
    // Names just the model's path and two animator settings; the nodes have to come from the glTF
    // file.
    const json placed = json::parse(R"({"format":"zorvan-scene","entities":[{"uid":40,"name":"Perso","parent":0,
        "components":{"Model":{"path":"models/peau.gltf"},"Animator":{"speed":2.0,"loop":false}}}]})");
    ASSERT_TRUE(serial::loadScene(engine(), placed));
    World& w = engine().world;
    const Entity root = w.find("Perso");
    const ModelComponent* model = w.tryGet<ModelComponent>(root);
    ASSERT_NE(model, nullptr);
    ASSERT_GE(model->nodes.size(), 2u);
    // The Animator codec does not create its component, so the skinned model must have added it
    // before the settings were read. Reading the two in the other order would lose the speed and
    // the loop flag.
    ASSERT_TRUE(w.has<AnimatorComponent>(root));
    EXPECT_EQ(w.get<AnimatorComponent>(root).speed, 2.0f);
    EXPECT_FALSE(w.get<AnimatorComponent>(root).loop);

    // Two kinds of addition: an entity hung below node 1, and a component put on node 0 itself.
    // Each must bring its node into the file.
    const Entity hat = w.create("Chapeau");
    w.setParent(hat, model->nodes[1]);
    w.add<ColliderComponent>(model->nodes[0]).radius = 0.3f;
    const std::string first = serial::saveScene(engine()).dump(2);
    // Taken before the next load, which replaces the entities of the world; the model pointer must
    // not be used after that.
    const uint64_t nodeUid = w.uid(model->nodes[1]);

    ASSERT_TRUE(serial::loadScene(engine(), json::parse(first)));
    const Entity again = w.find("Perso");
    const ModelComponent& rebuilt = w.get<ModelComponent>(again);
    ASSERT_GE(rebuilt.nodes.size(), 2u);
    EXPECT_EQ(w.get<TransformComponent>(w.find("Chapeau")).parent, rebuilt.nodes[1]);
    EXPECT_EQ(w.uid(rebuilt.nodes[1]), nodeUid) << "a saved node keeps its uid";
    ASSERT_TRUE(w.has<ColliderComponent>(rebuilt.nodes[0]));
    EXPECT_EQ(w.get<ColliderComponent>(rebuilt.nodes[0]).radius, 0.3f);
    EXPECT_EQ(w.get<AnimatorComponent>(again).speed, 2.0f);
    // Saving the rebuilt scene gives the same text, so the additions were neither lost nor
    // attached twice.
    EXPECT_EQ(serial::saveScene(engine()).dump(2), first);
}

}  // namespace
}  // namespace zv
