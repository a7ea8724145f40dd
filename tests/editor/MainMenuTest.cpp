// The main menu's tables over a headless Engine: what each row shows and
// allows in each editor state, and what choosing a row does.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "ecs/AudioComponents.h"
#include "ecs/PhysicsComponents.h"
#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "editor/panels/MainMenu.h"
#include "editor/panels/ProjectWindow.h"
#include "platform/Window.h"
#include "rhi/vulkan/Device.h"
#include "runtime/EngineTestSupport.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// One drawn row as a reader would see it.
struct Row {
    std::string text;  // label, "——" for a line, "— text" for a heading, "label ›" for a submenu
    std::string shortcut;
    // These defaults matter for rows pushed with text alone: a line, heading or submenu counts as
    // enabled and unchecked, which lets the rules test treat it like a plain row.
    bool enabled = true;
    bool checked = false;
};

// Records every row and chooses the ones named in `choose`, each once.
class RecordingDrawer final : public MenuDrawer {
public:
    std::vector<Row> rows;
    // Labels are matched exactly and erased once used, so a label listed twice would choose two
    // matching rows, and one that matches no row stays here without an error.
    std::vector<std::string> choose;

    // The row is recorded before the answer is given, so `enabled` and `checked` show the state
    // before the choice takes effect. A disabled row named in `choose` is still answered with
    // true; the drawer does not filter.
    bool item(const MenuItem& item, bool enabled, bool checked) override {
        rows.push_back({item.label, item.shortcut ? item.shortcut : "", enabled, checked});
        for (auto it = choose.begin(); it != choose.end(); ++it)
            if (*it == item.label) {
                // Erasing invalidates `it`, so the return must follow at once.
                choose.erase(it);
                return true;
            }
        return false;
    }
    void separator(const MenuItem& item) override {
        rows.push_back({item.kind == MenuItem::Kind::Heading ? std::string("— ") + item.label : "——"});
    }
    // Returning true opens the submenu, so its rows are walked and land flat in `rows` right after
    // the "›" entry. Nothing marks the end, because endSubmenu records no row.
    bool beginSubmenu(const MenuItem& item) override {
        rows.push_back({std::string(item.label) + " ›"});
        return true;
    }
    void endSubmenu() override {}
    // Returns the first exact match or null. The pointer aims into `rows`, so it dies when the
    // drawer is destroyed or assigned from a new draw.
    const Row* find(const std::string& text) const {
        for (const Row& r : rows)
            if (r.text == text) return &r;
        return nullptr;
    }
};

class MainMenu : public test::EngineFixture {
public:
    Editor& editor() { return *engine().editor; }

    // The menu drawn once inside a GUI frame (its hooks may draw), the named rows chosen.
    RecordingDrawer draw(const char* menu, std::vector<std::string> choose = {}) {
        RecordingDrawer drawer;
        drawer.choose = std::move(choose);
        editor().beginFrame();
        // The context is built anew for each draw, after beginFrame, so it reflects whatever the
        // test arranged just before.
        MenuContext context = makeMenuContext(editor(), engine());
        runMenu(menuItems(menu), context, drawer);
        editor().endFrame();
        // The drawer is returned by value, so the recorded rows can be read after the frame has
        // ended. By then the chosen actions have run, and a test can compare the rows (before)
        // with the editor (after).
        return drawer;
    }
    void SetUp() override {
        EngineFixture::SetUp();
        // Each test starts from the same point: not playing, empty history and status, no scene
        // path, default camera. Settings outside this list, such as the gizmo mode or the grid,
        // must be put back by the test that changes them.
        if (engine().playing) engine().stopPlay();
        editor().clearHistory();
        editor().statusText.clear();
        engine().setScenePath({});
        // The default camera is also an input: the spawn point test relies on its position, (0, 2,
        // 8), without setting it.
        engine().camera = FlyCamera{};
    }
    void TearDown() override {
        if (engine().playing) engine().stopPlay();
        editor().clearHistory();
        engine().setScenePath({});
    }
};

TEST_F(MainMenu, RowsAndShortcutTextsInTableOrder) {
    struct Case {
        const char* menu;
        std::vector<std::string> rows;  // "label|shortcut"
    };
    const Case cases[] = {
        {"Fichier",
         {"Nouvelle scène|", "Ouvrir…|Ctrl+O", "Enregistrer|Ctrl+S", "Enregistrer sous…|Ctrl+Maj+S", "——|",
          "Paramètres du projet…|", "Démarrage et menus du jeu…|", "Exporter le jeu…|Ctrl+Maj+E", "——|",
          "Importer un modèle…|", "——|", "Capture d'écran|F12", "——|", "Retour à l'accueil d'Zorvan|",
          "Quitter|Alt+F4"}},
        {"Édition",
         {"Annuler|Ctrl+Z", "Rétablir|Ctrl+Y", "——|", "Dupliquer|Ctrl+D", "Supprimer|Suppr", "Cadrer la sélection|F",
          "——|", "Déplacer|W", "Tourner|E", "Échelle|R", "Repère local|", "Magnétisme (0,5 m · 15°)|"}},
        {"Créer",
         {"Entité vide|", "— Formes|", "Cube|", "Sphère|", "Cylindre|", "Tore|", "Plan|", "— Physique|",
          "Cube physique|", "Sphère physique|", "Sol statique|", "— Lumière, effets, son|", "Lumière ponctuelle|",
          "Particules ›|", "Feu|", "Fumée|", "Étincelles|", "Source sonore|", "Caméra de jeu|"}},
        {"Affichage",
         {"Hiérarchie|", "Inspecteur|", "Ressources|", "Rendu|", "Statistiques|", "Profileur|Ctrl+Maj+P", "——|",
          "Démo ImGui|", "——|", "Masquer l'interface|F1", "Plein écran|F11"}},
        {"Rendu", {"Recharger les shaders|F5", "Synchro verticale|", "Grille|", "Fil de fer|"}},
    };
    // An ASSERT, because the loop below indexes mainMenus() by the position in `cases`; a shorter
    // table would be read past its end.
    ASSERT_EQ(mainMenus().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.menu);
        EXPECT_STREQ(mainMenus()[i].title, c.menu) << "bar order";
        std::vector<std::string> got;
        // Binding the loop to a member of the returned drawer keeps the whole temporary alive
        // until the loop ends. Rows without a shortcut give a trailing bar, as in "Cube|".
        for (const Row& r : draw(c.menu).rows) got.push_back(r.text + "|" + r.shortcut);
        // The home row stands only beside an editor executable; this test runs beside one.
        ASSERT_TRUE(homeItemShown());
        // Comparing whole vectors catches a missing, extra or moved row as well as a changed label
        // or shortcut.
        EXPECT_EQ(got, c.rows);
    }
}

TEST_F(MainMenu, EnabledRulesFollowSelectionStacksPlayAndScenePath) {
    // The rows whose state depends on the situation. The loop below expects the other rows of both
    // menus to stay enabled in every case, with the export row as the one exception.
    const char* ruled[] = {"Enregistrer", "Annuler", "Rétablir", "Dupliquer", "Supprimer", "Cadrer la sélection"};
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture; they reach the fixture through
        // their parameter.
        void (*arrange)(MainMenu&);
        std::vector<std::string> enabled;  // of the ruled rows
    };
    const Case cases[] = {
        {"a new scene, nothing selected, no history", [](MainMenu&) {}, {}},
        {"an entity selected",
         [](MainMenu& t) { t.editor().selected = t.engine().world.create("Choisie"); },
         {"Dupliquer", "Supprimer", "Cadrer la sélection"}},
        {"something to undo", [](MainMenu& t) { t.editor().undoStack.push_back({"{}"}); }, {"Annuler"}},
        {"something to redo", [](MainMenu& t) { t.editor().redoStack.push_back({"{}"}); }, {"Rétablir"}},
        {"both stacks while playing",
         [](MainMenu& t) {
             // The stacks are filled after play has started, so they are not empty when the menu
             // is drawn. Undo and redo are therefore disabled because of play and not for lack of
             // steps.
             t.engine().startPlay(false);
             t.editor().undoStack.push_back({"{}"});
             t.editor().redoStack.push_back({"{}"});
         },
         {}},
        {"a scene with a path", [](MainMenu& t) { t.engine().setScenePath(t.root() / "ouverte.zvscene"); },
         {"Enregistrer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One test walks several situations, so it resets the fixture itself for each. GoogleTest
        // also calls SetUp and TearDown around the whole test, so both must bear being run again.
        SetUp();
        c.arrange(*this);
        std::vector<std::string> on;
        // Rows are gathered menu by menu in table order, and the expected lists must follow it:
        // "Dupliquer" before "Supprimer" before "Cadrer la sélection".
        for (const char* menu : {"Fichier", "Édition"}) {
            for (const Row& r : draw(menu).rows) {
                // `ruled` holds C strings but `r.text` is a std::string, so std::find compares
                // contents and not addresses.
                const bool isRuled = std::find(std::begin(ruled), std::end(ruled), r.text) != std::end(ruled);
                if (isRuled && r.enabled) on.push_back(r.text);
                // Export follows canExport: without the player beside the editor, never.
                if (!isRuled) EXPECT_EQ(r.enabled, r.text != "Exporter le jeu…" || editor().canExport()) << r.text;
            }
        }
        EXPECT_EQ(on, c.enabled);
        TearDown();
    }
}

// Checks that a row's enabled state is worked out when that row is reached, not for the whole menu
// up front. "Supprimer" comes before "Cadrer la sélection", so the deletion has already happened
// when the second is judged.
TEST_F(MainMenu, DeleteThenFrameInOneFrameLeavesFramingDisabled) {
    editor().selected = engine().world.create("Condamnée");
    const RecordingDrawer drawn = draw("Édition", {"Supprimer"});
    const Row* remove = drawn.find("Supprimer");
    const Row* frame = drawn.find("Cadrer la sélection");
    ASSERT_TRUE(remove && frame);
    // Still true although the entity is gone by now: the row was recorded before its action ran.
    EXPECT_TRUE(remove->enabled);
    EXPECT_EQ(editor().selected, Entity::kNone);
    EXPECT_FALSE(frame->enabled) << "read after the deletion of the same frame";
}

TEST_F(MainMenu, CheckMarksFollowTheStateAndRowsSetIt) {
    editor().gizmoMode = 0;
    // "Déplacer" is drawn before "Échelle" is chosen, so in this frame it still carries the mark
    // of mode 0, while the editor ends the frame in mode 2.
    RecordingDrawer drawn = draw("Édition", {"Échelle", "Repère local"});
    EXPECT_TRUE(drawn.find("Déplacer")->checked);
    EXPECT_EQ(editor().gizmoMode, 2);
    EXPECT_TRUE(editor().gizmoLocal);
    // A second draw is needed to see the marks of the new state. It also switches the local frame
    // off again, so the row shows checked while the flag ends false.
    drawn = draw("Édition", {"Repère local"});
    EXPECT_TRUE(drawn.find("Échelle")->checked);
    EXPECT_FALSE(drawn.find("Déplacer")->checked);
    EXPECT_TRUE(drawn.find("Repère local")->checked);
    EXPECT_FALSE(editor().gizmoLocal);
    // SetUp does not reset the gizmo mode, so it is put back here.
    editor().gizmoMode = 0;

    // The starting value is read, not assumed, so the test holds whether the profiler was open or
    // closed; choosing the row twice brings it back.
    const bool profiler = editor().showProfiler;
    drawn = draw("Affichage", {"Profileur"});
    EXPECT_EQ(drawn.find("Profileur")->checked, profiler);
    EXPECT_EQ(editor().showProfiler, !profiler);
    draw("Affichage", {"Profileur"});
    EXPECT_EQ(editor().showProfiler, profiler);
}

TEST_F(MainMenu, HidingTheInterfaceInPlayTakesTheWindowsBroughtOverTheGame) {
    // The flag is set directly instead of calling startPlay, since the test needs just the state
    // the menu reads. It must be false again before TearDown, which would otherwise call stopPlay
    // for a play that was not started.
    engine().playing = true;
    editor().windowsInPlay = true;
    draw("Affichage", {"Masquer l'interface"});
    EXPECT_FALSE(editor().uiVisible);
    // Both flags have to drop: `uiVisible` alone would not show that the windows opened over the
    // running game are gone too.
    EXPECT_FALSE(editor().windowsInPlay);
    EXPECT_FALSE(editor().guiShown());
    engine().playing = false;
    editor().uiVisible = true;
}

TEST_F(MainMenu, VsyncOffAndOnAgainRestoresIt) {
    rhi::Device& device = *engine().device;
    const bool before = device.vsync();
    // With vsync on at first, this draw records a checked row and leaves the device off; the next
    // records an unchecked row and leaves it on. Starting from off gives the mirror image.
    RecordingDrawer drawn = draw("Rendu", {"Synchro verticale"});
    EXPECT_EQ(drawn.find("Synchro verticale")->checked, before);
    EXPECT_EQ(device.vsync(), !before);
    drawn = draw("Rendu", {"Synchro verticale"});
    EXPECT_EQ(drawn.find("Synchro verticale")->checked, !before) << "the mark reads the device";
    EXPECT_EQ(device.vsync(), before);
}

TEST_F(MainMenu, NewSceneStopsPlayAndClearsTheSceneButKeepsTheView) {
    engine().world.create("Ancienne");
    engine().setScenePath(root() / "ancienne.zvscene");
    // The grid and the camera position are moved off their usual values, so that "kept" can be
    // told apart from "reset to default".
    engine().renderSettings.grid = true;
    engine().camera.position = {4, 5, 6};
    engine().startPlay(false);
    editor().undoStack.push_back({"{}"});
    editor().redoStack.push_back({"{}"});
    editor().pendingEdit = true;
    // This entity is made during play and "Ancienne" before it. The count of zero below requires
    // both to be gone, whatever stopping play does to the world.
    editor().selected = engine().world.create("Jouée");
    draw("Fichier", {"Nouvelle scène"});
    EXPECT_FALSE(engine().playing);
    EXPECT_EQ(engine().world.entityCount(), 0u);
    EXPECT_TRUE(engine().scenePath.empty());
    EXPECT_TRUE(editor().undoStack.empty());
    EXPECT_TRUE(editor().redoStack.empty());
    EXPECT_FALSE(editor().pendingEdit);
    EXPECT_EQ(editor().selected, Entity::kNone);
    EXPECT_TRUE(engine().renderSettings.grid);
    EXPECT_EQ(engine().camera.position, (Vec3{4, 5, 6}));
    // The grid setting outlives the scene, as just checked, and SetUp does not touch it, so the
    // test turns it off.
    engine().renderSettings.grid = false;
}

// The expected points are position plus five times the view direction. From (0, 2, 8), looking
// along -Z gives z = 8 - 5 = 3; a quarter turn gives x = -5 with z still 8; looking down gives y =
// 2 - 5 = -3.
TEST_F(MainMenu, SpawnPointIsFiveMetresAheadOfTheCamera) {
    struct Case {
        float yaw, pitch;
        Vec3 expected;
    };
    const Case cases[] = {
        {0, 0, {0, 2, 3}},
        {1.5707964f, 0, {-5, 2, 8}},     // turned left: -Z becomes -X
        {0, -1.5707964f, {0, -3, 8}},    // straight down
    };
    for (const Case& c : cases) {
        engine().camera.yaw = c.yaw;
        engine().camera.pitch = c.pitch;
        const Vec3 p = makeMenuContext(editor(), engine()).spawnPoint;
        // A tolerance is needed because a quarter turn in floats is not exact: its cosine is tiny
        // but not zero.
        EXPECT_NEAR(p.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(p.z, c.expected.z, 1e-4f);
    }
}

TEST_F(MainMenu, EachCreateRowMakesOneSelectedEntityAndOneUndoStep) {
    World& world = engine().world;
    struct Case {
        const char* row;
        // The entity's name can differ from the row's label: "Sol statique" creates "Sol", "Source
        // sonore" creates "Son".
        const char* name;
        bool (*check)(World&, Entity);
    };
    const Case cases[] = {
        {"Entité vide", "Entité", [](World&, Entity) { return true; }},
        {"Cube", "Cube", [](World& w, Entity e) { return w.has<MeshRendererComponent>(e); }},
        {"Tore", "Tore", [](World& w, Entity e) { return w.has<MeshRendererComponent>(e); }},
        {"Cube physique", "Cube physique",
         [](World& w, Entity e) { return w.has<RigidBodyComponent>(e) && w.get<RigidBodyComponent>(e).type == 1; }},
        {"Sphère physique", "Sphère physique",
         [](World& w, Entity e) {
             const ColliderComponent* c = w.tryGet<ColliderComponent>(e);
             // The pointer is tested before it is read, so a missing collider fails the check
             // instead of crashing. A sphere is described by its radius alone, so its half extents
             // must be zero.
             return w.has<RigidBodyComponent>(e) && c && c->shape == 1 && c->radius == 0.5f &&
                    c->halfExtents == Vec3{0, 0, 0};
         }},
        {"Sol statique", "Sol",
         [](World& w, Entity e) {
             const TransformComponent& t = w.get<TransformComponent>(e);
             const RigidBodyComponent* b = w.tryGet<RigidBodyComponent>(e);
             // The ground is a fixed slab, 20 by 0.2 by 20 in scale, set at height 0. It does not
             // follow the camera's height, which is why the position check at the end leaves it
             // out.
             return b && b->type == 0 && b->mass == 0 && t.scale == Vec3{20, 0.2f, 20} && t.position.y == 0;
         }},
        {"Lumière ponctuelle", "Lumière", [](World& w, Entity e) { return w.has<PointLightComponent>(e); }},
        {"Fumée", "Fumée",
         [](World& w, Entity e) { return w.has<ParticleEmitterComponent>(e) && w.get<ParticleEmitterComponent>(e).rate == 12; }},
        {"Source sonore", "Son", [](World& w, Entity e) { return w.has<AudioSourceComponent>(e); }},
        {"Caméra de jeu", "Caméra", [](World& w, Entity e) { return w.has<CameraComponent>(e); }},
    };
    // A camera away from its defaults and turned on two axes, so that a position or rotation left
    // at its default cannot pass by chance.
    engine().camera.position = {1, 2, 3};
    engine().camera.yaw = 0.5f;
    engine().camera.pitch = -0.25f;
    // Computed once for all cases: the camera stays still during the loop, so each draw's own
    // context arrives at the same point and exact equality can be asked for.
    const Vec3 spawn = makeMenuContext(editor(), engine()).spawnPoint;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The entities and undo steps of earlier cases pile up, so each case compares with counts
        // taken just before its draw.
        const size_t steps = editor().undoStack.size();
        const uint32_t count = world.entityCount();
        draw("Créer", {c.row});
        EXPECT_EQ(world.entityCount(), count + 1);
        const Entity e = editor().selected;
        // An ASSERT, because the component reads below need a living entity.
        ASSERT_TRUE(world.alive(e));
        EXPECT_EQ(world.get<NameComponent>(e).name, c.name);
        EXPECT_TRUE(c.check(world, e));
        EXPECT_EQ(editor().undoStack.size(), steps + 1) << "one undo step";
        const TransformComponent& t = world.get<TransformComponent>(e);
        if (std::string(c.row) == "Caméra de jeu") {
            EXPECT_EQ(t.position, engine().camera.position);
            const Quat q = quatFromEuler(0.5f, -0.25f, 0);
            // A quaternion and its negative stand for the same rotation, so the absolute value of
            // their dot product is compared with 1 instead of comparing component by component.
            EXPECT_NEAR(std::abs(t.rotation.x * q.x + t.rotation.y * q.y + t.rotation.z * q.z + t.rotation.w * q.w),
                        1.0f, 1e-5f);
        } else if (std::string(c.row) != "Sol statique") {
            EXPECT_EQ(t.position, spawn);
        }
    }
}

TEST_F(MainMenu, ParticlePresetsChangeOnlyTheirFields) {
    // An untouched emitter serves as the reference, so the fields a preset must leave alone are
    // compared with the component's real defaults and not with copied numbers.
    const ParticleEmitterComponent defaults;
    ParticleEmitterComponent fire, smoke, sparks;
    EXPECT_TRUE(applyParticlePreset("Feu", fire));
    EXPECT_TRUE(applyParticlePreset("Fumée", smoke));
    EXPECT_TRUE(applyParticlePreset("Étincelles", sparks));
    ParticleEmitterComponent other;
    // An unknown name is reported by the return value, and the emitter's rate stays as it was.
    EXPECT_FALSE(applyParticlePreset("Pluie", other));
    EXPECT_EQ(other.rate, defaults.rate);

    EXPECT_EQ(fire.rate, 40.0f);
    EXPECT_EQ(fire.colorStart, (Vec3{6, 2.4f, 0.6f}));
    // The same rate that the create test looks for on the entity made by the "Fumée" row.
    EXPECT_EQ(smoke.rate, 12.0f);
    EXPECT_EQ(smoke.lifetime, 4.0f);
    EXPECT_EQ(smoke.gravity, (Vec3{0.15f, 0.25f, 0}));
    EXPECT_EQ(smoke.sizeEnd, 2.2f);
    EXPECT_EQ(smoke.alphaStart, 0.55f);
    EXPECT_FALSE(smoke.additive);
    EXPECT_EQ(smoke.shape, 0);
    EXPECT_EQ(sparks.velocity, (Vec3{0, 4, 0}));
    EXPECT_EQ(sparks.gravity, (Vec3{0, -9.81f, 0}));
    EXPECT_EQ(sparks.colorEnd, (Vec3{4, 0.6f, 0.1f}));
    EXPECT_EQ(sparks.shape, 1);
    for (const ParticleEmitterComponent* p : {&fire, &smoke, &sparks}) {
        EXPECT_EQ(p->lifetimeJitter, defaults.lifetimeJitter);
        EXPECT_EQ(p->emitBox, defaults.emitBox);
        EXPECT_EQ(p->alphaEnd, 0.0f);
        EXPECT_TRUE(p->emitting);
        EXPECT_EQ(p->maxParticles, 1000);
    }
}

// A one-triangle OBJ with its material file beside it.
void writeObj(const fs::path& folder, const std::string& stem) {
    // The OBJ names its material file without a folder, so it resolves only when both files lie
    // side by side. That makes it a fair test of whether an import brings the material along.
    writeTextFile(folder / (stem + ".obj"), "mtllib " + stem + ".mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n");
    writeTextFile(folder / (stem + ".mtl"), "newmtl m\nKd 1 0 0\n");
}

TEST_F(MainMenu, ImportedModelsJoinTheAssetsFirst) {
    // The process id keeps two runs on one machine out of each other's folder. The folder must lie
    // outside the assets root, or the import would use the file in place.
    const fs::path outside = fs::temp_directory_path() / ("zv_menu_outside_" + std::to_string(::getpid()));
    fs::create_directories(outside);
    writeObj(outside, "triangle");
    // This one context serves all the imports below, so they share the spawn point computed here.
    MenuContext context = makeMenuContext(editor(), engine());

    const Entity e = importModelFile(context, outside / "triangle.obj");
    ASSERT_NE(e, Entity::kNone) << editor().statusText;
    EXPECT_EQ(editor().selected, e);
    // Each imported model gets a folder named after its stem, which keeps its side files apart
    // from those of other models.
    EXPECT_TRUE(fs::exists(root() / "import" / "triangle" / "triangle.obj"));
    EXPECT_TRUE(fs::exists(root() / "import" / "triangle" / "triangle.mtl")) << "its side file comes along";
    EXPECT_EQ(editor().statusText, "Modèle importé : import/triangle/triangle.obj");
    EXPECT_EQ(engine().world.get<TransformComponent>(e).position, context.spawnPoint);

    // A model inside the assets is used where it lies: no second copy.
    fs::create_directories(root() / "modeles");
    writeObj(root() / "modeles", "dedans");
    ASSERT_NE(importModelFile(context, root() / "modeles" / "dedans.obj"), Entity::kNone);
    EXPECT_EQ(editor().statusText, "Modèle importé : modeles/dedans.obj");
    EXPECT_FALSE(fs::exists(root() / "import" / "dedans"));

    // What cannot become an asset changes nothing but the status line.
    writeTextFile(outside / "notes.txt", "pas un modèle");
    // A valid model on purpose: the blocked copy is then the sole reason for its refusal.
    writeObj(outside, "bloque");
    // A file where the import folder should be: no copy can be made under it.
    fs::rename(root() / "import", root() / "import.kept");
    writeTextFile(root() / "import", "");
    struct Case {
        fs::path file;
        const char* status;
    };
    // One case for each stage that can refuse: the file type, the file's existence, then the copy
    // into the assets.
    const Case refused[] = {
        {outside / "notes.txt", "Pas un modèle 3D : notes.txt"},
        {outside / "absent.obj", "Import impossible : absent.obj (introuvable)"},
        {outside / "bloque.obj", "Import impossible : bloque.obj (copie impossible)"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.file.string());
        const uint32_t count = engine().world.entityCount();
        const size_t steps = editor().undoStack.size();
        // Selects the first imported model again, so the check after the call shows that a refused
        // import leaves the selection alone.
        editor().selected = e;
        EXPECT_EQ(importModelFile(context, c.file), Entity::kNone);
        EXPECT_EQ(editor().statusText, c.status);
        EXPECT_TRUE(editor().statusFailed);
        EXPECT_EQ(engine().world.entityCount(), count);
        EXPECT_EQ(editor().undoStack.size(), steps);
        EXPECT_EQ(editor().selected, e);
    }
    // The blocking file has to go first, since a folder cannot be renamed onto an existing file.
    // The kept folder still holds the first import.
    fs::remove(root() / "import");
    fs::rename(root() / "import.kept", root() / "import");
    EXPECT_FALSE(fs::exists(root() / "textures")) << "nothing copied";

    // A model that does not load leaves no copy and no undo step, and is read again once mended.
    writeTextFile(outside / "casse.obj", "mtllib casse.mtl\nv 0 0 0\nf 1 2 3\n");
    // The OBJ above has one vertex but its face asks for vertices 1, 2 and 3. Both files can be
    // copied, so this failure comes at loading, after the copy has been made, and the copy has to
    // be undone.
    writeTextFile(outside / "casse.mtl", "newmtl m\n");
    const uint32_t count = engine().world.entityCount();
    const size_t steps = editor().undoStack.size();
    EXPECT_EQ(importModelFile(context, outside / "casse.obj"), Entity::kNone);
    EXPECT_EQ(editor().statusText, "Import impossible : casse.obj (modèle illisible)");
    EXPECT_TRUE(editor().statusFailed);
    EXPECT_FALSE(fs::exists(root() / "import" / "casse")) << "the copy and its side files are gone";
    EXPECT_EQ(engine().world.entityCount(), count);
    EXPECT_EQ(editor().undoStack.size(), steps);
    EXPECT_EQ(editor().selected, e);
    // Overwrites the broken file with a good one under the same name. A remembered failure, or a
    // folder left from the first try, would show up in the next two checks.
    writeObj(outside, "casse");
    EXPECT_NE(importModelFile(context, outside / "casse.obj"), Entity::kNone) << editor().statusText;
    EXPECT_EQ(editor().statusText, "Modèle importé : import/casse/casse.obj");
    EXPECT_FALSE(editor().statusFailed);
    fs::remove_all(outside);
}

TEST_F(MainMenu, ProjectSaveSaysHowItWent) {
    engine().project.name = "Jeu d'essai";
    ASSERT_TRUE(saveProjectWithStatus(editor(), engine()));
    EXPECT_EQ(editor().statusText, "Projet enregistré");
    EXPECT_FLOAT_EQ(editor().statusTime, 2.0f);
    // Reads the file back, since the status line alone does not prove that the new name reached
    // the disk.
    EXPECT_NE(readFileToString(root() / "project.zvproject").find("Jeu d'essai"), std::string::npos);

    // A folder where the file should be: nothing can be written there.
    fs::remove(root() / "project.zvproject");
    // Writing a file fails where a folder has the same name, which provokes the error without
    // touching permissions.
    fs::create_directories(root() / "project.zvproject");
    EXPECT_FALSE(saveProjectWithStatus(editor(), engine()));
    EXPECT_EQ(editor().statusText, "Impossible d'enregistrer le projet");
    fs::remove_all(root() / "project.zvproject");
}

// Failures were drawn in the success colour and some reached no log.
TEST_F(MainMenu, EachCommandsFailureIsMarkedAndLoggedAndItsSuccessIsNot) {
    const fs::path file = root() / "project.zvproject";
    // Not valid JSON. The exact text is kept so that the end of the test can check the file byte
    // for byte.
    const std::string garbage = "{\"name\": \x01";
    UiEditorState& ui = *editor().uiEditor;
    struct Case {
        const char* name;
        std::function<void()> act;
        // Compared as a prefix, so a case may leave out the tail of a long message, such as the
        // reason for the refusal.
        std::string status;  // the status line's start
        // The trailing space in "ERREUR " is part of the value: level and status text are joined
        // directly when the log is searched.
        const char* level;   // its log line's level; none for a success
    } cases[] = {
        {"project saved", [&] { saveProjectWithStatus(editor(), engine()); }, "Projet enregistré", nullptr},
        {"collision layers saved",
         [&] { reportProjectSave(editor(), engine(), engine().writeProjectFile(), "Couches enregistrées", 3.0f); },
         "Couches enregistrées", nullptr},
        {"project write fails",
         [&] {
             fs::remove(file);
             fs::create_directory(file);
             saveProjectWithStatus(editor(), engine());
             // Removes the empty folder again, so that the next case can write a real file at that
             // path.
             fs::remove(file);
         },
         "Impossible d'enregistrer le projet", "ERREUR "},
        // As when the file was refused at start: the defaults in memory must not replace it.
        {"project refused at load",
         [&] {
             writeTextFile(file, garbage);
             // The refusal stays set for the cases that follow, and the layers and export cases
             // depend on it. The order of the table therefore matters.
             engine().projectRefusal = "JSON invalide";
             saveProjectWithStatus(editor(), engine());
         },
         "Impossible d'enregistrer le projet : refusé au chargement (JSON invalide), il reste intact",
         "ERREUR "},
        // What "Enregistrer dans le projet" of the collision layers does.
        {"collision layers over the refused project",
         [&] { reportProjectSave(editor(), engine(), engine().writeProjectFile(), "Couches enregistrées", 3.0f); },
         "Impossible d'enregistrer le projet : refusé au chargement", "ERREUR "},
        {"export over the refused project", [&] { editor().startExport(); },
         "Export non lancé. Impossible d'enregistrer le projet : refusé au chargement", "ERREUR "},
        {"undo", [&] {
             // A step is pushed first so that undo has something to go back to.
             editor().pushUndo();
             editor().undo();
         },
         "Annulé", nullptr},
        {"interface saved", [&] {
             ui.path = "ui/essai.zvui";
             editor().saveUiDocument();
         },
         "Interface enregistrée : ui/essai.zvui", nullptr},
        {"interface path refused", [&] {
             // A path that climbs out of the project root, which the save has to refuse.
             ui.path = "../dehors.zvui";
             editor().saveUiDocument();
         },
         "Impossible d'enregistrer ../dehors.zvui", "ERREUR "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known text and time are set first. A command that reported nothing would leave "avant"
        // and 1.0 behind and fail the checks on both.
        editor().showStatus("avant", 1.0f);
        // The log grows over the whole run, so its length is noted and just the part this case
        // added is searched. Otherwise a message from an earlier case could match.
        const size_t logStart = readFileToString(engine().logPath).size();
        c.act();
        const std::string log = readFileToString(engine().logPath).substr(logStart);
        EXPECT_TRUE(editor().statusText.starts_with(c.status)) << editor().statusText;
        EXPECT_GT(editor().statusTime, 1.0f);
        EXPECT_EQ(editor().statusFailed, c.level != nullptr);
        if (c.level) {
            // The search covers level, full status text and line end together, so the log must
            // carry the same words as the status line, with nothing after them.
            EXPECT_NE(log.find(c.level + editor().statusText + "\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find(editor().statusText), std::string::npos) << log;
        }
    }
    EXPECT_EQ(readFileToString(file), garbage) << "the refused file kept every byte";
    EXPECT_FALSE(editor().exportJob);
    // Left set, the refusal would make later project saves on this engine fail.
    engine().projectRefusal.clear();
    fs::remove(file);
    fs::remove_all(root() / "ui");
}

TEST_F(MainMenu, StartSceneChoicesAreTheSceneFilesSorted) {
    fs::create_directories(root() / "scenes" / "niveaux");
    // Written before "a.zvscene", so a listing in order of creation would not pass. The sorted
    // order compares whole paths: "scenes/a…" comes before "scenes/niveaux/…".
    writeTextFile(root() / "scenes" / "niveaux" / "b.zvscene", "{}");
    writeTextFile(root() / "scenes" / "a.zvscene", "{}");
    // The scene extension must be the last one: this name contains ".zvscene" but ends in ".bak",
    // so it stays out of the list.
    writeTextFile(root() / "scenes" / "a.zvscene.bak", "{}");
    writeTextFile(root() / "scenes" / "notes.txt", "");
    const std::vector<std::string> expected = {"scenes/a.zvscene", "scenes/niveaux/b.zvscene"};
    EXPECT_EQ(listSceneFiles(*engine().assets), expected);
    fs::remove_all(root() / "scenes");
}

}  // namespace
}  // namespace zv
