#pragma once
// The one translation from SDL key events to Key codes.

#include <cstdint>

namespace zv {

// Letters follow the keyboard layout (the key that types "z" is Z), every
// other key its physical position; 0 for keys that are not tracked.
uint16_t keyFromSdl(int scancode, int keycode);

}  // namespace zv
