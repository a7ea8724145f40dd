/*
 * Copies a Vec3 into a local float array, lets the property row edit that copy, and writes it back
 * only when the row reports a change, which is also the result.
 */
#pragma once
// Vec3 rows over the float-array property rows.

#include "core/Math.h"
#include "editor/inspector/PropertyRows.h"

namespace zv {

inline bool colorRow(const char* label, Vec3& value) {
    float rgb[3] = {value.x, value.y, value.z};
    if (!propertyColor(label, rgb)) return false;
    value = {rgb[0], rgb[1], rgb[2]};
    return true;
}

inline bool vec3Row(const char* label, Vec3& value, float speed, const char* format) {
    float v[3] = {value.x, value.y, value.z};
    if (!propertyVec3(label, v, speed, format)) return false;
    value = {v[0], v[1], v[2]};
    return true;
}

}  // namespace zv
