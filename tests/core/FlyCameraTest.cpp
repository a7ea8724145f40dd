/*
 * Drives FlyCamera through a fake window, so looking, turning and flying are checked without a
 * real window or mouse. The table test sets up a camera, runs one update and compares its whole
 * state with the row. The other two tests make several calls on one camera, where the order
 * matters: capture then release, and one lookAt after another. Throughout, yaw 0 faces -Z, a
 * negative yaw turns towards +X and a positive pitch looks up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/FlyCamera.h"

namespace zv {
namespace {

// A window that hands out one frame of input and records each capture change.
struct FakeWindow final : FlyCameraWindow {
    // Stays the same from one update to the next until a test edits it, so a second update with an
    // untouched `in` sees the same press again.
    FlyCameraInput in;
    std::vector<bool> locks;
    FlyCameraInput flyCameraInput() const override { return in; }
    void setCursorLocked(bool on) override { locks.push_back(on); }
};

// Button down now but not in the frame before: this change is what starts a look.
FlyCameraInput pressRight() {
    FlyCameraInput in;
    in.rightButton = true;
    return in;
}

// The first fields set the camera up, `in` is the frame's input, and the fields from `looking` on
// are expected results. Yaw has no start value: rows begin at the camera's default of 0.
struct Frame {
    const char* name;
    float startSpeed;
    float startPitch;
    bool startLooking;  // a look already going, the cursor captured
    bool guiWantsMouse;
    FlyCameraInput in;
    bool looking;  // expected after the frame
    Vec3 moved;    // position change over dt = 1
    float yaw, pitch, speed;
};

TEST(FlyCamera, OneFrameOfInputLooksTurnsAndFlies) {
    // Two directions at right angles share the speed: 6 / sqrt(2) is about 4.24 on each axis, so
    // the diagonal is still 6 long and not 8.49.
    const float d = 6 / std::sqrt(2.0f);
    // Edits a copy, so `press` and `held` stay as they are for the rows that follow.
    const auto with = [](FlyCameraInput in, auto edit) {
        edit(in);
        return in;
    };
    const FlyCameraInput press = pressRight();
    // Down now and before: it carries on a look already going but cannot start one.
    const FlyCameraInput held = with(press, [](FlyCameraInput& i) { i.rightButtonBefore = true; });
    // A wheel step multiplies or divides the speed by 1.2: 6 gives 7.2 or 5. Three steps from 400
    // would give 691.2 and stop at 500; three down from 0.3 would give about 0.17 and stop at
    // 0.25. A mouse move of -1000 adds 2.2 to a pitch of 1.5, which stops at 1.553343, 89 degrees
    // in radians. The stick gives a direction only, so half way still flies at 6.
    const Frame frames[] = {
        {"wheel up", 6, 0, false, false, with(press, [](auto& i) { i.wheel = 1; }), true, {}, 0, 0, 7.2f},
        {"wheel down", 6, 0, false, false, with(press, [](auto& i) { i.wheel = -1; }), true, {}, 0, 0, 5},
        {"wheel to the top", 400, 0, false, false, with(press, [](auto& i) { i.wheel = 3; }), true, {}, 0, 0, 500},
        {"wheel to the bottom", 0.3f, 0, false, false, with(press, [](auto& i) { i.wheel = -3; }), true, {}, 0, 0,
         0.25f},
        {"mouse turns by 0.0022 a count", 6, 0, false, false,
         with(press, [](auto& i) { i.mouseDx = 100, i.mouseDy = -50; }), true, {}, -0.22f, 0.11f, 6},
        {"pitch stops at +89", 6, 1.5f, true, false, with(held, [](auto& i) { i.mouseDy = -1000; }), true, {}, 0,
         1.553343f, 6},
        {"pitch stops at -89", 6, -1.5f, true, false, with(held, [](auto& i) { i.mouseDy = 1000; }), true, {}, 0,
         -1.553343f, 6},
        {"W and S cancel", 6, 0, false, false, with(press, [](auto& i) { i.forward = i.back = true; }), true, {}, 0, 0,
         6},
        {"W and D at speed", 6, 0, false, false, with(press, [](auto& i) { i.forward = i.right = true; }), true,
         {d, 0, -d}, 0, 0, 6},
        {"left Shift four times", 6, 0, false, false, with(press, [](auto& i) { i.forward = i.fast = true; }), true,
         {0, 0, -24}, 0, 0, 6},
        {"up and down on the world axis", 6, 0.5f, true, false, with(held, [](auto& i) { i.up = true; }), true,
         {0, 6, 0}, 0, 0.5f, 6},
        {"C or left Ctrl down", 6, 0, true, false, with(held, [](auto& i) { i.down = i.left = true; }), true,
         {-d, -d, 0}, 0, 0, 6},
        {"a half stick at full speed", 6, 0, true, false,
         with(held, [](auto& i) { i.gamepad = true, i.stickY = 0.5f; }), true, {0, 0, -6}, 0, 0, 6},
        {"keys without the right button", 6, 0, false, false,
         [] {
             FlyCameraInput i;
             // Movement, wheel, mouse and stick all at once: none may act while no look is going.
             i.forward = true, i.wheel = 1, i.mouseDx = 50, i.gamepad = true, i.stickY = 1;
             return i;
         }(),
         false, {}, 0, 0, 6},
        {"a press over the GUI does not look", 6, 0, false, true,
         with(press, [](auto& i) { i.forward = true, i.mouseDx = 50; }), false, {}, 0, 0, 6},
        {"a look keeps going over the GUI", 6, 0, true, true, with(held, [](auto& i) { i.forward = true; }), true,
         {0, 0, -6}, 0, 0, 6},
        {"a button held since before does not start a look", 6, 0, false, false,
         with(held, [](auto& i) { i.forward = true; }), false, {}, 0, 0, 6},
        {"releasing the button ends the look", 6, 0, true, false,
         [] {
             FlyCameraInput i;
             // rightButton stays false, so this is the frame of the release. The forward key no
             // longer moves the camera in that same frame.
             i.rightButtonBefore = true, i.forward = true;
             return i;
         }(),
         false, {}, 0, 0, 6},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        FlyCamera camera;
        camera.speed = f.startSpeed;
        camera.pitch = f.startPitch;
        // Set together, as in a look under way; the window then records only the changes this
        // frame asks for.
        camera.looking = camera.cursorLocked = f.startLooking;
        FakeWindow window;
        window.in = f.in;
        EXPECT_EQ(camera.update(window, 1.0f, f.guiWantsMouse), f.looking);
        EXPECT_EQ(camera.looking, f.looking);
        EXPECT_EQ(camera.cursorLocked, f.looking);
        if (f.startLooking != f.looking) EXPECT_EQ(window.locks, std::vector<bool>{f.looking});
        else EXPECT_TRUE(window.locks.empty()) << "the capture is asked for only when it changes";
        // Measured from a default camera's position, so the rows do not depend on where a camera
        // starts.
        const Vec3 moved = camera.position - FlyCamera{}.position;
        EXPECT_NEAR(moved.x, f.moved.x, 1e-4f);
        EXPECT_NEAR(moved.y, f.moved.y, 1e-4f);
        EXPECT_NEAR(moved.z, f.moved.z, 1e-4f);
        EXPECT_NEAR(camera.yaw, f.yaw, 1e-6f);
        EXPECT_FLOAT_EQ(camera.pitch, f.pitch);
        EXPECT_NEAR(camera.speed, f.speed, 1e-5f);
    }
}

TEST(FlyCamera, ReleaseEndsTheLookAndFreesTheCursorOnce) {
    FlyCamera camera;
    FakeWindow window;
    window.in = pressRight();
    ASSERT_TRUE(camera.update(window, 1.0f / 60, false));
    camera.releaseMouse(window);
    EXPECT_FALSE(camera.looking);
    EXPECT_FALSE(camera.cursorLocked);
    // The update's press captured the cursor, the release freed it: one request each, in that
    // order.
    EXPECT_EQ(window.locks, (std::vector<bool>{true, false}));
    camera.releaseMouse(window);
    EXPECT_EQ(window.locks.size(), 2u) << "nothing to free the second time";
    window.in.rightButtonBefore = true;  // still held after play started: no new look until a new press
    EXPECT_FALSE(camera.update(window, 1.0f / 60, false));
}

TEST(FlyCamera, LookAtTurnsTowardsAPoint) {
    FlyCamera camera;
    camera.position = {1, 2, 3};
    // The direction is (0, -7, 0), so the pitch is a full -90 degrees: lookAt may go past the 89
    // degrees at which mouse turning stops.
    camera.lookAt({1, -5, 3});
    EXPECT_FLOAT_EQ(camera.pitch, -std::numbers::pi_v<float> / 2) << "straight below";
    // The direction is now (3, 0, 0): level, so the pitch must come back from straight down to 0.
    camera.lookAt({4, 2, 3});
    EXPECT_NEAR(camera.pitch, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(camera.yaw, -std::numbers::pi_v<float> / 2) << "towards +X";
    // Checks that forward() reads the angles the same way lookAt sets them.
    const Vec3 f = camera.forward();
    EXPECT_NEAR(f.x, 1.0f, 1e-5f);
    EXPECT_NEAR(f.z, 0.0f, 1e-5f);
    EXPECT_EQ(camera.position, (Vec3{1, 2, 3}));

    FlyCamera still;
    // The target is the camera's own position, a direction of zero length. The exact comparisons
    // below would also fail on a NaN.
    still.lookAt(still.position);
    EXPECT_EQ(still.yaw, 0.0f) << "no direction: the angles stay";
    EXPECT_EQ(still.pitch, 0.0f);
}

}  // namespace
}  // namespace zv
