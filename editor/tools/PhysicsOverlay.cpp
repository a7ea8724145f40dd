/*
 * Turns the physics' debug lines and the joints' anchors into pixel positions, then writes them to
 * an ImGui draw list. Building and drawing share only a PhysicsOverlay: the build step refills its
 * three lists from scratch, and the draw step reads the segments and dots without touching the
 * world or the camera. Lines and anchors go through the same projection, so both follow the same
 * near limit and land in the same pixel space. Build before drawing, with the view of the frame
 * being shown, or the shapes lag behind the scene.
 */
#include "editor/tools/PhysicsOverlay.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ecs/PhysicsComponents.h"
#include "ecs/World.h"

namespace zv {

bool projectOverlayPoint(const OverlayView& view, Vec3 p, float& x, float& y) {
    // The test below is written as a negation so that a NaN w is rejected too.
    const Vec4 c = view.toClip * Vec4{p.x, p.y, p.z, 1};
    // Near or behind the eye the division blows up: such points are left out, not clipped.
    if (!(c.w > 0.05f)) return false;
    // Clip space runs -1..1 with y up, the screen from its top left with y down, hence the
    // opposite signs. At 1920 × 1080, x/w = y/w = 0.5 gives pixel (1440, 270).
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
    // Cleared even without a query, so that an empty function leaves no bounds from an earlier
    // frame.
    out.bounds.clear();
    if (queryBounds) queryBounds(out.bounds);
    projectBounds(view, out.bounds, out.segments);
    drawJointAnchors(world, view, out.dots);
}

void drawPhysicsOverlay(const PhysicsOverlay& overlay, ImDrawList& list) {
    // Tens of thousands of edges: each a plain quad 1 px wide written straight
    // into the list, in batches that keep 16-bit indices in range.
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // 8192 segments of 4 vertices make 32768 per batch, half of what a 16-bit index can address.
    constexpr size_t kBatch = 8192;
    for (size_t first = 0; first < overlay.segments.size(); first += kBatch) {
        const size_t count = std::min(kBatch, overlay.segments.size() - first);
        list.PrimReserve(int(count * 6), int(count * 4));
        for (size_t i = first; i < first + count; ++i) {
            const OverlaySegment& s = overlay.segments[i];
            float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
            const float len2 = dx * dx + dy * dy;
            // Half a pixel over the length, so the normal below reaches 0.5 px to each side:
            // (0,0)-(10,0) gives inv 0.05 and normal (0, 0.5). A zero-length segment gets a zero
            // normal and collapses to a point instead of dividing by zero.
            const float inv = len2 > 0 ? 0.5f / std::sqrt(len2) : 0.0f;
            const float nx = -dy * inv, ny = dx * inv;
            // Read before the vertices are written, since each PrimWriteVtx advances this counter.
            const auto base = ImDrawIdx(list._VtxCurrentIdx);
            list.PrimWriteVtx({s.x0 + nx, s.y0 + ny}, uv, s.colour);
            list.PrimWriteVtx({s.x1 + nx, s.y1 + ny}, uv, s.colour);
            list.PrimWriteVtx({s.x1 - nx, s.y1 - ny}, uv, s.colour);
            list.PrimWriteVtx({s.x0 - nx, s.y0 - ny}, uv, s.colour);
            list.PrimWriteIdx(base);
            list.PrimWriteIdx(ImDrawIdx(base + 1));
            list.PrimWriteIdx(ImDrawIdx(base + 2));
            list.PrimWriteIdx(base);
            list.PrimWriteIdx(ImDrawIdx(base + 2));
            list.PrimWriteIdx(ImDrawIdx(base + 3));
        }
    }
    for (const OverlayDot& d : overlay.dots) list.AddCircleFilled({d.x, d.y}, 4.0f, d.colour);
}

}  // namespace zv
