// Viewport picking, framing, the drop point and the selection outline over a
// headless Engine whose 64 x 64 back buffer is the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <imgui.h>

#include "assets/Model.h"
#include "assets/PrimitiveMeshes.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "platform/Window.h"
#include "render/Renderer.h"
#include "runtime/EngineTestSupport.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

// With a 64-pixel screen, x = y = 32 is the point whose ray runs along the camera's forward
// vector, so each click or drop in the table is aimed by camera position and pitch alone.
constexpr float kCentre = 32.0f;  // the middle of the 64-pixel screen

class Picking : public test::EngineFixture {
protected:
    Editor& editor() { return *engine().editor; }
    World& world() { return engine().world; }
    MeshHandle cube() { return engine().primitiveMeshes[0]; }

    // The entity gets no rotation, and its world matrix counts as current only after
    // updateTransforms, so a test calls that once its entities are in place.
    Entity mesh(const char* name, MeshHandle handle, Vec3 position, Vec3 scale = {1, 1, 1}) {
        const Entity e = world().create(name, position, {}, scale);
        world().add<MeshRendererComponent>(e).mesh = handle;
        return e;
    }
    // The camera belongs to the shared engine and keeps its last pose, so a case has to place it
    // before it measures anything.
    static void placeCamera(Vec3 position, float yaw, float pitch) {
        engine().camera.position = position;
        engine().camera.yaw = yaw;
        engine().camera.pitch = pitch;
    }
    // The position is the terrain's corner, not its centre: a camera meant to look at it stands at
    // larger x and z, as 2030 does over the corner at 2000.
    static Entity terrain(World& w, const char* name, Vec3 corner) {
        const Entity e = w.create(name, corner);
        w.add<TerrainComponent>(e).resetFlat();
        return e;
    }

    // Made once per process: the renderer outlives every test's World.
    static MeshHandle triangleMesh() {
        // The static initialiser runs at the first call and later calls get the same handle. Seen
        // from +z the three corners run counter-clockwise, and the slanted edge lies on x + y = 0,
        // so points whose sum is positive are inside the box but off the triangle.
        static const MeshHandle handle = [] {
            MeshData data;
            data.vertices.resize(3);
            data.vertices[0].position = {-1, -1, 0};
            data.vertices[1].position = {1, -1, 0};
            data.vertices[2].position = {-1, 1, 0};
            data.indices = {0, 1, 2};
            return engine().renderer->createMesh(data, "Triangle", "");
        }();
        return handle;
    }
    // A cube whose CPU copy is gone, as for meshes the renderer keeps only on the GPU.
    static MeshHandle gpuOnlyCube() {
        static const MeshHandle handle = [] {
            const MeshHandle h = engine().renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube GPU", "");
            // Only positions and indices are emptied and the bounds stay, so picking still has a
            // box to test but no triangles to refine the hit with.
            GpuMesh* m = engine().renderer->tryGetMesh(h);
            m->positions.clear();
            m->indices.clear();
            return h;
        }();
        return handle;
    }

    // Along x, each group stands 10 m in front of a camera at z = 0 looking down -z.
    void buildScene() {
        World& w = world();
        // The model root has no mesh of its own, so a click can reach it only through its child,
        // by climbing the parent link.
        const Entity model = w.create("Modèle", {0, 0, -10});
        w.add<ModelComponent>(model).model = std::make_shared<Model>();  // no meshes: empty bounds
        w.setParent(mesh("Pièce", cube(), {0, 0, -10}), model);

        // The same arrangement as above, but the root is then destroyed: climbing from the child
        // must notice the dead link and settle on the child.
        const Entity gone = w.create("Racine détruite", {3, 0, -10});
        w.add<ModelComponent>(gone).model = std::make_shared<Model>();
        w.setParent(mesh("Orphelin", cube(), {3, 0, -10}), gone);
        w.queueDestroy(gone);  // the child stays, its parent link dead
        w.flushDestroyed();

        // The hidden cube is nearer, at 5 m against 10 m, so it would win the click if visibility
        // were ignored.
        w.get<MeshRendererComponent>(mesh("Caché", cube(), {6, 0, -5})).visible = false;
        mesh("Derrière", cube(), {6, 0, -10});

        // Joints 1 m apart on one vertical line: a flat box until it is grown.
        const Entity body = mesh("Personnage", cube(), {9, 0, -10});
        // The joints span y 2 to 3 with no width, so the ray at x 9.1, y 2.5 hits only once the
        // box is grown. The ray at y 0 crosses the cube's own place and must find nothing.
        auto& skin = w.add<SkinnedMeshComponent>(body);
        skin.joints = {w.create("Hanche", {9, 2, -10}), w.create("Tête", {9, 3, -10})};

        // For the ray at (12.5, 0.5) the offset from the triangle's centre is (0.5, 0.5), sum 1:
        // inside the box, off the triangle, so the cube behind is picked. At (11.5, -0.5) the sum
        // is -1 and the triangle is hit.
        mesh("Triangle", triangleMesh(), {12, 0, -5});  // covers the lower-left half of its box
        mesh("Fond", cube(), {12, 0, -10}, {3, 3, 1});

        // The front cube's near face is 0.5 m away, so the hollow box wins only because standing
        // inside it counts as distance 0.
        mesh("Boîte creuse", gpuOnlyCube(), {15, 0, 0}, {4, 4, 4});  // the camera stands inside
        mesh("Devant", cube(), {15, 0, -1});

        terrain(w, "Terrain lointain", {1000, -6000, 1000});
        // The rock's top is at y -9.5, above the terrain's corner height of -20, so a ray from
        // above meets the rock first.
        terrain(w, "Terrain", {2000, -20, 2000});
        mesh("Rocher", cube(), {2064, -10, 2064});

        w.create("Vide", {50, 1, 50});
        mesh("Caillou", cube(), {60, 0, 60}, {0.2f, 0.2f, 0.2f});
        mesh("Grand", cube(), {70, 0, 70}, {2, 2, 2});
        // Picking and framing work on world matrices, so this comes after the last entity and
        // parent link.
        w.updateTransforms();
    }
};

// The tilt is small enough to stay on target: over 20 m of height the ray drifts tan(0.001) * 20,
// about 2 cm.
constexpr float kDown = -kPi / 2 + 1e-3f;  // radians: straight down, or nearly

TEST_F(Picking, ClickFramingAndDropOverAFixedScene) {
    buildScene();
    enum class Op { Pick, PickExact, Frame, Drop };
    // Fields a case doesn't use are left at zero or null. Yaw is 0 for all of them, so pitch alone
    // turns the view.
    struct Case {
        const char* what;
        Op op;
        Vec3 camera;
        float pitch;
        const char* entity;  // picked (nullptr: none), or framed
        float distance;      // framing: camera to box centre
        Vec3 point;          // drop point
    };
    const float root3 = std::sqrt(3.0f);
    // Framing distance is 2.8 times the box's half diagonal, but at least 2.8 * 0.5. The pebble's
    // half diagonal is about 0.17, so it gets 1.4 m. For drops, the ray at pitch -0.01 meets the
    // ground about 100 m away, within the 200 m limit, so there the shallow angle causes the
    // fallback. At -0.03 from 10 m the ground is about 333 m away and the distance does.
    const Case cases[] = {
        {"a part of a model selects the model", Op::Pick, {0, 0, 0}, 0, "Modèle", 0, {}},
        {"Alt selects the part itself", Op::PickExact, {0, 0, 0}, 0, "Pièce", 0, {}},
        {"a part whose model root was destroyed selects itself", Op::Pick, {3, 0, 0}, 0, "Orphelin", 0, {}},
        {"an invisible mesh lets the click through", Op::Pick, {6, 0, 0}, 0, "Derrière", 0, {}},
        {"a skinned mesh by the grown box of its joints", Op::Pick, {9.1f, 2.5f, 0}, 0, "Personnage", 0, {}},
        {"not where its own mesh would be", Op::Pick, {9, 0, 0}, 0, nullptr, 0, {}},
        {"a triangle's box but not the triangle", Op::Pick, {12.5f, 0.5f, 0}, 0, "Fond", 0, {}},
        {"the triangle itself", Op::Pick, {11.5f, -0.5f, 0}, 0, "Triangle", 0, {}},
        {"inside a box without CPU triangles: distance 0", Op::Pick, {15, 0, 0}, 0, "Boîte creuse", 0, {}},
        {"a terrain 6000 m below", Op::Pick, {1064, 0, 1064}, kDown, nullptr, 0, {}},
        {"a terrain below a mesh", Op::Pick, {2064, 0, 2064}, kDown, "Rocher", 0, {}},
        {"a terrain in reach", Op::Pick, {2030, 0, 2030}, kDown, "Terrain", 0, {}},
        {"an empty entity: the 1 m box", Op::Frame, {50, 5, 60}, -0.3f, "Vide", 0.5f * root3 * 2.8f, {}},
        {"a small mesh: at least 0.5 m", Op::Frame, {0, 0, 0}, 0, "Caillou", 0.5f * 2.8f, {}},
        {"a scaled mesh by its world box", Op::Frame, {0, 0, 0}, 0.4f, "Grand", root3 * 2.8f, {}},
        {"a model without meshes keeps the default box", Op::Frame, {0, 0, 0}, 0, "Modèle",
         0.5f * root3 * 2.8f, {}},
        {"the horizon: 5 m ahead", Op::Drop, {0, 1, 0}, 0, nullptr, 0, {0, 1, -5}},
        {"barely down: 5 m ahead", Op::Drop, {0, 1, 0}, -0.01f, nullptr, 0,
         {0, 1 - 5 * std::sin(0.01f), -5 * std::cos(0.01f)}},
        {"looking down from 1 m: on y = 0", Op::Drop, {0, 1, 0}, -0.5f, nullptr, 0, {0, 0, -1 / std::tan(0.5f)}},
        {"the ground beyond 200 m: 5 m ahead", Op::Drop, {0, 10, 0}, -0.03f, nullptr, 0,
         {0, 10 - 5 * std::sin(0.03f), -5 * std::cos(0.03f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        placeCamera(c.camera, 0, c.pitch);
        switch (c.op) {
            case Op::Pick:
            case Op::PickExact: {
                const Entity hit = editor().pickEntity(kCentre, kCentre, c.op == Op::PickExact);
                // Comparing names makes a failure readable. A miss becomes "(rien)" on both sides,
                // so it matches only a case that expects none.
                EXPECT_STREQ(hit == Entity::kNone ? "(rien)" : world().name(hit), c.entity ? c.entity : "(rien)");
                break;
            }
            case Op::Frame: {
                const Entity target = world().find(c.entity);
                ASSERT_NE(target, Entity::kNone);
                editor().selected = target;
                editor().frameSelection();
                const FlyCamera& cam = engine().camera;
                EXPECT_FLOAT_EQ(cam.pitch, c.pitch) << "the view turns not";
                // The entity's origin stands in for the box centre, which holds because the framed
                // cubes are centred on their origin.
                const Vec3 toCentre = world().worldMatrix(target).translation() - cam.position;
                EXPECT_NEAR(length(toCentre), c.distance, 1e-3f);
                EXPECT_NEAR(dot(normalize(toCentre), cam.forward()), 1.0f, 1e-5f) << "the centre straight ahead";
                break;
            }
            case Op::Drop: {
                // viewportPointToWorld takes no position and is steered through the window's mouse
                // state instead.
                engine().window->input.mousePosition = {kCentre, kCentre};
                const Vec3 p = editor().viewportPointToWorld();
                EXPECT_NEAR(p.x, c.point.x, 1e-3f);
                EXPECT_NEAR(p.y, c.point.y, 1e-3f);
                EXPECT_NEAR(p.z, c.point.z, 1e-3f);
                break;
            }
        }
    }
    // The editor is shared between tests, so it must not keep an entity of this test's World.
    editor().selected = Entity::kNone;
}

// The outline's lines on the background draw list, as the GUI will draw them.
class SelectionOutline : public Picking {
protected:
    struct Drawn {
        int vertices = 0;  // in the outline's colour
        // The starting values are inverted so that the first matching vertex replaces all four.
        // With no vertices they mean nothing, so the count is checked first.
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    };
    // Runs one GUI frame and reads the vertices inside it, after the overlay has queued its lines.
    Drawn outline() {
        editor().beginFrame();
        editor().drawSelectionOverlay();
        Drawn d;
        // The list can hold other drawing, so vertices are told apart by exact colour. A vertex
        // with the same tint but another alpha isn't counted.
        const uint32_t colour = guiColorU32(1.0f, 170.0f / 255.0f, 40.0f / 255.0f, 160.0f / 255.0f);
        for (const ImDrawVert& v : ImGui::GetBackgroundDrawList()->VtxBuffer) {
            if (v.col != colour) continue;
            ++d.vertices;
            d.minX = std::min(d.minX, v.pos.x);
            d.maxX = std::max(d.maxX, v.pos.x);
            d.minY = std::min(d.minY, v.pos.y);
            d.maxY = std::max(d.maxY, v.pos.y);
        }
        editor().endFrame();
        return d;
    }
    // Runs even after a failed ASSERT has ended the test early, so the selection can't leak into
    // the next one.
    void TearDown() override { editor().selected = Entity::kNone; }
};

TEST_F(SelectionOutline, FollowsTheProjectedBoxAndHidesBehindTheCamera) {
    const Entity box = mesh("Cube", cube(), {0, 0, 0});
    world().create("Repère", {0, 0, 0});
    world().updateTransforms();
    // The pixel sizes below assume a cube reaching 0.5 from its centre, so that is checked first.
    const GpuMesh* m = engine().renderer->tryGetMesh(cube());
    ASSERT_NEAR(m->bounds.max.x, 0.5f, 1e-6f);

    placeCamera({0, 0, 5}, 0, 0);
    EXPECT_EQ(outline().vertices, 0) << "nothing selected";

    // 60 degrees over 64 pixels: the near face (4.5 m away) spans 32 ± 6.16 pixels.
    editor().selected = box;
    // The half extent is divided by half the view's height at 4.5 m, 4.5 * tan 30° = 2.598, then
    // scaled by 32 pixels: 0.5 / 2.598 * 32 = 6.16.
    const float half = 0.5f / (4.5f * std::tan(kPi / 6)) * 32;
    Drawn d = outline();
    EXPECT_GT(d.vertices, 0);
    for (float v : {d.minX, d.minY}) EXPECT_NEAR(v, 32 - half, 1.0f);
    for (float v : {d.maxX, d.maxY}) EXPECT_NEAR(v, 32 + half, 1.0f);

    // Without a mesh, the 0.3 m box.
    editor().selected = world().find("Repère");
    d = outline();
    // The small box's near face is at z 0.15, 4.85 m from the camera, which gives 1.71 pixels each
    // side and a width of about 3.4.
    const float small = 0.15f / (4.85f * std::tan(kPi / 6)) * 32;
    EXPECT_NEAR(d.maxX - d.minX, 2 * small, 1.5f);

    // The near face behind the camera: the box would fold through infinity.
    editor().selected = box;
    // At z 0.3 the camera is inside the cube: the face at z 0.5 is behind it and the one at -0.5
    // ahead.
    placeCamera({0, 0, 0.3f}, 0, 0);
    EXPECT_EQ(outline().vertices, 0);
}

}  // namespace
}  // namespace zv
