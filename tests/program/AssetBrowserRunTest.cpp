// The asset browser in the running editor: kinds and hidden files, single and
// double clicks by kind, and files that come and go under it, read back from
// the texts it draws, the saved scene and a stand-in for the desktop's opener.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "core/Files.h"
#include "program/EditorAssetsRun.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;
using nlohmann::json;

class AssetBrowserRun : public EditorAssetsRun {
protected:
    void SetUp() override {
        EditorAssetsRun::SetUp();
        // A saved layout: the browser over the whole window, every row in view.
        ASSERT_TRUE(zv::writeTextFile(m_dir / "zorvan_editor.ini",
                                      "[Window][Ressources]\nPos=0,40\nSize=1600,800\nCollapsed=0\n"));
    }
    // Where the row of an asset path stands, as a click position.
    static std::string rowOf(const RunResult& r, const std::string& assetPath) {
        const auto [x, y] = drawnAt(r, assetPath);
        EXPECT_GE(x, 0) << assetPath << " is not listed";
        return std::to_string(x + 8) + ":" + std::to_string(y + 6);
    }
};

TEST_F(AssetBrowserRun, KindsComeFromTheExtensionAndHiddenFilesAreLeftOut) {
    ZV_NEED_TESTDATA();
    fs::copy_file(zv::test::testDataDir() / "models" / "glTF2" / "BoxTextured-glTF-Binary" / "BoxTextured.glb",
                  m_assets / "Arbre.GLB");
    for (const char* name : {"photo.jpeg", "photo.tga", "photo.bmp", ".brouillon", ".cachée/dedans.png"})
        ASSERT_TRUE(zv::writeTextFile(m_assets / name, "x"));
    const Shot shot = runEditor("", 6);
    ASSERT_EQ(shot.run.exitCode, 0) << shot.run.log;
    const RunResult& r = shot.run;
    EXPECT_TRUE(drawn(r, fs::absolute(m_assets).lexically_normal().string() +
                              " — double-clic : placer / ouvrir / écouter") ||
                drawn(r, m_assets.string() + " — double-clic : placer / ouvrir / écouter"))
        << r.log;
    ASSERT_GE(drawnAt(r, "Arbre.GLB").second, 0) << r.log;
    EXPECT_EQ(drawnAt(r, "◆ Modèle").second, drawnAt(r, "Arbre.GLB").second);
    // Only the sample's picture is an image: its row is the first with that label.
    EXPECT_EQ(drawnAt(r, "▤ Image").second, drawnAt(r, "ui/badge.png").second);
    for (const char* name : {"photo.jpeg", "photo.tga", "photo.bmp"}) EXPECT_TRUE(drawn(r, name)) << name;
    EXPECT_EQ(drawnAt(r, "· Fichier").second, drawnAt(r, "dialogues/garde.zvdialog").second)
        << "the first row of another kind, after the pictures that are not images here";
    EXPECT_FALSE(drawn(r, ".brouillon"));
    EXPECT_FALSE(drawn(r, ".cachée/dedans.png"));
    EXPECT_TRUE(drawn(r, "0.0 Ko") && drawn(r, "10.0 Ko")) << "sizes in kibibytes";
}

TEST_F(AssetBrowserRun, ClicksActByKindAndTheListFollowsTheFolder) {
    ASSERT_TRUE(zv::writeTextFile(m_assets / "prefabs" / "Tonneau.zvprefab", R"({"materials": [], "entities": [
 {"name": "Tonneau", "uid": 5001, "parent": 0, "components": {"Transform": {"position": [0, 0, 0]},
  "MeshRenderer": {"mesh": "Cylindre"}}},
 {"name": "Couvercle", "uid": 5002, "parent": 5001, "components": {"Transform": {"position": [0, 1, 0]}}}]})"));
    ASSERT_TRUE(zv::writeTextFile(m_assets / "Arbre.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    // The desktop's opener stands in: it writes down its arguments, takes a
    // listed file away and brings a new one, as another program would.
    const fs::path record = m_dir / "ouvert.txt";
    const fs::path bin = m_dir / "opener";
    fs::create_directories(bin);
    ASSERT_TRUE(zv::writeTextFile(
        bin / "xdg-open",
        "#!/bin/sh\nrm " + quote((m_assets / "ui" / "badge.png").string()) + "\necho '-- nouveau' > " +
            quote((m_assets / "scripts" / "nouveau.lua").string()) + "\nprintf '%s|' \"$#\" \"$@\" > " +
            quote(record.string() + ".tmp") + "\nmv " + quote(record.string() + ".tmp") + " " + quote(record.string()) + "\n"));
    ::chmod((bin / "xdg-open").c_str(), 0755);

    const Shot layout = runEditor("", 6);
    ASSERT_EQ(layout.run.exitCode, 0) << layout.run.log;
    const std::string model = rowOf(layout.run, "Arbre.obj"), prefab = rowOf(layout.run, "prefabs/Tonneau.zvprefab"),
                      script = rowOf(layout.run, "scripts/tourne.lua"), scene = rowOf(layout.run, "scenes/demo.zvscene");
    const fs::path placed = m_dir / "place.zvscene", deleted = m_dir / "efface.zvscene";
    const std::string keys = "8:click:" + model + ",12:click:" + prefab + ",14:click:" + prefab +
                             ",18:ctrl+shift+s,20:delete,22:ctrl+shift+s,26:click:" + script + ",28:click:" + script +
                             ",190:click:" + scene + ",192:click:" + scene;
    const Shot shot = runEditor(keys, 200, saveDialogAnswering({placed, deleted}) + " PATH=" + quote(bin.string()) + ":\"$PATH\"");
    ASSERT_EQ(shot.run.exitCode, 0) << shot.run.log;
    const RunResult& r = shot.run;

    const json afterPrefab = readJson(placed);
    ASSERT_TRUE(afterPrefab.is_object()) << r.log;
    EXPECT_EQ(entity(afterPrefab, "Arbre"), nullptr) << "a single click places nothing";
    const json* barrel = entity(afterPrefab, "Tonneau");
    ASSERT_NE(barrel, nullptr) << afterPrefab.dump(1);
    // 5 units along the camera's view, 45 degrees down from (0, 10, 10).
    const json& p = (*barrel)["components"]["Transform"]["position"];
    EXPECT_NEAR(p[0].get<float>(), 0.0f, 1e-3f);
    EXPECT_NEAR(p[1].get<float>(), 10.0f - 5.0f * 0.70710678f, 1e-3f);
    EXPECT_NEAR(p[2].get<float>(), 10.0f - 5.0f * 0.70710678f, 1e-3f);
    EXPECT_NE(entity(afterPrefab, "Couvercle"), nullptr);
    const json afterDelete = readJson(deleted);
    EXPECT_EQ(entity(afterDelete, "Tonneau"), nullptr) << "the prefab's root was the selection";
    EXPECT_EQ(entity(afterDelete, "Couvercle"), nullptr);

    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(zv::readFileToString(record), "1|" + (m_assets / "scripts" / "tourne.lua").string() + "|")
        << "the script's path, one argument";
    EXPECT_TRUE(drawn(r, "—")) << "the vanished file's size";
    EXPECT_TRUE(drawn(r, "scripts/nouveau.lua")) << "a new file listed without \"Actualiser\"";
    EXPECT_EQ(countOf(r.log, "Éditeur : "), 0u) << r.log;
    EXPECT_TRUE(contains(r.log, "Scène ouverte : " + (m_assets / "scenes" / "demo.zvscene").string())) << r.log;
}

}  // namespace
