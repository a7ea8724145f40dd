// The asset browser and the drop import over a headless Engine: files dropped
// on the window and rows double-clicked, read back from the scene, the asset
// folder and the texts the window draws.
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <sys/stat.h>

#include "assets/AssetManager.h"
#include "assets/Image.h"
#include "audio/AudioTestSupport.h"
#include "core/Files.h"
#include "ecs/AudioComponents.h"
#include "ecs/CoreComponents.h"
#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "game/DrawnTexts.h"
#include "platform/Window.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "runtime/EngineContexts.h"
#include "runtime/EngineTestSupport.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// One triangle, enough for a model that loads; faces count vertices from 1.
constexpr const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
constexpr const char* kHint = "Texture importée (sélectionnez un objet puis choisissez-la dans son matériau) : ";

// A real 2×2 picture (the import decodes what it copies); shade tells two apart.
std::string imageBytes(unsigned char shade) {
    // Four RGBA pixels; shade sits in the first three, so two shades give different bytes and the
    // import cannot take one picture for the other.
    const unsigned char rgba[16] = {shade, 10, 20, 255, 30, shade, 50, 255, 60, 70, shade, 255, 90, 100, 110, 255};
    const std::vector<unsigned char> png = encodePng(2, 2, rgba);
    return std::string(png.begin(), png.end());
}
// A tenth of a second of a real sound, in the file's own format.
std::string soundBytes(const std::string& file) {
    const bool flac = fs::path(file).extension() == ".flac";
    return flac ? test::flacBytes(4800, 48000, 1, test::sine(440, 48000))
                : test::wavBytes(4800, 48000, 1, test::sine(440, 48000));
}

// One engine and one asset root serve the whole suite; SetUp empties the folders the tests write
// to and resets the editor state they read. A test changes the input, the dropped files or
// frameDt, runs frame(), then looks at texts, the status or the world.
class EditorAssets : public test::EngineFixture {
public:
    // The engine of the other editor tests, on a display large enough for the browser's rows.
    static void SetUpTestSuite() {
        // The process id keeps test processes running side by side out of each other's folder.
        s_root = fs::temp_directory_path() / ("zv_assets_" + std::to_string(::getpid()));
        fs::remove_all(s_root);
        fs::create_directories(s_root);
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;
        config.width = 1024;
        config.height = 768;
        config.assetRoot = s_root;
        config.logFile = (s_root / "runtime.log").string();
        s_engine = new Engine(config);
        // The folder goes at process exit, since the engine uses it beyond a single test.
        // std::atexit takes a plain function, so the lambda captures nothing and reaches s_root as
        // a static.
        std::atexit([] { fs::remove_all(s_root); });
    }
    Editor& editor() { return *engine().editor; }
    InputState& input() { return engine().window->input; }
    World& world() { return engine().world; }

    // One frame of the loop's editor work; texts holds what the GUI drew in it.
    void frame() {
        // The order matters: windows can be moved by name only once draw() has created them, and
        // the texts are read before endFrame() closes the frame. The new positions show from the
        // next frame on. The input is rolled last, after the widgets have read it.
        editor().beginFrame();
        editor().draw();
        // The browser where the small window can show its rows, the script tools out of the way.
        ImGui::SetWindowPos("Ressources", {0, 0});
        ImGui::SetWindowSize("Ressources", {900, 600});
        for (const char* name : {"Console Lua", "Débogueur de scripts", "Hiérarchie", "Inspecteur"})
            ImGui::SetWindowPos(name, {2000, 2000});
        texts = drawnTexts();
        editor().endFrame();
        input().roll();
    }
    void drop(const std::vector<fs::path>& files) {
        // Appends, so files already waiting are kept. The one frame run here does the whole
        // import, so the result can be read right after.
        auto& list = engine().window->droppedFiles;
        list.insert(list.end(), files.begin(), files.end());
        frame();
    }
    fs::path outside(const std::string& name, const std::string& bytes) {
        // Lies outside the asset root, so an import has to copy the file. EXPECT is used because
        // ASSERT does not compile in a function that returns a value.
        const fs::path file = m_outside / pathFromUtf8(name);
        EXPECT_TRUE(writeTextFile(file, bytes));
        return file;
    }
    // Clicks on the text `name` drawn in the last frame, twice for a double-click.
    void clickText(const std::string& name, int clicks) {
        // The position comes from the last frame and is kept for all clicks, so the row must not
        // move meanwhile. ASSERT leaves only this function; the calling test goes on.
        const auto at = texts.find(name);
        ASSERT_NE(at, texts.end()) << name << " is not drawn";
        input().mousePosition = {at->second.first + 4, at->second.second + 4};
        for (int click = 0; click < clicks; ++click) {
            // A click takes two frames, pressed and released, so a double-click takes four.
            input().mouseButtons[0] = 1;
            frame();
            input().mouseButtons[0] = 0;
            frame();
        }
    }
    // Two frames: the list's timer runs out in the first, the second draws the fresh rows.
    void readListNow() {
        // Two seconds is the list's full period, so the timer runs out whatever was left on it.
        // frameDt is 1/60 afterwards, whatever the caller had set.
        engine().frameDt = 2.0f;
        frame();
        engine().frameDt = 1.0f / 60;
        frame();
    }
    Entity cube() {
        const Entity e = world().create("Cube", {0, 0.5f, 0});
        world().add<MeshRendererComponent>(e, engine().primitiveMeshes[0], engine().defaultMaterial);
        return e;
    }

    void SetUp() override {
        EngineFixture::SetUp();
        // The root is shared, so copies from an earlier test could otherwise take the names a new
        // import expects.
        for (const char* folder : {"import", "sons", "textures", "scenes", "scripts"}) fs::remove_all(root() / folder);
        m_outside = fs::temp_directory_path() / ("zv_outside_" + std::to_string(::getpid()));
        fs::remove_all(m_outside);
        fs::create_directories(m_outside);
        input() = InputState{};
        editor().clearHistory();
        editor().showAssets = true;
        editor().statusText.clear();
        editor().statusTime = 0;
        engine().camera = FlyCamera{};
        engine().frameDt = 1.0f / 60;
        engine().scenePath.clear();
        // The first frame moves the windows, the second draws them in place, so texts holds usable
        // positions when the test starts.
        frame();
        frame();
    }
    void TearDown() override {
        // An assertion may have ended the test with a button held or files waiting; the frame lets
        // the GUI see the released state before the next test.
        engine().window->droppedFiles.clear();
        input() = InputState{};
        frame();
        fs::remove_all(m_outside);
    }

    // Each drawn text with its screen position. A text drawn several times has one entry, so
    // count() tells only whether it was drawn.
    std::map<std::string, std::pair<float, float>> texts;
    fs::path m_outside;
};

TEST_F(EditorAssets, EachDroppedKindLandsInItsFolderAndIsUsed) {
    struct Case {
        const char* file;
        const char* asset;   // where it lands
        const char* status;  // prefix of the status shown with the asset path
        bool makesEntity;
    };
    // Capital extensions are recognised and kept in the copy. A model gets a folder of its own
    // named after its stem: Robot.OBJ goes to import/Robot/.
    const Case cases[] = {
        {"Robot.OBJ", "import/Robot/Robot.OBJ", "Modèle importé : ", true},
        {"Bruit.flac", "sons/Bruit.flac", "Son importé : ", true},
        {"Pas.WAV", "sons/Pas.WAV", "Son importé : ", true},
        {"Pierre.jpeg", "textures/Pierre.jpeg", kHint, false},
        {"Ennemi.zvprefab", "import/Ennemi.zvprefab", "Fichier copié dans les ressources : ", false},
        {"notes.txt", "import/notes.txt", "Fichier copié dans les ressources : ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = c.file;
        // The model, the picture and the sounds need real content; for the prefab and the text
        // file any bytes do, as they are only copied.
        const std::string bytes = name == "Robot.OBJ"                                 ? std::string(kTriangle)
                                  : name == "Pierre.jpeg"                             ? imageBytes(1)
                                  : name == "Bruit.flac" || name == "Pas.WAV"         ? soundBytes(name)
                                                                                      : std::string("données ") + name;
        editor().selected = Entity::kNone;
        const uint32_t before = world().entityCount();
        // Taken before the drop, as this is the point where the importing frame is expected to
        // place the entity.
        const Vec3 pointed = editor().viewportPointToWorld();
        drop({outside(c.file, bytes)});
        EXPECT_EQ(readFileToString(root() / c.asset), bytes);
        EXPECT_EQ(editor().statusText, c.status + std::string(c.asset));
        EXPECT_FLOAT_EQ(editor().statusTime, 4.0f - engine().frameDt) << "4 s, one frame of it gone";
        EXPECT_TRUE(engine().window->droppedFiles.empty());
        if (!c.makesEntity) {
            EXPECT_EQ(world().entityCount(), before);
            EXPECT_EQ(editor().selected, Entity::kNone);
            continue;
        }
        ASSERT_TRUE(world().alive(editor().selected));
        const Vec3 at = world().get<TransformComponent>(editor().selected).position;
        if (const auto* source = world().tryGet<AudioSourceComponent>(editor().selected)) {
            EXPECT_EQ(source->clip, c.asset);
            EXPECT_TRUE(source->spatial && source->playOnStart && !source->loop) << "a default sound source";
            EXPECT_STREQ(world().name(editor().selected), fs::path(c.file).stem().c_str());
            EXPECT_EQ(at, pointed + Vec3(0, 1, 0)) << "one unit above the pointed point";
        } else {
            EXPECT_EQ(at, pointed);
        }
    }
}

TEST_F(EditorAssets, DroppedImageTexturesTheSelectionWithANewMaterialEachTime) {
    const Entity e = cube();
    Renderer& renderer = *engine().renderer;
    // A copy by value, given its own colour and roughness so that the materials made below show
    // which one they were copied from.
    Material shared = *renderer.getMaterial(engine().defaultMaterial);
    shared.baseColor = {0.2f, 0.3f, 0.4f, 0.5f};
    shared.roughness = 0.9f;
    const MaterialHandle first = renderer.createMaterial(shared);
    world().get<MeshRendererComponent>(e).material = first;
    editor().selected = e;

    const fs::path image = outside("Pierre.png", imageBytes(2));
    std::vector<MaterialHandle> made;
    for (int i = 0; i < 2; ++i) {
        drop({image});
        EXPECT_EQ(editor().statusText, "Texture appliquée : textures/Pierre.png");
        made.push_back(world().get<MeshRendererComponent>(e).material);
    }
    EXPECT_NE(made[0], first);
    EXPECT_NE(made[1], made[0]) << "a second drop makes a second material";
    for (const MaterialHandle handle : made) {
        const Material* m = renderer.getMaterial(handle);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, "Pierre");
        // Of {0.2, 0.3, 0.4, 0.5} only the alpha 0.5 survives.
        EXPECT_EQ(m->baseColor, Vec4(1, 1, 1, 0.5f)) << "colour white, alpha kept";
        EXPECT_FLOAT_EQ(m->roughness, 0.9f) << "a copy of the selection's material";
        EXPECT_EQ(m->baseColorTexture, engine().assets->getTexture("textures/Pierre.png", true));
    }
    // The material the object had before is looked up by its handle and must be unchanged, since
    // other objects may share it.
    const Material* old = renderer.getMaterial(first);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->name, shared.name);
    EXPECT_EQ(old->baseColor, shared.baseColor);
    EXPECT_EQ(old->baseColorTexture, shared.baseColorTexture);
    EXPECT_FALSE(fs::exists(root() / "textures" / "Pierre-2.png")) << "the same bytes are not copied twice";

    // The selection without a mesh renderer only gets the copy and the hint.
    editor().selected = world().create("Vide");
    drop({outside("Mousse.png", imageBytes(3))});
    EXPECT_EQ(editor().statusText, std::string(kHint) + "textures/Mousse.png");
}

TEST_F(EditorAssets, DropsThatAreSkippedOrFailLeaveTheSceneAsItWas) {
    // A folder with an image's extension: the name alone must not make it a picture.
    fs::create_directories(m_outside / "dossier.png");
    const uint32_t untouched = world().entityCount();
    drop({m_outside / "dossier.png"});
    EXPECT_EQ(editor().statusText, "Import impossible : dossier.png (dossier)");
    EXPECT_TRUE(editor().statusFailed);
    drop({m_outside / "absent.obj"});
    EXPECT_EQ(editor().statusText, "Import impossible : absent.obj (introuvable)");
    EXPECT_FALSE(fs::exists(root() / "textures" / "dossier.png"));
    EXPECT_EQ(world().entityCount(), untouched);

    const Entity e = cube();
    editor().selected = e;
    const uint32_t before = world().entityCount();
    // Unreadable on purpose: the vertex has two coordinates and the face names vertices that do
    // not exist.
    drop({outside("Casse.obj", "v 1 2\nf 9 9 9\n")});
    EXPECT_EQ(editor().statusText, "Import impossible : Casse.obj (modèle illisible)");
    EXPECT_TRUE(editor().statusFailed);
    EXPECT_EQ(editor().selected, e) << "nothing was placed, the selection stays";
    EXPECT_EQ(world().entityCount(), before);
    EXPECT_FALSE(fs::exists(root() / "import" / "Casse")) << "a model that does not load leaves no copy";

    // An asset already inside is used where it is.
    ASSERT_TRUE(writeTextFile(root() / "scripts" / "objet.obj", kTriangle));
    drop({root() / "scripts" / "objet.obj"});
    EXPECT_EQ(editor().statusText, "Modèle importé : scripts/objet.obj");
    EXPECT_FALSE(fs::exists(root() / "import" / "objet"));
}

TEST_F(EditorAssets, SeveralDropsInOneFrameEachTakeTheSelectionInTurn) {
    // All three are imported in the single frame drop() runs, in list order, each replacing the
    // selection and the status of the one before.
    drop({outside("A.obj", kTriangle), outside("Cloche.wav", soundBytes("Cloche.wav")), outside("B.obj", kTriangle)});
    ASSERT_TRUE(world().alive(editor().selected));
    EXPECT_EQ(editor().statusText, "Modèle importé : import/B/B.obj") << "the last one's status";
    EXPECT_NE(world().find("Cloche"), Entity::kNone);
    EXPECT_NE(world().find("A"), Entity::kNone);
    EXPECT_EQ(world().find("B"), editor().selected);
}

TEST_F(EditorAssets, NamesFromFileNamesAreUtf8AndTheFileKeepsItsBytes) {
    // 0xFF and 0xFE occur nowhere in UTF-8, so each becomes one U+FFFD, the bytes EF BF BD. The
    // entity's name is repaired, the file name on disk is not.
    drop({outside("Cloche\xff\xfe.wav", soundBytes("Cloche.wav"))});
    ASSERT_TRUE(world().alive(editor().selected));
    EXPECT_STREQ(world().name(editor().selected), "Cloche\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(fs::exists(root() / "sons" / "Cloche\xff\xfe.wav"));

    const Entity e = cube();
    editor().selected = e;
    // 0x80 is a continuation byte with no lead byte before it and is replaced the same way, while
    // the two-byte É is kept.
    drop({outside("Écorce\x80.png", imageBytes(4))});
    const Material* m = engine().renderer->getMaterial(world().get<MeshRendererComponent>(e).material);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "Écorce\xEF\xBF\xBD");
}

TEST_F(EditorAssets, TheListIsReadAgainEveryTwoSecondsOrOnDemand) {
    engine().frameDt = 2.0f;
    frame();  // the timer runs out: read now, next in 2 s
    ASSERT_TRUE(writeTextFile(root() / "scripts" / "a.lua", "-- a"));
    // The timer holds 2 s: the first frame leaves 0.5 s and keeps the old list, the second goes
    // past zero and reads it again.
    engine().frameDt = 1.5f;
    frame();
    EXPECT_EQ(texts.count("scripts/a.lua"), 0u) << "the list is kept until its timer runs out";
    frame();
    EXPECT_EQ(texts.count("scripts/a.lua"), 1u);
    EXPECT_EQ(texts.count("» Script"), 1u);

    ASSERT_TRUE(writeTextFile(root() / "scripts" / "b.lua", "-- b"));
    // Time stands still, so only the button can cause the next read.
    engine().frameDt = 0;
    clickText("Actualiser", 1);
    frame();
    EXPECT_EQ(texts.count("scripts/b.lua"), 1u) << "read again on \"Actualiser\"";
}

TEST_F(EditorAssets, AListedFileThatIsGoneShowsNoSizeAndTheWindowGoesOn) {
    ASSERT_TRUE(writeTextFile(root() / "scripts" / "parti.lua", std::string(2048, 'x')));
    readListNow();
    ASSERT_EQ(texts.count("scripts/parti.lua"), 1u);
    EXPECT_EQ(texts.count("2.0 Ko"), 1u);
    EXPECT_EQ(texts.count("—"), 0u);
    fs::remove(root() / "scripts" / "parti.lua");
    // Two frames of 1/60 s stay far below the 2 s period, so the row remains although the file is
    // gone.
    frame();
    frame();
    EXPECT_EQ(texts.count("scripts/parti.lua"), 1u) << "still listed until the next refresh";
    EXPECT_EQ(texts.count("—"), 1u);
    EXPECT_EQ(count(logged(), "Éditeur : "), 0u) << logged();
    engine().frameDt = 2.0f;
    frame();
    frame();
    EXPECT_EQ(texts.count("scripts/parti.lua"), 0u) << "gone at the next refresh";
}

TEST_F(EditorAssets, DoubleClickPlacesOpensOrRunsByKind) {
    ASSERT_TRUE(writeTextFile(root() / "scripts" / "modele.obj", kTriangle));
    ASSERT_TRUE(writeTextFile(root() / "scripts" / "casse.gltf", "{"));
    ASSERT_TRUE(writeTextFile(root() / "scripts" / "outil.lua", "-- outil"));
    ASSERT_TRUE(writeTextFile(root() / "scripts" / "photo.tga", "tga"));
    const Entity piece = world().create("Pièce");
    world().add<MeshRendererComponent>(piece, engine().primitiveMeshes[0], engine().defaultMaterial);
    ASSERT_TRUE(serial::savePrefab(engine(), piece, root() / "scripts" / "piece.zvprefab"));
    // Cleared so that the saved scene is empty. scenePath is reset after saving because the rows
    // below test whether a double-click sets it.
    world().clear();
    ASSERT_TRUE(engine().saveSceneAs(root() / "scenes" / "vide.zvscene"));
    engine().scenePath.clear();
    // xdg-open stands in: it writes down what it was given.
    const fs::path bin = m_outside / "bin";
    const fs::path record = m_outside / "ouvert.txt";
    // Writes the argument count and each argument followed by a bar, so one path gives "1|path|".
    // The rename at the end makes the record appear complete, as the test waits only for the file
    // to exist. The folder bin is not there yet: writeTextFile has to create it.
    ASSERT_TRUE(writeTextFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record.string() + ".tmp'\nmv '" +
                                                    record.string() + ".tmp' '" + record.string() + "'\n"));
    ::chmod((bin / "xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    engine().camera.position = {1, 2, 3};
    engine().camera.yaw = 0.5f;
    engine().camera.pitch = -0.3f;
    const Vec3 ahead = engine().camera.position + engine().camera.forward() * 5.0f;
    readListNow();

    // A single click does nothing.
    const uint32_t before = world().entityCount();
    clickText("scripts/modele.obj", 1);
    // 30 frames of 1/60 s are half a second: a delayed reaction would show, and the click is too
    // old to pair with the next one as a double-click.
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(world().entityCount(), before);

    struct Case {
        const char* row;
        std::function<void(EditorAssets&)> check;
    };
    // The order counts: the photo row expects scenePath to be empty, so it comes before the scene
    // row that sets it. The broken glTF clears the selection, unlike a failed drop, which keeps
    // it.
    const Case cases[] = {
        {"scripts/modele.obj",
         [&](EditorAssets& t) {
             ASSERT_TRUE(t.world().alive(t.editor().selected));
             const Vec3 at = t.world().get<TransformComponent>(t.editor().selected).position;
             EXPECT_NEAR(length(at - ahead), 0.0f, 1e-4f) << "5 units ahead of the camera";
         }},
        {"scripts/piece.zvprefab",
         [&](EditorAssets& t) {
             ASSERT_TRUE(t.world().alive(t.editor().selected));
             EXPECT_STREQ(t.world().name(t.editor().selected), "Pièce");
             EXPECT_NEAR(length(t.world().get<TransformComponent>(t.editor().selected).position - ahead), 0.0f, 1e-4f);
         }},
        {"scripts/casse.gltf", [](EditorAssets& t) { EXPECT_EQ(t.editor().selected, Entity::kNone); }},
        {"scripts/photo.tga",
         [](EditorAssets& t) {
             EXPECT_STREQ(t.world().name(t.editor().selected), "Ancienne") << "not an image here: nothing happens";
             EXPECT_TRUE(t.engine().scenePath.empty());
         }},
        {"scenes/vide.zvscene",
         [&](EditorAssets& t) { EXPECT_EQ(t.engine().scenePath, root() / "scenes" / "vide.zvscene"); }},
        {"scripts/outil.lua",
         [&](EditorAssets&) {
             // The program runs on its own, so its record is awaited, for 500 × 20 ms or about 10
             // s at most.
             for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
             EXPECT_EQ(readFileToString(record), "1|" + (root() / "scripts" / "outil.lua").string() + "|");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // A known selection before each row: the checks tell from it whether the row replaced,
        // cleared or kept it.
        editor().selected = world().create("Ancienne");
        clickText(c.row, 2);
        c.check(*this);
    }
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(count(logged(), "Éditeur : "), 0u) << logged();
}

}  // namespace
}  // namespace zv
