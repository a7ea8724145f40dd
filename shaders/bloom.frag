#version 460
// Bloom pyramid: mode 0 first down-sample (bright parts), 1 down-sample,
// 2 up-sample (added by the blend state); params.xy the source texel size.
#extension GL_GOOGLE_include_directive : require
#include "Records.glsl"
#include "FullscreenPush.glsl"

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    vec2 t = fp.params[0].xy;
    vec3 c;
    if (fp.mode == 2u) {
        float r = fp.params[0].z;
        c = (sampleInput(fp.inputs.x, inUv + vec2(-t.x, -t.y) * r).rgb + sampleInput(fp.inputs.x, inUv + vec2(t.x, -t.y) * r).rgb +
             sampleInput(fp.inputs.x, inUv + vec2(-t.x, t.y) * r).rgb + sampleInput(fp.inputs.x, inUv + vec2(t.x, t.y) * r).rgb) * 0.25;
    } else {
        c = (sampleInput(fp.inputs.x, inUv + vec2(-t.x, -t.y)).rgb + sampleInput(fp.inputs.x, inUv + vec2(t.x, -t.y)).rgb +
             sampleInput(fp.inputs.x, inUv + vec2(-t.x, t.y)).rgb + sampleInput(fp.inputs.x, inUv + vec2(t.x, t.y)).rgb) * 0.25;
        if (fp.mode == 0u) c = min(c, vec3(64.0));  // keeps single hot pixels from flaring
    }
    outColor = vec4(c, 1.0);
}
