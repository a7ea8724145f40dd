#version 460
// Depth pre-pass of alpha-tested materials: only the cut-out test.
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "Material.glsl"

layout(location = 3) in vec2 inUv;
layout(location = 4) flat in uint inMaterial;

void main() {
    GpuMaterial m = MaterialBuffers[pc.materials].items[inMaterial];
    if (materialBaseColor(m, inUv).a < m.alphaCutoff) discard;
}
