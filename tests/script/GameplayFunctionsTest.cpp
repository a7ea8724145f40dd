// Dialogues, AI brains and noises, achievements and streamed levels, from Lua.
#include "ecs/Components.h"
#include "gameplay/Achievements.h"
#include "gameplay/Ai.h"
#include "gameplay/Dialogue.h"
#include "gameplay/DialogueDocument.h"
#include "script/ScriptFunctionTestSupport.h"
#include "support/TempDir.h"

namespace zv::test {
namespace {

// Runs Lua blocks against real dialogue, AI and achievement systems and compares their results,
// joined by commas, with expected texts. The systems are locals of each test and are plugged in by
// storing their address in scripts->context(), which the Lua functions use when called; two tests
// first show the answers given with none plugged in. Cases of a table run in order on the same
// system, so a later one may build on what an earlier one left. Expected texts that begin with !
// or ~ belong to blocks that raise an error.
class GameplayFunctionTest : public ScriptFunctionTest {
protected:
    void SetUp() override {
        ScriptFunctionTest::SetUp();
        start();
    }
};

TEST_F(GameplayFunctionTest, DialoguesStartChooseAndEnd) {
    TempDir dir("zv_script_dialogue");
    DialogueSystem dialogues;
    // No frame runs between the Lua calls below, so a line must not need time to appear before a
    // choice is taken.
    dialogues.typewriterSpeed = 0;
    // Captures dir by reference; dir is declared before the system and so outlives it.
    dialogues.hooks.resolvePath = [&](const std::string& p) { return dir.path() / p; };
    ASSERT_TRUE(saveDialogue(dir.path() / "garde.zvdialog", makeSampleDialogue()));
    const Entity guard = world.create("Garde");
    setEntity("guard", guard);

    // select('#', ...) counts the values returned: 0 means that zv.dialogue_line gave nothing at
    // all, not even nil.
    EXPECT_EQ(lua("return zv.dialogue('garde.zvdialog'), zv.dialogue_active(), select('#', zv.dialogue_line())"),
              "false,false,0")
        << "no dialogue system";
    scripts->context().dialogue = &dialogues;
    const LuaCase cases[] = {
        {"started at its start line", "return zv.dialogue('garde.zvdialog'), zv.dialogue_active(), zv.dialogue_line()",
         "true,true,bonjour"},
        {"the third choice", "return zv.dialogue_choose(3), zv.dialogue_line()", "true,menace"},
        {"a choice not offered", "zv.dialogue('garde.zvdialog') return zv.dialogue_choose(9), zv.dialogue_line()",
         "false,bonjour"},
        {"0 chooses the first", "zv.dialogue('garde.zvdialog') return zv.dialogue_choose(0), zv.dialogue_line()",
         "true,voyageur"},
        {"stopped: no line at all",
         "zv.dialogue_stop() return zv.dialogue_active(), select('#', zv.dialogue_line())", "false,0"},
        {"a speaker and a start line", "return zv.talk(guard, 'garde.zvdialog', 'passe'), zv.dialogue_line()",
         "true,passe"},
        {"the method form", "zv.dialogue_stop() return setmetatable({entity = guard}, zv_entity_methods)"
                            ":talk('garde.zvdialog'), zv.dialogue_line()",
         "true,bonjour"},
        {"a missing document", "zv.dialogue_stop() return zv.dialogue('absent.zvdialog'), zv.dialogue_active()",
         "false,false"},
        {"outside the assets", "zv.dialogue('../garde.zvdialog')", "~chemin hors des ressources"},
    };
    // The third choice answers the dialogue opened by the first case, so these two cannot be
    // swapped. The later ones stop or restart it first. A refused choice, 9, leaves the current
    // line at bonjour.
    for (const LuaCase& c : cases) expectLua(c, lua(c.block));
    // Set by the last dialogue that started, the method form on guard. The missing document and
    // the refused path that follow leave it alone.
    EXPECT_EQ(dialogues.speaker, guard);
}

TEST_F(GameplayFunctionTest, BrainsReadAndWriteTheirBlackboardAndHearNoises) {
    // The system is never updated in this test: state, target and sight keep the values set by
    // hand, and the changes checked below come from Lua calls or from destroying the thief.
    AiSystem ai(AiContext{world, {}, {}, {}, {}, {}});
    const Entity guard = world.create("Garde", {0, 0, 0});
    AiBrainComponent& brain = world.add<AiBrainComponent>(guard);
    brain.state = "patrouille";
    const Entity thief = world.create("Voleur");
    brain.target = thief;
    brain.seesTarget = true;
    // Gets no brain, for the error cases.
    const Entity rock = world.create("Rocher");
    setEntity("guard", guard);
    setEntity("thief", thief);
    setEntity("rock", rock);
    scripts->context().ai = &ai;

    const LuaCase cases[] = {
        {"state, target and sight", "return zv.ai_state(guard), zv.ai_target(guard) == thief, zv.ai_sees(guard)",
         "patrouille,true,true"},
        {"a table in and out", "zv.ai_set(guard, 'plan', {etapes = {1, 2}}) return zv.ai_get(guard, 'plan').etapes[2]",
         "2"},
        {"nil stores null", "zv.ai_set(guard, 'vide') return zv.ai_get(guard, 'vide')", "nil"},
        {"an absent key gives no value", "return select('#', zv.ai_get(guard, 'rien'))", "0"},
        {"a word result", "zv.ai_result(guard, 'running') return zv.ai_get(guard, '__result')", "running"},
        {"a numeric string is true", "zv.ai_result(guard, '12') return zv.ai_get(guard, '__result')", "true"},
        {"nil is false", "zv.ai_result(guard) return zv.ai_get(guard, '__result')", "false"},
        {"the method form", "return setmetatable({entity = guard}, zv_entity_methods):ai_state()", "patrouille"},
        {"no brain", "return zv.ai_state(rock)", "!l'entité n'a pas de composant IA (cerveau)"},
        {"no brain for the method", "setmetatable({entity = rock}, zv_entity_methods):ai_set('a', 1)",
         "!l'entité n'a pas de composant IA (cerveau)"},
        {"a tree outside the assets", "zv.ai_tree(guard, '/etc/passwd')", "~chemin hors des ressources"},
        {"a noise position not finite", "zv.noise(0, 1/0, 0)", "~valeur non finie"},
    };
    for (const LuaCase& c : cases) expectLua(c, lua(c.block));
    // at() throws for a missing key, so this proves that null was stored. Lua sees the difference
    // too: a stored null comes back as nil, an absent key as no value.
    EXPECT_EQ(brain.blackboard.at("vide"), nullptr);

    EXPECT_EQ(lua("zv.ai_enable(guard) return 1"), "1");
    EXPECT_FALSE(brain.enabled) << "absent disables";
    // Any Lua value but nil and false counts as true, so 1 enables.
    EXPECT_EQ(lua("zv.ai_enable(guard, 1) zv.ai_tree(guard, 'ia/garde.zvbt') return 1"), "1");
    EXPECT_TRUE(brain.enabled);
    EXPECT_EQ(brain.tree, "ia/garde.zvbt");

    // Heard within the radius plus the brain's hearing (10), not beyond.
    EXPECT_EQ(lua("zv.noise(0, 0, 25) return 1"), "1");
    EXPECT_FALSE(brain.heardNoise);
    EXPECT_EQ(lua("zv.noise(0, 0, 15) return 1"), "1");
    EXPECT_TRUE(brain.heardNoise);
    EXPECT_EQ(brain.noisePosition.z, 15.0f);

    world.destroy(thief);
    // No AI update has run since the destruction, so zv.ai_target itself has to notice that the
    // entity is gone. It returns no value, which leaves t nil.
    EXPECT_EQ(lua("local t = zv.ai_target(guard) return select('#', zv.ai_target(guard)), t"), "0,nil");
}

TEST_F(GameplayFunctionTest, AchievementsUnlockAndCountProgress) {
    TempDir dir("zv_script_achievements");
    // The last field is the goal: 0 for the achievement unlocked by a direct call, 5 for the one
    // that counts progress.
    const std::vector<AchievementDef> definitions = {{"porte", "La porte", "Ouvrir", "", false, 0},
                                                     {"caisses", "Déménageur", "Pousser", "", false, 5}};
    Achievements achievements;
    // Both hooks hold references to locals declared above achievements, which therefore outlive
    // it.
    achievements.hooks.find = [&](const std::string& id) { return findAchievement(definitions, id); };
    achievements.hooks.userFolder = [&] { return dir.path(); };
    EXPECT_EQ(lua("return zv.achieve('porte'), zv.achievement_unlocked('porte'), zv.stream_loaded()"),
              "false,false,0")
        << "no systems";
    scripts->context().achievements = &achievements;
    const LuaCase cases[] = {
        {"unlocked once", "return zv.achieve('porte'), zv.achieve('porte'), zv.achievement_unlocked('porte')",
         "true,false,true,1"},
        {"an unknown id", "return zv.achieve('vol'), zv.achievement_unlocked('vol')", "false,false,0"},
        {"progress", "zv.achievement_progress('caisses', 3) return zv.achievement_unlocked('caisses')", "false,3"},
        {"a negative count is 0 and progress never goes down",
         "zv.achievement_progress('caisses', -5) return zv.achievement_unlocked('caisses')", "false,3"},
        {"the goal unlocks", "zv.achievement_progress('caisses', 9) return zv.achievement_unlocked('caisses')",
         "true,5"},
        {"reset", "zv.achievements_reset() return zv.achievement_unlocked('porte'), zv.achievement_unlocked('caisses')",
         "false,false,0"},
        {"the count is an integer", "zv.achievement_progress('caisses', 'beaucoup')", "~number expected"},
    };
    // zv.achievement_unlocked returns the flag and the progress, but Lua keeps both only for the
    // last call in a list: after the reset, two calls give false,false,0. Progress is capped at
    // the goal, so 9 is stored as 5.
    for (const LuaCase& c : cases) expectLua(c, lua(c.block));
    // In the table -5 left the progress at 3, which shows only that it does not go down. Starting
    // from nothing, the same call shows that a negative count is taken as 0.
    EXPECT_EQ(lua("zv.achievement_progress('caisses', -5) return zv.achievement_unlocked('caisses')"), "false,0")
        << "after a reset -5 stores 0";
}

}  // namespace
}  // namespace zv::test
