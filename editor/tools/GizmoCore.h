#pragma once
// The transform gizmo without the GUI: its handles laid out on the screen for
// a camera and a world matrix, the hit test of the mouse against the shapes
// drawn, and the drags that turn mouse motion into a new world matrix.
//
// Every handle is sized in screen pixels (times the display scale), so the
// gizmo keeps its size on screen wherever the entity is. Arrows and scale
// handles follow the point of their axis line closest to the ray under the
// mouse; rings turn by the angle the mouse sweeps around their centre on
// the screen. A drag is measured from where it started, never accumulated.

#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv::gizmo {

enum Mode : int32_t { kTranslate = 0, kRotate = 1, kScale = 2 };

// What can be grabbed: one handle per axis (an arrow, a ring or a scale
// handle by mode) and, when rotating, the ring about the view axis.
inline constexpr int8_t kNone = -1, kAxisX = 0, kAxisY = 1, kAxisZ = 2, kScreenRing = 3;

// Sizes in pixels at a display scale of 1.
inline constexpr float kAxisPixels = 110.0f;       // arrow and scale handle length, axis ring radius
inline constexpr float kScreenRingPixels = 124.0f; // radius of the ring about the view axis
inline constexpr float kGrabPixels = 6.0f;         // a press this close to a drawn shape grabs it
inline constexpr float kShaftStart = 0.15f;        // shafts start this part of kAxisPixels out, leaving the centre to picking
inline constexpr float kHiddenAxis = 0.2f;         // an axis drawn shorter than this part of its length is hidden
inline constexpr int kRingSegments = 64;

// Snap steps, measured from where the drag started.
inline constexpr float kSnapMetres = 0.5f;
inline constexpr float kSnapRadians = radians(15.0f);
inline constexpr float kSnapScale = 0.1f;

struct Point {
    float x = 0, y = 0;
};

// The gizmo's own projection: right-handed, clip depth -1..1, far plane 10 000.
Mat4 projection(float fovY, float aspect, float nearPlane);

struct Camera {
    Mat4 view;
    Mat4 projection;  // from projection()
    float width = 1, height = 1;  // the screen in pixels, mouse coordinates from its top left
};

struct Options {
    int32_t mode = kTranslate;
    bool local = false;  // the entity's axes; scaling always uses them
    bool snap = false;
    float dpiScale = 1.0f;
};

struct Mouse {
    Point position;
    bool down = false;     // left button held
    bool pressed = false;  // went down this frame
};

// The one state kept between frames: what is grabbed, of which entity, and
// where the drag started.
struct Drag {
    int8_t handle = kNone;
    Entity entity = Entity::kNone;
    Mat4 start;
    Point startMouse;
    bool active() const { return handle != kNone; }
};

// A shape drawn for a handle: a polyline or a filled convex polygon.
struct Shape {
    int8_t handle = kNone;
    bool filled = false;
    bool closed = false;   // a polyline joined back to its first point
    float thickness = 1;   // pixels, for lines
    uint32_t first = 0, count = 0;  // points of Layout::points
};

// The handles on the screen this frame; nothing when the entity's centre is
// not in front of the camera.
struct Layout {
    bool visible = false;
    Vec3 origin;        // world
    Vec3 axes[3];       // unit world directions of the frame handled
    float size = 0;     // world length of an arrow at the origin's depth
    Point centre;       // the origin on the screen
    std::vector<Point> points;
    std::vector<Shape> shapes;
};

// The axes of the frame handled: the world's, or the matrix's own (always for scaling).
void frameAxes(const Mat4& world, const Options& options, Vec3 axes[3]);

// Lays out the handles of the mode; out keeps its capacity.
void layOut(const Camera& camera, const Mat4& world, const Options& options, Layout& out);

// The handle whose drawn shape is nearest the point, within the grab
// distance; kNone when none is.
int8_t hit(const Layout& layout, Point p, float grabPixels);

// The world matrix a grabbed handle gives for the mouse at `mouse`; false
// when the mouse gives no usable point (parallel lines, behind the camera).
bool dragged(const Drag& drag, const Camera& camera, const Options& options, Point mouse, Mat4& out);

struct Frame {
    bool changed = false;  // `world` holds the new matrix
    Mat4 world;
    int8_t highlighted = kNone;  // the grabbed handle, else the one under the mouse
};

// One frame of the gizmo over `entity`: a release or another entity ends
// the drag; a press on a handle starts one (only when mayGrab: the GUI does
// not own the mouse) without moving anything yet; a held drag gives the
// matrix of the mouse's place. `layout` is left as drawn: for the new matrix
// when it changed.
Frame update(Drag& drag, const Camera& camera, const Mat4& world, Entity entity, const Options& options,
             const Mouse& mouse, bool mayGrab, Layout& layout);

}  // namespace zv::gizmo
