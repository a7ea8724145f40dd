#pragma once
// Cinematics: camera tracks with timed events, advanced every frame the game runs.

#include <cstdint>
#include <functional>
#include <string>

#include "core/Math.h"
#include "ecs/Entity.h"

struct ImDrawList;
struct ImFont;

namespace zv {

class World;
struct CameraView;

enum class CinematicEventKind : uint8_t { Subtitle = 0, Sound, Music, FadeToBlack, FadeFromBlack, LuaFunction };
enum class CinematicEndAction : uint8_t { None = 0, OpenScene, MainMenu, LuaFunction };

const char* cinematicEventKindName(unsigned kind);
bool anyCinematicPlaying(World& world);

// What events and end actions reach; the game flow wires them.
struct CinematicHooks {
    std::function<void(const std::string& path, float volume, float pitch, int group)> playSound;
    std::function<void(const std::string& path, float volume, float fadeSeconds)> playMusic;
    std::function<void(const std::string& function)> callFunction;
    std::function<void(const std::string& scene)> loadScene;
    std::function<void()> goToMainMenu;
};

class CinematicPlayer {
public:
    void update(World& world, float dt);
    // Jumps the camera-owning cinematic to its end.
    void skip(World& world);
    // Forgets every run-time value.
    void stop();
    bool cameraView(World& world, float aspect, CameraView& out);

    CinematicHooks hooks;

    Entity entity = Entity::kNone;
    bool active = false;
    bool letterbox = false;
    bool skippable = false;
    std::string subtitle;
    float subtitleAlpha = 0;
    float fade = 0;
    std::string pendingSubtitle;
    float subtitleTime = 0;
    float fadeFrom = 0, fadeTo = 0;
    float fadeElapsed = 0;
    float fadeDuration = 0;

private:
    void endAction(uint8_t onEnd, const std::string& target);
};

struct CinematicOverlayStyle {
    std::function<std::string(const std::string&)> translate;
    float subtitleScale = 1;
    float subtitleBackground = 0.45f;
    bool inGame = true;
    ImFont* font = nullptr;  // null: the GUI's current font
};

// Letterbox bars, the fade, the subtitle and the skip hint over the game view.
void drawCinematicOverlay(ImDrawList* dl, const CinematicPlayer& player, float x, float y, float w, float h,
                          const CinematicOverlayStyle& style);

}  // namespace zv
