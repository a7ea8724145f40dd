// Scene, editor, model and prefab checks.
#include "autotest/AutotestChecks.h"

#include "autotest/Autotest.h"
#include "runtime/Engine.h"

namespace zv::autotest {

// Not written yet: these steps log nothing.
void sceneRoundTrip(Autotest&, Engine&) {}
void undoRedo(Autotest&, Engine&) {}
void spawnSamples(Autotest&, Engine&) {}
void bonesAndPicking(Autotest&, Engine&) {}
void sceneFile(Autotest&, Engine&) {}
void dropImport(Autotest&, Engine&) {}
void importResult(Autotest&, Engine&) {}
void prefabs(Autotest&, Engine&) {}

}  // namespace zv::autotest
