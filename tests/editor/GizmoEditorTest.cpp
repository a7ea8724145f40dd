// The editor's gizmo over a headless Engine, driven through the window's
// input state frame by frame as replayed input drives it: what it writes
// back into the selection, when a press is the gizmo's rather than the
// picking's, and the bodies of a dragged entity while playing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "physics/Physics.h"
#include "platform/Window.h"
#include "render/CameraView.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

class EditorGizmo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (s_engine) return;
        s_root = std::filesystem::temp_directory_path() / ("zv_gizmo_" + std::to_string(::getpid()));
        std::filesystem::remove_all(s_root);
        std::filesystem::create_directories(s_root);
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;
        config.width = kWidth;
        config.height = kHeight;
        config.assetRoot = s_root;
        config.logFile = (s_root / "gizmo.log").string();
        s_engine = new Engine(config);
        std::atexit([] { std::filesystem::remove_all(s_root); });
    }
    void SetUp() override {
        Engine& e = engine();
        e.world.clear();
        e.playing = false;
        editor().selected = Entity::kNone;
        editor().gizmoMode = 0;
        editor().gizmoLocal = editor().gizmoSnap = false;
        editor().terrainTool = 0;
        editor().uiVisible = true;
        // The panels would take the presses over the handles.
        editor().showHierarchy = editor().showInspector = editor().showAssets = false;
        editor().showRenderSettings = editor().showStatistics = false;
        // Looking at the origin from the front, a little above.
        e.camera.position = {0, 1.5f, 6};
        e.camera.yaw = 0;
        e.camera.pitch = -std::atan2(1.5f, 6.0f);
        input() = InputState{};
        frame();
    }

    static Engine& engine() { return *s_engine; }
    static Editor& editor() { return *engine().editor; }
    static InputState& input() { return engine().window->input; }

    // One frame of the loop as far as the editor sees it.
    void frame() {
        engine().world.updateTransforms();
        if (engine().playing) engine().physics->step(engine().world, 1.0f / 60.0f);
        engine().world.updateTransforms();
        editor().beginFrame();
        editor().draw();
        editor().endFrame();
        input().roll();
    }
    void mouseAt(float x, float y, bool down) {
        input().mousePosition = {x, y};
        input().mouseButtons[0] = down;
        frame();
    }

    // Where a world point shows, through the camera the editor renders.
    static void screen(Vec3 p, float& x, float& y) {
        const CameraView v = engine().cameraView(float(kWidth) / float(kHeight));
        const Vec4 clip = gizmo::projection(v.fov, float(kWidth) / float(kHeight), v.nearPlane) *
                          (v.view * makeVec4(p, 1.0f));
        x = (clip.x / clip.w * 0.5f + 0.5f) * kWidth;
        y = (0.5f - clip.y / clip.w * 0.5f) * kHeight;
    }
    // The world length of an arrow at p.
    static float arrowLength(Vec3 p) {
        const CameraView v = engine().cameraView(float(kWidth) / float(kHeight));
        const float depth = -transformPoint(v.view, p).z;
        return gizmo::kAxisPixels * 2.0f * depth * std::tan(v.fov / 2) / float(kHeight);
    }
    // Presses at the point `from` of the axis through the selection's
    // centre (in arrow lengths), drags to `to` over `frames` frames, releases.
    void dragAlong(Vec3 axis, float from, float to, int frames = 4) {
        const Vec3 o = engine().world.worldMatrix(editor().selected).translation();
        const float size = arrowLength(o);
        float x0, y0, x1, y1;
        screen(o + axis * (from * size), x0, y0);
        screen(o + axis * (to * size), x1, y1);
        mouseAt(x0, y0, false);
        mouseAt(x0, y0, true);
        for (int k = 1; k <= frames; ++k) {
            const float f = float(k) / float(frames);
            mouseAt(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, true);
        }
        mouseAt(x1, y1, false);
    }

    static inline Engine* s_engine = nullptr;
    static inline std::filesystem::path s_root;
};

// The stored transform is the parent's inverse times the gizmo's matrix:
// the entity ends exactly where the gizmo put it, whatever its parent.
TEST_F(EditorGizmo, WrittenBackRelativeToTheParentToTheGizmosMatrix) {
    World& w = engine().world;
    const Quat parentTurn = normalize(quatFromAxisAngle(normalize(Vec3{1, 1, 0}), radians(40)));
    struct Case {
        const char* name;
        bool parented;
        Vec3 parentScale;
        Vec3 childPosition, childScale;
        Quat childRotation;
    };
    const Case cases[] = {
        {"root", false, {1, 1, 1}, {0.2f, 0, 0}, {1, 1, 1}, quatFromAxisAngle({0, 1, 0}, 0.5f)},
        {"child of a turned, unevenly scaled parent", true, {2, 0.5f, 1.5f}, {0.3f, 0.4f, -0.2f}, {1, 1, 1},
         quatFromAxisAngle({0, 0, 1}, 0.3f)},
        {"mirrored root", false, {1, 1, 1}, {0, 0, 0}, {-1, 1, 1}, Quat{}},
        {"mirrored child of a turned parent", true, {1, 1, 1}, {0.1f, 0.2f, 0}, {-1, 2, 1}, Quat{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.clear();
        const Entity parent = c.parented ? w.create("Parent", {-0.2f, 0.1f, 0}, parentTurn, c.parentScale) : Entity::kNone;
        const Entity child = w.create("Enfant", c.childPosition, c.childRotation, c.childScale);
        if (c.parented) w.setParent(child, parent);
        w.updateTransforms();
        editor().selected = child;
        frame();
        const Mat4 before = w.worldMatrix(child);
        const float size = arrowLength(before.translation());
        dragAlong({1, 0, 0}, 0.6f, 0.6f + 0.8f / size);
        w.updateTransforms();
        const Mat4 after = w.worldMatrix(child), want = Mat4::fromTranslation({0.8f, 0, 0}) * before;
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(after.m[i], want.m[i], 1e-4f) << "element " << i;
        const TransformComponent& t = w.get<TransformComponent>(child);
        EXPECT_EQ(t.parent, c.parented ? parent : Entity::kNone);
        EXPECT_NEAR(t.scale.x, c.childScale.x, 1e-4f) << "a mirrored scale stays a negative x scale";
        EXPECT_NEAR(t.scale.y, c.childScale.y, 1e-4f);
        EXPECT_EQ(editor().selected, child);
    }
}

// The X arrow's middle and points beside every handle, for each mode: a
// press on a handle keeps the selection and holds the gizmo; a press
// beside it is the picking's (this entity has no mesh: it clears).
TEST_F(EditorGizmo, PressOnAHandleIsTheGizmosAndBesideEveryHandleIsThePickings) {
    World& w = engine().world;
    struct Case {
        int32_t mode;
        Vec3 along;  // a point of the handle, in arrow lengths from the centre
        float dx, dy;  // pixels off it on the screen
        bool onHandle;
    };
    const Case cases[] = {
        {0, {0.6f, 0, 0}, 0, -3, true},   {0, {0.6f, 0, 0}, 0, -14, false}, {0, {0.6f, 0, 0}, 0, 14, false},
        {0, {0, 0.6f, 0}, 3, 0, true},    {0, {0, 0.6f, 0}, 14, 0, false},  {0, {0, 0.6f, 0}, -14, 0, false},
        {0, {0, 0, 0.6f}, 0, 0, true},    {0, {0, 0, 0.6f}, 16, 0, false},  {0, {0, 0, 0.6f}, -16, 0, false},
        {2, {0.6f, 0, 0}, 0, 0, true},    {2, {0.6f, 0, 0}, 0, -14, false}, {2, {0, 0.6f, 0}, 14, 0, false},
        {2, {0, 0, 0.9f}, 0, 0, true},    {2, {0, 0, 0.9f}, 16, 0, false},
        {0, {0, 0, 0}, 0, 0, false},      {2, {0, 0, 0}, 0, 0, false},      {1, {0, 0, 0}, 40, -40, false},
        {1, {1, 0, 0}, 0, 0, true},       {1, {0, 0, 0}, 0, -190, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " at " + std::to_string(c.along.x) + " " +
                     std::to_string(c.along.y) + " " + std::to_string(c.along.z) + " off " + std::to_string(c.dx) +
                     ", " + std::to_string(c.dy));
        w.clear();
        const Entity e = w.create("Cible");
        w.updateTransforms();
        editor().selected = e;
        editor().gizmoMode = c.mode;
        float x, y;
        screen(c.along * arrowLength({}), x, y);
        x += c.dx;
        y += c.dy;
        mouseAt(x, y, false);
        EXPECT_EQ(editor().gizmoHovered(), c.onHandle);
        mouseAt(x, y, true);
        EXPECT_EQ(editor().gizmoInUse(), c.onHandle);
        EXPECT_EQ(editor().selected, c.onHandle ? e : Entity::kNone);
        mouseAt(x, y, false);
        EXPECT_FALSE(editor().gizmoInUse()) << "the release ends the drag";
    }
}

// Where the gizmo has no place, a press on its would-be handle picks, but
// over a terrain with a brush active: the brush has the mouse then.
TEST_F(EditorGizmo, NoGizmoForABrushedTerrainHiddenUiOrAnEntityBehindTheEye) {
    World& w = engine().world;
    struct Case {
        const char* name;
        bool terrain;
        int32_t brush;
        bool uiVisible;
        Vec3 at;
        bool gizmo;
    };
    const Case cases[] = {
        {"terrain, brush active", true, 2, true, {}, false},
        {"terrain, no brush", true, 0, true, {}, true},
        {"other entity, brush active", false, 2, true, {}, true},
        {"interface hidden", false, 0, false, {}, false},
        {"behind the eye", false, 0, true, {0, 1.5f, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.clear();
        const Entity e = w.create("Sol", c.at);
        if (c.terrain) w.add<TerrainComponent>(e).resolution = 2;
        w.updateTransforms();
        editor().selected = e;
        editor().terrainTool = c.brush;
        editor().uiVisible = c.uiVisible;
        // The X arrow of an entity at the origin (its mirror image for one behind the eye).
        float x, y;
        screen(Vec3{0.6f, 0, 0} * arrowLength({}), x, y);
        mouseAt(x, y, false);
        EXPECT_EQ(editor().gizmoHovered(), c.gizmo);
        mouseAt(x, y, true);
        EXPECT_EQ(editor().gizmoInUse(), c.gizmo);
        EXPECT_EQ(editor().selected, c.gizmo || (c.terrain && c.brush) ? e : Entity::kNone);
        mouseAt(x, y, false);
        editor().uiVisible = true;
        editor().terrainTool = 0;
    }
}

TEST_F(EditorGizmo, DragHoldsFromPressToReleaseAndEndsWithTheSelection) {
    World& w = engine().world;
    const Entity e = w.create("Cube"), other = w.create("Autre", {0, 5, 0});
    w.updateTransforms();
    editor().selected = e;
    const float size = arrowLength({});
    float x, y;
    screen({0.6f * size, 0, 0}, x, y);
    mouseAt(x, y, false);
    mouseAt(x, y, true);
    EXPECT_TRUE(editor().gizmoInUse());
    EXPECT_EQ(w.get<TransformComponent>(e).position, Vec3{}) << "the press frame moves nothing";
    mouseAt(x + 40, y + 200, true);
    EXPECT_TRUE(editor().gizmoInUse()) << "held off the handle";
    const Vec3 moved = w.get<TransformComponent>(e).position;
    EXPECT_GT(moved.x, 0.05f);
    EXPECT_EQ(moved.y, 0.0f);
    EXPECT_EQ(moved.z, 0.0f);
    editor().selected = other;  // as the hierarchy would
    mouseAt(x + 80, y, true);
    EXPECT_FALSE(editor().gizmoInUse());
    EXPECT_EQ(w.get<TransformComponent>(e).position, moved);
    EXPECT_EQ(w.get<TransformComponent>(other).position, (Vec3{0, 5, 0})) << "the held button grabs nothing new";
    mouseAt(x + 80, y, false);
}

// While playing, each moved frame hands the body back to the physics glue,
// which makes it again where the entity now is: never a second body, none
// left at the old place, and the box falls from the new one once let go.
TEST_F(EditorGizmo, DraggedBodyIsRebuiltInPlaceWhilePlaying) {
    World& w = engine().world;
    Physics& physics = *engine().physics;
    const Entity box = w.create("Caisse", {0, 3, 0});
    w.add<RigidBodyComponent>(box);
    w.add<ColliderComponent>(box);
    w.updateTransforms();
    engine().playing = true;
    editor().windowsInPlay = true;  // the gizmo folds with the windows in play; F1 brings it over the game
    frame();
    ASSERT_EQ(physics.bodyCount(), 1u);
    const uint32_t firstBody = w.get<RigidBodyComponent>(box).body;
    editor().selected = box;

    const Vec3 o = w.worldMatrix(box).translation();
    const float size = arrowLength(o);
    float x0, y0, x1, y1;
    screen(o + Vec3{0.6f * size, 0, 0}, x0, y0);
    screen(o + Vec3{0.6f * size + 2.0f, 0, 0}, x1, y1);
    mouseAt(x0, y0, false);
    mouseAt(x0, y0, true);
    for (int k = 1; k <= 60; ++k) {
        mouseAt(x0 + (x1 - x0) * float(k) / 60.0f, y0 + (y1 - y0) * float(k) / 60.0f, true);
        ASSERT_EQ(physics.bodyCount(), 1u) << "frame " << k;
    }
    frame();
    EXPECT_NE(w.get<RigidBodyComponent>(box).body, firstBody);
    const Vec3 released = w.get<TransformComponent>(box).position;
    EXPECT_NEAR(released.x, o.x + 2.0f, 0.05f);
    mouseAt(x1, y1, false);
    for (int k = 0; k < 30; ++k) frame();
    EXPECT_EQ(physics.bodyCount(), 1u);
    const Vec3 fallen = w.get<TransformComponent>(box).position;
    EXPECT_NEAR(fallen.x, released.x, 1e-3f) << "falls from the new place";
    EXPECT_LT(fallen.y, released.y - 0.5f);
    EXPECT_TRUE(physics.overlapSphere(o, 0.2f).empty()) << "no body left where the drag started";
    engine().playing = false;
    physics.clear(w);
}

}  // namespace
}  // namespace zv
