#include "gameplay/Cinematics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <imgui.h>

#include "ecs/GameplayComponents.h"
#include "ecs/World.h"
#include "render/CameraView.h"
#include "ui/GuiColor.h"

namespace zv {

const char* cinematicEventKindName(unsigned kind) {
    static const char* const names[] = {"Sous-titre",    "Son",           "Musique",
                                        "Fondu au noir", "Retour du noir", "Fonction Lua"};
    return kind < 6 ? names[kind] : "?";
}

bool anyCinematicPlaying(World& world) {
    bool any = false;
    world.each<CinematicComponent>([&](Entity, CinematicComponent& c) { any = any || c.playing; });
    return any;
}

void CinematicPlayer::endAction(uint8_t onEnd, const std::string& target) {
    switch (static_cast<CinematicEndAction>(onEnd)) {
    case CinematicEndAction::OpenScene:
        if (!target.empty() && hooks.loadScene) hooks.loadScene(target);
        break;
    case CinematicEndAction::MainMenu:
        if (hooks.goToMainMenu) hooks.goToMainMenu();
        break;
    case CinematicEndAction::LuaFunction:
        if (!target.empty() && hooks.callFunction) hooks.callFunction(target);
        break;
    default:
        break;
    }
}

void CinematicPlayer::update(World& world, float dt) {
    entity = Entity::kNone;
    std::vector<Entity> list;
    world.each<CinematicComponent>([&](Entity e, CinematicComponent& c) {
        if (!c.started && c.playOnStart) c.restart();
        if (c.playing) list.push_back(e);
    });
    for (const Entity e : list) {
        CinematicComponent* c = world.alive(e) ? world.tryGet<CinematicComponent>(e) : nullptr;
        if (!c) continue;
        if (entity == Entity::kNone && !c->keys.empty()) entity = e;
        c->time += dt;
        bool gone = false;
        while (c->nextEvent < c->events.size() && c->events[c->nextEvent].t <= c->time) {
            const CinematicEvent ev = c->events[c->nextEvent++];
            switch (static_cast<CinematicEventKind>(ev.type)) {
            case CinematicEventKind::Subtitle:
                pendingSubtitle = ev.value;
                subtitleTime = ev.duration;
                break;
            case CinematicEventKind::Sound:
                if (hooks.playSound) hooks.playSound(ev.value, 1, 1, 0);
                break;
            case CinematicEventKind::Music:
                if (hooks.playMusic) hooks.playMusic(ev.value, 1, 1);
                break;
            case CinematicEventKind::FadeToBlack:
            case CinematicEventKind::FadeFromBlack:
                fadeFrom = fade;
                fadeTo = ev.type == 3 ? 1.0f : 0.0f;
                fadeElapsed = 0;
                fadeDuration = ev.duration > 0.01f ? ev.duration : 0.01f;
                break;
            case CinematicEventKind::LuaFunction:
                if (hooks.callFunction) hooks.callFunction(ev.value);
                break;
            }
            // A Lua function may have changed the world under us.
            c = world.alive(e) ? world.tryGet<CinematicComponent>(e) : nullptr;
            if (!c) {
                gone = true;
                break;
            }
        }
        if (gone || !c->playing) continue;
        const float d = c->duration();
        if (c->time >= d) {
            // A zero-length track cannot loop: it would fire its events every frame.
            if (c->loop && d > 0) {
                c->time = 0;
                c->nextEvent = 0;
            } else {
                c->playing = false;
                c->finished = true;
                const uint8_t onEnd = c->onEnd;
                const std::string target = c->onEndTarget;
                endAction(onEnd, target);
            }
        }
    }
    subtitleTime -= dt;
    subtitle = subtitleTime > 0 ? pendingSubtitle : std::string();
    subtitleAlpha = std::clamp(subtitleTime / 0.3f, 0.0f, 1.0f);
    if (fadeDuration > 0) {
        fadeElapsed += dt;
        const float k = std::clamp(fadeElapsed / fadeDuration, 0.0f, 1.0f);
        fade = fadeFrom + (fadeTo - fadeFrom) * k;
        if (k >= 1) fadeDuration = 0;
    }
    const CinematicComponent* owner =
        entity != Entity::kNone && world.alive(entity) ? world.tryGet<CinematicComponent>(entity) : nullptr;
    active = owner && owner->playing;
    letterbox = active && owner->letterbox;
    skippable = active && owner->skippable;
    if (!active && fadeDuration <= 0 && fadeTo <= 0) fade = 0;
}

void CinematicPlayer::skip(World& world) {
    CinematicComponent* c =
        entity != Entity::kNone && world.alive(entity) ? world.tryGet<CinematicComponent>(entity) : nullptr;
    if (!c || !c->playing || !c->skippable) return;
    for (size_t i = c->nextEvent; i < c->events.size(); ++i)
        if (c->events[i].type == 2 && hooks.playMusic) hooks.playMusic(c->events[i].value, 1, 0.5f);
    c->nextEvent = c->events.size();
    c->time = c->duration();
    subtitleTime = fadeFrom = fadeTo = 0;
    c->playing = false;
    c->finished = true;
    const uint8_t onEnd = c->onEnd;
    const std::string target = c->onEndTarget;
    endAction(onEnd, target);
}

void CinematicPlayer::stop() {
    const CinematicHooks kept = std::move(hooks);
    *this = CinematicPlayer{};
    hooks = kept;
}

bool CinematicPlayer::cameraView(World& world, float aspect, CameraView& out) {
    const CinematicComponent* c =
        entity != Entity::kNone && world.alive(entity) ? world.tryGet<CinematicComponent>(entity) : nullptr;
    if (!c || !c->playing) return false;
    Vec3 p;
    Quat r;
    float fov = 60;
    if (!c->sampleCamera(c->time, p, r, fov)) return false;
    if (!std::isfinite(fov) || fov < 1 || fov > 179) fov = std::isfinite(fov) ? std::clamp(fov, 1.0f, 179.0f) : 60.0f;
    out = makePerspectiveView(p, r, fov * 3.14159265f / 180.0f, 0.05f, aspect);
    return true;
}

void drawCinematicOverlay(ImDrawList* dl, const CinematicPlayer& pl, float x, float y, float w, float h,
                          const CinematicOverlayStyle& style) {
    const float s = std::clamp(h / 1000.0f, 0.6f, 2.0f);
    const uint32_t black = guiColorU32(0, 0, 0, 1);
    if (pl.letterbox) {
        dl->AddRectFilled({x, y}, {x + w, y + 0.11f * h}, black);
        dl->AddRectFilled({x, y + h - 0.11f * h}, {x + w, y + h}, black);
    }
    if (pl.fade > 0) dl->AddRectFilled({x, y}, {x + w, y + h}, guiColorU32(0, 0, 0, std::clamp(pl.fade, 0.0f, 1.0f)));
    ImFont* font = style.font ? style.font : ImGui::GetFont();
    auto tr = [&](const std::string& text) { return style.translate ? style.translate(text) : text; };
    if (!pl.subtitle.empty()) {
        const std::string text = tr(pl.subtitle);
        const float size = 30 * s * style.subtitleScale;
        const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.7f * w, text.c_str());
        const float tx = x + (w - ts.x) / 2;
        const float ty = y + (pl.letterbox ? 0.89f : 0.85f) * h - ts.y - 10 * s;
        dl->AddRectFilled({tx - 18 * s, ty - 8 * s}, {tx + ts.x + 18 * s, ty + ts.y + 8 * s},
                          guiColorU32(0, 0, 0, std::clamp(style.subtitleBackground * pl.subtitleAlpha, 0.0f, 1.0f)),
                          6 * s);
        dl->AddText(font, size, {tx, ty}, guiColorU32(1, 1, 1, std::clamp(pl.subtitleAlpha, 0.0f, 1.0f)),
                    text.c_str(), nullptr, 0.7f * w);
    }
    if (pl.active && pl.skippable && style.inGame) {
        const std::string hint = tr("Échap : passer");
        const float size = 18 * s;
        const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, hint.c_str());
        const ImVec2 at{x + w - 30 * s - ts.x, y + h - 20 * s - ts.y};
        dl->AddText(font, size, {at.x + 0.05f * size, at.y + 0.06f * size}, guiColorU32(0, 0, 0, 0.5f * 140 / 255),
                    hint.c_str());
        dl->AddText(font, size, at, guiColorU32(1, 1, 1, 0.5f), hint.c_str());
    }
}

}  // namespace zv
