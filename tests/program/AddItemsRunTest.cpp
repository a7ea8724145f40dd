// The feature rows of the inspector's "Ajouter un composant" popup in the real
// executable: chosen one after another on one entity, each read back from the
// saved scene and undone in one step; a row whose component is there is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ecs/AudioComponents.h"
#include "ecs/GameplayComponents.h"
#include "ecs/NetworkComponent.h"
#include "ecs/PhysicsComponents.h"
#include "ecs/RenderComponents.h"
#include "ecs/UiComponents.h"
#include "program/EditorMenuRun.h"
#include "render/Material.h"
#include "scene/Codecs.h"

namespace zv::testing {
namespace {

using nlohmann::json;

// A component as the scene file holds it with every field at its type's default.
template <typename T>
json saved(void (*write)(const T&, json&)) {
    json j;
    write(T{}, j);
    return j;
}

struct Row {
    const char* label;
    const char* key;  // in the entity's "components"
    json defaults;
};

const std::vector<Row>& rows() {
    using namespace zv::serial;
    static const std::vector<Row> table = {
        {"Agent de navigation", "NavAgent", saved(writeNavAgent)},
        {"Réseau (multijoueur)", "Network", saved(writeNetwork)},
        {"Sonde de reflets", "ReflectionProbe", saved(writeReflectionProbe)},
        {"Interface au-dessus de l'objet", "UiWorld", saved(writeUiWorld)},
        {"Écran d'interface (HUD)", "UiScreen", saved(writeUiScreen)},
        {"Zone de réverbération", "ReverbZone", saved(writeReverbZone)},
        {"IA (cerveau)", "AiBrain", saved(writeAiBrain)},
        {"Cible pour l'IA", "AiTarget", saved(writeAiTarget)},
        {"Zone de streaming", "StreamingVolume", saved(writeStreamingVolume)},
        {"Articulation", "Joint", saved(writeJoint)},
        {"Véhicule (4 roues)", "Vehicle", saved(writeVehicle)},
        {"Poupée de chiffon", "Ragdoll", saved(writeRagdoll)},
        {"Décalcomanie", "Decal", saved(writeDecal)},  // its material checked apart
    };
    return table;
}

json entityNamed(const json& scene, const std::string& name) {
    for (const json& e : scene["entities"])
        if (e.value("name", "") == name) return e;
    return {};
}

class AddItemsRun : public EditorMenuRun {
protected:
    // "Objet" with nothing but its place, and "Tache", a decal whose material
    // is already named "Décalcomanie".
    void SetUp() override {
        EditorMenuRun::SetUp();
        // The inspector tall on the right, above the windows folded along the
        // bottom: once scrolled to its end its button and popup stand clear.
        placeWindow("Hiérarchie", 10, 30, 300, 300);
        placeWindow("Inspecteur", 1000, 30, 590, 810);
        json scene = sampleScene();
        scene["materials"] = {{{"id", 555}, {"name", "Décalcomanie"}, {"baseColor", {0.25, 0.2, 0.15, 0.9}}}};
        scene["entities"] = {
            {{"uid", 7}, {"name", "Objet"}, {"components", {{"Transform", {{"position", {0, 1, 0}}}}}}},
            {{"uid", 8},
             {"name", "Tache"},
             {"components", {{"Transform", {{"position", {3, 0, 0}}}}, {"Decal", {{"material", 555}}}}}}};
        ASSERT_TRUE(zv::writeTextFile(m_scene, scene.dump(2)));
        // Twice: the first save writes the scene the engine's way, the second keeps it.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(runEditor("2:ctrl+s", 4).exitCode, 0);
        const RunResult shown = runEditor("", 3);
        const Place row = textAt(shown.log, "Objet");
        ASSERT_GE(row.first, 0) << shown.log;
        m_select = eventAt(2, "click", row);
    }

    // The places of the popup opened on "Objet" as the scene file now stands:
    // its first row, the last of the inspector's own rows, and the pitch.
    struct Popup {
        std::string keys;  // the keys opening it; it shows from frame 11
        Place first, last;
        int pitch = 0;
        RunResult run;
        Place row(int index) const { return {first.first, first.second + index * pitch}; }
    };
    Popup openPopup() {
        Popup p;
        // Selected, then the inspector scrolled to its end, where its button is.
        const std::string scrolled = m_select + ",5:move:1300:400,6:wheel:-100,7:wheel:-100";
        Shot before;
        before.run = runEditor(scrolled, 10, "", m_dir / "defile.png");
        before.load(m_dir / "defile.png");
        EXPECT_TRUE(before.ok) << before.run.log;
        Place button = textAt(before.run.log, "Ajouter un composant");
        EXPECT_GE(button.first, 0) << before.run.log;
        // The log keeps where the button was first drawn, which the scrolling
        // may have moved on from. Its text is light: when the rows under its
        // first place are dark, it stands higher, its text the first light
        // rows met going up (the texts above are grey or further away).
        auto lightRow = [&](int y) {
            for (int x = button.first; x < button.first + 150 && x < before.w; ++x)
                if (y >= 0 && y < before.h && luma(before, x, y) > 200) return true;
            return false;
        };
        auto lightRows = [&](int from, int to) {
            for (int y = from; y < to; ++y)
                if (lightRow(y)) return true;
            return false;
        };
        if (before.ok && button.first >= 0 && !lightRows(button.second, button.second + 14)) {
            int y = button.second;
            while (y > button.second - 40 && !lightRow(y)) --y;
            while (y > button.second - 40 && lightRow(y - 1)) --y;
            button.second = y - 3;
        }
        p.keys = scrolled + "," + eventAt(9, "click", button);
        p.run = runEditor(p.keys, 14);
        p.first = textAt(p.run.log, "Rendu de maillage");
        p.last = textAt(p.run.log, "Cinématique");
        p.pitch = (p.last.second - p.first.second) / 9;
        EXPECT_GT(p.pitch, 10) << p.run.log;
        EXPECT_EQ(p.last.first, p.first.first) << p.run.log;
        return p;
    }

    std::string m_select;
};

TEST_F(AddItemsRun, EachRowAddsItsComponentWithItsDefaultsAndLeavesWhileItIsThere) {
    const std::vector<Row>& table = rows();
    // All offered at first, in order after the inspector's own rows.
    const Popup all = openPopup();
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(textAt(all.run.log, table[i].label), all.row(10 + int(i))) << table[i].label;
    }

    // Chosen one after another: the first row after the inspector's own is
    // always the next of the table, as every earlier one is gone.
    std::string file = zv::readFileToString(m_scene);
    for (const Row& row : table) {
        SCOPED_TRACE(row.label);
        const Popup popup = openPopup();
        EXPECT_EQ(textAt(popup.run.log, row.label), popup.row(10)) << "the first row offered";
        const std::string choose = popup.keys + "," + eventAt(13, "click", popup.row(10));

        // One undo step, shown on a plain row and on the one that makes a material.
        if (&row == &table.front() || &row == &table.back()) {
            const RunResult undone = runEditor(choose + ",16:ctrl+z,18:ctrl+s", 21);
            ASSERT_EQ(undone.exitCode, 0) << undone.log;
            EXPECT_EQ(zv::readFileToString(m_scene), file) << "one undo step";
        }

        const RunResult added = runEditor(choose + ",16:ctrl+s", 19);
        ASSERT_EQ(added.exitCode, 0) << added.log;
        const json before = json::parse(file), after = readJsonFile(m_scene);
        const json object = entityNamed(after, "Objet");
        ASSERT_TRUE(object.contains("components") && object["components"].contains(row.key))
            << zv::readFileToString(m_scene);
        json component = object["components"][row.key];
        if (std::string(row.key) == "Decal") {
            // A material of its own, named as the row, every other field at its default.
            const uint64_t id = component.value("material", uint64_t(0));
            json mine;
            int named = 0;
            for (const json& m : after["materials"]) {
                if (m.value("id", uint64_t(0)) == id) mine = m;
                named += m.value("name", "") == "Décalcomanie";
            }
            ASSERT_TRUE(mine.is_object()) << after["materials"].dump(1);
            EXPECT_NE(id, entityNamed(after, "Tache")["components"]["Decal"].value("material", uint64_t(0)));
            EXPECT_EQ(named, 2) << "beside the same-named one";
            const Material fresh;
            EXPECT_EQ(mine.value("name", ""), "Décalcomanie");
            EXPECT_EQ(mine["baseColor"], json({fresh.baseColor.x, fresh.baseColor.y, fresh.baseColor.z, fresh.baseColor.w}));
            EXPECT_FLOAT_EQ(mine.value("roughness", -1.0f), fresh.roughness);
            EXPECT_FLOAT_EQ(mine.value("metallic", -1.0f), fresh.metallic);
            EXPECT_EQ(mine.value("transparent", true), fresh.transparent);
            component["material"] = row.defaults["material"];
        }
        EXPECT_EQ(component, row.defaults) << "with its defaults";
        // Nothing else moved: the same entity without the new component, the same others.
        json rest = object;
        rest["components"].erase(row.key);
        EXPECT_EQ(rest, entityNamed(before, "Objet"));
        EXPECT_EQ(entityNamed(after, "Tache"), entityNamed(before, "Tache"));
        file = zv::readFileToString(m_scene);
    }

    // Every component there: the popup ends with the inspector's own rows, and
    // a click where a feature row would be adds nothing. (Saved once first: a
    // new run numbers the materials in the order the file lists them.)
    ASSERT_EQ(runEditor("2:ctrl+s", 4).exitCode, 0);
    file = zv::readFileToString(m_scene);
    const Popup none = openPopup();
    for (const Row& row : table) EXPECT_NE(textAt(none.run.log, row.label), none.row(10)) << row.label;
    const RunResult clicked = runEditor(none.keys + "," + eventAt(13, "click", none.row(10)) + ",16:ctrl+s", 19);
    ASSERT_EQ(clicked.exitCode, 0) << clicked.log;
    EXPECT_EQ(zv::readFileToString(m_scene), file) << "no second decal, nor any other";
}

}  // namespace
}  // namespace zv::testing
