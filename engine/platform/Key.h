#pragma once
// Key codes of the input state. Saved bindings and scripts store these
// numbers, so they never change whatever the platform reports.

#include <cstddef>
#include <cstdint>

namespace zv {

struct Key {
    enum : uint16_t {
        None = 0,
        Num0 = 48,  // digits 0-9 are 48-57
        A = 65,     // letters A-Z are 65-90
        Z = 90,
        Space = 256,
        Enter = 257,
        Escape = 258,
        Tab = 259,
        Backspace = 260,
        Delete = 261,
        Left = 262,
        Right = 263,
        Up = 264,
        Down = 265,
        LeftShift = 266,
        RightShift = 267,
        LeftCtrl = 268,
        RightCtrl = 269,
        LeftAlt = 270,
        RightAlt = 271,
        F1 = 272,  // F1-F12 are 272-283
        F12 = 283,
        Home = 284,
        End = 285,
        PageUp = 286,
        PageDown = 287,
        LeftSuper = 288,
        RightSuper = 289,
    };
};

// Size of the key arrays: every code above is a valid index.
inline constexpr size_t kKeyCount = 290;

}  // namespace zv
