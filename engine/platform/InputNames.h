#pragma once
// Text names of inputs ("z", "space", "mouse0", "pad_a", "pad_rt") as bindings
// store them, the tests of an input state by name, and their menu labels.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/InputState.h"

namespace zv {

// Key code of a keyboard input name (any ASCII case, French aliases too), 0 otherwise.
uint16_t keyCodeFromName(std::string_view name);
// 0, 1 or 2 for "mouse0" to "mouse2" (lower case exactly), else -1.
int mouseButtonIndex(std::string_view name);

// Held now.
bool isInputDown(const InputState& input, std::string_view name);
// Went down during the last poll (triggers included: a held trigger counts once).
bool wasInputPressed(const InputState& input, std::string_view name);

// French label for menus ("Espace", "Clic droit", "Manette A"), a key of the
// translation table; unknown names unchanged.
std::string inputDisplayName(std::string_view name);
// The input pressed during the last poll, for rebinding; never Escape, so it
// stays free to cancel. Empty when nothing was pressed.
std::string firstPressedInputName(const InputState& input);

}  // namespace zv
