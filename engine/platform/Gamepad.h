#pragma once
// The first game controller, read once per frame into a GamepadState.

#include <cstdint>
#include <memory>

#include "platform/InputState.h"

namespace zv {

// Stick value in -1..1: inside the radial dead zone nothing, beyond it the
// direction kept and the magnitude rescaled from [deadZone, 1] to [0, 1].
InputVector applyRadialDeadZone(int16_t rawX, int16_t rawY, float deadZone);
// Trigger value 0..1 from its 8-bit reading; 30 and below read as released.
float triggerFromRaw(uint8_t raw);

inline constexpr float kLeftStickDeadZone = 0.24f;
inline constexpr float kRightStickDeadZone = 0.26f;

class Gamepad {
public:
    Gamepad();
    ~Gamepad();
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;

    // Fills `out` from the first controller; a missing one is looked for at
    // most every 2 s. Without focus the pad stays connected but reads zero.
    void poll(GamepadState& out, bool focused);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace zv
