// Lua, dialogue, achievement, cinematic, game-flow, translation and network checks.
#include "autotest/AutotestChecks.h"

#include "autotest/Autotest.h"
#include "runtime/Engine.h"

namespace zv::autotest {

// Not written yet: these steps log nothing.
void dialogueAndAchievements(Autotest&, Engine&) {}
void luaSave(Autotest&, Engine&) {}
void luaTimer(Autotest&, Engine&) {}
void cinematicSetup(Autotest&, Engine&) {}
void cinematicCamera(Autotest&, Engine&) {}
void cinematicSkip(Autotest&, Engine&) {}
void mainMenu(Autotest&, Engine&) {}
void inGame(Autotest&, Engine&) {}
void translation(Autotest&, Engine&) {}
void networkHost(Autotest&, Engine&) {}

}  // namespace zv::autotest
