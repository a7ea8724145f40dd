#version 460
// Depth-aware separable blur; params.xy is the step (1/W, 0) or (0, 1/H).
#extension GL_GOOGLE_include_directive : require
#include "Records.glsl"
#include "FullscreenPush.glsl"

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec2 outAo;

void main() {
    vec2 centre = sampleInput(fp.inputs.x, inUv).rg;
    float sum = 0.0, weight = 0.0;
    for (int i = -3; i <= 3; ++i) {
        vec2 s = sampleInput(fp.inputs.x, inUv + fp.params[0].xy * float(i)).rg;
        float w = exp(-float(i * i) * 0.15) * (abs(s.y - centre.y) < 0.5 + centre.y * 0.05 ? 1.0 : 0.0);
        sum += s.r * w;
        weight += w;
    }
    outAo = vec2(weight > 0.0 ? sum / weight : centre.r, centre.y);
}
