// Play-mode checks: physics, navigation, AI, streaming and scripts.
#include "autotest/AutotestChecks.h"

#include "autotest/Autotest.h"
#include "runtime/Engine.h"

namespace zv::autotest {

// Not written yet: these steps log nothing.
void playSetup(Autotest&, Engine&) {}
void streamingNear(Autotest&, Engine&) {}
void streamingAway(Autotest&, Engine&) {}
void playResults(Autotest&, Engine&) {}
void navigation(Autotest&, Engine&) {}

}  // namespace zv::autotest
