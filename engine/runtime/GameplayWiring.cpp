// What the dialogue box and the achievements reach of the engine.
#include <algorithm>

#include <lua.hpp>

#include "assets/AssetManager.h"
#include "audio/AudioSystem.h"
#include "editor/Editor.h"
#include "game/GameFlow.h"
#include "gameplay/GameplaySystems.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"
#include "script/LuaJson.h"
#include "script/ScriptSystem.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

// Fills the hooks that dialogue and achievements share. Each closure holds a reference to the
// engine and looks its parts up when called, so a part may be replaced after wiring, but the hooks
// must not be called once the engine is gone.
void wireHost(Engine& engine, GameplayHost& host) {
    host.broadcast = [&engine](const std::string& event, const std::vector<nlohmann::json>& args) {
        broadcastJson(engine, event, args);
    };
    host.translate = [&engine](const std::string& key) { return engine.gameFlow->translations.translate(key); };
    host.uiScale = [&engine] { return engine.gameFlow->settings.uiScale; };
    host.subtitleScale = [&engine] { return engine.gameFlow->settings.subtitleScale; };
    // Answers false when there is no editor object, so callers need no check of their own.
    host.hasGui = [&engine] { return engine.editor && engine.editor->hasGui(); };
    host.fonts = [&engine](ImFont*& menu, ImFont*& title) { guiFonts(engine, menu, title); };
    host.viewportRect = [&engine](float& x, float& y, float& w, float& h) { return gameViewport(engine, x, y, w, h); };
}

}  // namespace

// The dialogue system and the achievements must already exist, since their hooks are written in
// place. Each gets the common host hooks first, then its own.
void wireGameplay(Engine& engine) {
    DialogueHooks& d = engine.gameplay->dialogue.hooks;
    wireHost(engine, d);
    d.resolvePath = [&engine](const std::string& path) { return engine.assets->resolvePath(path); };
    d.runCode = [&engine](const std::string& code) { return engine.scripts->runCode(code); };
    d.evaluate = [&engine](const std::string& expression, bool& truth) {
        return engine.scripts->evaluate(expression, truth);
    };
    d.playVoice = [&engine](const std::string& path) { engine.audio->play(path, 1, 1, 0); };
    // Null tells the dialogue that there is no UI to take variables from; the input hook does the
    // same for a missing window.
    d.variables = [&engine]() -> const UiVars* { return engine.ui ? &engine.ui->variables() : nullptr; };
    d.input = [&engine]() -> const InputState* { return engine.window ? &engine.window->input : nullptr; };
    d.guiWantsMouse = [&engine] { return engine.editor && engine.editor->wantsMouse(); };
    d.image = [&engine](const std::string& path) {
        // uiTexture also reports the size, which this hook drops because only the texture is
        // passed on.
        uint32_t width = 0, height = 0;
        return engine.gameFlow->uiTexture(path, width, height);
    };
    d.elapsed = [&engine] { return engine.time; };

    AchievementHooks& a = engine.gameplay->achievements.hooks;
    wireHost(engine, a);
    a.find = [&engine](const std::string& id) { return findAchievement(engine.project.achievements, id); };
    a.userFolder = [&engine] { return engine.gameFlow->userDataDir(); };
}

}  // namespace zv
