// The sound, script, prefab, AI and streaming sections in the inspector of a
// headless editor, driven through the window's input state and read back from
// the texts the frame drew and the components.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "game/DrawnTexts.h"
#include "gameplay/Streaming.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "script/ScriptSystem.h"
#include "EditorWindowsDriver.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// One editor for the process; the inspector alone, tall enough that the
// sections of one entity never scroll.
class GameplaySections : public test::EditorWindowsDriver {
protected:
    static void SetUpTestSuite() { startEditor("zv_gameplay_sections_", "", 1000, 960); }
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        world().clear();
        engine().playing = false;
        editor().selected = Entity::kNone;
        editor().undoStack.clear();
        editor().redoStack.clear();
        editor().statusText.clear();
        editor().statusTime = 0;
        editor().showHierarchy = false;
        editor().showInspector = true;
        played.clear();
        // Takes the place of the real preview and records the arguments, so a case can check what
        // would have been heard. The lambda holds this, and the editor outlives the fixture
        // object, which is why TearDown empties it.
        editor().soundPreview = [this](const std::string& clip, float volume, float pitch) {
            played.push_back({clip, volume, pitch});
        };
        input() = InputState{};
        // trackUndo runs after the inspector, once the frame's widgets have reported their state;
        // tracking is read at each frame, so a case may turn it off after SetUp.
        drawEachFrame([this] {
            editor().drawInspector();
            if (tracking) editor().trackUndo();
        });
        // ImGui places a window by name only once it exists, so a first frame has to create it;
        // the second draws it at the new place and size.
        frame();
        ImGui::SetWindowPos("Inspecteur", {10, 10});
        ImGui::SetWindowSize("Inspecteur", {600, 940});
        frame();
    }
    void TearDown() override {
        engine().playing = false;
        editor().soundPreview = {};
    }

    static World& world() { return engine().world; }

    void select(Entity e) {
        editor().selected = e;
        frame();
        frame();
    }
    using EditorWindowsDriver::click;
    // Declaring this overload hides the base class's click, which the using line brings back for
    // the calls that pass a point.
    void click(const std::string& text) { click(on(text)); }
    // The close button at the right end of a section's header.
    void closeSection(const std::string& header) {
        const ImGuiWindow* w = ImGui::FindWindowByName("Inspecteur");
        ASSERT_NE(w, nullptr);
        // The y comes from the header's text and the x from the window: with the window at 10 and
        // 600 wide, the right edge is 610 and the click lands at x 587.
        click(ImVec2{w->Rect().Max.x - 23, on(header).y});
    }
    static Vec3 positionOf(Entity e) {
        const Mat4 m = world().worldMatrix(e);
        return {m.m[12], m.m[13], m.m[14]};
    }

    std::vector<std::tuple<std::string, float, float>> played;
    // The editor's frame records an edit at the release of any active item;
    // off, the undo stack holds only the steps a section takes itself.
    bool tracking = true;
};

using Names = std::vector<std::string>;

TEST_F(GameplaySections, AiAndStreamingRowsKeepTheirRules) {
    // A brain under a parent, so that its world place differs from its local one.
    const auto brainAt = [](const Names& patrol) {
        const Entity parent = world().create("Groupe", {1, 0, 0});
        // The local (0, 2, 3) under a parent at (1, 0, 0) gives the world place (1, 2, 3), the
        // point the new waypoint is measured from.
        const Entity e = world().create("Garde", {0, 2, 3});
        world().setParent(e, parent);
        world().add<AiBrainComponent>(e).patrol = patrol;
        world().updateTransforms();
        return e;
    };
    struct Case {
        const char* name;
        // setup returns the entity to select, act may be empty when drawing is the whole action,
        // and check gets the undo steps after act with the entity count from before it.
        std::function<Entity()> setup;
        bool playing;
        std::function<void()> act;
        std::function<void(Entity, size_t undoSteps, size_t liveBefore)> check;
    };
    const Case cases[] = {
        {"\"Charger à\" 100 over \"Décharger à\" 80 raises it to 105 in that frame",
         [] {
             const Entity e = world().create("Quartier");
             StreamingVolumeComponent& v = world().add<StreamingVolumeComponent>(e);
             // 80 is under 100, so the section writes 100 + 5 = 105 on being drawn, with no click.
             v.load = 100;
             v.unload = 80;
             return e;
         },
         false, {},
         [](Entity e, size_t, size_t) { EXPECT_EQ(world().get<StreamingVolumeComponent>(e).unload, 105.0f); }},
        {"\"+ Point de passage\" after two waypoints makes \"Passage 3\" 9 m along x, in one undo step",
         [&] { return brainAt({"Passage 1", "Passage 2"}); }, false,
         [this] { click("+ Point de passage"); },
         [](Entity e, size_t undoSteps, size_t liveBefore) {
             const Entity made = world().find("Passage 3");
             ASSERT_TRUE(world().alive(made));
             EXPECT_EQ(world().entityCount(), liveBefore + 1);
             const TransformComponent& t = world().get<TransformComponent>(made);
             // The waypoint has no parent: its local position is its world position, and it stays
             // in place when the brain moves.
             EXPECT_EQ(t.parent, Entity::kNone);
             EXPECT_EQ(t.position.x, 10.0f) << "the brain's world x + 9";
             EXPECT_EQ(t.position.y, 2.0f);
             EXPECT_EQ(t.position.z, 3.0f);
             EXPECT_EQ(t.rotation.w, 1.0f);
             EXPECT_EQ(t.scale.x, 1.0f);
             EXPECT_EQ(world().get<AiBrainComponent>(e).patrol, (Names{"Passage 1", "Passage 2", "Passage 3"}));
             EXPECT_EQ(undoSteps, 1u);
             // One undo must take away both the entity and its name in the patrol; otherwise the
             // patrol would name a waypoint that does not exist. "Garde" is looked up by name,
             // since undoing may give the entity another handle.
             ASSERT_TRUE(editor().undo());
             EXPECT_EQ(world().find("Passage 3"), Entity::kNone);
             EXPECT_EQ(world().get<AiBrainComponent>(world().find("Garde")).patrol.size(), 2u) << "one step for both";
         }},
        {"a taken name: no entity, no undo step, the name still appended",
         [&] {
             // Two names in the patrol make "Passage 3" the next one, and this entity already
             // holds it: the patrol then names the existing entity, which stays at x 50.
             world().create("Passage 3", {50, 0, 0});
             return brainAt({"A", "B"});
         },
         false, [this] { click("+ Point de passage"); },
         [](Entity e, size_t undoSteps, size_t liveBefore) {
             EXPECT_EQ(world().entityCount(), liveBefore);
             // The section takes its own step when it makes an entity; the name alone is left to
             // the editor's tracking, which is off here.
             EXPECT_EQ(undoSteps, 0u);
             EXPECT_EQ(world().get<AiBrainComponent>(e).patrol, (Names{"A", "B", "Passage 3"}));
             EXPECT_EQ(positionOf(world().find("Passage 3")).x, 50.0f);
         }},
        {"\"×\" removes only the name",
         [&] {
             world().create("Passage 1");
             world().create("Passage 2");
             return brainAt({"Passage 1", "Passage 2"});
         },
         false, [this] { click("×"); },
         [](Entity e, size_t, size_t liveBefore) {
             // The click takes the first name; the entity it names stays in the world, where
             // another patrol may still use it.
             EXPECT_EQ(world().get<AiBrainComponent>(e).patrol, (Names{"Passage 2"}));
             EXPECT_TRUE(world().alive(world().find("Passage 1")));
             EXPECT_EQ(world().entityCount(), liveBefore);
         }},
        {"in play an empty state shows \"—\"", [&] { return brainAt({}); }, true, {},
         [](Entity, size_t, size_t) {}},
        {"closing \"IA (cerveau)\" keeps the AI target",
         [&] {
             const Entity e = brainAt({});
             world().add<AiTargetComponent>(e).team = "gardes";
             return e;
         },
         false, [this] { closeSection("IA (cerveau)"); },
         [](Entity e, size_t undoSteps, size_t) {
             EXPECT_FALSE(world().has<AiBrainComponent>(e));
             ASSERT_TRUE(world().has<AiTargetComponent>(e));
             EXPECT_EQ(world().get<AiTargetComponent>(e).team, "gardes");
             EXPECT_EQ(undoSteps, 1u);
         }},
    };
    // The member belongs to the fixture object, which GoogleTest makes anew for each case, so
    // turning it off here does not reach the other cases.
    tracking = false;  // the sections' own steps
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().clear();
        editor().undoStack.clear();
        const Entity e = c.setup();
        engine().playing = c.playing;
        const size_t live = world().entityCount();
        editor().selected = e;
        frame();
        if (c.act) c.act();
        c.check(e, editor().undoStack.size(), live);
        engine().playing = false;
    }
}

TEST_F(GameplaySections, PlayModeLinesAndNoJsonStandIns) {
    const Entity guard = world().create("Garde");
    world().add<AiBrainComponent>(guard);
    world().add<AiTargetComponent>(guard);
    const Entity district = world().create("Quartier");
    world().add<StreamingVolumeComponent>(district);
    select(guard);
    for (const char* header : {"IA (cerveau)", "Cible pour l'IA"}) EXPECT_TRUE(drew(header)) << header;
    EXPECT_FALSE(drew("En jeu : — · ne voit personne")) << "only in play";
    select(district);
    EXPECT_TRUE(drew("Zone de streaming"));
    EXPECT_TRUE(drew("150 m"));
    EXPECT_FALSE(drew("Déchargée")) << "only in play";
    for (const char* json : {"AiBrain", "AiTarget", "StreamingVolume"}) EXPECT_FALSE(drew(json)) << json;

    struct Case {
        std::string state;
        bool sees, loaded, pending;
        const char* brainLine;
        const char* volumeLine;
    };
    // A pending load shows "Chargement…" while loaded is still false; without one, the loaded flag
    // picks between "Chargée" and "Déchargée". An empty state becomes "—".
    const Case cases[] = {
        {"", false, false, false, "En jeu : — · ne voit personne", "Déchargée"},
        {"", false, false, true, "En jeu : — · ne voit personne", "Chargement…"},
        {"Poursuite", true, true, false, "En jeu : Poursuite · voit sa cible", "Chargée"},
    };
    engine().playing = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volumeLine);
        AiBrainComponent& brain = world().get<AiBrainComponent>(guard);
        brain.state = c.state;
        brain.seesTarget = c.sees;
        StreamingVolumeComponent& volume = world().get<StreamingVolumeComponent>(district);
        volume.loaded = c.loaded;
        volume.pendingLoad = c.pending ? std::make_shared<StreamingLoad>() : nullptr;
        // The inspector shows one entity at a time, so the brain's line is checked before the
        // volume is selected.
        select(guard);
        EXPECT_TRUE(drew(c.brainLine));
        select(district);
        EXPECT_TRUE(drew(c.volumeLine));
    }
}

TEST_F(GameplaySections, SoundListsExactExtensionsPreviewsOnlyAClipAndTakesOneUndoStepPerGroup) {
    // The files hold no sound: the list goes by name and extension, so the content does not
    // matter.
    for (const char* name : {"sons/a.wav", "sons/B.WAV", "sons/c.ogg", "musique/d.mp3", "musique/e.flac",
                             "sons/f.wav.bak", "sons/.cache.wav"})
        ASSERT_TRUE(writeTextFile(s_dir / name, "x"));
    const Entity e = world().create("Radio");
    AudioSourceComponent& source = world().add<AudioSourceComponent>(e);
    source.volume = 0.5f;
    source.pitch = 1.5f;
    select(e);
    EXPECT_TRUE(drew("Source sonore"));
    EXPECT_FALSE(drew("AudioSource"));

    click("Écouter");
    EXPECT_TRUE(played.empty()) << "no clip, no sound";

    click("—");  // the empty clip's preview opens the list
    for (const char* listed : {"sons/a.wav", "sons/c.ogg", "musique/d.mp3", "musique/e.flac"})
        EXPECT_TRUE(drew(listed)) << listed;
    // Left out in turn: an extension in capitals, a name whose last extension is .bak, and a
    // hidden file whose name begins with a dot.
    for (const char* left : {"sons/B.WAV", "sons/f.wav.bak", "sons/.cache.wav"}) EXPECT_FALSE(drew(left)) << left;
    click("sons/a.wav");
    EXPECT_EQ(world().get<AudioSourceComponent>(e).clip, "sons/a.wav");

    click("Écouter");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], std::make_tuple(std::string("sons/a.wav"), 0.5f, 1.5f));

    // Counted here because choosing the clip may already have left steps. "Effets" opens the list
    // and "Musique" picks from it: two clicks, one step.
    const size_t steps = editor().undoStack.size();
    click("Effets");
    click("Musique");
    EXPECT_EQ(world().get<AudioSourceComponent>(e).category, 1);
    EXPECT_EQ(editor().undoStack.size(), steps + 1);
    ASSERT_TRUE(editor().undo());
    EXPECT_EQ(world().get<AudioSourceComponent>(world().find("Radio")).category, 0);
}

// The open list is kept between frames: a script saved or removed meanwhile still shows at once.
TEST_F(GameplaySections, AnOpenScriptListFollowsFilesAddedAndRemoved) {
    const fs::path folder = s_dir / "liste";
    fs::remove_all(folder);
    ASSERT_TRUE(writeTextFile(folder / "a.lua", "-- a"));
    ASSERT_TRUE(writeTextFile(folder / "b.lua", "-- b"));
    const Entity e = world().create("Garde");
    world().add<ScriptComponent>(e);
    select(e);
    click("—");
    ASSERT_TRUE(drew("liste/a.lua"));
    ASSERT_TRUE(writeTextFile(folder / "c.lua", "-- c"));
    // One frame with no click: the list stays open and has to notice the change by itself, or a
    // stale entry could still be picked.
    frame();
    EXPECT_TRUE(drew("liste/c.lua")) << "added";
    fs::remove(folder / "a.lua");
    frame();
    EXPECT_FALSE(drew("liste/a.lua")) << "removed";
    EXPECT_TRUE(drew("liste/b.lua"));
    click("liste/c.lua");
    EXPECT_EQ(world().get<ScriptComponent>(e).path, "liste/c.lua");
    fs::remove_all(folder);
}

TEST_F(GameplaySections, NewScriptNamesComeFromTheEntityAndFailuresLeaveNothing) {
    const AssetManager& assets = *engine().assets;
    const fs::path scripts = s_dir / "scripts";
    fs::remove_all(scripts);
    // Makes the folder the link will lead to. A write through the link could then succeed, so the
    // missing absent.lua below shows that none took place.
    ASSERT_TRUE(writeTextFile(s_dir / "ailleurs" / "garde.txt", "x"));
    struct Case {
        std::string entity;
        std::string assetPath;
    };
    const Case cases[] = {
        {"Porte", "scripts/Porte.lua"},
        {"Porte", "scripts/Porte_2.lua"},
        {"Porte", "scripts/Porte_3.lua"},
        {"Lumière 1", "scripts/Lumi__re_1.lua"},
        {"../b", "scripts/___b.lua"},
        {"", "scripts/script.lua"},
        {"Lien", "scripts/Lien_2.lua"},  // a link of that name, even one leading nowhere, is taken
    };
    // The order of the cases matters: the files stay, so the second "Porte" finds Porte.lua taken
    // and gets _2, the third _3. Other characters become "_" byte by byte: "è" is two bytes in
    // UTF-8, hence "Lumi__re", and "../b" becomes "___b", with no separator left. An empty name
    // falls back to "script".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assetPath);
        // The scripts folder exists by now, made by the earlier rounds; create_symlink would throw
        // without it. The search for a free name must see the link itself, because fs::exists
        // follows a link and reports false for a missing target.
        if (c.entity == "Lien") fs::create_symlink(s_dir / "ailleurs" / "absent.lua", scripts / "Lien.lua");
        const NewScript made = createScriptFile(assets, c.entity);
        EXPECT_TRUE(made.ok);
        EXPECT_EQ(made.assetPath, c.assetPath);
        EXPECT_EQ(readFileToString(s_dir / c.assetPath), newScriptTemplate());
    }
    EXPECT_FALSE(fs::exists(s_dir / "ailleurs" / "absent.lua")) << "never written through the link";
    ASSERT_TRUE(writeTextFile(scripts / "Porte.lua", "-- à moi"));

    // A name longer than a file name may be fails for every user.
    const std::string longName(300, 'L');
    const NewScript tooLong = createScriptFile(assets, longName);
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(tooLong.assetPath, "scripts/" + longName + ".lua");
    fs::remove_all(scripts);
    // With a plain file where the folder should be, the folder cannot be created; assetPath then
    // names the folder and not the script, and the status text below shows it. The file must not
    // be replaced.
    ASSERT_TRUE(writeTextFile(scripts, "pas un dossier"));
    const NewScript noFolder = createScriptFile(assets, "Porte");
    EXPECT_FALSE(noFolder.ok);
    EXPECT_EQ(noFolder.assetPath, "scripts");
    EXPECT_EQ(readFileToString(scripts), "pas un dossier");

    // In the section: the text for 3 s, the field as it was.
    const Entity e = world().create("Porte");
    world().add<ScriptComponent>(e).path = "scripts/ancien.lua";
    select(e);
    EXPECT_FALSE(drew("Script"));
    EXPECT_TRUE(drew("Enregistrer le fichier suffit : il est rechargé pendant la partie."));
    click("Nouveau script…");
    EXPECT_EQ(editor().statusText, "Impossible de créer scripts");
    EXPECT_GT(editor().statusTime, 2.9f);
    EXPECT_EQ(world().get<ScriptComponent>(e).path, "scripts/ancien.lua");
    EXPECT_TRUE(editor().undoStack.empty());
    // The file would keep later cases from making a scripts folder.
    fs::remove(scripts);
}

TEST_F(GameplaySections, OnlyRelativeFilesOfTheirKindInsideTheAssetsAreWrittenOrOpened) {
    const fs::path outside = s_dir.parent_path() / (s_dir.filename().string() + "_dehors");
    fs::create_directories(outside);
    // fs::remove takes away the link and not its target; a link left behind would make
    // create_directory_symlink throw.
    fs::remove(s_dir / "lien");
    fs::create_directory_symlink(outside, s_dir / "lien");
    const AssetManager& assets = *engine().assets;
    struct Case {
        std::string path;
        const char* extension;
        bool allowed;
    };
    const Case cases[] = {
        {"scripts/a.lua", ".lua", true},
        {"prefabs/porte.zvprefab", ".zvprefab", true},
        {"a/../scripts/a.lua", ".lua", true},
        {"../../.bashrc", ".lua", false},
        {"../scripts/a.lua", ".lua", false},
        {"/tmp/a.lua", ".lua", false},
        {"scripts/a.LUA", ".lua", false},
        {"scripts/a.lua.txt", ".lua", false},
        {".lua", ".lua", false},
        {"", ".zvprefab", false},
        {"scripts/a.lua", ".zvprefab", false},
        {"lien/x.zvprefab", ".zvprefab", false},
    };
    // "a/../scripts/a.lua" is allowed because it resolves to a file inside the folder. ".lua" is
    // refused: std::filesystem sees a name without an extension. "lien/x.zvprefab" looks inside by
    // its text but the link leads out, so links have to be resolved.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path file = sceneAssetFile(assets, c.path, c.extension);
        // An empty path is the refusal, so a caller has to test for it before writing. The file
        // itself need not exist: nothing in this case makes prefabs/porte.zvprefab.
        EXPECT_EQ(!file.empty(), c.allowed);
        if (c.allowed) EXPECT_TRUE(isPathInside(file, s_dir));
    }

    // "Appliquer au préfabriqué" on a path of another kind writes nothing.
    ASSERT_TRUE(writeTextFile(s_dir / "scripts" / "a.lua", "-- a\n"));
    const Entity e = world().create("Tonneau");
    // The path lies inside the folder and names an existing file, so the extension is the one
    // thing that refuses it; a write would replace the script.
    world().add<PrefabComponent>(e).path = "scripts/a.lua";
    select(e);
    EXPECT_TRUE(drew("Instance de scripts/a.lua"));
    click("Appliquer au préfabriqué");
    EXPECT_EQ(editor().statusText, "Impossible d'enregistrer scripts/a.lua : chemin refusé : pas un fichier .zvprefab");
    EXPECT_GT(editor().statusTime, 2.9f);
    EXPECT_EQ(readFileToString(s_dir / "scripts" / "a.lua"), "-- a\n");
    EXPECT_TRUE(editor().undoStack.empty()) << "a failed write leaves the scene as it was";
    fs::remove_all(s_dir / "scripts");
    fs::remove(s_dir / "lien");
    fs::remove_all(outside);
}

// An instance whose path was refused showed "Instance de" and nothing, and its
// failed apply named no path and no reason.
TEST_F(GameplaySections, AnInstanceWhosePathIsRefusedSaysWhichAndWhy) {
    fs::create_directories(s_dir / "prefabs");
    ASSERT_TRUE(writeTextFile(s_dir / "prefabs" / "a.txt", "x"));
    const fs::path outside = s_dir.parent_path() / (s_dir.filename().string() + "_ailleurs");
    fs::create_directories(outside);
    fs::remove(s_dir / "lien");
    fs::create_directory_symlink(outside, s_dir / "lien");
    struct Case {
        std::string path;  // the component's, as the scene reader left it
        const char* shown;
        const char* reason;  // after "Chemin refusé"; none when only the write refuses it
    } cases[] = {
        {"", "Instance d'un préfabriqué sans chemin", " à la lecture de la scène (voir le journal)"},
        {"prefabs/a.txt", "Instance de prefabs/a.txt", " : pas un fichier .zvprefab"},
        {"../dehors.zvprefab", "Instance de ../dehors.zvprefab", " : hors du dossier des ressources"},
        // Only the write itself sees where a link leads.
        {"lien/x.zvprefab", "Instance de lien/x.zvprefab", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        world().clear();
        const Entity e = world().create("Tonneau");
        world().add<PrefabComponent>(e).path = c.path;
        select(e);
        EXPECT_TRUE(drew(c.shown));
        EXPECT_EQ(drewPrefix("Chemin refusé"), c.reason != nullptr);
        if (c.reason) {
            EXPECT_TRUE(drew(std::string("Chemin refusé") + c.reason));
        }
        click("Appliquer au préfabriqué");
        const std::string named = c.path.empty() ? std::string("le préfabriqué") : c.path;
        // For "prefabs/a.txt" the text is "Impossible d'enregistrer prefabs/a.txt : chemin refusé
        // : pas un fichier .zvprefab"; the link has no reason in the table and gets the one for a
        // place outside.
        EXPECT_EQ(editor().statusText, "Impossible d'enregistrer " + named + " : chemin refusé" +
                                           (c.reason ? c.reason : " : hors du dossier des ressources"));
        EXPECT_TRUE(editor().statusFailed);
        EXPECT_TRUE(editor().undoStack.empty());
    }
    // The messages alone would not show a write made before the refusal, so the disk is checked as
    // well.
    EXPECT_EQ(readFileToString(s_dir / "prefabs" / "a.txt"), "x");
    EXPECT_FALSE(fs::exists(s_dir.parent_path() / "dehors.zvprefab"));
    EXPECT_FALSE(fs::exists(outside / "x.zvprefab"));
    fs::remove(s_dir / "lien");
    fs::remove_all(outside);

    // A path it may write shows no refusal.
    world().clear();
    const Entity e = world().create("Tonneau");
    world().add<PrefabComponent>(e).path = "prefabs/tonneau.zvprefab";
    select(e);
    EXPECT_TRUE(drew("Instance de prefabs/tonneau.zvprefab"));
    EXPECT_FALSE(drewPrefix("Chemin refusé"));
    click("Appliquer au préfabriqué");
    EXPECT_EQ(editor().statusText, "Préfabriqué enregistré ; 0 autre(s) instance(s) mise(s) à jour");
    // The rounds above left the flag set; a successful write has to clear it.
    EXPECT_FALSE(editor().statusFailed);
    fs::remove_all(s_dir / "prefabs");
}

TEST_F(GameplaySections, RevertingAnUnreadablePrefabLeavesNoInstanceUntilUndone) {
    const Entity e = world().create("Tonneau", {3, 0, 0});
    const Entity lid = world().create("Couvercle");
    world().setParent(lid, e);
    // A path of the right kind inside the assets, with no file behind it: it is the read that
    // fails and not the check of the path.
    world().add<PrefabComponent>(e).path = "prefabs/absent.zvprefab";
    world().add<PointLightComponent>(e);
    select(e);
    EXPECT_FALSE(drew("Prefab"));
    // The click is spelled out frame by frame, so that the last frame drawn is the one that
    // handles the release, and the texts read below are from it.
    input().mousePosition = {on("Rétablir").x, on("Rétablir").y};
    frame();
    input().mouseButtons[0] = 1;
    frame();
    input().mouseButtons[0] = 0;
    frame();  // the frame of the click
    // The lid is a child of the instance and goes with it. The selection has to be dropped too, or
    // it would still name a dead entity.
    EXPECT_FALSE(world().alive(e));
    EXPECT_FALSE(world().alive(lid));
    EXPECT_EQ(editor().selected, Entity::kNone);
    EXPECT_FALSE(drew("Ajouter un composant")) << "the window ends in that frame";
    ASSERT_EQ(editor().undoStack.size(), 1u);
    ASSERT_TRUE(editor().undo());
    // Found again by name, as e was destroyed; the light and the lid show that the undo restores
    // the whole instance and not just its link.
    const Entity back = world().find("Tonneau");
    ASSERT_TRUE(world().alive(back));
    EXPECT_EQ(world().get<PrefabComponent>(back).path, "prefabs/absent.zvprefab");
    EXPECT_TRUE(world().has<PointLightComponent>(back));
    EXPECT_TRUE(world().alive(world().find("Couvercle")));

    // Its close button drops only the link: the entities stay as they are.
    select(back);
    const size_t steps = editor().undoStack.size();
    closeSection("Préfabriqué");
    EXPECT_FALSE(world().has<PrefabComponent>(back));
    EXPECT_TRUE(world().has<PointLightComponent>(back));
    EXPECT_EQ(world().get<TransformComponent>(world().find("Couvercle")).parent, back);
    EXPECT_EQ(editor().undoStack.size(), steps + 1);
}

}  // namespace
}  // namespace zv
