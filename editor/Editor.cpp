#include "editor/Editor.h"

#include <algorithm>

#include "core/FlyCamera.h"
#include "platform/Window.h"
#include "runtime/Engine.h"

namespace zv {

void Editor::draw() {
    if (enabled) drawFeatureOverlays();
}

void Editor::clearHistory() { selection = Entity::kNone; }

void updateFlyCamera(FlyCamera& camera, Window& window, float dt, bool wantsMouse, bool wantsKeyboard) {
    const InputState& in = window.input;
    const bool look = in.mouseButtons[1] && !wantsMouse;
    if (look != camera.mouseLook) {
        camera.mouseLook = look;
        window.setCursorLocked(look);
    }
    if (look) {
        camera.yaw -= in.mouseDelta.x * 0.003f;
        camera.pitch = std::clamp(camera.pitch - in.mouseDelta.y * 0.003f, -1.55f, 1.55f);
    }
    if (wantsKeyboard) return;
    auto held = [&](uint16_t k) { return in.keys[k] != 0; };
    Vec3 move;
    const Quat r = camera.rotation();
    const Vec3 forward = rotate(r, {0, 0, -1}), right = rotate(r, {1, 0, 0});
    if (held('Z') || held('W') || held(Key::Up)) move += forward;
    if (held('S') || held(Key::Down)) move -= forward;
    if (held('D') || held(Key::Right)) move += right;
    if (held('Q') || held('A') || held(Key::Left)) move -= right;
    if (held('E') || held(Key::Space)) move += Vec3{0, 1, 0};
    if (held(Key::LeftCtrl)) move -= Vec3{0, 1, 0};
    const float boost = held(Key::LeftShift) || held(Key::RightShift) ? 4.0f : 1.0f;
    camera.position += normalize(move) * (camera.speed * boost * dt);
}

void releaseFlyCameraMouse(FlyCamera& camera, Window& window) {
    if (!camera.mouseLook) return;
    camera.mouseLook = false;
    window.setCursorLocked(false);
}

}  // namespace zv
