/*
 * Copies the window's input state into the plain snapshot the fly camera reads, and wraps the
 * window in a short-lived adapter so that the camera can ask for this snapshot and lock the cursor
 * through an interface. The adapter keeps no state of its own; whatever must last between frames
 * lives in the camera or the window.
 */
#include "platform/FlyCameraInput.h"

#include "platform/Window.h"

namespace zv {
namespace {

class WindowForCamera final : public FlyCameraWindow {
public:
    explicit WindowForCamera(Window& window) : m_window(window) {}
    // The zv:: prefix is needed: inside the class the plain name finds this method, which hides
    // the free function.
    FlyCameraInput flyCameraInput() const override { return zv::flyCameraInput(m_window.input); }
    void setCursorLocked(bool on) override { m_window.setCursorLocked(on); }

private:
    Window& m_window;
};

}  // namespace

FlyCameraInput flyCameraInput(const InputState& input) {
    // Letter keys are indexed by their upper-case character, so 'w' would look up a different
    // entry.
    const auto held = [&](uint16_t key) { return input.keys[key] != 0; };
    FlyCameraInput out;
    out.rightButton = input.mouseButtons[1] != 0;
    out.rightButtonBefore = input.prevMouseButtons[1] != 0;
    out.mouseDx = input.mouseDelta.x;
    out.mouseDy = input.mouseDelta.y;
    out.wheel = input.wheel;
    out.forward = held('W') || held('Z') || held(Key::Up);
    out.back = held('S') || held(Key::Down);
    out.right = held('D') || held(Key::Right);
    out.left = held('A') || held('Q') || held(Key::Left);
    out.up = held('E') || held(Key::Space);
    out.down = held('C') || held(Key::LeftCtrl);
    out.fast = held(Key::LeftShift);
    out.gamepad = input.gamepad.connected;
    out.stickX = input.gamepad.leftX;
    out.stickY = input.gamepad.leftY;
    return out;
}

bool updateFlyCamera(FlyCamera& camera, Window& window, float dt, bool guiWantsMouse) {
    // The adapter holds only a reference to the window and ends with this call.
    WindowForCamera adapter(window);
    return camera.update(adapter, dt, guiWantsMouse);
}

void releaseFlyCameraMouse(FlyCamera& camera, Window& window) {
    WindowForCamera adapter(window);
    camera.releaseMouse(adapter);
}

}  // namespace zv
