#pragma once
// Input a test replays into a window's input state, frame by frame, so that a
// headless run can be driven like a player would: keys, pointer moves, clicks.
//
// The text is a comma-separated list of "frame:what" entries:
//   "300:enter"           key pressed in frame 300, released in frame 301
//   "310:move:400:225"    pointer at client pixel (400, 225) from frame 310
//   "320:click:190:222"   pointer there, left button down in 320, up in 321
//   "330:down:mouse0"     button or key held from frame 330 ...
//   "340:up:mouse0"       ... until frame 340
// A name alone is always a key ("300:down" is the down arrow).

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/InputState.h"

namespace zv {

class TestInput {
public:
    enum class Action : uint8_t { KeyDown, KeyUp, MouseDown, MouseUp, Move };
    struct Step {
        uint64_t frame = 0;
        Action action = Action::KeyDown;
        uint16_t code = 0;  // key code, or mouse button 0..2
        InputVector position;
    };

    // Each entry that does not read is logged and left out; the rest still play.
    static TestInput parse(std::string_view text);

    // Applies the steps of this frame, in the order given, after the window's poll.
    void apply(uint64_t frame, InputState& input) const;

    const std::vector<Step>& steps() const { return m_steps; }

private:
    std::vector<Step> m_steps;  // ordered by frame, entries of one frame in their written order
};

}  // namespace zv
