#pragma once
// The fly camera driven by a platform window: the key table that turns the
// input state into the camera's snapshot, and the window as the camera's window.

#include "core/FlyCamera.h"
#include "platform/InputState.h"

namespace zv {

class Window;

// W, Z or Up ahead; S or Down back; D or Right and A, Q or Left sideways; E or
// Space up; C or left Ctrl down; left Shift (not the right one) faster.
FlyCameraInput flyCameraInput(const InputState& input);

// FlyCamera::update and FlyCamera::releaseMouse on the window.
bool updateFlyCamera(FlyCamera& camera, Window& window, float dt, bool guiWantsMouse);
void releaseFlyCameraMouse(FlyCamera& camera, Window& window);

}  // namespace zv
