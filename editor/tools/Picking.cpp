// Viewport picking, the selection outline and framing, all under the camera
// rendered this frame, with the whole back buffer as the screen.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <imgui.h>

#include "assets/Model.h"
#include "ecs/AnimationComponents.h"
#include "ecs/CoreComponents.h"
#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "editor/tools/PickMath.h"
#include "platform/Window.h"
#include "render/CameraView.h"
#include "render/Renderer.h"
#include "render/terrain/TerrainData.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"
#include "ui/GuiColor.h"

namespace zv {

// Unprojects the pixel at the near plane and aims from the camera position through that point.
// Pixel (0, 0) becomes clip (-1, 1), the top left, and the middle of the screen becomes (0, 0).
PickRay pickRay(const CameraView& view, float x, float y, float width, float height) {
    const float u = x / width, v = y / height;
    const Vec4 clip{2.0f * u - 1.0f, 1.0f - 2.0f * v, 1.0f, 1.0f};  // depth 1: the near plane
    const Vec4 p = inverse(view.projection * view.view) * clip;
    // Dividing by w undoes the perspective; without it the point would not lie on the near plane.
    const Vec3 nearPoint = p.xyz() / p.w;
    return {view.position, normalize(nearPoint - view.position)};
}

// Keeps the stretch t0..t1 of the ray that lies inside every slab seen so far and fails once it is
// empty. Starting t0 at 0 rejects boxes behind the origin. From x = -5 along +x, a box spanning
// -1..1 gives 4..6 on that axis, so entry is 4 if the other axes allow it.
bool rayBox(Vec3 origin, Vec3 direction, const Aabb& box, float& entry) {
    float t0 = 0.0f, t1 = 1e30f;
    for (int axis = 0; axis < 3; ++axis) {
        const float o = origin[axis], d = direction[axis];
        // Parallel to this slab: dividing would give infinities or NaN, so only the origin's place
        // between the two faces counts.
        if (std::fabs(d) < 1e-12f) {
            if (o < box.min[axis] || o > box.max[axis]) return false;
            continue;
        }
        float a = (box.min[axis] - o) / d, b = (box.max[axis] - o) / d;
        // A negative direction component meets the max face first, so the two crossings are put
        // back in order.
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    entry = t0;
    return true;
}

// Möller-Trumbore test on each triple of indices. It accepts triangles facing either way, since
// only the size of the determinant is tested, and leaves t untouched on a miss. One or two indices
// left over at the end are ignored.
bool rayTriangles(Vec3 origin, Vec3 direction, const std::vector<Vec3>& positions,
                  const std::vector<uint32_t>& indices, float& t) {
    float best = 1e30f;
    bool hit = false;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const Vec3 a = positions[indices[i]];
        const Vec3 e1 = positions[indices[i + 1]] - a, e2 = positions[indices[i + 2]] - a;
        const Vec3 p = cross(direction, e2);
        const float det = dot(e1, p);
        // The ray is almost parallel to the triangle, or the triangle has no area; the inverse
        // below would blow up.
        if (std::fabs(det) < 1e-10f) continue;
        const float inv = 1.0f / det;
        const Vec3 s = origin - a;
        const float u = dot(s, p) * inv;
        // u and v weigh the corners reached by e1 and e2; the hit is inside when both are at least
        // 0 and their sum is at most 1.
        if (u < 0.0f || u > 1.0f) continue;
        const Vec3 q = cross(s, e1);
        const float v = dot(direction, q) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float d = dot(e2, q) * inv;
        // Hits behind the origin have a negative d and do not count.
        if (d > 0.0f && d < best) {
            best = d;
            hit = true;
        }
    }
    if (hit) t = best;
    return hit;
}

namespace {

// The height is held to at least 1 so that a screen of zero height does not divide by zero.
float aspectOf(float width, float height) { return width / std::max(height, 1.0f); }

// The back buffer is the screen.
std::pair<float, float> screenSize(const Engine& engine) {
    return {float(engine.device->width()), float(engine.device->height())};
}

// Local bounds: the default box, else the live mesh's, else the model's.
// A model without meshes has empty bounds, which would make no box at all.
Aabb localBounds(const Engine& engine, Entity e, float half) {
    // Each later source replaces the box before it, so a model's bounds win over a mesh's when the
    // entity has both.
    Aabb box{{-half, -half, -half}, {half, half, half}};
    if (const auto* mr = engine.world.tryGet<MeshRendererComponent>(e))
        if (const GpuMesh* mesh = engine.renderer->tryGetMesh(mr->mesh)) box = mesh->bounds;
    if (const auto* model = engine.world.tryGet<ModelComponent>(e))
        if (model->model && model->model->bounds.max.x >= model->model->bounds.min.x) box = model->model->bounds;
    return box;
}

// The ancestor that holds a ModelComponent, nearest first; the hit itself
// when the chain ends, or a dead link breaks it, before one.
Entity modelRootOf(const World& world, Entity hit) {
    // The climb starts at the parent, so a ModelComponent on the hit itself does not stop it: an
    // enclosing model still wins.
    Entity at = world.get<TransformComponent>(hit).parent;
    while (at != Entity::kNone) {
        if (!world.alive(at)) return hit;
        if (world.has<ModelComponent>(at)) return at;
        at = world.get<TransformComponent>(at).parent;
    }
    return hit;
}

}  // namespace

// Finds the nearest visible mesh or terrain under a pixel. Candidates compete on world distance
// along one ray, whichever test produced it. With exact the entity hit is returned, otherwise the
// model it belongs to.
Entity Editor::pickEntity(float x, float y, bool exact) {
    World& world = m_engine.world;
    const Renderer& renderer = *m_engine.renderer;
    const auto [width, height] = screenSize(m_engine);
    const PickRay ray = pickRay(m_engine.cameraView(aspectOf(width, height)), x, y, width, height);

    float best = 1e30f;
    Entity result = Entity::kNone;
    world.view<MeshRendererComponent, WorldTransformComponent>().each(
        [&](Entity e, MeshRendererComponent& mr, WorldTransformComponent& wt) {
            const GpuMesh* mesh = renderer.tryGetMesh(mr.mesh);
            if (!mesh || !mr.visible) return;
            if (const auto* skin = world.tryGet<SkinnedMeshComponent>(e)) {
                // A skinned mesh's triangles are not where it is drawn: its joints are.
                Aabb box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
                // The box starts inside out so that the first joint sets both corners. Without any
                // joint it would stay that way, and this flag then skips the entity.
                bool any = false;
                for (Entity joint : skin->joints) {
                    const auto* jt = world.tryGet<WorldTransformComponent>(joint);
                    if (!jt) continue;  // destroyed since the model was made
                    const Vec3 p = jt->world.translation();
                    for (int i = 0; i < 3; ++i) {
                        box.min[i] = std::min(box.min[i], p[i]);
                        box.max[i] = std::max(box.max[i], p[i]);
                    }
                    any = true;
                }
                if (!any) return;
                // The margin stands in for the flesh around the joints, and gives a single joint a
                // box 0.3 wide instead of a point.
                box.min -= Vec3{0.15f, 0.15f, 0.15f};
                box.max += Vec3{0.15f, 0.15f, 0.15f};
                float t = 0;
                // The ray is still in world space with a unit direction, so t is already a world
                // distance.
                if (rayBox(ray.origin, ray.direction, box, t) && t < best) {
                    best = t;
                    result = e;
                }
                return;
            }
            // The ray is brought into the mesh's space once, which spares transforming each
            // vertex.
            const Mat4 toLocal = inverse(wt.world);
            const Vec3 origin = transformPoint(toLocal, ray.origin);
            const Vec3 direction = transformDirection(toLocal, ray.direction);
            float t = 0;
            if (!rayBox(origin, direction, mesh->bounds, t)) return;
            // A mesh without positions, or with too many indices, keeps the box entry in t. For
            // such a mesh a camera inside the box gets 0, the nearest distance possible. Otherwise
            // rayTriangles replaces t with the surface hit, or the mesh is passed over.
            if (!mesh->positions.empty() && mesh->indices.size() < kPickTriangleIndexLimit &&
                !rayTriangles(origin, direction, mesh->positions, mesh->indices, t))
                return;
            // t counts in lengths of the local direction, which differ between entities of
            // different scale. Multiplying by that direction's world length makes them comparable:
            // a world length of 2 and t = 3 give 6.
            const float distance = length(transformDirection(wt.world, direction)) * t;
            if (distance < best) {
                best = distance;
                result = e;
            }
        });

    Vec3 hitPoint;
    Entity terrain = Entity::kNone;
    // Terrains come last, so the best mesh distance already shortens their ray. The strict
    // comparison leaves a tie to the mesh.
    if (raycastTerrains(world, ray.origin, ray.direction, std::min(best, 5000.0f), hitPoint, terrain) &&
        length(hitPoint - ray.origin) < best)
        result = terrain;

    // An empty result must leave here, because modelRootOf reads the transform of what it is
    // given.
    if (result == Entity::kNone || exact) return result;
    return modelRootOf(world, result);
}

void Editor::drawSelectionOverlay() {
    const World& world = m_engine.world;
    if (selected == Entity::kNone || !world.has<WorldTransformComponent>(selected) || !hasGui()) return;
    // An entity with neither mesh nor model bounds gets a cube 0.3 wide, so that lights and
    // empties still show an outline.
    const Aabb box = localBounds(m_engine, selected, 0.15f);
    const auto [width, height] = screenSize(m_engine);
    const CameraView view = m_engine.cameraView(aspectOf(width, height));
    const Mat4 toClip = view.projection * view.view * world.worldMatrix(selected);
    std::array<ImVec2, 8> screen;
    // The bits of i choose max over min for x, y and z: corner 5 (binary 101) is max x, min y, max
    // z. The edge table below relies on this numbering.
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner{i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                          i & 4 ? box.max.z : box.min.z};
        const Vec4 c = toClip * makeVec4(corner, 1.0f);
        if (c.w <= 0.01f) return;  // behind the camera: the box would fold through infinity
        screen[size_t(i)] = {width * (c.x / c.w * 0.5f + 0.5f), height * (0.5f - c.y / c.w * 0.5f)};
    }
    // Each edge joins two corners whose numbers differ in one bit: the first four run along x, the
    // next four along y, the last four along z.
    static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const uint32_t colour = guiColorU32(1.0f, 170.0f / 255.0f, 40.0f / 255.0f, 160.0f / 255.0f);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    for (const auto& edge : kEdges) list->AddLine(screen[size_t(edge[0])], screen[size_t(edge[1])], colour, 1.2f);
}

void Editor::frameSelection() {
    if (selected == Entity::kNone) return;
    const Aabb box = transformAabb(localBounds(m_engine, selected, 0.5f), m_engine.world.worldMatrix(selected));
    // Half the world box's diagonal, at least 0.5, times 2.8. A cube 1 wide has a half diagonal of
    // about 0.87 and is framed from about 2.4 away; a tiny entity from no nearer than 1.4.
    const float distance = std::max(length((box.max - box.min) * 0.5f), 0.5f) * 2.8f;
    FlyCamera& camera = m_engine.camera;
    // Only the position changes: backing off along the current forward keeps the viewing angle and
    // puts the box centre straight ahead.
    camera.position = box.center() - camera.forward() * distance;
}

// Gives the point under the mouse on the plane y = 0, whatever geometry stands there, or a point 5
// units ahead when the plane is no use.
Vec3 Editor::viewportPointToWorld() {
    const auto [width, height] = screenSize(m_engine);
    const InputVector mouse = m_engine.window->input.mousePosition;
    const PickRay ray = pickRay(m_engine.cameraView(aspectOf(width, height)), mouse.x, mouse.y, width, height);
    // Rays level with the horizon or rising would meet the plane extremely far away or behind the
    // camera.
    if (ray.direction.y < -0.02f) {
        const float t = -ray.origin.y / ray.direction.y;
        // t is negative when the camera is below the plane. From y = 10 with direction.y = -0.5, t
        // is 20 and the ground point is used; beyond 200 the fallback applies.
        if (t > 0.0f && t < 200.0f) return ray.origin + ray.direction * t;
    }
    return ray.origin + ray.direction * 5.0f;
}

}  // namespace zv
