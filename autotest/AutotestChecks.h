#pragma once
// The suite's work, one function per scheduled step, grouped by area in
// SceneChecks.cpp, PlayChecks.cpp, RenderChecks.cpp and GameChecks.cpp.

#include <filesystem>
#include <vector>

namespace zv {

class Autotest;
class Engine;

namespace autotest {

using Work = void (*)(Autotest&, Engine&);

// Every file the suite may write, for the guard against the project's own.
std::vector<std::filesystem::path> scratchPaths(Engine& engine);

// Scene, editor, models and prefabs.
void sceneRoundTrip(Autotest&, Engine&);     // 5
void undoRedo(Autotest&, Engine&);           // 10
void spawnSamples(Autotest&, Engine&);       // 15
void bonesAndPicking(Autotest&, Engine&);    // 45
void sceneFile(Autotest&, Engine&);          // 345
void dropImport(Autotest&, Engine&);         // 400
void importResult(Autotest&, Engine&);       // 403
void prefabs(Autotest&, Engine&);            // 440

// Play mode: physics, navigation, AI, streaming, scripts.
void playSetup(Autotest&, Engine&);          // 50
void streamingNear(Autotest&, Engine&);      // 140
void streamingAway(Autotest&, Engine&);      // 168
void playResults(Autotest&, Engine&);        // 170
void navigation(Autotest&, Engine&);         // 880

// Rendering, window, audio, terrain.
void orthoSetup(Autotest&, Engine&);         // 150
void orthoResult(Autotest&, Engine&);        // 160
void fireAndGlass(Autotest&, Engine&);       // 175
void effectsResult(Autotest&, Engine&);      // 205
void resize(Autotest&, Engine&);             // 210
void resizeResult(Autotest&, Engine&);       // 240
void fullscreenResult(Autotest&, Engine&);   // 280
void windowedResult(Autotest&, Engine&);     // 320
void shaderReload(Autotest&, Engine&);       // 325
void shaderResult(Autotest&, Engine&);       // 335
void playSound(Autotest&, Engine&);          // 340
void soundResult(Autotest&, Engine&);        // 342
void heavyLoad(Autotest&, Engine&);          // 360
void heavyResult(Autotest&, Engine&);        // 390
void heavyShown(Autotest&, Engine&);         // 870
void terrainSetup(Autotest&, Engine&);       // 870
void terrainResults(Autotest&, Engine&);     // 880
// The load's lights shine and its objects are drawn, or neither.
void showLoad(Engine&, bool shown);

// Lua, dialogue, achievements, cinematics, game flow, translation, network.
void dialogueAndAchievements(Autotest&, Engine&);  // 176
void luaSave(Autotest&, Engine&);                  // 430
void luaTimer(Autotest&, Engine&);                 // 440
void cinematicSetup(Autotest&, Engine&);           // 440
void cinematicCamera(Autotest&, Engine&);          // 470
void cinematicSkip(Autotest&, Engine&);            // 472
void mainMenu(Autotest&, Engine&);                 // 760
void inGame(Autotest&, Engine&);                   // 860
void translation(Autotest&, Engine&);              // 870
void networkHost(Autotest&, Engine&);              // 880, the frame's last

}  // namespace autotest
}  // namespace zv
