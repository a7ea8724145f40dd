// Entry point of the one executable: editor, standalone game, dedicated
// server and self-test all run through the same Engine and frame loop.

#include "core/EngineConfig.h"
#include "runtime/Application.h"
#include "runtime/Engine.h"

int main(int argc, char** argv)
{
    zv::EngineConfig config;
    config.editor = false;
    config = zv::parseCommandLine(argc, argv, config);
    int exitCode = 0;
    {
        zv::Engine engine(config);
        zv::Player player;
        exitCode = engine.run(player);
    }
    return exitCode;
}
