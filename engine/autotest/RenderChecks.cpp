// Rendering, window, audio and terrain checks.
#include "autotest/AutotestChecks.h"

#include "autotest/Autotest.h"
#include "runtime/Engine.h"

namespace zv::autotest {

// Not written yet: these steps log nothing.
void orthoSetup(Autotest&, Engine&) {}
// A call leaves the counters of the Autotest it receives unchanged, so it adds nothing to the
// totals that Autotest::update logs. The parameters are unnamed because the body reads neither.
void orthoResult(Autotest&, Engine&) {}
void fireAndGlass(Autotest&, Engine&) {}
void effectsResult(Autotest&, Engine&) {}
void resize(Autotest&, Engine&) {}
void resizeResult(Autotest&, Engine&) {}
void fullscreenResult(Autotest&, Engine&) {}
void windowedResult(Autotest&, Engine&) {}
void shaderReload(Autotest&, Engine&) {}
void shaderResult(Autotest&, Engine&) {}
void playSound(Autotest&, Engine&) {}
void soundResult(Autotest&, Engine&) {}
void heavyLoad(Autotest&, Engine&) {}
void heavyResult(Autotest&, Engine&) {}
void terrainSetup(Autotest&, Engine&) {}
void terrainResults(Autotest&, Engine&) {}

}  // namespace zv::autotest
