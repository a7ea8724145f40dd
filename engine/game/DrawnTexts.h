#pragma once
// Test hook: with ZV_TEST_TEXTS set, every distinct text the GUI has drawn is
// logged once, read back from the glyphs in its draw lists, so that a headless
// run can tell what a player would have read on its screens.

#include <set>
#include <string>

namespace zv {

// The distinct texts in the GUI's draw lists: those of this frame so far, and
// of the windows not yet drawn again since the last one.
std::set<std::string> drawnTexts();

// Scans what the GUI holds so far this frame (and the windows not yet drawn
// again since the last one); does nothing unless the hook is on.
void logDrawnTexts();

}  // namespace zv
