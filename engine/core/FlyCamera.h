#pragma once
// The editor's free-flying camera record, also the default view of a game
// without a camera of its own. The rules live here on a small input snapshot;
// the platform adapts a window to FlyCameraWindow (core cannot see it).

#include "core/Math.h"

namespace zv {

// One frame's input as the camera reads it: the key table is applied by whoever
// fills this from a window, so each direction is a single flag.
struct FlyCameraInput {
    bool rightButton = false;        // held now
    bool rightButtonBefore = false;  // held in the previous frame
    float mouseDx = 0, mouseDy = 0;  // raw motion of the frame, in counts
    float wheel = 0;                 // notches of the frame
    bool forward = false, back = false, right = false, left = false, up = false, down = false;
    bool fast = false;  // left Shift only
    bool gamepad = false;
    float stickX = 0, stickY = 0;  // left stick, -1..1, y up
};

// What the camera needs of a window: its input and the cursor capture.
class FlyCameraWindow {
public:
    virtual FlyCameraInput flyCameraInput() const = 0;
    virtual void setCursorLocked(bool on) = 0;

protected:
    ~FlyCameraWindow() = default;
};

struct FlyCamera {
    static constexpr float kLookRadiansPerCount = 0.0022f;
    static constexpr float kPitchLimit = 1.553343f;  // 89 degrees
    static constexpr float kMinSpeed = 0.25f, kMaxSpeed = 500.0f;

    Vec3 position{0, 2, 8};
    float yaw = 0;             // radians about +Y; 0 looks down -Z; not wrapped
    float pitch = 0;           // radians, positive looks up, within +-kPitchLimit
    float speed = 6;           // metres per second, within kMinSpeed..kMaxSpeed
    float fov = 1.0471976f;    // vertical field of view, radians (60 degrees)
    float near = 0.05f;        // near plane, metres
    bool looking = false;      // the right button holds a mouse look
    bool cursorLocked = false; // the capture that looking asked for is on the window

    // One frame: look while the right button is held (a press over the GUI
    // does not start it), then fly; returns looking.
    bool update(FlyCameraWindow& window, float dt, bool guiWantsMouse);
    // Ends a mouse look and frees the cursor it captured.
    void releaseMouse(FlyCameraWindow& window);
    // Turns towards a world point; the position is unchanged, and so are the
    // angles for the camera's own position, which has no direction.
    void lookAt(Vec3 target);
    Quat orientation() const { return quatFromEuler(yaw, pitch, 0); }
    Vec3 forward() const { return rotate(orientation(), {0, 0, -1}); }
    Mat4 viewMatrix() const;
};

static_assert(sizeof(FlyCamera) == 36);

}  // namespace zv
