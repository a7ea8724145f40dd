#version 460
// Depth-aware blur of the half-size occlusion table in one pass: 3 × 3
// entries, params.xy one texel of the table. An entry is two pixels of the
// picture, so the weights are those of a blur over ±2 pixels at full size.
#extension GL_GOOGLE_include_directive : require
#include "Records.glsl"
#include "FullscreenPush.glsl"

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec2 outAo;

void main() {
    vec2 centre = sampleInput(fp.inputs.x, inUv).rg;
    float tolerance = 0.5 + centre.y * 0.05;
    float sum = 0.0, weight = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            vec2 s = sampleInput(fp.inputs.x, inUv + fp.params[0].xy * vec2(i, j)).rg;
            float w = exp(-float(i * i + j * j) * 0.6) * (abs(s.y - centre.y) < tolerance ? 1.0 : 0.0);
            sum += s.r * w;
            weight += w;
        }
    }
    outAo = vec2(weight > 0.0 ? sum / weight : centre.r, centre.y);
}
