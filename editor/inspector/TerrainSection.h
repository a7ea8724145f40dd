#pragma once
// The terrain section, and what it computes besides drawing: the random hills.

#include <cstdint>
#include <vector>

#include "editor/inspector/InspectorSections.h"

namespace zv {

// "Terrain", through Editor::drawTerrainInspector.
SectionResult drawTerrainSection(Editor& editor, Engine& engine, Entity e);

// Five octaves of value noise on a hashed integer lattice, the largest 6 m
// high at 0.025 cycles per metre, each half as high at twice the frequency:
// resolution × resolution heights, row by row along Z, for a terrain of that
// size (metres along an edge). One seed always gives the same hills.
std::vector<float> randomHillHeights(int32_t resolution, float size, uint32_t seed);
// No height of randomHillHeights lies beyond ± this: 6 × (1 + ½ + ¼ + ⅛ + 1/16).
inline constexpr float kHillHeightBound = 11.625f;

}  // namespace zv
