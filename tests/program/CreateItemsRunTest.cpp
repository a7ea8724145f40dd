// The ready-made objects of "Créer" in the real executable: each chosen by
// replayed clicks at the places the run's text log gives, read back from the
// saved scene, then undone in one step; the car and the door then played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/EditorMenuRun.h"

namespace {

using namespace zv::testing;
using json = nlohmann::json;

// Where a text was first drawn at or below `minY`; (-1, -1) when never.
Place textAt(const RunResult& r, const std::string& text, int minY = 0) {
    // The qualified name is needed because this wrapper hides the zv::testing function of the same
    // name; the log alone is passed on.
    return zv::testing::textAt(r.log, text, TextMatch::Whole, minY);
}

// Read-only view of a saved scene, indexed by entity name and by uid. The maps hold copies of the
// entities, so references returned by component() last as long as this object.
struct Scene {
    json doc;
    std::map<std::string, json> byName;
    std::map<uint64_t, std::string> nameOfUid;
    explicit Scene(json d) : doc(std::move(d)) {
        // A document without an entity list leaves both maps empty, so has() answers false and
        // component() gives null instead of failing here.
        if (!doc.contains("entities")) return;
        for (const json& e : doc["entities"]) {
            byName.emplace(e.value("name", ""), e);  // the first: copies of children share names
            nameOfUid[e.value("uid", uint64_t(0))] = e.value("name", "");
        }
    }
    bool has(const std::string& name) const { return byName.count(name) != 0; }
    // An unknown entity or an absent component gives a shared null value, which callers can test
    // with is_null(). Indexing that null by key throws a JSON type error, so a check that reads a
    // field directly still fails when the component is missing.
    const json& component(const std::string& entity, const char* type) const {
        static const json none;
        const auto it = byName.find(entity);
        if (it == byName.end() || !it->second["components"].contains(type)) return none;
        return it->second["components"][type];
    }
    // Two different answers for two situations: "?" when the entity itself does not exist, "" when
    // it exists but its parent uid names no entity. Comparing with "" therefore also proves that
    // the entity was saved.
    std::string parentOf(const std::string& entity) const {
        const auto it = byName.find(entity);
        if (it == byName.end()) return "?";
        const auto p = nameOfUid.find(it->second.value("parent", uint64_t(0)));
        return p == nameOfUid.end() ? "" : p->second;
    }
    // The material a mesh renderer or decal names, as the document lists it.
    json material(const json& component) const {
        // The two fallbacks differ on purpose of matching: 0 for a material without an id, 2^63
        // for a component without a material, so two missing values never count as a match.
        for (const json& m : doc["materials"])
            if (m.value("id", uint64_t(0)) == component.value("material", uint64_t(1) << 63)) return m;
        // A null value; calling value() on it throws, so an unmatched material ends the test
        // rather than passing as an empty name.
        return {};
    }
};

void expectVec(const json& v, std::vector<float> want, const std::string& what) {
    // The size test guards the indexing below. A failure here returns from this helper alone, and
    // the calling check goes on with its next line.
    ASSERT_TRUE(v.is_array() && v.size() == want.size()) << what << ": " << v.dump();
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(v[i].get<float>(), want[i], 2e-3f) << what << " [" << i << "]";
}

// Fixture that finds menu rows by running the editor and reading where their texts were drawn,
// then builds the replayed events that choose a row. The discovery runs are kept in members, so
// later choices in the same test reuse their places.
class CreateItemsRun : public EditorMenuRun {
protected:
    // With both angles non-zero, the spawn point differs from the eye on all three axes, so an
    // item placed at the eye or at the origin would fail its position check.
    static constexpr float kYaw = 30, kPitch = -10;
    static constexpr float kEye[3] = {1, 10, 3};  // high over the ground: water must still lie at 0

    void SetUp() override {
        // The base set-up comes first, as the scene file is then replaced with an empty one: every
        // entity found after a run was made by that run.
        EditorMenuRun::SetUp();
        json scene = sampleScene();
        scene["entities"] = json::array();
        scene["camera"]["position"] = {kEye[0], kEye[1], kEye[2]};
        scene["camera"]["yaw"] = kYaw;
        scene["camera"]["pitch"] = kPitch;
        ASSERT_TRUE(zv::writeTextFile(m_scene, scene.dump(2)));
    }
    // Keys choosing "Créer" › [submenu ›] row from frame 2; the next free frame comes back.
    int chooseKeys(std::string& keys, const std::string& submenu, const std::string& row) {
        // An empty log marks a run not made yet. The place of "Créer" is read from a plain
        // three-frame run, then clicked in a second run that logs the open menu's rows.
        if (m_bar.log.empty()) m_bar = runEditor("", 3);
        const Place create = textAt(m_bar, "Créer");
        if (m_open.log.empty()) m_open = runEditor(eventAt(2, "click", create), 6);
        const RunResult& open = m_open;
        // The submenus come after "Sol statique": "Physique" is a heading above it too.
        const int below = textAt(open, "Sol statique").second + 1;
        if (submenu.empty()) {
            const Place p = textAt(open, row, below);
            // EXPECT is used because ASSERT cannot return from a function with a result; a missing
            // row is reported and the run goes on with the place (-1, -1).
            EXPECT_GE(p.first, 0) << row << "\n" << open.log;
            keys = eventAt(2, "click", create) + "," + eventAt(4, "click", p);
            return 7;
        }
        // Each text is logged once: the "Physique" submenu shares its text with the
        // heading, so its place is the row after "Décalcomanie".
        Place sub = textAt(open, submenu, below);
        if (submenu == "Physique") {
            const Place eau = textAt(open, "Eau (lac, mer)"), decal = textAt(open, "Décalcomanie");
            // Extrapolates one row pitch down: with "Eau" at y 200 and "Décalcomanie" at y 222,
            // the submenu is taken to be at y 244. This relies on the three rows following each
            // other at equal spacing.
            sub = {decal.first, decal.second + (decal.second - eau.second)};
        }
        EXPECT_GE(sub.first, 0) << submenu;
        // The reference stays valid because a map does not move its elements. One hover run serves
        // all rows of a submenu, so the three "Physique" cases share a single one.
        RunResult& hover = m_hover[submenu];
        if (hover.log.empty()) hover = runEditor(eventAt(2, "click", create) + "," + eventAt(4, "move", sub), 10);
        const Place p = textAt(hover, row);
        EXPECT_GE(p.first, 0) << row << "\n" << hover.log;
        // The pointer rests on the submenu from frame 4 and clicks at frame 8, leaving frames for
        // it to open. The hover run above uses the same first two events, so the row is drawn at
        // the place read there.
        keys = eventAt(2, "click", create) + "," + eventAt(4, "move", sub) + "," + eventAt(8, "click", p);
        return 11;
    }
    // P: 4 m ahead of the fixture's camera.
    static std::array<float, 3> spawn() {
        const float yaw = kYaw * 3.14159265f / 180, pitch = kPitch * 3.14159265f / 180;
        // At yaw 0 and pitch 0 the view runs along -Z. Here, from the eye (1, 10, 3), yaw 30° and
        // pitch -10° give about (-0.97, 9.31, -0.41).
        return {kEye[0] - 4 * std::sin(yaw) * std::cos(pitch), kEye[1] + 4 * std::sin(pitch),
                kEye[2] - 4 * std::cos(yaw) * std::cos(pitch)};
    }

    RunResult m_bar, m_open;  // the places of the bar's and the menu's rows
    std::map<std::string, RunResult> m_hover;
};

// One menu row with what it must produce. An empty submenu means the row sits directly in the
// "Créer" menu.
struct Case {
    const char* submenu;
    const char* row;
    const char* selected;  // duplicated by Ctrl+D: "<name> (copie)" shows the selection
    std::function<void(const Scene&)> check;
};

TEST_F(CreateItemsRun, EachItemSavesItsObjectSelectsItAndUndoesInOneStep) {
    // The editor saves the scene once by itself first. The undo check compares whole files, so the
    // reference must come from the same writer, not from the JSON dump of the set-up.
    ASSERT_TRUE(runEditor("2:ctrl+s", 4).exitCode == 0);
    const std::string fixture = zv::readFileToString(m_scene);
    const auto [px, py, pz] = spawn();
    auto at = [](const Scene& s, const std::string& e, std::vector<float> want) {
        expectVec(s.component(e, "Transform")["position"], want, e + " position");
    };
    auto scaled = [](const Scene& s, const std::string& e, std::vector<float> want) {
        expectVec(s.component(e, "Transform")["scale"], want, e + " scale");
    };
    const Case cases[] = {
        {"", "Terrain", "Terrain", [&](const Scene& s) {
             // The terrain is placed by its corner: -64 is half of its size of 128, so it spans
             // -64 to 64 on X and Z whatever the camera looks at.
             at(s, "Terrain", {-64, 0, -64});
             const json& t = s.component("Terrain", "Terrain");
             EXPECT_FLOAT_EQ(t["size"].get<float>(), 128);
             EXPECT_EQ(t["resolution"].get<int>(), 256);
             EXPECT_FLOAT_EQ(t["roughness"].get<float>(), 0.9f);
             EXPECT_EQ(t["layers"].size(), 4u);
             EXPECT_EQ(s.component("Terrain", "RigidBody")["type"], "static");
         }},
        {"", "Sonde de reflets", "Sonde de reflets", [&](const Scene& s) {
             at(s, "Sonde de reflets", {px, py, pz});
             EXPECT_FALSE(s.component("Sonde de reflets", "ReflectionProbe").is_null());
         }},
        {"", "Point d'apparition (multijoueur)", "Apparition", [&](const Scene& s) { at(s, "Apparition", {px, py, pz}); }},
        {"Interface", "HUD de la scène", "HUD", [&](const Scene& s) {
             at(s, "HUD", {px, py, pz});
             EXPECT_FALSE(s.component("HUD", "UiScreen").is_null());
         }},
        {"", "Eau (lac, mer)", "Eau", [&](const Scene& s) {
             at(s, "Eau", {px, 0, pz});
             const json& r = s.component("Eau", "MeshRenderer");
             // The fallback is the opposite of the wanted value, so a missing key fails the check
             // as a wrong one does. The other boolean checks below follow the same pattern.
             EXPECT_FALSE(r.value("castShadows", true));
             const json m = s.material(r);
             EXPECT_EQ(m.value("name", ""), "Eau");
             EXPECT_TRUE(m.contains("water"));
             EXPECT_TRUE(m.value("transparent", false));
             expectVec(m["baseColor"], {0.6f, 0.8f, 0.85f, 0.85f}, "water colour");
         }},
        {"", "Décalcomanie", "Décalcomanie", [&](const Scene& s) {
             at(s, "Décalcomanie", {px, py, pz});
             scaled(s, "Décalcomanie", {2, 1, 2});
             const json& d = s.component("Décalcomanie", "Decal");
             EXPECT_FLOAT_EQ(d["angleFade"].get<float>(), 0.2f);
             EXPECT_FLOAT_EQ(d["lifetime"].get<float>(), 0);
             EXPECT_EQ(s.material(d).value("name", ""), "Décalcomanie");
         }},
        {"Physique", "Voiture (4 roues)", "Voiture", [&](const Scene& s) {
             at(s, "Voiture", {px, py + 1, pz});
             EXPECT_FLOAT_EQ(s.component("Voiture", "RigidBody")["mass"].get<float>(), 1300);
             EXPECT_EQ(s.component("Voiture", "RigidBody")["layer"].get<int>(), 6);
             // Half extents, so they must stay half of the body's scale checked below: 0.9, 0.3
             // and 2 against 1.8, 0.6 and 4.
             expectVec(s.component("Voiture", "Collider")["halfExtents"], {0.9f, 0.3f, 2}, "car collider");
             EXPECT_EQ(s.parentOf("Carrosserie"), "Voiture");
             scaled(s, "Carrosserie", {1.8f, 0.6f, 4});
             EXPECT_EQ(s.material(s.component("Carrosserie", "MeshRenderer")).value("name", ""), "Carrosserie");
             const std::pair<const char*, std::vector<float>> wheels[] = {{"Roue AvG", {-0.8f, -0.4f, 1.3f}},
                                                                           {"Roue AvD", {0.8f, -0.4f, 1.3f}},
                                                                           {"Roue ArG", {-0.8f, -0.4f, -1.25f}},
                                                                           {"Roue ArD", {0.8f, -0.4f, -1.25f}}};
             const json& vehicle = s.component("Voiture", "Vehicle");
             // Inside a lambda this returns from the check alone; the selection and undo checks of
             // the case still run.
             ASSERT_FALSE(vehicle.is_null());
             for (size_t i = 0; i < 4; ++i) {
                 // Wheel positions are relative to the car, their parent. The order of the table
                 // matters too, since entry i of the vehicle's list must be the uid of the wheel
                 // named in row i.
                 at(s, wheels[i].first, wheels[i].second);
                 EXPECT_EQ(s.parentOf(wheels[i].first), "Voiture");
                 EXPECT_EQ(s.nameOfUid.at(vehicle["wheels"][i].get<uint64_t>()), wheels[i].first);
             }
             // The four tyres share the name; the first stands for them.
             scaled(s, "Pneu", {0.72f, 0.25f, 0.72f});
             EXPECT_EQ(s.material(s.component("Pneu", "MeshRenderer")).value("name", ""), "Pneu");
         }},
        {"Physique", "Porte (charnière)", "Porte", [&](const Scene& s) {
             // 1.1 is half the door's height of 2.2, which puts its lower edge at the spawn
             // height.
             at(s, "Porte", {px, py + 1.1f, pz});
             scaled(s, "Porte", {1, 2.2f, 0.08f});
             const json& j = s.component("Porte", "Joint");
             EXPECT_EQ(j["type"].get<int>(), 1);
             EXPECT_TRUE(j["limits"].get<bool>());
             // 1.7453293 radians is 100°, so the door may turn that far to either side.
             EXPECT_NEAR(j["max"].get<float>(), 1.7453293f, 1e-5f);
             EXPECT_NEAR(j["min"].get<float>(), -1.7453293f, 1e-5f);
             EXPECT_FLOAT_EQ(s.component("Porte", "RigidBody")["mass"].get<float>(), 30);
         }},
        {"Physique", "Chaîne de 6 maillons", "Maillon 1", [&](const Scene& s) {
             for (int i = 0; i < 6; ++i) {
                 const std::string name = "Maillon " + std::to_string(i + 1);
                 // Links hang 0.5 apart, from 4 above the spawn point for the first down to 1.5
                 // above it for the sixth.
                 at(s, name, {px, py + 4 - 0.5f * float(i), pz});
                 const json& j = s.component(name, "Joint");
                 EXPECT_EQ(j["type"].get<int>(), 4) << name;
                 const uint64_t target = j["target"].get<uint64_t>();
                 if (i == 0) EXPECT_EQ(target, 0u) << "the first hangs from the world";
                 else EXPECT_EQ(s.nameOfUid.at(target), "Maillon " + std::to_string(i)) << name;
                 EXPECT_EQ(s.component(name, "Collider")["shape"], "capsule") << name;
             }
         }},
        {"IA", "Garde (patrouille, poursuite)", "Garde", [&](const Scene& s) {
             at(s, "Garde", {px, py, pz});
             EXPECT_FALSE(s.component("Garde", "NavAgent").is_null());
             // Compares the whole list, so the order of the patrol points counts as well as their
             // names.
             EXPECT_EQ(s.component("Garde", "AiBrain")["patrol"], json({"Passage 1", "Passage 2", "Passage 3"}));
             EXPECT_EQ(s.parentOf("Corps"), "Garde");
             EXPECT_EQ(s.material(s.component("Corps", "MeshRenderer")).value("name", ""), "Garde");
             at(s, "Passage 1", {px + 6, py, pz});
             EXPECT_EQ(s.parentOf("Passage 2"), "");
         }},
        {"IA", "Cible (équipe des joueurs)", "Cible", [&](const Scene& s) {
             EXPECT_FALSE(s.component("Cible", "AiTarget").is_null());
         }},
        {"", "Zone de streaming (niveau)", "Streaming", [&](const Scene& s) {
             EXPECT_FALSE(s.component("Streaming", "StreamingVolume").is_null());
         }},
        {"", "Zone de réverbération", "Réverbération", [&](const Scene& s) {
             EXPECT_FALSE(s.component("Réverbération", "ReverbZone").is_null());
         }},
        {"", "Projecteur (spot)", "Projecteur", [&](const Scene& s) {
             at(s, "Projecteur", {px, py + 2, pz});
             // A quaternion takes half the angle: -60° gives -30°, hence about (-0.5, 0, 0,
             // 0.866).
             const float half = -1.0471976f / 2;
             expectVec(s.component("Projecteur", "Transform")["rotation"], {std::sin(half), 0, 0, std::cos(half)},
                       "turned -60° about X");
             const json& l = s.component("Projecteur", "PointLight");
             EXPECT_TRUE(l.value("shadows", false));
             EXPECT_TRUE(l.contains("spot"));
             EXPECT_FLOAT_EQ(l["intensity"].get<float>(), 120);
             EXPECT_FLOAT_EQ(l["radius"].get<float>(), 25);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::string keys;
        const int frame = chooseKeys(keys, c.submenu, c.row);
        // Starts from the same scene for each case, whatever the previous one left in the file. It
        // follows chooseKeys, which may itself run the editor.
        ASSERT_TRUE(zv::writeTextFile(m_scene, fixture));
        // Duplicates at the first free frame and saves two frames later. For a row without submenu
        // that is Ctrl+D at 7, Ctrl+S at 9 and 12 frames in all; with a submenu, 11, 13 and 16.
        const RunResult made = runEditor(keys + "," + std::to_string(frame) + ":ctrl+d," +
                                             std::to_string(frame + 2) + ":ctrl+s", frame + 5);
        ASSERT_EQ(made.exitCode, 0) << made.log;
        const Scene saved(readJsonFile(m_scene));
        // The chain selects its first link, so its last one is looked for instead, to show that
        // all six were made before the check reads them. The std::string makes this a comparison
        // of text, not of pointers.
        ASSERT_TRUE(saved.has(c.row == std::string("Chaîne de 6 maillons") ? "Maillon 6" : c.selected))
            << zv::readFileToString(m_scene);
        c.check(saved);
        EXPECT_TRUE(saved.has(std::string(c.selected) + " (copie)")) << "selected afterwards";

        ASSERT_TRUE(zv::writeTextFile(m_scene, fixture));
        // Undo gets a run of its own, because the duplicate made above would be a further step on
        // top of the creation.
        const RunResult undone = runEditor(keys + "," + std::to_string(frame) + ":ctrl+z," +
                                               std::to_string(frame + 2) + ":ctrl+s", frame + 5);
        ASSERT_EQ(undone.exitCode, 0) << undone.log;
        EXPECT_EQ(zv::readFileToString(m_scene), fixture) << "one undo step";
    }
}

// Each traced entity's position at each physics step.
std::map<std::string, std::map<int, std::array<float, 3>>> tracedPositions(const std::string& log) {
    std::map<std::string, std::map<int, std::array<float, 3>>> out;
    for (const std::string& line : lines(log)) {
        int step = 0;
        char name[64] = {};
        float x = 0, y = 0, z = 0;
        // %63s leaves room for the terminator in name and stops at a space, so a traced name with
        // a space in it would not match. Lines that do not yield all five values are skipped.
        if (std::sscanf(line.c_str(), "info  Physique : pas %d : %63s à (%f, %f, %f)", &step, name, &x, &y, &z) == 5)
            out[name][step] = {x, y, z};
    }
    return out;
}

// The car and the door made from the menu over the sample's ground, each in
// front of its own camera, then played with a script pushing both along +z.
TEST_F(CreateItemsRun, CarRollsAndDoorSwingsWhenPushedInPlay) {
    json scene = sampleScene();
    // Changes the camera in the captured scene and returns its text. Since scene is read back from
    // the file between the two calls, the second text holds the car as well.
    auto lookFrom = [&](float x) {
        setCamera(scene, {x, 3, 9}, 0, -12);
        return scene.dump(2);
    };
    ASSERT_TRUE(zv::writeTextFile(m_scene, lookFrom(0)));
    std::string keys;
    int frame = chooseKeys(keys, "Physique", "Voiture (4 roues)");
    RunResult r = runEditor(keys + "," + std::to_string(frame) + ":ctrl+s", frame + 3);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    scene = readJsonFile(m_scene);
    ASSERT_TRUE(Scene(scene).has("Voiture")) << scene.dump(1);
    // The door 6 m to the side, clear of the car.
    ASSERT_TRUE(zv::writeTextFile(m_scene, lookFrom(6)));
    // Reuses the menu places found for the car, so no discovery run is made here; the moved camera
    // changes where the door lands, not where the menu is drawn.
    frame = chooseKeys(keys, "Physique", "Porte (charnière)");
    r = runEditor(keys + "," + std::to_string(frame) + ":ctrl+s", frame + 3);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    scene = readJsonFile(m_scene);
    // A copy taken before the pusher is added; it keeps the saved positions that the played run is
    // compared with below.
    const Scene made(scene);
    ASSERT_TRUE(made.has("Voiture") && made.has("Porte")) << scene.dump(1);

    ASSERT_TRUE(zv::writeTextFile(m_project / "assets" / "scripts" / "pousse.lua",
                                  "function update(self)\n"
                                  "  zv.add_force(zv.find('Voiture'), 0, 0, 3000)\n"
                                  "  zv.add_force(zv.find('Porte'), 0, 0, 60)\n"
                                  "end\n"));
    scene["entities"].push_back({{"uid", 990001},
                                 {"name", "Pousseur"},
                                 {"components", {{"Script", {{"path", "scripts/pousse.lua"}}}}}});
    ASSERT_TRUE(zv::writeTextFile(m_scene, scene.dump(2)));
    // Play starts at frame 2, so fewer than 100 steps can be traced; the checks ask for at least
    // 80. The variable names the entities whose positions are logged.
    const RunResult played = runEditor("2:ctrl+p", 100, "ZV_PHYSICS_TRACE=Voiture,Porte");
    ASSERT_EQ(played.exitCode, 0) << played.log;
    EXPECT_FALSE(contains(played.log, "ERREUR")) << played.log;
    const auto traced = tracedPositions(played.log);
    ASSERT_TRUE(traced.count("Voiture") && traced.count("Porte")) << played.log;

    // The car: on the ground (the sample's floor tops out at 0) and rolled along the push.
    const auto& car = traced.at("Voiture");
    ASSERT_GE(car.size(), 80u) << "one step per headless frame";
    // The inner map is ordered by step, so its first and last elements are the earliest and latest
    // traced positions.
    const auto start = car.begin()->second, end = car.rbegin()->second;
    EXPECT_NEAR(start[2], made.component("Voiture", "Transform")["position"][2].get<float>(), 0.05f);
    EXPECT_GT(end[2] - start[2], 1.0f) << "rolled forward";
    EXPECT_NEAR(end[0], start[0], 0.3f) << "straight on";
    EXPECT_GT(end[1], 0.2f) << "held up by its wheels";
    // With the eye at height 3 and pitch -12°, the spawn point is at about 2.17 and the car 1
    // above it, near 3.17, so it has to fall before it can roll.
    EXPECT_LT(end[1], start[1]) << "came down onto the ground";

    // The door: its centre turns about the hinge 0.5 m to its left and stays at its height.
    const auto& door = traced.at("Porte");
    ASSERT_GE(door.size(), 80u);
    const auto closed = door.begin()->second, open = door.rbegin()->second;
    // Half of the door's width of 1, taken from its centre at the first traced step.
    const float hingeX = closed[0] - 0.5f, hingeZ = closed[2];
    EXPECT_GT(open[2] - closed[2], 0.2f) << "swung along the push";
    // A pure slide along +Z would pass the check above but not this one: turned by 30°, the centre
    // is 0.433 and 0.25 from the hinge, still 0.5 away.
    EXPECT_NEAR(std::hypot(open[0] - hingeX, open[2] - hingeZ), 0.5f, 0.05f) << "about its hinge";
    EXPECT_NEAR(open[1], closed[1], 0.05f) << "held by the hinge";
}

}  // namespace
