#pragma once
// Where the editor's windows open and how they stay on the display. The
// windows the editor opens with share the display at first use, side by side;
// tool windows open centred, at most as large as the space under the menu
// bar; and a window whose saved or dragged rectangle leaves the display is
// brought back inside it, as little as needed, so a place the user chose
// stays while it fits.

#include <array>
#include <cstddef>

namespace zv {

// A window's rectangle in display pixels.
struct WindowRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};

// The windows open from the editor's start, in their first-use layout.
enum class DefaultWindow : size_t { Hierarchy, Inspector, Assets, RenderSettings, Statistics, Count };
inline constexpr size_t kDefaultWindowCount = static_cast<size_t>(DefaultWindow::Count);

// First-use rectangles of the default windows, indexed by DefaultWindow, on a
// display of `width` × `height` under a menu bar `menuBarHeight` high: the
// hierarchy over the inspector on the left, the render settings over the
// statistics on the right, the assets along the bottom between them. They
// keep their full sizes on a display that holds them (940 pixels high, 900
// wide) and shrink together on a smaller one; none reaches past the display
// and none overlaps another.
std::array<WindowRect, kDefaultWindowCount> defaultWindowRects(float width, float height, float menuBarHeight);

// `r` shrunk to at most `area`'s size, then moved the least that puts it inside `area`.
WindowRect fitInside(WindowRect r, const WindowRect& area);

// The calls below go right before ImGui::Begin of the window `title`, inside a GUI frame.

// A default window: its first-use rectangle, and its place kept on the display.
void placeDefaultWindow(const char* title, DefaultWindow which);

// A tool window: at first use `width` × `height` (a height of 0 fits the
// contents), at most the space under the menu bar, centred there and moved by
// a cascade step of `slot` so that windows opened together do not hide each
// other's title; its place kept on the display.
void placeToolWindow(const char* title, float width, float height, int slot);

// The window `title`, when its last or saved rectangle leaves the display,
// brought back inside it; its size limited to the display.
void keepWindowOnScreen(const char* title);

}  // namespace zv
