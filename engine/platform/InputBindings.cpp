/*
 * Keeps a flat list of actions with their input names and answers queries by testing each name
 * against the input state. A query looks the action up first and treats the text as a raw input
 * name only when no action matches. The axis query builds on the key queries, then lets the stick
 * override them.
 */
#include "platform/InputBindings.h"

#include <cmath>

#include "platform/InputNames.h"

namespace zv {

void InputBindings::rebuild(const std::vector<InputAction>& actions, const PlayerKeyLists& playerKeys) {
    bindings.clear();
    bindings.reserve(actions.size());
    for (const InputAction& a : actions) {
        const auto own = playerKeys.find(a.name);
        // A player entry replaces the default list completely. The previous bindings were cleared
        // above, so a pointer obtained from find before a rebuild must not be used after it.
        bindings.push_back({a.name, own != playerKeys.end() ? own->second : a.keys});
    }
}

const std::vector<std::string>* InputBindings::find(std::string_view action) const {
    for (const InputBinding& b : bindings)
        if (b.action == action) return &b.keys;
    return nullptr;
}

bool InputBindings::isDown(const InputState& input, std::string_view action) const {
    const std::vector<std::string>* keys = find(action);
    // Only a null result falls back to the raw name. An action bound to an empty list is never
    // down, even if its name is also an input name.
    if (!keys) return isInputDown(input, action);
    for (const std::string& k : *keys)
        if (isInputDown(input, k)) return true;
    return false;
}

bool InputBindings::wasPressed(const InputState& input, std::string_view action) const {
    const std::vector<std::string>* keys = find(action);
    if (!keys) return wasInputPressed(input, action);
    for (const std::string& k : *keys)
        if (wasInputPressed(input, k)) return true;
    return false;
}

float InputBindings::axis(const InputState& input, std::string_view negative, std::string_view positive) const {
    // Opposite keys held together cancel to 0.
    const float v = (isDown(input, positive) ? 1.0f : 0.0f) - (isDown(input, negative) ? 1.0f : 0.0f);
    if (input.gamepad.connected) {
        const GamepadState& pad = input.gamepad;
        // The stick must go strictly further than the keys: with no key held, -0.4 is returned,
        // while a held key's 1 beats even a full stick.
        if (negative == "gauche" && positive == "droite" && std::fabs(pad.leftX) > std::fabs(v)) return pad.leftX;
        if (negative == "reculer" && positive == "avancer" && std::fabs(pad.leftY) > std::fabs(v)) return pad.leftY;
    }
    return v;
}

}  // namespace zv
