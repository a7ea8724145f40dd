// Files dropped on the running editor, replayed by the test hook with the
// pointer at a known place over the ground: what the asset folder and the saved
// scene hold afterwards, and that one undo per imported file gives back the
// scene byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/AudioTestSupport.h"
#include "core/Files.h"
#include "program/EditorAssetsRun.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;
using nlohmann::json;

// Gives these cases a suite name of their own; the asset folder, the outside folder, the scene
// file and the editor launch used below all come from the base fixture.
class DropImportRun : public EditorAssetsRun {};

// The saved position of an entity, or NaNs when it is missing.
std::array<float, 3> positionOf(const json& scene, const std::string& name) {
    // Qualified because this is a free function outside the fixture; a null result means the scene
    // has no entity of that name.
    const json* e = EditorAssetsRun::entity(scene, name);
    // A difference with NaN is never within a tolerance, so a missing entity fails expectNear on
    // all three axes instead of passing for a position near the origin.
    if (!e) return {NAN, NAN, NAN};
    // Lookups on a const json need the key to exist, so the entity found must have been saved with
    // a Transform holding a three-number position.
    const json& p = (*e)["components"]["Transform"]["position"];
    return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
}

void expectNear(std::array<float, 3> a, std::array<float, 3> b) {
    // EXPECT rather than ASSERT, so one wrong axis does not hide the others. The 0.02 leaves room
    // for the rounding of kPointedX and of the projected ray.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[size_t(i)], b[size_t(i)], 0.02f) << "axis " << i;
}

// Drops come with the pointer halfway to the right edge, on the middle line:
// its ray leaves the camera at x = 0.5 tan 30° (16 / 9) per unit ahead and
// meets the ground 10 / sin 45° units ahead, at x = 7.258.
constexpr const char* kPointer = "1200:450";
// 0.5 x 0.57735 x 1.77778 gives 0.5132 sideways per unit ahead, and 14.142 units ahead give
// 7.2577. The middle line adds no offset in z, hence the 0 expected there.
constexpr float kPointedX = 7.2577f;

// Each case is one editor run that saves twice: once with the drops applied, once after the undos.
// The first save goes to the case's own check, the second must equal the fixture's bytes.
TEST_F(DropImportRun, DroppedFilesLandInTheProjectAndUndoGivesTheSceneBack) {
    ZV_NEED_TESTDATA();
    const fs::path models = zv::test::testDataDir() / "models";
    const fs::path image = kSample / "assets" / "ui" / "badge.png";
    const std::string pngBytes = zv::readFileToString(image);
    // Read once before the editor runs: the loop writes it back before each case, and its first 90
    // bytes serve as the truncated scene.
    const std::string sceneBytes = zv::readFileToString(m_scene);
    const std::string wav = zv::test::wavBytes(4800, 48000, 1, zv::test::sine(440, 48000));
    const std::string flac = zv::test::flacBytes(4800, 48000, 1, zv::test::sine(440, 48000));
    // The first save dialog of a run is answered with the first path, the second with the other,
    // so their order here follows the order of the two save shortcuts.
    const fs::path after = m_dir / "apres.zvscene", undone = m_dir / "annule.zvscene";

    // Names at the asset root before anything is dropped, for the "...obj" case to compare with.
    // They are sorted because a directory iterator gives no fixed order.
    std::vector<std::string> topBefore;
    for (const fs::directory_entry& e : fs::directory_iterator(m_assets))
        if (e.path().filename() != ".cache") topBefore.push_back(e.path().filename().string());
    // The one entry a model import is allowed to add at the root.
    topBefore.push_back("import");
    std::sort(topBefore.begin(), topBefore.end());

    // The fixture as the editor writes it.
    const fs::path base = m_dir / "base.zvscene";
    // Undo is compared with this save and not with sceneBytes, as the editor's own formatting may
    // differ from the source file's while the scene is the same.
    ASSERT_EQ(runEditor("3:ctrl+shift+s", 6, saveDialogAnswering({base})).run.exitCode, 0);
    const std::string fixture = zv::readFileToString(base);
    ASSERT_FALSE(fixture.empty());

    // Returns the path it wrote, so that a case can create a file and list it as a drop in one
    // expression.
    auto put = [&](const fs::path& file, const std::string& bytes) {
        EXPECT_TRUE(zv::writeTextFile(file, bytes));
        return file;
    };
    // The drops are a function and not a ready list: the loop empties the outside and import
    // folders before each case, so the files may only be created after that, when the case's turn
    // comes.
    struct Case {
        const char* what;
        std::function<std::vector<std::vector<fs::path>>()> drops;  // one group per frame, two frames apart
        bool selectCube;
        // Counts the files accepted, not those dropped: a skipped folder or a refused file adds
        // nothing. A folder followed by a good image is two drops but one undo.
        int undos;  // the undo steps that lead back to the fixture
        std::function<void(const RunResult&, const json& after)> check;
        // Cases that leave it out press nothing more. When it is set, the comparison after the
        // undos is skipped.
        const char* keysAfter = "";  // pressed once the drops are in
    };
    // The hint is longer than the toolbar's room: only its start shows.
    auto hintShown = [](const RunResult& r) {
        return drawnAt(r, "Texture importée (sélectionnez un objet puis", false).first >= 0;
    };
    const Case cases[] = {
        {"an outside model is copied with its folder, placed under the pointer and selected",
         [&] {
             // Renamed on the way out with a capital extension: the import has to recognise ".FBX"
             // and keep its case, while "Robot" names both the folder and the entity.
             fs::copy_file(models / "FBX" / "box.fbx", m_outside / "Robot.FBX");
             return std::vector<std::vector<fs::path>>{{m_outside / "Robot.FBX"}};
         },
         false, 1,
         [&](const RunResult& r, const json& scene) {
             EXPECT_EQ(zv::readFileToString(m_assets / "import" / "Robot" / "Robot.FBX"),
                       zv::readFileToString(models / "FBX" / "box.fbx"));
             EXPECT_TRUE(drawn(r, "Modèle importé : import/Robot/Robot.FBX")) << r.log;
             expectNear(positionOf(scene, "Robot"), {kPointedX, 0, 0});
         }},
        {"an image with nothing selected is only copied",
         [&] { return std::vector<std::vector<fs::path>>{{put(m_outside / "Pierre.png", pngBytes)}}; }, false, 1,
         [&](const RunResult& r, const json&) {
             EXPECT_EQ(zv::readFileToString(m_assets / "textures" / "Pierre.png"), pngBytes);
             EXPECT_TRUE(hintShown(r)) << r.log;
         }},
        {"the same image twice on the selected cube makes two new materials, the shared one stays",
         [&] {
             // The same path goes in two groups, at frames 6 and 8, so the second drop finds
             // textures/Pierre.png already there with identical bytes and must reuse it, not
             // number a second copy.
             const fs::path file = put(m_outside / "Pierre.png", pngBytes);
             return std::vector<std::vector<fs::path>>{{file}, {file}};
         },
         true, 2,
         [&](const RunResult& r, const json& scene) {
             EXPECT_TRUE(drawn(r, "Texture appliquée : textures/Pierre.png")) << r.log;
             EXPECT_FALSE(fs::exists(m_assets / "textures" / "Pierre-2.png"));
             const json* cube = entity(scene, "Cube");
             const json* crate = entity(scene, "Caisse");
             // An ASSERT inside a check leaves only that lambda; the loop then goes on to the undo
             // comparison of the same case.
             ASSERT_TRUE(cube && crate);
             const json id = (*cube)["components"]["MeshRenderer"]["material"];
             const json shared = (*crate)["components"]["MeshRenderer"]["material"];
             // The other crate still points at the shared material, so a differing id shows that
             // the cube was moved to a new one and the shared one was not edited in place.
             EXPECT_NE(id, shared);
             const json* made = material(scene, id);
             const json* kept = material(scene, shared);
             ASSERT_TRUE(made && kept) << scene.dump(1);
             EXPECT_EQ(made->value("name", ""), "Pierre");
             // White, so that the texture's colours are not tinted by the colour of the material
             // it was copied from.
             EXPECT_EQ((*made)["baseColor"], json::parse("[1.0, 1.0, 1.0, 1.0]"));
             EXPECT_EQ(made->value("textures", json::object()).value("baseColor", ""), "textures/Pierre.png");
             EXPECT_FLOAT_EQ(made->value("roughness", 0.0f), 0.7f) << "a copy of the cube's material";
             EXPECT_EQ(kept->value("name", ""), "Bois");
             EXPECT_FALSE(kept->contains("textures"));
         }},
        {"a .flac and a .wav become sound entities 1 m above the pointed point",
         [&] {
             return std::vector<std::vector<fs::path>>{{put(m_outside / "Cloche.flac", flac)},
                                                       {put(m_outside / "Pas.wav", wav)}};
         },
         false, 2,
         [&](const RunResult& r, const json& scene) {
             EXPECT_TRUE(drawn(r, "Son importé : sons/Pas.wav")) << r.log;
             for (const char* name : {"Cloche", "Pas"}) {
                 SCOPED_TRACE(name);
                 // The same x and z as a dropped model, but y is 1 where the model has 0.
                 expectNear(positionOf(scene, name), {kPointedX, 1, 0});
                 const json* e = entity(scene, name);
                 ASSERT_TRUE(e);
                 // The first letter picks the extension: "Cloche" gives sons/Cloche.flac and "Pas"
                 // gives sons/Pas.wav.
                 EXPECT_EQ((*e)["components"]["AudioSource"]["clip"],
                           std::string("sons/") + name + (name[0] == 'C' ? ".flac" : ".wav"));
             }
         }},
        {"a prefab is only copied, an asset already inside is not copied again",
         [&] {
             return std::vector<std::vector<fs::path>>{{put(m_outside / "Ennemi.zvprefab", "{}")},
                                                       {m_assets / "ui" / "badge.png"}};
         },
         false, 2,
         [&](const RunResult& r, const json&) {
             EXPECT_TRUE(drawn(r, "Fichier copié dans les ressources : import/Ennemi.zvprefab")) << r.log;
             EXPECT_TRUE(fs::exists(m_assets / "import" / "Ennemi.zvprefab"));
             EXPECT_TRUE(hintShown(r)) << r.log;
             // The badge was dropped from assets/ui, so it keeps that path; a copy in textures
             // would mean it was taken for an outside file.
             EXPECT_FALSE(fs::exists(m_assets / "textures" / "badge.png"));
         }},
        {"an outside file of a taken name gets a free one; a folder is skipped",
         [&] {
             // Text instead of an image, so an overwrite would show at once. Its bytes differ from
             // the dropped file's, which is what calls for the name Pierre-2.png here and not when
             // the same image is dropped twice.
             put(m_assets / "textures" / "Pierre.png", "l'ancienne");
             // A directory with an image's extension: the name alone would let it through.
             fs::create_directories(m_outside / "dossier.png");
             return std::vector<std::vector<fs::path>>{{m_outside / "dossier.png"},
                                                       {put(m_outside / "Pierre.png", pngBytes)}};
         },
         false, 1,
         [&](const RunResult& r, const json&) {
             EXPECT_EQ(zv::readFileToString(m_assets / "textures" / "Pierre.png"), "l'ancienne");
             EXPECT_EQ(zv::readFileToString(m_assets / "textures" / "Pierre-2.png"), pngBytes);
             EXPECT_TRUE(hintShown(r)) << r.log;
             EXPECT_FALSE(fs::exists(m_assets / "textures" / "dossier.png"));
         }},
        {"damaged models leave no copy and change nothing",
         [&] {
             return std::vector<std::vector<fs::path>>{{models / "invalid" / "malformed.obj"},
                                                       {models / "invalid" / "empty.obj"}};
         },
         true, 0,
         [&](const RunResult& r, const json& scene) {
             // The status shows one message, the last drop's, so the earlier refusal is looked for
             // in the whole log. The same holds for the other cases with several refusals.
             EXPECT_TRUE(drawn(r, "Import impossible : empty.obj (modèle illisible)")) << r.log;
             EXPECT_TRUE(contains(r.log, "Import impossible : malformed.obj (modèle illisible)")) << r.log;
             EXPECT_FALSE(fs::exists(m_assets / "import")) << "the copies and the folders made for them are gone";
             // The cube and the crate, with no half-made entity beside them.
             EXPECT_EQ(scene["entities"].size(), 2u);
         }},
        {"a model named \"...obj\" goes to a plain folder with the files it names, not the image beside it",
         [&] {
             for (const char* f : {"spider.mtl", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg",
                                   "wal67ar_small.jpg", "wal69ar_small.jpg"})
                 fs::copy_file(models / "OBJ" / f, m_outside / f);
             // std::filesystem splits "...obj" into the stem ".." and the extension ".obj". Taken
             // as a folder name, import/.. would be the asset root itself, so the import is
             // expected to fall back to "modele" for both folder and file.
             fs::copy_file(models / "OBJ" / "spider.obj", m_outside / "...obj");
             { std::ofstream(m_outside / "photo.png", std::ios::binary).put('\0'); }
             // The block above closes the stream first, so the file exists with its one byte
             // flushed before it is stretched to 50 x 1,048,576 = 52,428,800 bytes. No material
             // names it, so it must stay behind.
             fs::resize_file(m_outside / "photo.png", 50u << 20);
             return std::vector<std::vector<fs::path>>{{m_outside / "...obj"}};
         },
         false, 1,
         [&](const RunResult& r, const json& scene) {
             EXPECT_TRUE(drawn(r, "Modèle importé : import/modele/modele.obj")) << r.log;
             EXPECT_NE(entity(scene, "modele"), nullptr);
             std::vector<std::string> top, copied;
             // The texture cache is the engine's own.
             for (const fs::directory_entry& e : fs::directory_iterator(m_assets))
                 if (e.path().filename() != ".cache") top.push_back(e.path().filename().string());
             // Paths relative to the import folder with forward slashes compare the same on every
             // platform; directories are listed too, which is why "modele" itself is expected.
             for (const fs::directory_entry& e : fs::recursive_directory_iterator(m_assets / "import"))
                 copied.push_back(e.path().lexically_relative(m_assets / "import").generic_string());
             std::sort(top.begin(), top.end());
             std::sort(copied.begin(), copied.end());
             EXPECT_EQ(top, topBefore) << "nothing at the asset root but the import folder";
             // In byte order, as the sort leaves it: the capital in SpiderTex.jpg comes before the
             // lower-case names.
             EXPECT_EQ(copied, (std::vector<std::string>{"modele", "modele/SpiderTex.jpg", "modele/drkwood2.jpg",
                                                         "modele/engineflare1.jpg", "modele/modele.obj",
                                                         "modele/spider.mtl", "modele/wal67ar_small.jpg",
                                                         "modele/wal69ar_small.jpg"}));
         }},
        {"a sound, a folder and a missing file the import refuses say so and make nothing",
         [&] {
             // Like the folder named as an image, but with a sound's extension, and refused aloud
             // with its reason.
             fs::create_directories(m_outside / "dossier.wav");
             return std::vector<std::vector<fs::path>>{{put(m_outside / "Bruit.wav", "RIFF\x13\x7f\x02WAVEfmt \x01\xff")},
                                                       {put(m_outside / "Cloche.flac", "pas un son")},
                                                       {m_outside / "dossier.wav"},
                                                       {m_outside / "absent.png"}};
         },
         false, 0,
         [&](const RunResult& r, const json& scene) {
             // The text stops at the parenthesis because the reason that follows is not part of
             // what is checked.
             EXPECT_TRUE(contains(r.log, "Import impossible : Bruit.wav (")) << r.log;
             EXPECT_TRUE(contains(r.log, "Import impossible : Cloche.flac (")) << r.log;
             EXPECT_TRUE(contains(r.log, "Import impossible : dossier.wav (dossier)")) << r.log;
             EXPECT_TRUE(drawn(r, "Import impossible : absent.png (introuvable)")) << r.log;
             EXPECT_EQ(entity(scene, "Bruit"), nullptr);
             EXPECT_EQ(entity(scene, "Cloche"), nullptr);
             // The loop removed this folder before the run, so finding it again would mean a
             // refused sound had left something behind.
             EXPECT_FALSE(fs::exists(m_assets / "sons"));
         }},
        {"a truncated scene leaves the open scene and its history",
         [&] {
             // The good sound goes first, so there is an entity and an undo step to lose if the
             // broken scene replaced the open one.
             return std::vector<std::vector<fs::path>>{{put(m_outside / "Cloche.wav", wav)},
                                                       {put(m_outside / "casse.zvscene", sceneBytes.substr(0, 90))}};
         },
         false, 1,
         [&](const RunResult& r, const json& scene) {
             EXPECT_TRUE(contains(r.log, "Scène illisible (JSON invalide)")) << r.log;
             EXPECT_TRUE(drawn(r, "Import impossible : casse.zvscene (scène illisible)")) << r.log;
             EXPECT_FALSE(fs::exists(m_assets / "import" / "casse.zvscene")) << "its copy is gone";
             EXPECT_NE(entity(scene, "Cloche"), nullptr) << "the open scene stays";
             EXPECT_TRUE(drawn(r, "essai.zvscene")) << "its name in the toolbar";
         }},
        {"a truncated image is refused: no copy, the selection keeps its material",
         [&] { return std::vector<std::vector<fs::path>>{{put(m_outside / "Tronquee.png", pngBytes.substr(0, 60))}}; },
         true, 0,
         [&](const RunResult& r, const json& scene) {
             // Sixty bytes still hold the PNG signature (8) and the whole header chunk (25), so
             // the type and size can be read and only decoding the pixels reveals the damage.
             EXPECT_TRUE(drawn(r, "Import impossible : Tronquee.png (image illisible)")) << r.log;
             EXPECT_FALSE(fs::exists(m_assets / "textures"));
             const json* cube = entity(scene, "Cube");
             ASSERT_TRUE(cube);
             const json* kept = material(scene, (*cube)["components"]["MeshRenderer"]["material"]);
             ASSERT_TRUE(kept);
             EXPECT_EQ(kept->value("name", ""), "Bois");
         }},
        {"three files at once: each selected in turn, the last one's status shown",
         [&] {
             // One group, so all three drops fall on frame 6 in this order, unlike the cases that
             // space them two frames apart.
             return std::vector<std::vector<fs::path>>{{put(m_outside / "Un.wav", wav),
                                                        put(m_outside / "Deux.zvprefab", "{}"),
                                                        put(m_outside / "Trois.wav", wav)}};
         },
         false, 3,
         [&](const RunResult& r, const json& scene) {
             EXPECT_TRUE(drawn(r, "Son importé : sons/Trois.wav")) << r.log;
             EXPECT_FALSE(drawn(r, "Son importé : sons/Un.wav"));
             EXPECT_NE(entity(scene, "Un"), nullptr);
             // Delete is pressed at frame 8, after the drops and before the first save. With Un
             // still there and Trois gone, the selection was the last file's entity alone.
             EXPECT_EQ(entity(scene, "Trois"), nullptr) << "Delete took the selection: the last one";
         },
         "delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several checks expect these folders to be absent or a name to be free, which only holds
        // if nothing is left from the case before.
        fs::remove_all(m_assets / "import");
        fs::remove_all(m_assets / "sons");
        fs::remove_all(m_assets / "textures");
        fs::remove_all(m_outside);
        fs::create_directories(m_outside);
        // Without this a run that failed to save would be judged on the previous case's files.
        fs::remove(after);
        fs::remove(undone);
        ASSERT_TRUE(zv::writeTextFile(m_scene, sceneBytes));

        // The click at frame 3 is what selects the cube; cases without it start with nothing
        // selected.
        std::string keys = c.selectCube ? std::string("3:click:") + kMiddle + "," : std::string();
        // After the click, which leaves the pointer in the middle, and one frame before the first
        // drop, which takes its place from the pointer.
        keys += std::string("5:move:") + kPointer;
        int frame = 6;
        for (const auto& group : c.drops()) {
            for (const fs::path& file : group) keys += "," + std::to_string(frame) + ":drop:" + file.string();
            frame += 2;
        }
        if (*c.keysAfter) keys += "," + std::to_string(frame++) + ":" + c.keysAfter;
        // With one drop group and one undo, frame is 8 here: the first save is at 10, the undo at
        // 12, afterUndo is 13, the second save is at 15 and the run lasts 18 frames. Each further
        // undo moves the end by two.
        const int afterUndo = frame + 3 + 2 * c.undos;
        keys += "," + std::to_string(frame + 2) + ":ctrl+shift+s";
        for (int i = 0; i < c.undos; ++i) keys += "," + std::to_string(frame + 4 + 2 * i) + ":ctrl+z";
        keys += "," + std::to_string(afterUndo + 2) + ":ctrl+shift+s";
        const Shot shot = runEditor(keys, afterUndo + 5, saveDialogAnswering({after, undone}));
        ASSERT_EQ(shot.run.exitCode, 0) << shot.run.log;
        const json saved = readJson(after);
        // Stops the whole test, since a check indexing a scene that was never saved would have
        // nothing to read.
        ASSERT_TRUE(saved.is_object()) << shot.run.log;
        c.check(shot.run, saved);
        if (*c.keysAfter) continue;  // the key changed the scene past what undo covers
        // Byte for byte, so a leftover material or a changed entity order fails as surely as a
        // leftover entity. With no undos it shows that a refused import left the scene untouched.
        EXPECT_EQ(zv::readFileToString(undone), fixture) << "one undo per imported file";
    }
}

}  // namespace
