/*
 * Reads one SDL game controller into a fresh state on each poll and hands it over whole, so no
 * value from an earlier frame survives in the output. Raw sticks pass through a sign flip and the
 * radial dead zone; raw triggers are first reduced to 8 bits, then cut off near rest. Between
 * polls the implementation keeps the open controller, the last known connection and the time of
 * the next search.
 */
#include "platform/Gamepad.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "core/Log.h"

namespace zv {

InputVector applyRadialDeadZone(int16_t rawX, int16_t rawY, float deadZone) {
    const float nx = static_cast<float>(rawX) / 32767.0f;
    const float ny = static_cast<float>(rawY) / 32767.0f;
    const float m = std::sqrt(nx * nx + ny * ny);
    // The second test prevents a division by zero when the dead zone is 0 and the stick is
    // centred.
    if (deadZone > m || m <= 0.0f) return {};
    // The dead zone must be below 1. With 0.24, a reading of 0.62 along one axis gives 0.38 / 0.76
    // = 0.5. The limit of 1 matters on diagonals, where both raw axes together can exceed length
    // 1; dividing by m makes s a factor for the raw vector.
    const float s = std::min((m - deadZone) / (1.0f - deadZone), 1.0f) / m;
    return {nx * s, ny * s};
}

// The range is cut, not rescaled: 30 gives 0 and 31 gives about 0.12.
float triggerFromRaw(uint8_t raw) { return raw > 30 ? static_cast<float>(raw) / 255.0f : 0.0f; }

namespace {

constexpr uint64_t kProbeIntervalMs = 2000;

struct ButtonBit {
    SDL_GameControllerButton button;
    uint16_t bit;
};

constexpr ButtonBit kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, GamepadButton::DpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GamepadButton::DpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GamepadButton::DpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GamepadButton::DpadRight},
    {SDL_CONTROLLER_BUTTON_START, GamepadButton::Start},
    {SDL_CONTROLLER_BUTTON_BACK, GamepadButton::Back},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, GamepadButton::LeftStick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, GamepadButton::RightStick},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GamepadButton::LeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GamepadButton::RightShoulder},
    {SDL_CONTROLLER_BUTTON_A, GamepadButton::A},
    {SDL_CONTROLLER_BUTTON_B, GamepadButton::B},
    {SDL_CONTROLLER_BUTTON_X, GamepadButton::X},
    {SDL_CONTROLLER_BUTTON_Y, GamepadButton::Y},
};

// SDL's stick y grows downwards; the state's grows upwards.
int16_t upwards(int16_t y) { return y == INT16_MIN ? INT16_MAX : static_cast<int16_t>(-y); }

uint8_t triggerByte(int16_t value) {
    // Negative readings count as released. Adding 16383, half the divisor, rounds to the nearest
    // step: 16384 gives 128 and 32767 gives 255.
    const int v = std::clamp<int>(value, 0, 32767);
    return static_cast<uint8_t>((v * 255 + 16383) / 32767);
}

}  // namespace

struct Gamepad::Impl {
    bool available = false;
    SDL_GameController* controller = nullptr;
    bool padConnected = false;
    uint64_t nextPadProbe = 0;

    void open() {
        // Joysticks SDL has no controller mapping for are skipped, and so is a controller that
        // fails to open; the first success wins. On failure the pointer stays null.
        for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
            if (!SDL_IsGameController(i)) continue;
            controller = SDL_GameControllerOpen(i);
            if (controller) return;
        }
    }

    void close() {
        if (controller) SDL_GameControllerClose(controller);
        controller = nullptr;
    }
};

Gamepad::Gamepad() : m(std::make_unique<Impl>()) {
    m->available = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Gamepad::~Gamepad() {
    // The controller is closed while its subsystem is still running. The subsystem is released
    // only if the constructor managed to start it.
    m->close();
    if (m->available) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepad::poll(GamepadState& out, bool focused) {
    GamepadState state;
    const uint64_t now = SDL_GetTicks64();
    // A connected pad is read on each poll; only the search for a missing one is delayed.
    // nextPadProbe starts at 0, so the first poll searches at once.
    if (m->available && (m->padConnected || now >= m->nextPadProbe)) {
        SDL_GameControllerUpdate();
        // A detached controller is closed before the search, so another one already plugged in can
        // take over in the same poll.
        if (m->controller && !SDL_GameControllerGetAttached(m->controller)) m->close();
        if (!m->controller) m->open();
        if (!m->controller) {
            m->nextPadProbe = now + kProbeIntervalMs;
        } else {
            SDL_GameController* c = m->controller;
            state.connected = true;
            for (const ButtonBit& b : kButtons)
                if (SDL_GameControllerGetButton(c, b.button)) state.buttons |= b.bit;
            const InputVector left =
                applyRadialDeadZone(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                                    upwards(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY)), kLeftStickDeadZone);
            const InputVector right =
                applyRadialDeadZone(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX),
                                    upwards(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY)), kRightStickDeadZone);
            state.leftX = left.x;
            state.leftY = left.y;
            state.rightX = right.x;
            state.rightY = right.y;
            state.leftTrigger = triggerFromRaw(triggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT)));
            state.rightTrigger = triggerFromRaw(triggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)));
        }
        if (state.connected != m->padConnected) log(LogLevel::Info, "Manette {}", state.connected ? "connectée" : "déconnectée");
        m->padConnected = state.connected;
    }
    // This comes after the connection bookkeeping, so plugging or unplugging is still noticed and
    // logged without focus.
    if (!focused) {
        const bool connected = state.connected;
        state = GamepadState{};
        state.connected = connected;
    }
    out = state;
}

}  // namespace zv
