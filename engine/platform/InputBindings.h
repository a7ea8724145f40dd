#pragma once
// Game actions bound to input names, rebuilt from the project's defaults and
// the player's own key lists.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/StartupSettings.h"
#include "platform/InputState.h"

namespace zv {

// The inputs in force for one action.
struct InputBinding {
    std::string action;
    std::vector<std::string> keys;
};

// Player key lists by action name; an entry (even empty) replaces the defaults.
using PlayerKeyLists = std::map<std::string, std::vector<std::string>>;

class InputBindings {
public:
    // One binding per action, in the project's order.
    void rebuild(const std::vector<InputAction>& actions, const PlayerKeyLists& playerKeys);
    // The binding's input names, or null when no action has that name.
    const std::vector<std::string>* find(std::string_view action) const;
    // An unknown action name is tested as an input name, so scripts may pass raw names.
    bool isDown(const InputState& input, std::string_view action) const;
    bool wasPressed(const InputState& input, std::string_view action) const;
    // -1..1 from the two actions' keys; the left stick stands in for
    // "gauche"/"droite" and "reculer"/"avancer" when it goes further.
    float axis(const InputState& input, std::string_view negative, std::string_view positive) const;

    std::vector<InputBinding> bindings;
};

}  // namespace zv
