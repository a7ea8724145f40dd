#pragma once
// What "Afficher les corps physiques" draws over the 3D view, in screen
// pixels: the bodies' bound edges and the joint anchors.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Math.h"
#include "physics/Physics.h"

struct ImDrawList;

namespace zv {

class World;

struct OverlayView {
    Mat4 toClip;  // projection × view
    float width = 0, height = 0;
};
struct OverlaySegment {
    float x0, y0, x1, y1;
    uint32_t colour;  // as the physics gave it
};
struct OverlayDot {
    float x, y;
    uint32_t colour;
};
struct PhysicsOverlay {
    std::vector<DebugLine> bounds;  // refilled every frame it is shown
    std::vector<OverlaySegment> segments;
    std::vector<OverlayDot> dots;
};

inline constexpr uint32_t kBrokenJointColour = 0xFF4040FFu;   // (255, 64, 64), opaque
inline constexpr uint32_t kWorkingJointColour = 0xFF40D0FFu;  // (255, 208, 64), opaque

// False (nothing written) when the point lies at w <= 0.05 in clip space.
bool projectOverlayPoint(const OverlayView& view, Vec3 p, float& x, float& y);
// The segments whose two ends project, others dropped whole.
void projectBounds(const OverlayView& view, const std::vector<DebugLine>& bounds, std::vector<OverlaySegment>& out);
// Each joint's anchor in its entity's world (identity without a world
// transform), in joint pool order, coloured by its broken state.
void drawJointAnchors(World& world, const OverlayView& view, std::vector<OverlayDot>& out);
// The whole overlay; the bounds query runs only here, so not at all while
// the display is off.
void buildPhysicsOverlay(const OverlayView& view, const std::function<void(std::vector<DebugLine>&)>& queryBounds,
                         World& world, PhysicsOverlay& out);
// Lines of 1 px and filled dots of radius 4 px onto a draw list.
void drawPhysicsOverlay(const PhysicsOverlay& overlay, ImDrawList& list);

}  // namespace zv
