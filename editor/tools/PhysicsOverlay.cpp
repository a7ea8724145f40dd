#include "editor/tools/PhysicsOverlay.h"

#include <imgui.h>

#include "ecs/PhysicsComponents.h"
#include "ecs/World.h"

namespace zv {

bool projectOverlayPoint(const OverlayView& view, Vec3 p, float& x, float& y) {
    const Vec4 c = view.toClip * Vec4{p.x, p.y, p.z, 1};
    // Near or behind the eye the division blows up: such points are left out, not clipped.
    if (!(c.w > 0.05f)) return false;
    x = ((c.x / c.w) * 0.5f + 0.5f) * view.width;
    y = (0.5f - (c.y / c.w) * 0.5f) * view.height;
    return true;
}

void projectBounds(const OverlayView& view, const std::vector<DebugLine>& bounds, std::vector<OverlaySegment>& out) {
    out.clear();
    for (const DebugLine& line : bounds) {
        OverlaySegment s{0, 0, 0, 0, line.colour};
        if (projectOverlayPoint(view, line.from, s.x0, s.y0) && projectOverlayPoint(view, line.to, s.x1, s.y1))
            out.push_back(s);
    }
}

void drawJointAnchors(World& world, const OverlayView& view, std::vector<OverlayDot>& out) {
    out.clear();
    world.each<JointComponent>([&](Entity e, JointComponent& joint) {
        OverlayDot dot{0, 0, joint.broken ? kBrokenJointColour : kWorkingJointColour};
        if (projectOverlayPoint(view, transformPoint(world.worldMatrix(e), joint.anchor), dot.x, dot.y))
            out.push_back(dot);
    });
}

void buildPhysicsOverlay(const OverlayView& view, const std::function<void(std::vector<DebugLine>&)>& queryBounds,
                         World& world, PhysicsOverlay& out) {
    out.bounds.clear();
    if (queryBounds) queryBounds(out.bounds);
    projectBounds(view, out.bounds, out.segments);
    drawJointAnchors(world, view, out.dots);
}

void drawPhysicsOverlay(const PhysicsOverlay& overlay, ImDrawList& list) {
    for (const OverlaySegment& s : overlay.segments) list.AddLine({s.x0, s.y0}, {s.x1, s.y1}, s.colour, 1.0f);
    for (const OverlayDot& d : overlay.dots) list.AddCircleFilled({d.x, d.y}, 4.0f, d.colour);
}

}  // namespace zv
