// Global functions of the game: zv.name(...): sound, ray casts, time, camera,
// screen, drawing, scenes and flow, input actions, settings, saves, cinematics.
#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "audio/AudioSystem.h"
#include "core/Files.h"
#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/Physics.h"
#include "platform/InputBindings.h"
#include "platform/InputNames.h"
#include "script/LuaJson.h"
#include "script/SaveFiles.h"
#include "script/ScriptArgs.h"
#include "script/ScriptSystem.h"
#include "script/ScriptTables.h"

namespace zv {
namespace {

// True only when a flag argument is given as false (nil and none count as true).
bool optFlag(lua_State* L, int index) { return lua_isnoneornil(L, index) || lua_toboolean(L, index); }

// luaL_tolstring honours __tostring and pushes its text, which is popped once copied so the stack
// does not grow with the arguments. Unlike luaPrint, the line goes to the log without being added
// to the console.
int logLine(lua_State* L) {
    const int n = lua_gettop(L);
    std::string line;
    for (int i = 1; i <= n; ++i) {
        size_t size = 0;
        const char* text = luaL_tolstring(L, i, &size);
        if (i > 1) line += "  ";
        line.append(text, size);
        lua_pop(L, 1);
    }
    log(LogLevel::Info, "[lua] {}", line);
    return 0;
}

// The path and numbers are checked before the audio system is looked for, so a wrong call raises
// the same error with or without sound.
int play(lua_State* L) {
    const char* path = checkAssetPath(L, 1);
    const float volume = optFinite(L, 2, 1), pitch = optFinite(L, 3, 1);
    if (AudioSystem* audio = scriptContext(L).audio) audio->play(path, volume, pitch, 0);
    return 0;
}

int playAt(lua_State* L) {
    const char* path = checkAssetPath(L, 1);
    const Vec3 p = readVec3(L, 2, {});
    const float volume = optFinite(L, 5, 1), pitch = optFinite(L, 6, 1);
    if (AudioSystem* audio = scriptContext(L).audio) audio->playAt(path, p, volume, pitch);
    return 0;
}

// A hit returns five values: the entity, the three coordinates of the point and the distance. A
// miss, a missing physics system or a direction shorter than about 0.000001 returns none, so the
// script sees nil.
int raycast(lua_State* L) {
    Vec3 direction = readVec3(L, 4, {});
    if (dot(direction, direction) < 1e-12f) return 0;
    Entity ignored = Entity::kNone;
    if (!lua_isnoneornil(L, 8)) ignored = optEntity(L, 8);
    // Made unit length, so the script may pass a direction of any length without changing the
    // reach of the ray.
    direction = direction * (1.0f / length(direction));
    const Vec3 origin = readVec3(L, 1, {});
    const float maxDistance = optFinite(L, 7, 1000);
    const Physics* physics = scriptContext(L).physics;
    RaycastHit hit;
    if (!physics || !physics->raycast(origin, direction, maxDistance, hit, ignored, 0xFFFF)) return 0;
    // The entity may be gone though its body was hit; the point and distance are still returned,
    // with no entity.
    pushEntity(L, scriptWorld(L).alive(hit.entity) ? hit.entity : Entity::kNone);
    pushVec3(L, hit.point);
    lua_pushnumber(L, hit.distance);
    return 5;
}

int time(lua_State* L) {
    ScriptContext& c = scriptContext(L);
    lua_pushnumber(L, c.clock ? c.clock() : 0.0);
    return 1;
}

// Both sizes are zero when no callback is set, so callers must cope with an empty screen.
void screenSize(lua_State* L, int& width, int& height) {
    width = height = 0;
    if (ScriptContext& c = scriptContext(L); c.screenSize) c.screenSize(width, height);
}

int camera(lua_State* L) {
    int width = 0, height = 0;
    screenSize(L, width, height);
    // A height of 0 is divided as 1, so an empty screen gives an aspect of 0 instead of a division
    // by zero; 1920 by 1080 gives about 1.78.
    const float aspect = static_cast<float>(width) / static_cast<float>(height < 2 ? 1 : height);
    // These values are what the script gets without a camera callback: it then looks along -Z.
    Vec3 position, forward{0, 0, -1};
    if (ScriptContext& c = scriptContext(L); c.camera) c.camera(aspect, position, forward);
    pushVec3(L, position);
    pushVec3(L, forward);
    return 6;
}

// Called without an argument it locks the cursor; only false or an explicit release frees it.
int lockCursor(lua_State* L) {
    if (ScriptContext& c = scriptContext(L); c.setCursorLocked) c.setCursorLocked(optFlag(L, 1));
    return 0;
}

int cursorLocked(lua_State* L) {
    ScriptContext& c = scriptContext(L);
    lua_pushboolean(L, c.cursorLocked && c.cursorLocked());
    return 1;
}

int screen(lua_State* L) {
    int width = 0, height = 0;
    screenSize(L, width, height);
    lua_pushinteger(L, width);
    lua_pushinteger(L, height);
    return 2;
}

// The fade is on unless the script passes false.
int loadScene(lua_State* L) {
    const char* path = checkAssetPath(L, 1);
    const bool fade = optFlag(L, 2);
    if (ScriptContext& c = scriptContext(L); c.loadScene) c.loadScene(path, fade);
    return 0;
}

// The path is held in a local string, so its bytes stay valid while Lua copies them. Without a
// callback the script gets an empty string, not nil.
int scene(lua_State* L) {
    ScriptContext& c = scriptContext(L);
    const std::string path = c.scenePath ? c.scenePath() : std::string();
    lua_pushlstring(L, path.data(), path.size());
    return 1;
}

int menu(lua_State* L) {
    if (ScriptContext& c = scriptContext(L); c.goToMainMenu) c.goToMainMenu();
    return 0;
}

int quit(lua_State* L) {
    if (ScriptContext& c = scriptContext(L); c.quit) c.quit();
    return 0;
}

// No argument means pause; false resumes.
int pause(lua_State* L) {
    if (ScriptContext& c = scriptContext(L); c.setPaused) c.setPaused(optFlag(L, 1));
    return 0;
}

int paused(lua_State* L) {
    ScriptContext& c = scriptContext(L);
    lua_pushboolean(L, c.paused && c.paused());
    return 1;
}

int openSettings(lua_State* L) {
    if (ScriptContext& c = scriptContext(L); c.openSettings) c.openSettings();
    return 0;
}

const InputState* input(lua_State* L) {
    ScriptContext& c = scriptContext(L);
    return c.input ? c.input() : nullptr;
}

// The static empty set stands in when there are no bindings, so callers can use the reference
// without a null test. Being static, it outlives the call.
const InputBindings& bindings(lua_State* L) {
    static const InputBindings none;
    ScriptContext& c = scriptContext(L);
    const InputBindings* b = c.bindings ? c.bindings() : nullptr;
    return b ? *b : none;
}

int action(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const InputState* in = input(L);
    lua_pushboolean(L, in && bindings(L).isDown(*in, name));
    return 1;
}

// Asks the bindings for a fresh press, where action asks whether the input is held.
int actionPressed(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const InputState* in = input(L);
    lua_pushboolean(L, in && bindings(L).wasPressed(*in, name));
    return 1;
}

// Takes two action names, the negative direction first. Without input the axis rests at 0.
int axis(lua_State* L) {
    const char* negative = luaL_checkstring(L, 1);
    const char* positive = luaL_checkstring(L, 2);
    const InputState* in = input(L);
    lua_pushnumber(L, in ? bindings(L).axis(*in, negative, positive) : 0.0f);
    return 1;
}

int setting(lua_State* L) {
    const char* key = luaL_checkstring(L, 1);
    ScriptContext& c = scriptContext(L);
    const nlohmann::json value = c.setting ? c.setting(key) : nlohmann::json();
    // Integers are tested before numbers in general, because an integer passes both tests: 3 then
    // reaches Lua as the integer 3 and not as 3.0. Strings, lists and objects have no case here
    // and become nil.
    if (value.is_boolean()) lua_pushboolean(L, value.get<bool>());
    else if (value.is_number_integer()) lua_pushinteger(L, value.get<lua_Integer>());
    else if (value.is_number()) lua_pushnumber(L, value.get<double>());
    else lua_pushnil(L);
    return 1;
}

int music(lua_State* L) {
    const char* path = luaL_optstring(L, 1, "");
    // Only a path with at least one character is checked, which is why this does not use
    // checkAssetPath. Leaving the path out is allowed, and playMusic receives it empty.
    if (*path && !isSafeAssetPath(path)) luaL_argerror(L, 1, "chemin hors des ressources");
    const float volume = optFinite(L, 2, 1), fade = optFinite(L, 3, 1);
    if (AudioSystem* audio = scriptContext(L).audio) audio->playMusic(path, volume, fade);
    return 0;
}

// Starts the cinematic from the beginning, also when it is already running. The result tells only
// whether the entity has one.
int playCinematic(lua_State* L) {
    const Entity e = entityArg(L, 1);
    CinematicComponent* c = e == Entity::kNone ? nullptr : scriptWorld(L).tryGet<CinematicComponent>(e);
    if (c) c->restart();
    lua_pushboolean(L, c != nullptr);
    return 1;
}

// Clears the playing flag and nothing else; an entity without a cinematic is ignored.
int stopCinematic(lua_State* L) {
    const Entity e = entityArg(L, 1);
    if (CinematicComponent* c = e == Entity::kNone ? nullptr : scriptWorld(L).tryGet<CinematicComponent>(e))
        c->playing = false;
    return 0;
}

// True as soon as one cinematic in the world is playing, whichever entity owns it.
int cinematicPlaying(lua_State* L) {
    bool any = false;
    scriptWorld(L).each<CinematicComponent>([&](Entity, CinematicComponent& c) { any = any || c.playing; });
    lua_pushboolean(L, any);
    return 1;
}

// Drawing: immediate mode, shown for the current frame only; nothing outside a GUI frame.

ImDrawList* foreground() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    // The frame flag comes from ImGui's internal header. A context can exist between frames, when
    // nothing may be drawn, so testing the context alone would not be enough; the drawing
    // functions treat null as nothing to do.
    return g && g->WithinFrameScope ? ImGui::GetForegroundDrawList() : nullptr;
}

int text(lua_State* L) {
    size_t size = 0;
    const char* s = luaL_checklstring(L, 1, &size);
    const float x = optFinite(L, 2, 20), y = optFinite(L, 3, 20), scale = optFinite(L, 4, 1.5f);
    const uint32_t color = readLuaColor(L, 5, 1, 1, 1, 1);
    ImDrawList* dl = foreground();
    if (!dl) return 0;
    ImFont* font = ImGui::GetFont();
    const float fontSize = ImGui::GetFontSize() * scale;
    // The shadow, two pixels right and down, is added first so that the coloured text covers it.
    // Passing the end pointer makes ImGui use the length Lua gave.
    dl->AddText(font, fontSize, {x + 2, y + 2}, 0x8C000000u, s, s + size);
    dl->AddText(font, fontSize, {x, y}, color, s, s + size);
    return 0;
}

int rect(lua_State* L) {
    const float x = optFinite(L, 1, 0), y = optFinite(L, 2, 0), w = optFinite(L, 3, 0), h = optFinite(L, 4, 0);
    const uint32_t color = readLuaColor(L, 5, 0, 0, 0, 0.5f);
    // The colour takes arguments 5 to 8, so the corner radius is the ninth.
    const float radius = optFinite(L, 9, 0);
    if (ImDrawList* dl = foreground()) dl->AddRectFilled({x, y}, {x + w, y + h}, color, radius);
    return 0;
}

int bar(lua_State* L) {
    const float x = optFinite(L, 1, 0), y = optFinite(L, 2, 0), w = optFinite(L, 3, 0), h = optFinite(L, 4, 0);
    // The clamp keeps the filled part inside the frame: with a width of 200, 0.25 fills 50 pixels
    // and 1.7 fills 200.
    const float fraction = std::clamp(optFinite(L, 5, 1), 0.0f, 1.0f);
    const uint32_t color = readLuaColor(L, 6, 0.85f, 0.2f, 0.2f, 1);
    ImDrawList* dl = foreground();
    if (!dl) return 0;
    // The background goes two pixels beyond the bar on each side and is added first, which leaves
    // it visible as a border.
    dl->AddRectFilled({x - 2, y - 2}, {x + w + 2, y + h + 2}, packColor(0, 0, 0, 0.55f), 0.3f * h);
    if (fraction > 0) dl->AddRectFilled({x, y}, {x + fraction * w, y + h}, color, 0.25f * h);
    return 0;
}

int image(lua_State* L) {
    const char* path = checkAssetPath(L, 1);
    const float x = optFinite(L, 2, 0), y = optFinite(L, 3, 0);
    ScriptContext& c = scriptContext(L);
    uint32_t width = 1, height = 1;
    // The callback fills in the image's own size, used below as the default. Id 0 means no image,
    // and nothing is drawn.
    const uint64_t id = *path && c.guiImage ? c.guiImage(path, width, height) : 0;
    const float w = optFinite(L, 4, static_cast<float>(width));
    // With only a width given, the height keeps the proportions: a 200 by 100 image drawn 50 wide
    // becomes 100 * 50 / 200 = 25 high. A reported width of 0 is divided as 1.
    const float h = lua_isnoneornil(L, 5) ? static_cast<float>(height) * w / static_cast<float>(std::max(width, 1u))
                                          : checkFinite(L, 5);
    const float alpha = optFinite(L, 6, 1);
    ImDrawList* dl = foreground();
    if (!dl || id == 0) return 0;
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(id)), {x, y}, {x + w, y + h}, {0, 0}, {1, 1}, packColor(1, 1, 1, alpha));
    return 0;
}

// ImGui handles the click through an invisible button, while the visible one is drawn by hand in
// the foreground list. Outside a GUI frame the answer is false.
int button(lua_State* L) {
    const char* label = luaL_checkstring(L, 1);
    const float x = optFinite(L, 2, 0), y = optFinite(L, 3, 0);
    const float w = optFinite(L, 4, 220), h = optFinite(L, 5, 54);
    if (!foreground()) {
        lua_pushboolean(L, false);
        return 1;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The window covers the whole viewport without background or decoration, so a button can sit
    // at any screen position. Every call reopens the same window by name and adds to it.
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoSavedSettings;
    bool clicked = false, hovered = false;
    if (ImGui::Begin("##zv_boutons_lua", nullptr, flags)) {
        // The label also serves as the ImGui identifier, so buttons shown in the same frame need
        // different labels.
        ImGui::SetCursorScreenPos({x, y});
        // An empty label is no valid identifier.
        clicked = ImGui::InvisibleButton(*label ? label : "##zv_sans_nom", {std::max(w, 1.0f), std::max(h, 1.0f)});
        hovered = ImGui::IsItemHovered();
    }
    // ImGui requires End after every Begin, also when Begin returns false, so this stays outside
    // the condition.
    ImGui::End();
    ScriptContext& c = scriptContext(L);
    const Vec4 accent = c.menuAccent ? c.menuAccent() : Vec4{0.33f, 0.62f, 1.0f, 1};
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled({x, y}, {x + w, y + h},
                      hovered ? packColor(accent.x, accent.y, accent.z, 0.9f) : packColor(0.08f, 0.09f, 0.12f, 0.8f),
                      8);
    ImFont* font = c.font ? c.font() : nullptr;
    if (!font) font = ImGui::GetFont();
    // The text height follows the button: the default of 54 gives 24.3 pixels.
    const float size = 0.45f * h;
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, label);
    // Half of the space left over on each axis centres the label: 100 pixels of text in a width of
    // 220 start 60 pixels in. A label wider than the button sticks out equally on both sides.
    dl->AddText(font, size, {x + 0.5f * (w - extent.x), y + 0.5f * (h - extent.y)}, packColor(1, 1, 1, 1), label);
    lua_pushboolean(L, clicked);
    return 1;
}

}  // namespace

// The four save functions are defined with the save files; the rest are the functions above. The
// null pair must stay last, as it ends the list.
const luaL_Reg kGameFunctions[] = {
    {"play", play},
    {"play_at", playAt},
    {"raycast", raycast},
    {"time", time},
    {"camera", camera},
    {"lock_cursor", lockCursor},
    {"cursor_locked", cursorLocked},
    {"screen", screen},
    {"text", text},
    {"log", logLine},
    {"load_scene", loadScene},
    {"scene", scene},
    {"menu", menu},
    {"quit", quit},
    {"pause", pause},
    {"paused", paused},
    {"open_settings", openSettings},
    {"action", action},
    {"action_pressed", actionPressed},
    {"axis", axis},
    {"setting", setting},
    {"music", music},
    {"save", luaSave},
    {"load", luaLoad},
    {"has_save", luaHasSave},
    {"delete_save", luaDeleteSave},
    {"play_cinematic", playCinematic},
    {"stop_cinematic", stopCinematic},
    {"cinematic_playing", cinematicPlaying},
    {"rect", rect},
    {"bar", bar},
    {"image", image},
    {"button", button},
    {nullptr, nullptr},
};

}  // namespace zv
