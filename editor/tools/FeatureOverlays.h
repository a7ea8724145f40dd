#pragma once
// What the editor draws over the 3D view under its windows (navigation mesh,
// probe box, terrain brush), the terrain strokes and the decor objects the
// brush scatters. Plain parts take their inputs, so tests and benchmarks
// reach them without a whole frame.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class Engine;
class Editor;
class World;
struct TerrainComponent;

// World points to back-buffer pixels under this frame's camera.
struct OverlayProjector {
    Mat4 toClip;  // projection × view
    float width = 0, height = 0;
    Vec3 eye;  // the camera's position, where viewport rays start
    // False at w <= 0.01: behind the camera, where the division would flip the point.
    bool project(Vec3 p, ImVec2& out) const;
};

// Decor objects are the root entities whose name starts with this.
inline constexpr std::string_view kDecorPrefix = "Décor : ";
// More triangles than this would cost the overlay more than a frame's share.
inline constexpr size_t kNavOverlayTriangleCap = 40000;

// The navigation mesh's triangles (three corners each, at most the cap), a
// triangle only when all three corners are in front of the camera.
void drawNavMeshOverlay(const OverlayProjector& view, const std::vector<Vec3>& corners, ImDrawList& list);
// The axis-aligned box around centre, nothing unless all eight corners are in front.
void drawProbeBox(const OverlayProjector& view, Vec3 centre, Vec3 halfExtents, ImDrawList& list);

// Root decor objects whose position lies strictly inside the circle on x and z.
void collectDecorInCircle(World& world, Vec3 centre, float radius, std::vector<Entity>& out);
// Objects a stroke owes for one frame step: density × π × radius² × dt × 0.15.
float decorOwed(float density, float radius, float dt);
// "Décor : " and the asset's file name without folders and extension.
std::string decorName(const std::string& assetPath);

// The copies "Annuler le dernier coup" puts back, taken when a stroke begins
// and before the grid-wide actions.
void takeStrokeCopies(Editor& editor, Entity terrainEntity, const TerrainComponent& terrain);

// The brush circle under the cursor and the stroke it applies to the selected
// terrain, with the decor placement of the objects tool.
void applyTerrainBrush(Engine& engine, Editor& editor, const OverlayProjector& view, ImDrawList& list);

}  // namespace zv
