#pragma once
// Handles that components hold to resources of other systems. The renderer's
// meshes and materials are typed handles of two 32-bit halves (index, then
// generation; generation 0 = none); other systems' handles are a single value
// whose all-ones pattern means none.

#include <cstdint>

#include "core/Handle.h"

namespace zv {

inline constexpr uint32_t kNoHandle = 0xFFFFFFFF;

struct MeshTag {};
struct MaterialTag {};
using MeshHandle = Handle<MeshTag>;
using MaterialHandle = Handle<MaterialTag>;

}  // namespace zv
