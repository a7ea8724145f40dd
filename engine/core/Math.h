#pragma once
// Single-precision math shared by transforms, cameras, culling, animation and
// physics glue. Conventions are part of the data contract (shaders, files):
//  - right-handed; a camera looks down its local -Z with +Y up;
//  - Quat is (x, y, z, w), Hamilton product, a * b rotates by b first;
//  - Mat4 is column-major, element (row r, column c) at index c*4 + r,
//    vectors are columns (M * v), translation in elements 12, 13, 14;
//  - projections give 0..1 depth, reversed (near = 1, far or infinity = 0);
//  - angles are radians.

#include <cmath>

namespace zv {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr Vec3& operator+=(Vec3 b) { x += b.x; y += b.y; z += b.z; return *this; }
    constexpr Vec3& operator-=(Vec3 b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    constexpr Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    friend constexpr bool operator==(Vec3, Vec3) = default;
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr Vec3 xyz() const { return {x, y, z}; }
    friend constexpr bool operator==(Vec4, Vec4) = default;
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    friend constexpr bool operator==(Quat, Quat) = default;
};

constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator*(float s, Vec3 a) { return a * s; }
// Component-wise product (scales, colours).
constexpr Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }
// Zero for vectors of length 1e-20 or less, so callers never divide by ~0.
inline Vec3 normalize(Vec3 v) {
    const float len = length(v);
    return len > 1e-20f ? v * (1.0f / len) : Vec3{};
}

constexpr Vec4 makeVec4(Vec3 v, float w) { return {v.x, v.y, v.z, w}; }
constexpr float dot(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

constexpr Quat operator*(Quat a, Quat b) {
    return {a.x * b.w + a.w * b.x + a.y * b.z - a.z * b.y,
            a.y * b.w + a.w * b.y + a.z * b.x - a.x * b.z,
            a.z * b.w + a.w * b.z + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
constexpr Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }
Quat quatFromAxisAngle(Vec3 axis, float angle);
// Roll about Z first, then pitch about X, then yaw about Y.
Quat quatFromEuler(float yaw, float pitch, float roll);
// Identity for a zero or NaN length.
Quat normalize(Quat q);
// Spherical interpolation along the shorter arc; the result is unit length.
Quat slerp(Quat a, Quat b, float t);
// q must be unit length; it is not normalised here (hot path).
constexpr Vec3 rotate(Quat q, Vec3 v) {
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr float& at(int row, int col) { return m[col * 4 + row]; }
    constexpr float at(int row, int col) const { return m[col * 4 + row]; }
    constexpr Vec4 column(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
    constexpr Vec4 row(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }
    constexpr Vec3 translation() const { return {m[12], m[13], m[14]}; }

    constexpr Mat4 operator*(const Mat4& b) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 4; ++i)
                r.m[c * 4 + i] = m[i] * b.m[c * 4] + m[4 + i] * b.m[c * 4 + 1] +
                                 m[8 + i] * b.m[c * 4 + 2] + m[12 + i] * b.m[c * 4 + 3];
        return r;
    }

    static constexpr Mat4 zero() {
        Mat4 r;
        for (float& v : r.m) v = 0;
        return r;
    }
    // Inline: the transform update builds one per entity per frame.
    static constexpr Mat4 fromQuat(Quat q);
    static constexpr Mat4 fromTrs(Vec3 translation, Quat rotation, Vec3 scale);
    static constexpr Mat4 fromTranslation(Vec3 t) {
        Mat4 r;
        r.m[12] = t.x; r.m[13] = t.y; r.m[14] = t.z;
        return r;
    }
    friend constexpr bool operator==(const Mat4&, const Mat4&) = default;
};

constexpr Mat4 Mat4::fromQuat(Quat q) {
    Mat4 r;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    r.at(0, 0) = 1 - 2 * (y * y + z * z);
    r.at(0, 1) = 2 * (x * y - w * z);
    r.at(0, 2) = 2 * (x * z + w * y);
    r.at(1, 0) = 2 * (x * y + w * z);
    r.at(1, 1) = 1 - 2 * (x * x + z * z);
    r.at(1, 2) = 2 * (y * z - w * x);
    r.at(2, 0) = 2 * (x * z - w * y);
    r.at(2, 1) = 2 * (y * z + w * x);
    r.at(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
}

constexpr Mat4 Mat4::fromTrs(Vec3 translation, Quat rotation, Vec3 scale) {
    Mat4 r = fromQuat(rotation);
    for (int i = 0; i < 3; ++i) {
        r.m[i] *= scale.x;
        r.m[4 + i] *= scale.y;
        r.m[8 + i] *= scale.z;
    }
    r.m[12] = translation.x;
    r.m[13] = translation.y;
    r.m[14] = translation.z;
    return r;
}

constexpr Vec4 operator*(const Mat4& a, Vec4 v) {
    return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z + a.m[12] * v.w,
            a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z + a.m[13] * v.w,
            a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z + a.m[14] * v.w,
            a.m[3] * v.x + a.m[7] * v.y + a.m[11] * v.z + a.m[15] * v.w};
}
// Point (w = 1) and direction (w = 0) transforms; the resulting w is ignored.
constexpr Vec3 transformPoint(const Mat4& a, Vec3 p) { return (a * makeVec4(p, 1.0f)).xyz(); }
constexpr Vec3 transformDirection(const Mat4& a, Vec3 d) { return (a * makeVec4(d, 0.0f)).xyz(); }

// Rotation of the upper-left 3x3 (assumed orthonormal), normalised.
Quat quatFromMatrix(const Mat4& m);
// Splits into translation, rotation and scale; a mirrored matrix gives a negative scale.x,
// and a zero column reports scale 0 and is left undivided.
void decompose(const Mat4& m, Vec3& translation, Quat& rotation, Vec3& scale);
// Cofactor inverse; a singular matrix gives the all-zero matrix.
Mat4 inverse(const Mat4& m);
// Inverse of a rotation-plus-translation matrix.
Mat4 rigidInverse(const Mat4& m);
Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up);
// Reversed depth with an infinite far plane: depth = near / -z_view.
Mat4 perspective(float fovY, float aspect, float near);
// Reversed depth: z_view = -near gives 1, z_view = -far gives 0.
Mat4 orthographic(float left, float right, float bottom, float top, float near, float far);

struct Aabb {
    Vec3 min, max;
    constexpr Vec3 halfExtents() const { return (max - min) * 0.5f; }
    constexpr Vec3 center() const { return (min + max) * 0.5f; }
};
// The box enclosing the transformed box.
Aabb transformAabb(const Aabb& box, const Mat4& m);

struct Frustum {
    // Left, right, bottom, top, far (depth >= 0), near; a point p is inside
    // a plane (n, d) when dot(n, p) + d >= 0.
    Vec4 planes[6] = {};

    static Frustum fromMatrix(const Mat4& viewProjection);
    // Conservative: may accept boxes just outside near a corner.
    bool intersectsAabb(const Aabb& box) const;
    bool intersectsSphere(Vec3 center, float radius) const;
};

constexpr float kPi = 3.14159265358979323846f;
constexpr float radians(float deg) { return deg * (kPi / 180.0f); }
constexpr float degrees(float rad) { return rad * (180.0f / kPi); }

}  // namespace zv
