// The debugger's "stop play" command ends play from inside the frame loop.
#include "core/Files.h"
#include "ecs/Components.h"
#include "runtime/Application.h"
#include "script/ScriptSystem.h"
#include "EngineTestSupport.h"

namespace zv {
namespace {

using test::EngineFixture;

// Runs the application with a script stopped at a breakpoint and answers the pause with the stop
// command. The callback stands in for the debugger's user, and the log shows that play ended after
// the breakpoint was hit.
class ScriptStop : public EngineFixture {};

TEST_F(ScriptStop, StopCommandAtABreakpointEndsPlay) {
    Engine& e = engine();
    ASSERT_TRUE(writeTextFile(root() / "scripts" / "arret.lua",
                              "function update(self)\n"
                              "    compte = (compte or 0) + 1\n"
                              "end\n"));
    e.world.add<ScriptComponent>(e.world.create("Arrêt")).path = "scripts/arret.lua";
    ScriptSystem& scripts = *e.scripts;
    scripts.toggleBreakpoint("scripts/arret.lua", 2);
    int stops = 0;
    scripts.pauseCallback = [&] {
        ++stops;
        scripts.resumeCommand = 4;
    };
    const EngineConfig saved = e.config;
    e.config.play = true;
    // Leaves room for further updates, so a single stop shows that play really ended.
    e.config.frames = 3;
    Application app;
    EXPECT_EQ(e.run(app), 0);
    e.config = saved;
    scripts.clearBreakpoints();
    // The callback holds a reference to the local counter and must not outlive this test.
    scripts.pauseCallback = {};

    EXPECT_EQ(stops, 1) << "play ended at the first stop";
    const std::string log = logged();
    const size_t stop = log.find("Débogueur : Point d'arrêt : scripts/arret.lua:2");
    ASSERT_NE(stop, std::string::npos) << log;
    // Searched from the breakpoint message onwards, which also proves the order.
    EXPECT_NE(log.find("■ Arrêt de la lecture", stop), std::string::npos) << log;
    EXPECT_FALSE(e.playing);
    EXPECT_FALSE(scripts.stopRequested);
}

}  // namespace
}  // namespace zv
