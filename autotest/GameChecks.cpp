// Lua, dialogue, achievement, cinematic, game-flow, translation and network checks.
#include "autotest/AutotestChecks.h"

#include <algorithm>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <lua.hpp>

#include "assets/AssetManager.h"
#include "autotest/Autotest.h"
#include "core/Files.h"
#include "ecs/GameplayComponents.h"
#include "game/GameFlow.h"
#include "gameplay/GameplaySystems.h"
#include "net/Network.h"
#include "render/CameraView.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"
#include "script/ScriptSystem.h"

namespace zv::autotest {

namespace {

// Runs the suite's later game-side checks through the live engine: a scratch dialogue,
// achievements, Lua chunks, a cinematic, the start-up flow, one translation and one network host.
// Work that needs frames to pass is split over several scheduled calls, which hand over through
// Autotest fields, Lua globals or the engine's own state. The play session opened by luaSave lasts
// through the cinematic calls; cinematicSkip then closes it and starts another, which mainMenu and
// inGame carry on. What a check changes in the project or in a system is put back by that check or
// by a later one, so the order of the calls matters.
constexpr const char* kDialoguePath = "autotest_dialogue.zvdialog";
constexpr const char* kDialogueCheck = "dialogue : conditions, choix, action";

// Each line ends with a line feed, so an error names the line that failed.
constexpr const char* kSaveChunk =
    "autotest_timer = 0\n"
    "zv.after(0.05, function() autotest_timer = autotest_timer + 1 end)\n"
    "local ok = zv.save('autotest', { a = 1, b = { 2, 3 }, c = 'été', d = { x = true } })\n"
    "local t = zv.load('autotest')\n"
    "assert(ok and t and t.a == 1 and t.b[2] == 3 and t.c == 'été' and t.d.x == true, 'sauvegarde relue "
    "différente')\n"
    "assert(zv.has_save('autotest'))\n"
    "zv.delete_save('autotest')\n"
    "assert(not zv.has_save('autotest') and zv.load('autotest') == nil)\n";

// Reads a global by Lua's own truth rule: nil and false give false, anything else, even 0, gives
// true. A name that was never set therefore reads as false. The pop balances the push, so the
// shared Lua stack keeps its height.
bool luaGlobalTrue(ScriptSystem& scripts, const char* name) {
    lua_State* L = scripts.state();
    lua_getglobal(L, name);
    const bool truth = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return truth;
}

DialogueDoc testDialogue() {
    // Both choices lead to line b, but the first has the condition "false" and must stay hidden.
    // Only the second carries an action, so autotest_choix = 42 proves that the visible one was
    // taken.
    const std::vector<DialogueChoice> choices{{"caché", "b", "false", ""},
                                              {"visible", "b", "1 + 1 == 2", "autotest_choix = 42"}};
    // id, speaker, text, voice, portrait, action, next, auto, choices
    return DialogueDoc{"a",
                       {DialogueLine{"a", "Essai", "Bonjour {pseudo}", "", "", "", "", 0, choices},
                        DialogueLine{"b", "Essai", "Fin", "", "", "", "", 0, {}}}};
}

void dialogueCheck(Autotest& t, Engine& engine) {
    DialogueSystem& dialogue = engine.gameplay->dialogue;
    const std::filesystem::path file = engine.assets->resolvePath(kDialoguePath);
    // A file that was there before the run is neither overwritten nor removed: the check fails
    // with its path and returns before anything has been changed.
    if (!t.scratchFree(file)) {
        t.check(kDialogueCheck, false, fmt::format("fichier existant : {}", pathToUtf8(file)));
        return;
    }
    const float speed = dialogue.typewriterSpeed;
    saveDialogue(file, testDialogue());
    dialogue.typewriterSpeed = 0;
    // The document must come from the file just written, not from an earlier start.
    dialogue.uncache(kDialoguePath);
    const bool started = dialogue.start(kDialoguePath, Entity::kNone, {});
    const size_t visible = dialogue.visibleChoices.size();
    // The index counts visible choices, not the document's: 0 must pick "visible", the document's
    // second. Picking the hidden one would also reach b, but without running the action.
    const bool chosen = dialogue.choose(0);
    const DialogueLine* line = dialogue.currentLine();
    const bool onB = line && line->id == "b";
    // The comparison runs in Lua and leaves a boolean, so the C++ side needs only a truth test and
    // never converts the number.
    engine.scripts->runCode("autotest_ok = (autotest_choix == 42)");
    const bool actionRan = luaGlobalTrue(*engine.scripts, "autotest_ok");
    // Line b has no next line and no choices, so advancing from it must end the dialogue; the
    // check below requires active() to be false.
    dialogue.advance();
    t.check(kDialogueCheck, started && visible == 1 && chosen && onB && actionRan && !dialogue.active(),
            fmt::format("{} choix visible(s), action {}", visible, actionRan ? "exécutée" : "non exécutée"));
    // Whatever the outcome: nothing of the test stays behind.
    dialogue.stop();
    dialogue.typewriterSpeed = speed;
    dialogue.uncache(kDialoguePath);
    std::error_code ec;
    // The error_code overload does not throw, so a file that could not be written or removed does
    // not end the run here.
    std::filesystem::remove(file, ec);
}

// Works on the project's own achievement list: two definitions are appended, exercised and cut off
// again. The first is a plain unlock, the second needs three steps.
void achievementCheck(Autotest& t, Engine& engine) {
    std::vector<AchievementDef>& defs = engine.project.achievements;
    const size_t before = defs.size();
    defs.push_back(AchievementDef{"autotest_un", "Essai", "Essai automatique", "", false, 0});
    defs.push_back(AchievementDef{"autotest_paliers", "Paliers", "Essai", "", false, 3});
    Achievements& achievements = engine.gameplay->achievements;
    // Starts from no unlocks and no progress; otherwise the first unlock below could report that
    // nothing changed.
    achievements.reset();
    const bool first = achievements.unlock("autotest_un");
    // Unlocking again must return false: only the call that changes the state reports success.
    const bool second = achievements.unlock("autotest_un");
    achievements.setProgress("autotest_paliers", 2);
    // Two steps out of three must be stored without unlocking; the third, set just below, must
    // unlock.
    const bool partial = !achievements.isUnlocked("autotest_paliers") && achievements.progress("autotest_paliers") == 2;
    achievements.setProgress("autotest_paliers", 3);
    t.check("succès : débloqués et paliers",
            first && !second && partial && achievements.isUnlocked("autotest_paliers"));
    achievements.reset();
    // Drops the two definitions from the end. The min means the resize can only shrink the list,
    // never pad it with blank entries if it got shorter meanwhile.
    defs.resize(std::min(before, defs.size()));
}

}  // namespace

void dialogueAndAchievements(Autotest& t, Engine& engine) {
    dialogueCheck(t, engine);
    achievementCheck(t, engine);
}

void luaSave(Autotest& t, Engine& engine) {
    // playResults stopped play long before this call, and the timer set by the chunk needs a
    // running session until luaTimer reads it.
    if (!engine.playing) engine.startPlay(false);
    // runCode returns the error text, so an empty string means that each assert in the chunk
    // passed.
    const std::string error = engine.scripts->runCode(kSaveChunk);
    t.check("Lua : sauvegarde / chargement", error.empty(), error);
}

void luaTimer(Autotest& t, Engine& engine) {
    // Ten calls after luaSave set the counter to 0 and asked for a 0.05 s delay. The value must be
    // exactly 1, so a timer that never fired and one that fired twice both fail.
    const std::string error =
        engine.scripts->runCode("assert(autotest_timer == 1, 'minuterie : ' .. tostring(autotest_timer))");
    t.check("Lua : minuterie zv.after", error.empty(), error);
}

void cinematicSetup(Autotest& t, Engine& engine) {
    const Entity e = engine.world.create("Cinématique essai", Vec3{0, 0, 0}, Quat{0, 0, 0, 1}, Vec3{1, 1, 1});
    CinematicComponent& c = engine.world.add<CinematicComponent>(e);
    // Automatic start is off so that the explicit restart below, made once keys and events are in
    // place, is what begins playback.
    c.playOnStart = false;
    c.keys = {CameraKey{0, Vec3{0, 3, 10}, Quat{0, 0, 0, 1}, 60, false, false},
              CameraKey{2, Vec3{10, 3, 10}, Quat{0, 0, 0, 1}, 60, false, false}};
    c.events = {CinematicEvent{0.1f, 0, "Essai de sous-titre", 1.0f}};
    c.restart();
    t.cinematic = e;
}

void cinematicCamera(Autotest& t, Engine& engine) {
    const float width = engine.device ? static_cast<float>(engine.device->width()) : 1;
    const float height = engine.device ? static_cast<float>(engine.device->height()) : 1;
    // The max keeps the aspect ratio finite when the device reports a height of 0.
    const CameraView view = engine.cameraView(width / std::max(height, 1.0f));
    CinematicPlayer& player = engine.gameFlow->cinematics;
    const float x = view.position.x;
    // The keys take x from 0 to 10 over two seconds. A value strictly between 1 and 9 shows a
    // camera that has left the first key and not yet reached the last; the subtitle must be
    // showing at the same moment.
    t.check("cinématique : la caméra suit le trajet", player.active && x > 1 && x < 9 && !player.subtitle.empty(),
            fmt::format("x = {:.2f}, sous-titre « {} »", x, player.subtitle));
    // Skipping comes after the measurements, since it ends the playback they need. Its outcome is
    // read two calls later, in cinematicSkip.
    player.skip(engine.world);
}

void cinematicSkip(Autotest& t, Engine& engine) {
    GameFlow& flow = *engine.gameFlow;
    World& world = engine.world;
    // Stays null when the entity or its component is gone, which fails the check instead of
    // reading a dead entity.
    const CinematicComponent* c = world.alive(t.cinematic) ? world.tryGet<CinematicComponent>(t.cinematic) : nullptr;
    t.check("cinématique : passer", c && !c->playing && c->finished && !flow.cinematics.active);
    if (world.alive(t.cinematic)) world.destroy(t.cinematic);

    flow.setPaused(true);
    t.check("pause", flow.paused && !flow.isGameRunning() && flow.isInMenu());
    flow.setPaused(false);
    t.check("reprise", !flow.paused && flow.isGameRunning());

    // The start-up sequence needs a fresh session, so the one used since luaSave ends first. The
    // default settings must be in place before startPlay(true), whose first state is checked at
    // once.
    engine.stopPlay();
    // Memory only: nothing of the run writes the project file, so a run cut
    // before the settings come back leaves the file as it was.
    t.savedStartup = engine.project.startup;
    engine.project.startup = defaultStartupSettings();
    engine.startPlay(true);
    t.check("démarrage : logo Zorvan", flow.state == GameFlowState::Splash);
}

void mainMenu(Autotest& t, Engine& engine) {
    GameFlow& flow = *engine.gameFlow;
    t.check("démarrage : menu principal", flow.state == GameFlowState::MainMenu,
            fmt::format("étape {}", static_cast<int>(flow.state)));
    // Moves the flow on from the menu; inGame checks the result a hundred calls later.
    flow.startGame();
}

void inGame(Autotest& t, Engine& engine) {
    GameFlow& flow = *engine.gameFlow;
    t.check("démarrage : Jouer → partie", flow.state == GameFlowState::InGame && flow.isGameRunning(),
            fmt::format("étape {}", static_cast<int>(flow.state)));
    engine.stopPlay();
    // Puts back the settings that cinematicSkip set aside, once the session that used the defaults
    // has stopped.
    engine.project.startup = t.savedStartup;
}

void translation(Autotest& t, Engine& engine) {
    Localization& table = engine.gameFlow->translations;
    // A copy, because setLanguage changes the current language. The user's language is back before
    // the check is logged.
    const std::string noted = table.current;
    table.setLanguage("en");
    const std::string text = table.translate("Jouer");
    table.setLanguage(noted);
    t.check("traduction : textes du moteur", text == "Play", text);
}

void networkHost(Autotest& t, Engine& engine) {
    Network& network = *engine.network;
    const bool hosted = network.host(27999, 4);
    // Read before leave(), so that the check can tell the hosting state from the offline state
    // that must follow.
    const NetState state = network.state;
    // Also after a failed host: the game port and the discovery socket close here.
    network.leave();
    t.check("réseau : héberger / quitter", hosted && state == NetState::Hosting && network.state == NetState::Offline);
}

}  // namespace zv::autotest
