#pragma once
// Input a test replays into a window's input state, frame by frame, so that a
// headless run can be driven like a player would: keys, pointer moves, clicks.
//
// The text is a comma-separated list of "frame:what" entries:
//   "300:enter"           key pressed in frame 300, released in frame 301
//   "305:ctrl+shift+s"    keys held together: all down in frame 305, up in 306
//   "310:move:400:225"    pointer at client pixel (400, 225) from frame 310
//   "320:click:190:222"   pointer there, left button down in 320, up in 321
//   "330:down:mouse0"     button or key held from frame 330 ...
//   "340:up:mouse0"       ... until frame 340
//   "350:pad_a"           gamepad button: pressed in 350, released in 351; held
//                         with "down:pad_a" ... "up:pad_a" like a key
//   "360:pad_lx=-1.0"     stick or trigger at that raw position from frame 360 on
//                         (pad_lx, pad_ly, pad_rx, pad_ry: -1..1, y up; pad_lt, pad_rt: 0..1)
//   "370:wheel:+1"        wheel notches in frame 370 (positive away from the user)
//   "380:text:Salut\, é"  UTF-8 typed in frame 380 ...
//   "390:drop:/tmp/a.glb" ... a file dropped on the window in frame 390
// In a text or a path, "\," stands for a comma and "\\" for a backslash; the
// rest of the entry is taken as it is, colons included.
// A name alone is always a key or a pad button ("300:down" is the down arrow).
// When an entry names the pad, the replay is the first controller for the whole
// run: it replaces the state the window polled, dead zones applied as for a real pad.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/InputState.h"

namespace zv {

class TestInput {
public:
    enum class Action : uint8_t { KeyDown, KeyUp, MouseDown, MouseUp, Move, PadDown, PadUp, PadAxis, Wheel, Text, Drop };
    // Axes of PadAxis steps, in this order.
    enum PadAxisIndex : uint16_t { LeftX = 0, LeftY, RightX, RightY, LeftTrigger, RightTrigger, AxisCount };
    struct Step {
        uint64_t frame = 0;
        Action action = Action::KeyDown;
        uint16_t code = 0;  // key code, mouse button 0..2, GamepadButton bit or PadAxisIndex
        InputVector position;  // pointer position; x is the raw axis value of PadAxis, the notches of Wheel
        std::string text;      // typed UTF-8 of Text, the UTF-8 path of Drop
    };

    // Each entry that does not read is logged and left out; the rest still play.
    static TestInput parse(std::string_view text);

    // Applies the steps of this frame, in the order given, after the window's poll;
    // dropped files go to the list a window keeps of them.
    // Frames are applied in increasing order: the pad's held state carries over.
    void apply(uint64_t frame, InputState& input, std::vector<std::filesystem::path>& droppedFiles);

    const std::vector<Step>& steps() const { return m_steps; }

private:
    std::vector<Step> m_steps;  // ordered by frame, entries of one frame in their written order
    bool m_padReplayed = false;  // some step names the pad
    uint16_t m_padButtons = 0;
    float m_padAxes[AxisCount] = {};  // raw positions, before dead zones
};

}  // namespace zv
