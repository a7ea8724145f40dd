/*
 * Builds and takes apart rotations, transforms and camera matrices, and derives culling planes
 * from the latter. The functions keep no state between calls. decompose hands quatFromMatrix
 * columns already stripped of their scale, and Frustum::fromMatrix is written for the 0..1
 * reversed depth that perspective and orthographic produce, so these must change together. Both
 * intersection tests rely on the unit-length planes that fromMatrix prepares.
 */
#include "core/Math.h"

namespace zv {

// The axis may have any non-zero length, since it is normalised here. A quarter turn about Y
// halves to 45 degrees and gives about (0, 0.707, 0, 0.707).
Quat quatFromAxisAngle(Vec3 axis, float angle) {
    const Vec3 n = normalize(axis);
    const float s = std::sin(angle * 0.5f);
    return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}

Quat quatFromEuler(float yaw, float pitch, float roll) {
    return quatFromAxisAngle({0, 1, 0}, yaw) * quatFromAxisAngle({1, 0, 0}, pitch) *
           quatFromAxisAngle({0, 0, 1}, roll);
}

Quat normalize(Quat q) {
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(len > 0.0f)) return Quat{};  // also catches NaN
    const float inv = 1.0f / len;
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

Quat slerp(Quat a, Quat b, float t) {
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so flipping b when the dot product is negative picks the
    // shorter arc. It also leaves c at 0 or above for the acos below.
    if (c < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        c = -c;
    }
    float wa = 1.0f - t, wb = t;
    // Nearly parallel: the sine below vanishes, a normalised lerp is exact enough.
    if (c < 0.9995f) {
        const float theta = std::acos(c);
        const float s = std::sin(theta);
        // For quaternions 90 degrees apart and t = 0.5, both weights are sin(45°) / 1 = 0.707,
        // which already gives unit length; the plain 0.5 and 0.5 would give a shorter result.
        wa = std::sin(wa * theta) / s;
        wb = std::sin(wb * theta) / s;
    }
    return normalize(Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quat quatFromMatrix(const Mat4& m) {
    const float r00 = m.at(0, 0), r01 = m.at(0, 1), r02 = m.at(0, 2);
    const float r10 = m.at(1, 0), r11 = m.at(1, 1), r12 = m.at(1, 2);
    const float r20 = m.at(2, 0), r21 = m.at(2, 1), r22 = m.at(2, 2);
    const float trace = r00 + r11 + r22;
    Quat q;
    // For a rotation matrix the trace is 4w² - 1, so s equals 4w and is above 2 here. The other
    // branches solve for the largest of x, y and z instead, which keeps the divisor away from
    // zero. A half turn about X has trace -1, takes the r00 branch with s = 4 and gives (1, 0, 0,
    // 0).
    if (trace > 0) {
        const float s = 2 * std::sqrt(trace + 1);
        q = {(r21 - r12) / s, (r02 - r20) / s, (r10 - r01) / s, s / 4};
    } else if (r00 > r11 && r00 > r22) {
        const float s = 2 * std::sqrt(1 + r00 - r11 - r22);
        q = {s / 4, (r01 + r10) / s, (r02 + r20) / s, (r21 - r12) / s};
    } else if (r11 > r22) {
        const float s = 2 * std::sqrt(1 + r11 - r00 - r22);
        q = {(r01 + r10) / s, s / 4, (r12 + r21) / s, (r02 - r20) / s};
    } else {
        const float s = 2 * std::sqrt(1 + r22 - r00 - r11);
        q = {(r02 + r20) / s, (r12 + r21) / s, s / 4, (r10 - r01) / s};
    }
    return normalize(q);
}

void decompose(const Mat4& m, Vec3& translation, Quat& rotation, Vec3& scale) {
    translation = m.translation();
    Vec3 col[3] = {m.column(0).xyz(), m.column(1).xyz(), m.column(2).xyz()};
    scale = {length(col[0]), length(col[1]), length(col[2])};
    // Column lengths lose the sign, and a negative determinant shows a mirror. It is always
    // charged to x: a pure scale of (2, -3, 4) comes back as (-2, 3, 4) with a half turn about Z,
    // which rebuilds the same matrix.
    if (dot(cross(col[0], col[1]), col[2]) < 0) scale.x = -scale.x;
    Mat4 r;
    for (int c = 0; c < 3; ++c) {
        const float s = scale[c] == 0.0f ? 1.0f : scale[c];
        const Vec3 v = col[c] / s;
        r.at(0, c) = v.x;
        r.at(1, c) = v.y;
        r.at(2, c) = v.z;
    }
    rotation = quatFromMatrix(r);
}

// Fills o with the transposed cofactors, then divides by the determinant. For a diagonal of 2, 2,
// 2, 1, o[0] is 4 and the determinant 8, giving 0.5.
Mat4 inverse(const Mat4& a) {
    const float* m = a.m;
    Mat4 inv;
    float* o = inv.m;
    o[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    o[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    o[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    o[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    o[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    o[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    o[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    o[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    o[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    o[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    o[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    o[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    o[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    o[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    o[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    o[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Column 0 of the input times row 0 of the cofactors gives the determinant, so this must run
    // before the cofactors are scaled.
    const float det = m[0] * o[0] + m[1] * o[4] + m[2] * o[8] + m[3] * o[12];
    // Only an exact zero counts as singular; a tiny determinant still divides and gives very large
    // elements.
    const float f = det == 0.0f ? 0.0f : 1.0f / det;
    for (float& v : inv.m) v *= f;
    return inv;
}

// Transposing undoes the rotation only when the 3x3 part is orthonormal, so a scaled matrix needs
// inverse() instead.
Mat4 rigidInverse(const Mat4& m) {
    Mat4 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) r.at(row, col) = m.at(col, row);
    const Vec3 t = m.translation();
    // The new translation is the old one rotated back and negated. It reads the transposed rows,
    // so it must follow the loop above.
    for (int row = 0; row < 3; ++row)
        r.at(row, 3) = -(r.at(row, 0) * t.x + r.at(row, 1) * t.y + r.at(row, 2) * t.z);
    return r;
}

Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up) {
    const Vec3 f = normalize(target - eye);
    Vec3 s = cross(f, up);
    // The view direction is parallel to up, or nearly so, and gives no usable side vector. World Y
    // replaces up unless the view itself runs close to Y, where X is used. The threshold applies
    // to a squared length.
    if (dot(s, s) < 1e-12f) {
        up = std::fabs(f.y) < 0.99f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        s = cross(f, up);
    }
    s = normalize(s);
    // s and f are perpendicular unit vectors, so u needs no normalising.
    const Vec3 u = cross(s, f);
    Mat4 r;
    r.at(0, 0) = s.x; r.at(0, 1) = s.y; r.at(0, 2) = s.z; r.at(0, 3) = -dot(s, eye);
    r.at(1, 0) = u.x; r.at(1, 1) = u.y; r.at(1, 2) = u.z; r.at(1, 3) = -dot(u, eye);
    // The third row is the negated view direction, which puts what lies ahead of the camera at
    // negative z.
    r.at(2, 0) = -f.x; r.at(2, 1) = -f.y; r.at(2, 2) = -f.z; r.at(2, 3) = dot(f, eye);
    return r;
}

// Element (3, 2) makes clip w equal to -z_view, and clip z is the constant near. With near = 0.1,
// a point at z = -0.1 has depth 1 and one at z = -10 has depth 0.01.
Mat4 perspective(float fovY, float aspect, float near) {
    const float t = std::tan(fovY * 0.5f);
    Mat4 r = Mat4::zero();
    r.at(0, 0) = 1.0f / t / aspect;
    r.at(1, 1) = 1.0f / t;
    r.at(2, 3) = near;
    r.at(3, 2) = -1.0f;
    return r;
}

// n and f are distances in front of the camera. With n = 1 and f = 11, depth is 0.1 * z + 1.1, so
// z = -1 gives 1 and z = -11 gives 0. Each pair of bounds must differ, as their difference is a
// divisor.
Mat4 orthographic(float l, float r, float b, float t, float n, float f) {
    Mat4 o = Mat4::zero();
    o.at(0, 0) = 2.0f / (r - l);
    o.at(1, 1) = 2.0f / (t - b);
    o.at(2, 2) = 1.0f / (f - n);
    o.at(3, 3) = 1.0f;
    o.at(0, 3) = -(l + r) / (r - l);
    o.at(1, 3) = -(t + b) / (t - b);
    o.at(2, 3) = f / (f - n);
    return o;
}

Aabb transformAabb(const Aabb& box, const Mat4& m) {
    const Vec3 c = transformPoint(m, box.center());
    const Vec3 h = box.halfExtents();
    Vec3 e;
    // Absolute values add up the worst case over the eight corners without visiting them. A box of
    // half extents 1 turned 45 degrees about Z grows to 0.707 + 0.707 = 1.414 in x and y.
    for (int i = 0; i < 3; ++i)
        e[i] = std::fabs(m.at(i, 0)) * h.x + std::fabs(m.at(i, 1)) * h.y + std::fabs(m.at(i, 2)) * h.z;
    return {c - e, c + e};
}

Frustum Frustum::fromMatrix(const Mat4& vp) {
    const Vec4 r0 = vp.row(0), r1 = vp.row(1), r2 = vp.row(2), r3 = vp.row(3);
    auto add = [](Vec4 a, Vec4 b) { return Vec4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; };
    auto sub = [](Vec4 a, Vec4 b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; };
    Frustum f;
    // A point is visible when -w <= x <= w, the same for y, and 0 <= z <= w in clip space. Each
    // inequality becomes one sum or difference of matrix rows.
    f.planes[0] = add(r3, r0);
    f.planes[1] = sub(r3, r0);
    f.planes[2] = add(r3, r1);
    f.planes[3] = sub(r3, r1);
    f.planes[4] = r2;
    f.planes[5] = sub(r3, r2);
    for (Vec4& p : f.planes) {
        // Unit normals turn the plane equation into a true distance, which the sphere test
        // compares with the radius.
        const float len = length(p.xyz());
        if (len > 1e-12f) {
            const float inv = 1.0f / len;
            p = {p.x * inv, p.y * inv, p.z * inv, p.w * inv};
        } else {
            p = {0, 0, 0, 1};  // degenerate (the infinite far plane): rejects nothing
        }
    }
    return f;
}

bool Frustum::intersectsAabb(const Aabb& box) const {
    const Vec3 c = box.center();
    const Vec3 h = box.halfExtents();
    for (const Vec4& p : planes) {
        // This is the box's reach along the plane normal. The box is rejected only when its centre
        // lies further than that behind the plane, so a box touching it is kept.
        const float extent = std::fabs(p.x) * h.x + std::fabs(p.y) * h.y + std::fabs(p.z) * h.z;
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -extent) return false;
    }
    return true;
}

bool Frustum::intersectsSphere(Vec3 c, float radius) const {
    for (const Vec4& p : planes)
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -radius) return false;
    return true;
}

}  // namespace zv
