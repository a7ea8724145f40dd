// The gizmo's geometry and drags under a fixed camera, driven with
// synthetic mouse input frame by frame as the editor drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/tools/GizmoCore.h"

namespace zv {
namespace {

using gizmo::Point;

constexpr float kWidth = 1280, kHeight = 720;
constexpr float kFov = radians(60.0f), kNear = 0.1f;

gizmo::Camera cameraAt(Vec3 eye, Vec3 target) {
    gizmo::Camera c;
    c.view = lookAt(eye, target, {0, 1, 0});
    c.projection = gizmo::projection(kFov, kWidth / kHeight, kNear);
    c.width = kWidth;
    c.height = kHeight;
    return c;
}

// Where a world point lands on the screen, and its depth in front of the eye.
Point screen(const gizmo::Camera& c, Vec3 p, float* depth = nullptr) {
    const Vec4 clip = c.projection * (c.view * makeVec4(p, 1.0f));
    if (depth) *depth = clip.w;
    return {(clip.x / clip.w * 0.5f + 0.5f) * c.width, (0.5f - clip.y / clip.w * 0.5f) * c.height};
}

// The world length that spans `pixels` at p's depth under a 60 degree view.
float worldSpan(const gizmo::Camera& c, Vec3 p, float pixels) {
    float depth = 0;
    screen(c, p, &depth);
    return pixels * 2.0f * depth * std::tan(kFov / 2) / c.height;
}

void expectMatrixNear(const Mat4& got, const Mat4& want, float tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tolerance) << "element " << i;
}

struct Driven {
    int8_t grabbed = gizmo::kNone;
    bool pressFrameChanged = false;
    bool stillGrabbedAfterRelease = false;
    Mat4 world;  // as the last held frame left it
};

// Hovers at `from`, presses there, moves to `to` over four held frames
// (the matrix written back each frame, as the editor does), then releases.
Driven drive(const gizmo::Camera& camera, const Mat4& start, const gizmo::Options& options, Point from, Point to) {
    Driven d;
    d.world = start;
    gizmo::Drag drag;
    gizmo::Layout layout;
    const Entity e{7};
    gizmo::update(drag, camera, d.world, e, options, {from, false, false}, true, layout);
    const gizmo::Frame press = gizmo::update(drag, camera, d.world, e, options, {from, true, true}, true, layout);
    d.grabbed = drag.handle;
    d.pressFrameChanged = press.changed;
    for (int k = 1; k <= 4; ++k) {
        const float f = float(k) / 4;
        const Point at{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
        const gizmo::Frame held = gizmo::update(drag, camera, d.world, e, options, {at, true, false}, true, layout);
        if (held.changed) d.world = held.world;
    }
    gizmo::update(drag, camera, d.world, e, options, {to, false, false}, true, layout);
    d.stillGrabbedAfterRelease = drag.active();
    return d;
}

TEST(GizmoProjection, EntriesOfTheRightHandedMinusOneToOneProjection) {
    const float fov = radians(50.0f), aspect = 1.6f, n = 0.2f;
    const Mat4 p = gizmo::projection(fov, aspect, n);
    Mat4 want = Mat4::zero();
    const float t = std::tan(fov / 2);
    want.m[0] = 1 / (t * aspect);
    want.m[5] = 1 / t;
    want.m[10] = (n + 10000) / (n - 10000);
    want.m[11] = -1;
    want.m[14] = 2 * n * 10000 / (n - 10000);
    expectMatrixNear(p, want, 1e-6f);
    // The near plane lands on depth -1 and the far plane on +1.
    const Vec4 nearPoint = p * Vec4{0, 0, -n, 1}, farPoint = p * Vec4{0, 0, -10000, 1};
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-4f);
}

// One size on the screen at every distance and display scale.
TEST(GizmoLayout, ArrowsKeepTheirLengthOnScreenAtAnyDistance) {
    struct Case {
        float distance, dpi;
    };
    for (const Case c : {Case{2, 1}, Case{15, 1}, Case{400, 1}, Case{15, 2}}) {
        SCOPED_TRACE(std::to_string(c.distance) + " m, scale " + std::to_string(c.dpi));
        const gizmo::Camera camera = cameraAt({0, 0, c.distance}, {0, 0, 0});
        gizmo::Options options;
        options.dpiScale = c.dpi;
        gizmo::Layout layout;
        gizmo::layOut(camera, Mat4{}, options, layout);
        ASSERT_TRUE(layout.visible);
        const Point tip = screen(camera, layout.axes[0] * layout.size);
        EXPECT_NEAR(tip.x - kWidth / 2, gizmo::kAxisPixels * c.dpi, 0.05f * c.dpi);
        EXPECT_NEAR(tip.y, kHeight / 2, 0.01f);
        // Seen straight along Z, the Z arrow is hidden; X and Y are drawn.
        bool drawn[4] = {};
        for (const gizmo::Shape& s : layout.shapes) drawn[s.handle] = true;
        EXPECT_TRUE(drawn[0] && drawn[1]);
        EXPECT_FALSE(drawn[2]) << "an arrow pointing at the eye";
    }
}

TEST(GizmoLayout, EntityBehindTheEyeDrawsNothingAndCannotBeGrabbed) {
    const gizmo::Camera camera = cameraAt({0, 1, 5}, {0, 1, 0});
    for (const int32_t mode : {gizmo::kTranslate, gizmo::kRotate, gizmo::kScale}) {
        gizmo::Options options;
        options.mode = mode;
        const Mat4 behind = Mat4::fromTranslation({0.3f, 1, 9});
        gizmo::Layout layout;
        gizmo::Drag drag;
        // Where the entity would show were it mirrored in front of the eye.
        for (const Point p : {Point{kWidth / 2, kHeight / 2}, screen(camera, {0.3f, 1, 1}), Point{700, 360}}) {
            gizmo::update(drag, camera, behind, Entity{3}, options, {p, true, true}, true, layout);
            EXPECT_FALSE(drag.active()) << mode;
        }
        EXPECT_FALSE(layout.visible);
        EXPECT_TRUE(layout.shapes.empty()) << mode;
    }
}

// Every drag of the table presses on a handle at a point of its axis (or
// ring) and moves to another; the matrix must be the one the motion gives.
TEST(GizmoDrag, MovesTurnsAndScalesInTheirFramesWithAndWithoutSnap) {
    const Quat turned = normalize(quatFromAxisAngle(normalize(Vec3{1, 1, 0}), radians(40)));
    const Vec3 at{0.5f, 0.2f, -0.3f};
    const Mat4 rotatedEntity = Mat4::fromTrs(at, turned, {1, 2, 1});
    const Vec3 localX = rotate(turned, {1, 0, 0});
    const gizmo::Camera oblique = cameraAt({4, 3, 6}, {0, 0, 0});
    // Looking down -Z: the ring facing the eye turns about +Z.
    const gizmo::Camera front = cameraAt({0, 0, 8}, {0, 0, 0});

    struct Case {
        const char* name;
        int32_t mode;
        bool local, snap;
        Mat4 start;
        const gizmo::Camera* camera;
        int8_t handle;  // expected to be grabbed
        // Translate and scale: the axis, the press and release at parameters
        // along it, in units of the gizmo's size. Rotate: screen angles.
        Vec3 axis;
        float from, to;
        Mat4 expected;
    };
    auto translated = [](Vec3 d, const Mat4& m) { return Mat4::fromTranslation(d) * m; };
    auto scaledX = [](const Mat4& m, float r) {
        Mat4 out = m;
        for (int i = 0; i < 3; ++i) out.m[i] *= r;
        return out;
    };
    auto turnedAbout = [](Vec3 axis, float angle, const Mat4& m) {
        Mat4 out = Mat4::fromQuat(quatFromAxisAngle(axis, angle)) * m;
        out.m[12] = m.m[12], out.m[13] = m.m[13], out.m[14] = m.m[14];
        return out;
    };
    const float size = worldSpan(oblique, at, gizmo::kAxisPixels);
    const Mat4 faceOnX = Mat4::fromTrs({}, quatFromAxisAngle({0, 1, 0}, radians(-90)), {1, 1, 1});  // local X = +Z
    const Mat4 awayX = Mat4::fromTrs({}, quatFromAxisAngle({0, 1, 0}, radians(90)), {1, 1, 1});     // local X = -Z
    const Case cases[] = {
        {"world X of a turned entity", gizmo::kTranslate, false, false, rotatedEntity, &oblique, gizmo::kAxisX,
         {1, 0, 0}, 0.7f, 0.7f + 1.3f / size, translated({1.3f, 0, 0}, rotatedEntity)},
        {"its own X when local", gizmo::kTranslate, true, false, rotatedEntity, &oblique, gizmo::kAxisX, localX,
         0.7f, 0.7f + 1.3f / size, translated(localX * 1.3f, rotatedEntity)},
        {"1.3 m snaps to 1.5", gizmo::kTranslate, false, true, rotatedEntity, &oblique, gizmo::kAxisX, {1, 0, 0},
         0.7f, 0.7f + 1.3f / size, translated({1.5f, 0, 0}, rotatedEntity)},
        {"0.2 m snaps to no move", gizmo::kTranslate, false, true, rotatedEntity, &oblique, gizmo::kAxisX, {1, 0, 0},
         0.7f, 0.7f + 0.2f / size, rotatedEntity},
        {"scale along its own X though world axes are asked", gizmo::kScale, false, false, rotatedEntity, &oblique,
         gizmo::kAxisX, localX, 0.8f, 1.2f, scaledX(rotatedEntity, 1.5f)},
        {"scale 1.27 snaps to 1.3", gizmo::kScale, false, true, rotatedEntity, &oblique, gizmo::kAxisX, localX, 0.8f,
         0.8f * 1.27f, scaledX(rotatedEntity, 1.3f)},
        {"scale dragged past the centre stops short of flat", gizmo::kScale, true, false, rotatedEntity, &oblique,
         gizmo::kAxisX, localX, 0.8f, -0.3f, scaledX(rotatedEntity, 0.001f)},
        // Screen angles (y down): from 20 degrees to -30 is a 50 degree counter-clockwise sweep.
        {"world Z ring", gizmo::kRotate, false, false, faceOnX, &front, gizmo::kAxisZ, {}, 20, -30,
         turnedAbout({0, 0, 1}, radians(50), faceOnX)},
        {"its own X ring, facing the eye", gizmo::kRotate, true, false, faceOnX, &front, gizmo::kAxisX, {}, 20, -30,
         turnedAbout({0, 0, 1}, radians(50), faceOnX)},
        {"its own X ring, facing away", gizmo::kRotate, true, false, awayX, &front, gizmo::kAxisX, {}, 20, -30,
         turnedAbout({0, 0, 1}, radians(50), awayX)},
        {"50 degrees snap to 45", gizmo::kRotate, false, true, faceOnX, &front, gizmo::kAxisZ, {}, 20, -30,
         turnedAbout({0, 0, 1}, radians(45), faceOnX)},
        {"the view ring", gizmo::kRotate, false, false, faceOnX, &front, gizmo::kScreenRing, {}, 200, 120,
         turnedAbout({0, 0, 1}, radians(80), faceOnX)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gizmo::Options options;
        options.mode = c.mode;
        options.local = c.local;
        options.snap = c.snap;
        Point from, to;
        if (c.mode == gizmo::kRotate) {
            const Point centre = screen(*c.camera, c.start.translation());
            const float radius = c.handle == gizmo::kScreenRing ? gizmo::kScreenRingPixels : gizmo::kAxisPixels;
            from = {centre.x + radius * std::cos(radians(c.from)), centre.y + radius * std::sin(radians(c.from))};
            to = {centre.x + radius * std::cos(radians(c.to)), centre.y + radius * std::sin(radians(c.to))};
        } else {
            const Vec3 o = c.start.translation();
            from = screen(*c.camera, o + c.axis * (c.from * size));
            to = screen(*c.camera, o + c.axis * (c.to * size));
        }
        const Driven d = drive(*c.camera, c.start, options, from, to);
        EXPECT_EQ(d.grabbed, c.handle);
        EXPECT_FALSE(d.pressFrameChanged) << "the press alone moves nothing";
        EXPECT_FALSE(d.stillGrabbedAfterRelease);
        expectMatrixNear(d.world, c.expected, 2e-3f);
    }
}

// Hovering finds the handle under the mouse only within the grab distance
// of its drawn shape; farther away the press is the scene's.
TEST(GizmoHit, WithinTheGrabDistanceOfTheDrawnShapeOnly) {
    const gizmo::Camera camera = cameraAt({0, 0, 8}, {0, 0, 0});
    const Point centre{kWidth / 2, kHeight / 2};
    const float mid = gizmo::kAxisPixels * 0.6f;
    struct Case {
        int32_t mode;
        float dpi;
        Point at;
        int8_t handle;
    };
    const float g = gizmo::kGrabPixels;
    const Case cases[] = {
        {gizmo::kTranslate, 1, {centre.x + mid, centre.y - (g - 1)}, gizmo::kAxisX},
        {gizmo::kTranslate, 1, {centre.x + mid, centre.y - (g + 2)}, gizmo::kNone},
        {gizmo::kTranslate, 1, {centre.x + 2 * (g - 1), centre.y - mid}, gizmo::kNone},
        {gizmo::kTranslate, 1, {centre.x + (g - 1), centre.y - mid}, gizmo::kAxisY},
        {gizmo::kTranslate, 2, {centre.x + 2 * mid, centre.y - 2 * (g - 1)}, gizmo::kAxisX},
        {gizmo::kTranslate, 1, {centre.x + gizmo::kAxisPixels + g - 1, centre.y}, gizmo::kAxisX},  // past the tip
        {gizmo::kTranslate, 1, centre, gizmo::kNone},  // the centre stays the scene's
        {gizmo::kScale, 1, {centre.x + gizmo::kAxisPixels + 4, centre.y + 4}, gizmo::kAxisX},  // the box corner
        {gizmo::kScale, 1, {centre.x + mid, centre.y + g + 2}, gizmo::kNone},
        {gizmo::kRotate, 1, {centre.x + (gizmo::kAxisPixels + g - 1) * 0.7071f, centre.y - (gizmo::kAxisPixels + g - 1) * 0.7071f},
         gizmo::kAxisZ},
        {gizmo::kRotate, 1, {centre.x, centre.y + gizmo::kScreenRingPixels + g - 1}, gizmo::kScreenRing},
        {gizmo::kRotate, 1, {centre.x + gizmo::kScreenRingPixels + g + 2, centre.y}, gizmo::kNone},
        {gizmo::kRotate, 1, {centre.x + 40, centre.y + 40}, gizmo::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " at " + std::to_string(c.at.x) + ", " +
                     std::to_string(c.at.y));
        gizmo::Options options;
        options.mode = c.mode;
        options.dpiScale = c.dpi;
        gizmo::Layout layout;
        gizmo::layOut(camera, Mat4{}, options, layout);
        EXPECT_EQ(gizmo::hit(layout, c.at, gizmo::kGrabPixels * c.dpi), c.handle);
    }
}

}  // namespace
}  // namespace zv
