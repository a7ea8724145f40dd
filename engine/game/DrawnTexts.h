#pragma once
// Test hook: with ZV_TEST_TEXTS set, every distinct text the GUI has drawn is
// logged once with its place ("Texte affiché à x,y : texte"), and again when
// it moves ("Texte déplacé à x,y : texte"), read back from the glyphs in its
// draw lists, so that a headless run can tell what a player would have read
// on its screens and where it stays.

#include <map>
#include <string>
#include <utility>

namespace zv {

// The distinct texts in the GUI's draw lists, each with where it first stands
// (its left and its line's top, in pixels): those of this frame so far, and of
// the windows not yet drawn again since the last one.
std::map<std::string, std::pair<float, float>> drawnTexts();

// Scans what the GUI holds so far this frame (and the windows not yet drawn
// again since the last one); does nothing unless the hook is on.
void logDrawnTexts();

}  // namespace zv
