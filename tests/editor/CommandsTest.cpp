// The editor's entity commands over a headless Engine: what each leaves in
// the world, in the selection and in the undo history; the prefab save through
// a stand-in dialog program.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/Files.h"
#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "runtime/EngineTestSupport.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Shared base of the suites below. A test builds its entities with door() or create(), runs one
// command on the editor, then reads the world, the selection and the undo stack. PrefabSave
// extends SetUp and TearDown and calls these versions from its own.
class Commands : public test::EngineFixture {
protected:
    Editor& editor() { return *engine().editor; }
    World& world() { return engine().world; }

    void SetUp() override {
        EngineFixture::SetUp();
        // The tests compare absolute sizes of the undo stack and whole status texts, so both must
        // start empty.
        editor().clearHistory();
        editor().statusText.clear();
    }
    void TearDown() override { editor().clearHistory(); }

    // Porte > Poignée, under Maison when nested.
    Entity door(bool nested) {
        // Maison is created even when nested is false, where it stays an unrelated root. The world
        // therefore holds three entities in both cases, and the entity counts below rely on that.
        const Entity house = world().create("Maison");
        const Entity d = world().create("Porte", {2, 0, 0});
        const Entity handle = world().create("Poignée", {0, 1, 0});
        world().setParent(handle, d);
        if (nested) world().setParent(d, house);
        return d;
    }
    Entity parentOf(Entity e) { return world().get<TransformComponent>(e).parent; }
};

class Duplicate : public Commands, public ::testing::WithParamInterface<bool> {};

TEST_P(Duplicate, CopyIsASiblingNamedCopieWithItsChildren) {
    const bool nested = GetParam();
    const Entity original = door(nested);
    const Entity copy = editor().duplicateSelection(original);
    ASSERT_NE(copy, Entity::kNone);
    EXPECT_NE(copy, original);
    EXPECT_EQ(editor().selected, copy);
    EXPECT_STREQ(world().name(copy), "Porte (copie)");
    EXPECT_STREQ(world().name(original), "Porte");
    EXPECT_EQ(parentOf(copy), parentOf(original));
    // Equal parents alone would also pass if both doors had lost theirs. With nested true the
    // parent must be a real entity, with false it must be kNone.
    EXPECT_EQ(parentOf(copy) == Entity::kNone, !nested);
    EXPECT_NE(world().uid(copy), world().uid(original));
    EXPECT_EQ(world().get<TransformComponent>(copy).position, world().get<TransformComponent>(original).position);
    const std::vector<Entity> children = world().children(copy);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_STREQ(world().name(children[0]), "Poignée");
    // Copying two entities and renaming one is a single step, so one undo() takes it all back.
    EXPECT_EQ(editor().undoStack.size(), 1u);

    ASSERT_TRUE(editor().undo());
    EXPECT_EQ(editor().selected, Entity::kNone) << "the copy's uid is gone";
    EXPECT_EQ(world().find("Porte (copie)"), Entity::kNone);
    // Five entities stood before the undo: the house, two doors and two handles. Three left means
    // the copied handle went with its door.
    EXPECT_EQ(world().entityCount(), 3u);
}

// The lambda names the two instances Root and Child; without it the reports would show only their
// index.
INSTANTIATE_TEST_SUITE_P(Table, Duplicate, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? "Child" : "Root"; });

TEST_F(Commands, NothingSelectedRecordsNothing) {
    // An entity exists but none is selected, so a command that fell back on some entity would
    // change the count at the end.
    world().create("Seul");
    EXPECT_EQ(editor().duplicateSelection(Entity::kNone), Entity::kNone);
    editor().deleteSelection();
    editor().saveSelectionAsPrefab(Entity::kNone);
    EXPECT_TRUE(editor().undoStack.empty());
    EXPECT_EQ(world().entityCount(), 1u);
}

TEST_F(Commands, DeleteTakesTheSubtreeAndUndoBringsItBack) {
    const Entity d = door(true);
    // Read while the door is alive: after the delete and the undo, the uid is what finds it again,
    // not the old handle in d.
    const uint64_t doorUid = world().uid(d);
    editor().selected = d;
    editor().deleteSelection();
    EXPECT_EQ(editor().selected, Entity::kNone);
    EXPECT_EQ(world().entityCount(), 1u) << "the door and its handle went in the same call";
    ASSERT_EQ(editor().undoStack.size(), 1u);

    ASSERT_TRUE(editor().undo());
    const Entity back = world().findByUid(doorUid);
    ASSERT_NE(back, Entity::kNone);
    // The undo must restore the link to the surviving house as well as the door's own children.
    EXPECT_STREQ(world().name(parentOf(back)), "Maison");
    const std::vector<Entity> children = world().children(back);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_STREQ(world().name(children[0]), "Poignée");
}

TEST_F(Commands, CreatedMeshCastsShadowsIsVisibleWithTheDefaultMaterial) {
    const MeshHandle cube = engine().primitiveMeshes[0];
    const Entity e = editor().createMeshEntity("Cube", cube, {1, 2, 3});
    ASSERT_TRUE(world().alive(e));
    EXPECT_EQ(editor().selected, e);
    EXPECT_EQ(editor().undoStack.size(), 1u);
    const MeshRendererComponent* mr = world().tryGet<MeshRendererComponent>(e);
    ASSERT_NE(mr, nullptr);
    EXPECT_EQ(mr->mesh, cube);
    EXPECT_EQ(mr->material, engine().defaultMaterial);
    EXPECT_TRUE(mr->castShadows);
    EXPECT_TRUE(mr->visible);
    const TransformComponent& t = world().get<TransformComponent>(e);
    EXPECT_EQ(t.position, (Vec3{1, 2, 3}));
    EXPECT_EQ(t.rotation, (Quat{0, 0, 0, 1}));
    EXPECT_EQ(t.scale, (Vec3{1, 1, 1}));

    // The command returns a reference. Comparing addresses below shows that it is the selected
    // entity's component in the world and not a copy.
    ParticleEmitterComponent& fire = editor().createParticleEntity("Feu", {0, 1, 0});
    EXPECT_EQ(editor().undoStack.size(), 2u);
    ASSERT_TRUE(world().alive(editor().selected));
    EXPECT_EQ(&world().get<ParticleEmitterComponent>(editor().selected), &fire);
    EXPECT_EQ(world().get<TransformComponent>(editor().selected).position, (Vec3{0, 1, 0}));
}

// A "zenity" first on PATH that records its arguments and answers a fixed path.
class PrefabSave : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        // The process id keeps test processes running side by side from sharing a script folder.
        m_bin = fs::temp_directory_path() / ("zv_dialog_" + std::to_string(::getpid()));
        fs::create_directories(m_bin);
        // Copied into a string because setenv below may invalidate the pointer from getenv. An
        // empty optional means PATH was not set, which differs from set but empty.
        if (const char* p = std::getenv("PATH")) m_oldPath = p;
        // The script's folder comes first, so it wins over an installed zenity. The system folders
        // stay for the shell and its tools.
        setenv("PATH", (m_bin.string() + ":/usr/bin:/bin").c_str(), 1);
        // Removed so that the tests start without the folder and can see the command create it.
        fs::remove_all(root() / "prefabs");
    }
    void TearDown() override {
        m_oldPath ? setenv("PATH", m_oldPath->c_str(), 1) : unsetenv("PATH");
        fs::remove_all(m_bin);
        Commands::TearDown();
    }
    // Writes the script: one argument per line into calls.txt, then the chosen path on standard
    // output. The paths stand between single quotes in the shell text, so they must not contain
    // one. An empty path prints just a line break, which the cancel test uses.
    void answer(const std::string& path) {
        const fs::path script = m_bin / "zenity";
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is made executable and run.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << calls().string()
                              << "'\nprintf '%s\\n' '" << path << "'\n";
        ::chmod(script.c_str(), 0755);
    }
    fs::path calls() const { return m_bin / "calls.txt"; }

    fs::path m_bin;
    std::optional<std::string> m_oldPath;
};

TEST_F(PrefabSave, InAFreshProjectCreatesPrefabsAndTheDialogStartsThere) {
    const Entity d = door(false);
    const fs::path target = root() / "prefabs" / "porte.zvprefab";
    answer(target.string());
    editor().saveSelectionAsPrefab(d);
    EXPECT_TRUE(fs::is_directory(root() / "prefabs"));
    // The line break in the pattern marks the end of the recorded argument: the folder and its
    // slash, with no file name after it.
    EXPECT_NE(readFileToString(calls()).find("--filename=" + pathToUtf8(root() / "prefabs") + "/\n"),
              std::string::npos)
        << readFileToString(calls());
    EXPECT_NE(readFileToString(calls()).find("--file-filter=Préfabriqués Zorvan | *.zvprefab\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(editor().statusText, "Préfabriqué enregistré : prefabs/porte.zvprefab");
    EXPECT_FLOAT_EQ(editor().statusTime, 3.0f);
    ASSERT_EQ(editor().undoStack.size(), 1u);
    const PrefabComponent* instance = world().tryGet<PrefabComponent>(d);
    ASSERT_NE(instance, nullptr) << "the saved entity became an instance of its prefab";

    // The undo step was taken before the save marked the entity.
    ASSERT_TRUE(editor().undo());
    // Looked up by name, since the undo may have given the door another handle.
    EXPECT_EQ(world().tryGet<PrefabComponent>(world().find("Porte")), nullptr);
}

TEST_F(PrefabSave, AFailedWriteSaysSoAndKeepsTheStep) {
    const Entity d = door(false);
    // A regular file where the prefab's folder would be.
    std::ofstream(root() / "bloque").put('x');
    // No file can be created below a regular file, whatever the user's rights, so the write fails
    // reliably.
    answer((root() / "bloque" / "porte.zvprefab").string());
    editor().saveSelectionAsPrefab(d);
    EXPECT_EQ(editor().statusText, "Impossible d'enregistrer le préfabriqué");
    EXPECT_FLOAT_EQ(editor().statusTime, 3.0f);
    // The step is recorded before the write and is not taken back when the write fails.
    EXPECT_EQ(editor().undoStack.size(), 1u);
    fs::remove(root() / "bloque");
}

TEST_F(PrefabSave, ACancelledDialogChangesNothing) {
    const Entity d = door(false);
    answer("");
    editor().saveSelectionAsPrefab(d);
    // Together with the failed write above, this places the undo step after the dialog's answer
    // and before the write.
    EXPECT_TRUE(editor().undoStack.empty());
    EXPECT_EQ(editor().statusText, "");
    EXPECT_EQ(world().tryGet<PrefabComponent>(d), nullptr);
}

}  // namespace
}  // namespace zv
