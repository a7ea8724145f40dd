// Dialogues and achievements as the Engine wires them: conditions, actions and
// callbacks in the real Lua state under its budget, asset paths, the user
// folder, and play stop.
#include <cstdlib>

#include <lua.hpp>

#include "core/Files.h"
#include "ecs/Components.h"
#include "physics/Physics.h"
#include "game/GameFlow.h"
#include "gameplay/GameplaySystems.h"
#include "script/ScriptSystem.h"
#include "ui/UiSystem.h"
#include "EngineTestSupport.h"

namespace zv {
namespace {

using test::EngineFixture;

// Drives dialogues, achievements and guard sight through the shared engine and checks what comes
// out the other side. Lua callbacks append to a global table, which journal() reads and empties,
// so each check sees only what happened since the previous one. Failures inside scripts are looked
// for in the log instead. Lua globals, project data and the dialogue cache outlive a case, so they
// are reset around it.
class GameplayWiring : public EngineFixture {
protected:
    void SetUp() override {
        // The base goes first: it clears the world and marks where this test's log begins, which
        // logged() depends on.
        EngineFixture::SetUp();
        std::filesystem::create_directories(root() / "dialogues");
        ASSERT_TRUE(saveDialogue(root() / "dialogues" / "garde.zvdialog", makeSampleDialogue()));
        // The engine and its Lua state are shared, so the journal and both flags are set afresh; a
        // flag left true by an earlier case would change which choices are visible.
        ASSERT_EQ(engine().scripts->runCode(R"(
            journal = {}
            laissez_passer, porte_ouverte = nil, nil
            local function note(text) journal[#journal + 1] = text end
            function on_dialogue_start(path) note("start " .. path) end
            function on_dialogue_line(path, id) note("line " .. id) end
            function on_dialogue_choice(id, n, text) note("choice " .. id .. " " .. n .. " " .. text) end
            function on_dialogue_end(path) note("end " .. path) end
            function on_achievement(id) note("achievement " .. id) end)"),
                  "");
    }
    void TearDown() override {
        // Stopping comes while the callbacks still exist, and clearing the cache makes the next
        // case read its dialogue files from disk.
        dialogue().stop();
        dialogue().clearCache();
    }
    static DialogueSystem& dialogue() { return engine().gameplay->dialogue; }
    // What the callbacks noted since the last call.
    static std::string journal() {
        // Lua joins the notes with "|" and empties the table in one run, so an event is reported
        // once; with no notes the result is empty.
        lua_State* L = engine().scripts->state();
        EXPECT_EQ(engine().scripts->runCode("journal_text = table.concat(journal, '|') journal = {}"), "");
        lua_getglobal(L, "journal_text");
        // The characters belong to Lua, so they are copied before the pop lets go of them.
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }
    // Starts from false, so an expression that fails to evaluate reports its error and also counts
    // as untrue.
    static bool truth(const std::string& expression) {
        bool value = false;
        EXPECT_EQ(engine().scripts->evaluate(expression, value), "");
        return value;
    }
};

TEST_F(GameplayWiring, SampleDialogueRunsInTheScriptState) {
    engine().ui->setVar("pseudo", "Alex");
    ASSERT_TRUE(dialogue().start("dialogues/garde.zvdialog"));
    EXPECT_EQ(journal(), "start dialogues/garde.zvdialog|line bonjour");
    EXPECT_EQ(dialogue().resolveText(dialogue().currentLine()->text), "Halte ! Qui va là, Alex ?");
    ASSERT_EQ(dialogue().visibleChoices.size(), 2u) << "laissez_passer is unset";
    // choose() takes a position among the visible choices, not in the line. With the second choice
    // hidden, the visible indices are 0 and 2, so position 1 picks index 2, which the callback
    // reports counting from one, as 3.
    EXPECT_TRUE(dialogue().choose(1));
    EXPECT_EQ(journal(), "choice bonjour 3 Ça ne vous regarde pas.|line menace") << "the number is an integer";
    dialogue().advance();
    dialogue().advance();
    EXPECT_EQ(journal(), "end dialogues/garde.zvdialog");
    EXPECT_FALSE(dialogue().active());

    ASSERT_EQ(engine().scripts->runCode("laissez_passer = true"), "");
    ASSERT_TRUE(dialogue().start("dialogues/garde.zvdialog"));
    ASSERT_EQ(dialogue().visibleChoices.size(), 3u);
    // All three choices are visible now, so the same position 1 picks index 1 and leads to
    // "passe".
    EXPECT_TRUE(dialogue().choose(1));
    EXPECT_EQ(dialogue().currentLine()->id, "passe");
    EXPECT_TRUE(truth("porte_ouverte == true")) << "the line's action ran in the globals";
}

TEST_F(GameplayWiring, ConditionsAndActionsThatFailOrNeverEndAreCut) {
    DialogueDoc doc;
    DialogueLine l;
    l.id = "boucle";
    l.text = "…";
    l.action = "while true do end";
    // The third field is the condition. "(" does not compile, the endless function is cut by the
    // budget, 1 < 2 holds and nil counts as false, so only index 2 stays visible.
    l.choices = {{"cassé", "", "(", ""}, {"sans fin", "", "(function() while true do end end)()", ""},
                 {"toujours", "", "1 < 2", ""}, {"jamais", "", "nil", ""}};
    doc.lines = {l};
    ASSERT_TRUE(saveDialogue(root() / "dialogues" / "boucle.zvdialog", doc));
    ASSERT_TRUE(dialogue().start("dialogues/boucle.zvdialog"));
    const std::string log = logged();
    EXPECT_NE(log.find("Dialogue : condition « ( » : "), std::string::npos) << log;
    EXPECT_NE(log.find("Dialogue : condition « (function() while true do end end)() » : "), std::string::npos);
    EXPECT_NE(log.find("Dialogue : action de « boucle » : "), std::string::npos);
    EXPECT_EQ(dialogue().visibleChoices, std::vector<int32_t>{2}) << "failed conditions hide their choice";
    EXPECT_EQ(journal(), "start dialogues/boucle.zvdialog|line boucle") << "the line goes on after its action";
    EXPECT_TRUE(truth("1 + 1 == 2")) << "the script state still answers";
}

TEST_F(GameplayWiring, DialoguePathsStayInsideTheAssetRoot) {
    // A valid dialogue that really exists just outside the root, so refusing it is down to its
    // path and not to a missing file.
    ASSERT_TRUE(saveDialogue(root().parent_path() / "dehors.zvdialog", makeSampleDialogue()));
    for (const std::string path : {std::string("../dehors.zvdialog"), pathToUtf8(root().parent_path() / "dehors.zvdialog"),
                                   std::string("absent.zvdialog")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(dialogue().start(path));
        EXPECT_NE(logged().find("Dialogue introuvable ou illisible : " + path), std::string::npos);
    }
    // The process's exit cleanup removes only the root, and this file lies beside it.
    std::filesystem::remove(root().parent_path() / "dehors.zvdialog");
    EXPECT_EQ(journal(), "");
}

TEST_F(GameplayWiring, StoppingPlayEndsTheDialogue) {
    engine().startPlay(false);
    ASSERT_TRUE(dialogue().start("dialogues/garde.zvdialog"));
    // Empties the journal of the start and first line, leaving only the end to be seen after the
    // stop.
    journal();
    engine().stopPlay();
    EXPECT_FALSE(dialogue().active());
    EXPECT_EQ(journal(), "end dialogues/garde.zvdialog");
}

TEST_F(GameplayWiring, AchievementsUseTheProjectAndTheUserFolder) {
    const std::filesystem::path data = root() / "donnees";
    const char* before = std::getenv("XDG_DATA_HOME");
    // Copied at once, because setenv may invalidate the pointer getenv returned; from then on the
    // pointer is only tested for null.
    const std::string kept = before ? before : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    engine().project.achievements = {{"porte", "La porte", "Ouvrir la porte", "", false, 0}};
    Achievements& a = engine().gameplay->achievements;
    // Loaded after the variable and the project's list are set, so it works with this case's
    // folder and its single achievement.
    a.load();
    EXPECT_FALSE(a.unlock("caisse"));
    EXPECT_TRUE(a.unlock("porte"));
    // One note only: the refused "caisse" called no callback.
    EXPECT_EQ(journal(), "achievement porte");
    EXPECT_TRUE(std::filesystem::exists(engine().gameFlow->userDataDir() / "succes.json"));
    EXPECT_EQ(engine().gameFlow->userDataDir().parent_path(), data);
    // Both belong to the shared engine and would otherwise show up in later cases.
    a.toasts.clear();
    engine().project.achievements.clear();
    if (before) ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
// The guard's line of sight is the physics ray: a static wall body between the
// guard and its target hides it, and taking the wall away shows it again.
TEST_F(GameplayWiring, AWallBodyHidesTheTargetFromAGuard) {
    World& w = engine().world;
    const Entity guard = w.create("Garde", {0, 0, 0});
    w.add<AiBrainComponent>(guard);
    const Entity target = w.create("Cible", {0, 0, -10});
    w.add<AiTargetComponent>(target);
    // The order matters: transforms are brought up to date, the physics step takes in bodies added
    // or removed since the last call, and only then does the guard's ray look for them.
    auto sees = [&] {
        w.updateTransforms();
        engine().physics->step(w, 1.0f / 60);
        AiBrainComponent& brain = w.get<AiBrainComponent>(guard);
        engine().gameplay->ai.perceive(guard, brain);
        return brain.seesTarget;
    };
    EXPECT_TRUE(sees());
    const Entity wall = w.create("Mur", {0, 1.5f, -5});
    w.add<RigidBodyComponent>(wall).type = 0;  // static
    // Centred at z = -5, the wall fills z from -5.2 to -4.8 and y from -1.5 to 4.5, across the
    // line from the guard at z = 0 to the target at z = -10.
    w.add<ColliderComponent>(wall).halfExtents = {5, 3, 0.2f};
    EXPECT_FALSE(sees()) << "the wall is in the way";
    w.destroy(wall);
    // Destruction is deferred, so it is carried out here before the next look.
    w.flushDestroyed();
    EXPECT_TRUE(sees());
}

}  // namespace zv
