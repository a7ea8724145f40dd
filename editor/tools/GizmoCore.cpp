/*
 * Lays the gizmo's handles out as screen shapes, finds the one under the mouse and turns a drag
 * into a new world matrix. Each frame `update` rebuilds the layout, then either tests the mouse
 * against it or recomputes the running drag. The caller's `Drag` carries the state from frame to
 * frame: the grabbed handle, the entity, and the matrix and mouse position at the grab. Results
 * are derived from that start, not from the previous frame, so rounding and snapping errors do not
 * add up. Drawing is left to the caller, which reads the shapes from the `Layout`.
 */
#include "editor/tools/GizmoCore.h"

#include <algorithm>
#include <cmath>

namespace zv::gizmo {
namespace {

// Shapes only the depth row of `projection`. `project` and `mouseRay` read no depth, so the
// handles do not depend on it.
constexpr float kFar = 10000.0f;
constexpr float kHeadLength = 14.0f;  // arrow head, pixels at scale 1
constexpr float kHeadHalfWidth = 6.0f;
constexpr float kBoxHalf = 5.0f;      // the scale handle's end
constexpr float kShaftWidth = 3.0f;
constexpr float kRingWidth = 2.5f;
constexpr float kMinScaleRatio = 0.001f;  // a drag never flattens or mirrors the entity

Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator*(Point a, float s) { return {a.x * s, a.y * s}; }
float dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
// Positive when b lies clockwise from a on the screen, because y points down.
float cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
float length(Point a) { return std::sqrt(dot(a, a)); }

bool finite(const Mat4& m) {
    return std::all_of(std::begin(m.m), std::end(m.m), [](float v) { return std::isfinite(v); });
}

// The screen point of a world point; false behind the camera or on its plane.
bool project(const Mat4& viewProjection, const Camera& camera, Vec3 p, Point& out) {
    const Vec4 clip = viewProjection * makeVec4(p, 1.0f);
    // Written as a negated comparison so that a NaN w is refused too.
    if (!(clip.w > 1e-6f)) return false;
    out = {(clip.x / clip.w * 0.5f + 0.5f) * camera.width, (0.5f - clip.y / clip.w * 0.5f) * camera.height};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

struct Ray {
    Vec3 origin, direction;
};

// The ray from the eye through a screen point.
Ray mouseRay(const Camera& camera, Point p) {
    const Mat4 toWorld = inverse(camera.view);
    // Undoes the mapping of `project`: on an 800 pixel wide view, x = 600 gives nx = 0.5.
    const float nx = 2.0f * p.x / camera.width - 1.0f, ny = 1.0f - 2.0f * p.y / camera.height;
    // Only the two diagonal scales are undone, which suits a centred projection like the one built
    // below. The view looks along -z.
    const Vec3 inView{nx / camera.projection.m[0], ny / camera.projection.m[5], -1.0f};
    return {toWorld.translation(), normalize(transformDirection(toWorld, inView))};
}

// The parameter of the point of the line origin + t·axis (axis of unit
// length) closest to the ray; false for a line parallel to the ray or a
// closest point behind the eye.
bool closestOnAxis(Vec3 origin, Vec3 axis, const Ray& ray, float& t) {
    const Vec3 w = origin - ray.origin;
    const float b = dot(axis, ray.direction);
    // The squared sine of the angle between the two unit directions. It nears zero as they become
    // parallel, where the division would send t to huge values.
    const float denominator = 1.0f - b * b;
    if (!(denominator > 1e-6f)) return false;
    t = (b * dot(ray.direction, w) - dot(axis, w)) / denominator;
    // Distance along the ray to its own closest point; a negative one would mean dragging on
    // something behind the eye.
    const float along = dot(ray.direction, w) + t * b;
    return along > 0.0f && std::isfinite(t);
}

float snapped(float value, float step) { return std::round(value / step) * step; }

float distanceToSegment(Point p, Point a, Point b) {
    const Point ab = b - a;
    const float len2 = dot(ab, ab);
    // Clamping holds the nearest point between the ends; a segment of no length counts as its
    // point a.
    const float t = len2 > 0 ? std::clamp(dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return length(p - (a + ab * t));
}

float distanceToShape(const Layout& layout, const Shape& s, Point p) {
    const Point* pts = layout.points.data() + s.first;
    const uint32_t n = s.count;
    // Far beyond a grab distance, so an empty shape is not hit.
    if (n == 0) return 1e30f;
    if (n == 1) return length(p - pts[0]);
    float best = 1e30f;
    // An outline that closes has one more edge, from the last point back to the first.
    const uint32_t edges = s.filled || s.closed ? n : n - 1;
    int positive = 0, negative = 0;
    for (uint32_t i = 0; i < edges; ++i) {
        const Point a = pts[i], b = pts[(i + 1) % n];
        best = std::min(best, distanceToSegment(p, a, b));
        // A point inside a convex polygon lies on the same side of each edge. Counting both signs
        // makes the test work for either winding, but a concave filled shape would be misjudged.
        const float side = cross(b - a, p - a);
        positive += side > 0;
        negative += side < 0;
    }
    if (s.filled && (positive == 0 || negative == 0)) return 0.0f;  // inside the polygon
    return best;
}

// Appends shapes to a layout, one at a time: `begin`, the points, then `end` before the next
// `begin`, since `add` counts towards the last shape. Shapes refer to their points by index, so
// the point list may grow freely.
struct Builder {
    Layout& out;
    float scale;

    void begin(int8_t handle, bool filled, bool closed, float thickness) {
        Shape s;
        s.handle = handle;
        s.filled = filled;
        s.closed = closed;
        s.thickness = thickness * scale;
        s.first = uint32_t(out.points.size());
        out.shapes.push_back(s);
    }
    void add(Point p) {
        out.points.push_back(p);
        ++out.shapes.back().count;
    }
    void end() {
        // A single point makes no line, as when just one sample of a ring is visible. The shape
        // and its point are both taken back.
        if (out.shapes.back().count < 2) {
            out.points.resize(out.shapes.back().first);
            out.shapes.pop_back();
        }
    }
};

// An arrow or a scale handle along axis i.
void axisHandle(Builder& b, const Layout& l, Point tip, int8_t i, int32_t mode) {
    const Point v = tip - l.centre;
    const float len = length(v);
    // The division relies on `layOut` having skipped axes whose tip falls too close to the centre.
    const Point dir = v * (1.0f / len), normal{-dir.y, dir.x};
    const float s = b.scale;
    // The head is cut to the axis length so its base cannot pass behind the centre. A scale handle
    // has none, so its shaft runs to the tip.
    const float head = mode == kScale ? 0.0f : std::min(kHeadLength * s, len);
    // The same gap from the centre for a foreshortened axis; its shaft may vanish, its end stays.
    const float shaftStart = kShaftStart * kAxisPixels * s;
    if (len - head > shaftStart) {
        b.begin(i, false, false, kShaftWidth);
        b.add(l.centre + dir * shaftStart);
        b.add(tip - dir * head);
        b.end();
    }
    if (mode == kScale) {
        const float h = kBoxHalf * s;
        b.begin(i, true, true, 1);
        // The corners are plain pixel offsets, so the box stays upright whatever way the axis
        // points.
        for (const Point corner : {Point{-h, -h}, Point{h, -h}, Point{h, h}, Point{-h, h}}) b.add(tip + corner);
        b.end();
    } else {
        const Point base = tip - dir * head;
        b.begin(i, true, true, 1);
        b.add(tip);
        b.add(base + normal * (kHeadHalfWidth * s));
        b.add(base - normal * (kHeadHalfWidth * s));
        b.end();
    }
}

// The half of the ring about axis i that faces the eye, as one or two polylines.
void axisRing(Builder& b, const Layout& l, const Mat4& viewProjection, const Camera& camera, Vec3 eye, int8_t i) {
    const Vec3 a = l.axes[i];
    Vec3 u = l.axes[(i + 1) % 3];
    // The columns of a sheared matrix need not be at right angles. Removing the part along a keeps
    // the ring in the plane it turns in.
    u = normalize(u - a * dot(u, a));
    if (u == Vec3{}) return;
    const Vec3 v = cross(a, u);
    const Vec3 toEye = normalize(eye - l.origin);
    constexpr int n = kRingSegments;
    auto sample = [&](int k, Point& p) {
        // The modulo lets the walk below run past n and makes sample n exactly sample 0.
        const float angle = 2.0f * kPi * float(k % n) / float(n);
        const Vec3 d = u * std::cos(angle) + v * std::sin(angle);
        // A little past the silhouette, so a ring facing the eye shows whole.
        return dot(d, toEye) >= -0.05f && project(viewProjection, camera, l.origin + d * l.size, p);
    };
    // Starting the walk on a hidden sample keeps each visible run in one piece.
    int start = 0;
    Point p;
    while (start < n && sample(start, p)) ++start;
    const bool whole = start == n;
    bool open = false;
    // With 8 samples of which 2 to 5 are hidden, start is 2 and the run 6, 7, 0, 1 comes out as
    // one polyline. The extra step at k = n returns to the hidden start and ends a run still open.
    for (int k = 0; k <= n; ++k) {
        const bool shown = sample(start + k, p);
        if (shown && !open) {
            b.begin(i, false, whole, kRingWidth);
            open = true;
        }
        // On a whole ring the last step repeats the first point, which the closed flag already
        // joins.
        if (shown && !(whole && k == n)) b.add(p);
        if (!shown && open) {
            b.end();
            open = false;
        }
    }
    // Reached with an open run only for a whole ring, which meets no hidden sample to end it.
    if (open) b.end();
}

}  // namespace

// `fovY` is in radians. A field of 90 degrees at aspect 2 gives scales of 0.5 across and 1 up.
Mat4 projection(float fovY, float aspect, float nearPlane) {
    Mat4 m = Mat4::zero();
    const float t = std::tan(fovY / 2.0f);
    m.at(0, 0) = 1.0f / (t * aspect);
    m.at(1, 1) = 1.0f / t;
    m.at(2, 2) = (nearPlane + kFar) / (nearPlane - kFar);
    // Makes w the distance in front of the eye, which `project` tests and `layOut` uses for the
    // handle size.
    m.at(3, 2) = -1.0f;
    m.at(2, 3) = 2.0f * nearPlane * kFar / (nearPlane - kFar);
    return m;
}

void frameAxes(const Mat4& world, const Options& options, Vec3 axes[3]) {
    // Scaling multiplies a column of the entity's matrix, so its handles follow the entity's own
    // axes even in world mode.
    const bool own = options.local || options.mode == kScale;
    for (int i = 0; i < 3; ++i) {
        Vec3 unit{};
        unit[i] = 1.0f;
        axes[i] = unit;
        if (!own) continue;
        const Vec3 column = world.column(i).xyz();
        // An axis scaled to nothing has no direction left and keeps the world one.
        if (length(column) > 1e-12f) axes[i] = normalize(column);
    }
}

void layOut(const Camera& camera, const Mat4& world, const Options& options, Layout& out) {
    out.visible = false;
    // Emptied before the early returns, so a failed layout holds no stale shapes.
    out.points.clear();
    out.shapes.clear();
    out.origin = world.translation();
    frameAxes(world, options, out.axes);
    const Mat4 viewProjection = camera.projection * camera.view;
    const Vec4 clip = viewProjection * makeVec4(out.origin, 1.0f);
    const float pixels = kAxisPixels * options.dpiScale;
    if (!project(viewProjection, camera, out.origin, out.centre)) return;
    // The world length that spans `pixels` on the screen at the origin's depth.
    out.size = pixels * 2.0f * clip.w / (camera.projection.m[5] * camera.height);
    // For example, 100 pixels at w = 10 with m[5] = 1 and a height of 1000 give a size of 2. The
    // negated test also refuses NaN.
    if (!(out.size > 0) || !std::isfinite(out.size)) return;
    out.visible = true;

    Builder b{out, options.dpiScale};
    if (options.mode == kRotate) {
        const Vec3 eye = inverse(camera.view).translation();
        for (int8_t i = 0; i < 3; ++i) axisRing(b, out, viewProjection, camera, eye, i);
        // Built in pixels rather than projected, so it stays a true circle around the centre.
        b.begin(kScreenRing, false, true, kRingWidth);
        for (int k = 0; k < kRingSegments; ++k) {
            const float angle = 2.0f * kPi * float(k) / float(kRingSegments);
            b.add(out.centre + Point{std::cos(angle), std::sin(angle)} * (kScreenRingPixels * options.dpiScale));
        }
        b.end();
        return;
    }
    for (int8_t i = 0; i < 3; ++i) {
        Point tip;
        if (!project(viewProjection, camera, out.origin + out.axes[i] * out.size, tip)) continue;
        // An axis pointing at the eye cannot be dragged along usefully.
        if (length(tip - out.centre) < kHiddenAxis * pixels) continue;
        axisHandle(b, out, tip, i, options.mode == kScale ? kScale : kTranslate);
    }
}

int8_t hit(const Layout& layout, Point p, float grabPixels) {
    if (!layout.visible) return kNone;
    int8_t best = kNone;
    float bestDistance = grabPixels;
    for (const Shape& s : layout.shapes) {
        const float d = distanceToShape(layout, s, p);
        // The first shape may lie exactly at the grab distance; later ones must be strictly
        // closer, so a tie goes to the shape laid out first.
        if (d <= bestDistance && (best == kNone || d < bestDistance)) {
            best = s.handle;
            bestDistance = d;
        }
    }
    return best;
}

// Computes the matrix for the current mouse from the state at the grab. When it returns false,
// `out` may already hold a rejected value and must not be used.
bool dragged(const Drag& drag, const Camera& camera, const Options& options, Point mouse, Mat4& out) {
    if (!drag.active()) return false;
    Vec3 axes[3];
    // Taken from the starting matrix, so the axes do not turn along with the entity during the
    // drag.
    frameAxes(drag.start, options, axes);
    const Vec3 origin = drag.start.translation();
    const int h = drag.handle;
    if (options.mode == kRotate) {
        Point centre;
        if (!project(camera.projection * camera.view, camera, origin, centre)) return false;
        const Point from = drag.startMouse - centre, to = mouse - centre;
        // Within a pixel of the centre the direction is too unsteady to give an angle.
        if (length(from) < 1.0f || length(to) < 1.0f) return false;
        // Screen y points down: a positive sweep turns clockwise as seen.
        float sweep = std::atan2(to.y, to.x) - std::atan2(from.y, from.x);
        // Takes the short way across the seam of atan2: from 170 to -170 degrees is -340, which
        // becomes 20.
        if (sweep > kPi) sweep -= 2.0f * kPi;
        if (sweep <= -kPi) sweep += 2.0f * kPi;
        const Vec3 toEye = inverse(camera.view).translation() - origin;
        const Vec3 axis = h == kScreenRing ? normalize(toEye) : axes[h];
        if (axis == Vec3{}) return false;
        // Seen from the side the axis points to, a positive angle turns counter-clockwise.
        float angle = dot(axis, toEye) >= 0.0f ? -sweep : sweep;
        if (options.snap) angle = snapped(angle, kSnapRadians);
        out = Mat4::fromQuat(quatFromAxisAngle(axis, angle)) * drag.start;
        // The rotation on the left also swings the entity around the world's origin. Restoring the
        // translation makes it turn in place.
        out.m[12] = origin.x;
        out.m[13] = origin.y;
        out.m[14] = origin.z;
        return finite(out);
    }
    if (h < 0 || h > 2) return false;
    float t0 = 0, t = 0;
    // Both mouse positions are cast through the current camera, so t0 and t are comparable even if
    // the view moved since the grab.
    if (!closestOnAxis(origin, axes[h], mouseRay(camera, drag.startMouse), t0) ||
        !closestOnAxis(origin, axes[h], mouseRay(camera, mouse), t))
        return false;
    out = drag.start;
    if (options.mode == kScale) {
        // A grab level with the origin gives no length to divide by.
        if (!(std::fabs(t0) > 1e-6f)) return false;
        float ratio = t / t0;
        // Snaps the change from 1, not the resulting size: grabbed at 2 and now at 3, the ratio is
        // 1.5.
        if (options.snap) ratio = 1.0f + snapped(ratio - 1.0f, kSnapScale);
        // Dragging past the origin makes the ratio negative; the floor keeps it positive, at one
        // whole step when snapping.
        ratio = std::max(ratio, options.snap ? kSnapScale : kMinScaleRatio);
        for (int r = 0; r < 3; ++r) out.m[h * 4 + r] *= ratio;
    } else {
        float distance = t - t0;
        // The travel is snapped, not the position: with a step of 0.5, a travel of 1.2 becomes 1,
        // so an entity at 0.3 lands at 1.3.
        if (options.snap) distance = snapped(distance, kSnapMetres);
        out = Mat4::fromTranslation(axes[h] * distance) * drag.start;
    }
    return finite(out);
}

Frame update(Drag& drag, const Camera& camera, const Mat4& world, Entity entity, const Options& options,
             const Mouse& mouse, bool mayGrab, Layout& layout) {
    Frame f;
    layOut(camera, world, options, layout);
    // Releasing the button or selecting another entity ends the drag, and the hover test below
    // runs in the same frame.
    if (drag.active() && (!mouse.down || drag.entity != entity)) drag = {};
    if (!drag.active()) {
        // `mayGrab` guards only the start; a running drag goes on when the mouse crosses a window.
        f.highlighted = mayGrab ? hit(layout, mouse.position, kGrabPixels * options.dpiScale) : kNone;
        if (mouse.pressed && f.highlighted != kNone) {
            drag.handle = f.highlighted;
            drag.entity = entity;
            drag.start = world;
            drag.startMouse = mouse.position;
        }
        // The frame of the grab changes nothing; movement starts with the next call.
        return f;
    }
    f.highlighted = drag.handle;
    Mat4 moved;
    // An unchanged matrix is not reported, so a mouse held still causes no writes to the entity.
    if (dragged(drag, camera, options, mouse.position, moved) && !(moved == world)) {
        f.changed = true;
        f.world = moved;
        // Laid out again so that the handles drawn this frame sit where the entity is about to be.
        layOut(camera, moved, options, layout);
    }
    return f;
}

}  // namespace zv::gizmo
