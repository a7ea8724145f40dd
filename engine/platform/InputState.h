#pragma once
// The one record of keyboard, mouse and gamepad input that every consumer reads.

#include <cstdint>
#include <string>

#include "platform/Key.h"

namespace zv {

// A pair of floats for pointer positions and motion.
struct InputVector {
    float x = 0.0f;
    float y = 0.0f;
};

// First game controller; buttons use the GamepadButton bits.
struct GamepadState {
    bool connected = false;
    uint16_t buttons = 0;
    float leftX = 0.0f;  // sticks: -1..1 after the dead zone, y positive upwards
    float leftY = 0.0f;
    float rightX = 0.0f;
    float rightY = 0.0f;
    float leftTrigger = 0.0f;  // triggers: 0..1
    float rightTrigger = 0.0f;
};

// Bits of GamepadState::buttons.
struct GamepadButton {
    enum : uint16_t {
        DpadUp = 0x0001,
        DpadDown = 0x0002,
        DpadLeft = 0x0004,
        DpadRight = 0x0008,
        Start = 0x0010,
        Back = 0x0020,
        LeftStick = 0x0040,
        RightStick = 0x0080,
        LeftShoulder = 0x0100,
        RightShoulder = 0x0200,
        A = 0x1000,
        B = 0x2000,
        X = 0x4000,
        Y = 0x8000,
    };
};

struct InputState {
    uint8_t keys[kKeyCount] = {};          // 1 while the key with that code is held
    uint8_t prevKeys[kKeyCount] = {};      // keys as they were when the current poll began
    uint8_t mouseButtons[3] = {};          // left, right, middle held
    uint8_t prevMouseButtons[3] = {};      // mouseButtons when the current poll began
    GamepadState gamepad;                  // first game controller
    uint16_t prevGamepadButtons = 0;       // gamepad.buttons when the current poll began
    float prevLeftTrigger = 0.0f;          // triggers when the current poll began, so a held
    float prevRightTrigger = 0.0f;         // trigger is pressed once, not every frame
    InputVector mousePosition;             // client pixels, top-left origin, kept between polls
    InputVector mouseDelta;                // relative motion summed since the last poll
    float wheel = 0.0f;                    // notches since the last poll, positive away from the user
    std::string typedText;                 // UTF-8 typed since the last poll
    uint8_t heldOver[kKeyCount] = {};      // 1: released in the poll that pressed it, let go at the next
    uint8_t mouseHeldOver[3] = {};         // the same for mouseButtons

    // Start of a poll: the current states become the previous ones, the keys
    // held over are let go and the per-poll sums are cleared.
    void roll();
    // A key or button going down or up during a poll. A tap shorter than a
    // frame still reads as pressed for that frame: its release waits for the
    // next poll. Several taps of one key within a poll read as one.
    void setKey(uint16_t key, bool down);
    void setMouseButton(int slot, bool down);
    // Everything up at once, no release held over (focus lost).
    void releaseAll();
};

}  // namespace zv
