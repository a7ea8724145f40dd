/*
 * Checks how a polled input state becomes camera commands, then how those commands move a camera.
 * The first test calls the conversion directly, one key at a time and then with mouse and gamepad
 * values. The second goes through a window without a display, so that reading the input, moving
 * and letting go of the mouse are tried together.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/FlyCameraInput.h"
#include "platform/Window.h"

namespace zv {
namespace {

TEST(FlyCameraInput, TheKeyTableMapsEachKeyToItsDirection) {
    struct Row {
        uint16_t key;
        bool FlyCameraInput::*flag;  // null: the key moves nothing
    };
    // Forward and left each have two letters, W and Z, A and Q, so that both QWERTY and AZERTY
    // keyboards work.
    const Row rows[] = {
        {'W', &FlyCameraInput::forward},       {'Z', &FlyCameraInput::forward},
        {Key::Up, &FlyCameraInput::forward},   {'S', &FlyCameraInput::back},
        {Key::Down, &FlyCameraInput::back},    {'D', &FlyCameraInput::right},
        {Key::Right, &FlyCameraInput::right},  {'A', &FlyCameraInput::left},
        {'Q', &FlyCameraInput::left},          {Key::Left, &FlyCameraInput::left},
        {'E', &FlyCameraInput::up},            {Key::Space, &FlyCameraInput::up},
        {'C', &FlyCameraInput::down},          {Key::LeftCtrl, &FlyCameraInput::down},
        {Key::LeftShift, &FlyCameraInput::fast}, {Key::RightShift, nullptr},
        {Key::RightCtrl, nullptr},             {'X', nullptr},
    };
    bool FlyCameraInput::*const all[] = {&FlyCameraInput::forward, &FlyCameraInput::back, &FlyCameraInput::right,
                                         &FlyCameraInput::left,    &FlyCameraInput::up,   &FlyCameraInput::down,
                                         &FlyCameraInput::fast};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        InputState in;
        in.keys[row.key] = 1;
        const FlyCameraInput out = flyCameraInput(in);
        // Each flag is compared, not just the expected one: a key has to set its own flag and no
        // other. A null entry equals none of them, so all must stay false.
        for (bool FlyCameraInput::*flag : all) EXPECT_EQ(out.*flag, flag == row.flag);
    }

    InputState in;
    // Button 1 is the right one. Down now and up at the previous poll marks the start of a press.
    in.mouseButtons[1] = 1;
    in.prevMouseButtons[1] = 0;
    in.mouseDelta = {3, -4};
    in.wheel = -2;
    in.gamepad.connected = true;
    in.gamepad.leftX = 0.25f;
    in.gamepad.leftY = -0.5f;
    const FlyCameraInput out = flyCameraInput(in);
    EXPECT_TRUE(out.rightButton && !out.rightButtonBefore);
    EXPECT_EQ(out.mouseDx, 3.0f);
    EXPECT_EQ(out.mouseDy, -4.0f);
    EXPECT_EQ(out.wheel, -2.0f);
    EXPECT_TRUE(out.gamepad);
    EXPECT_EQ(out.stickX, 0.25f);
    EXPECT_EQ(out.stickY, -0.5f);
}

// Through a window: the right Shift flies at plain speed, the left one four times faster.
TEST(FlyCameraInput, AWindowDrivesTheCamera) {
    for (const auto& [shift, distance] : {std::pair{Key::RightShift, 6.0f}, std::pair{Key::LeftShift, 24.0f}}) {
        SCOPED_TRACE(shift);
        const std::unique_ptr<Window> window = createNullWindow({});
        window->input.mouseButtons[1] = 1;
        window->input.keys['W'] = 1;
        window->input.keys[shift] = 1;
        FlyCamera camera;
        ASSERT_TRUE(updateFlyCamera(camera, *window, 1.0f, false));
        // Forward is towards negative z, so start minus end is positive. One second at 6 units per
        // second gives 6, and four times that gives 24.
        EXPECT_NEAR(FlyCamera{}.position.z - camera.position.z, distance, 1e-4f);
        // Letting go must clear both flags, even though the button is still down in the window's
        // input.
        releaseFlyCameraMouse(camera, *window);
        EXPECT_FALSE(camera.looking || camera.cursorLocked);
    }
}

}  // namespace
}  // namespace zv
