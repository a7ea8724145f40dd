#version 460
// Ambient occlusion from the resolved depth: a small hemisphere of samples in
// view space. params: proj[0][0], proj[1][1], near, radius, 1/W, 1/H, intensity, bias.
#extension GL_GOOGLE_include_directive : require
#include "Records.glsl"
#include "FullscreenPush.glsl"

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec2 outAo;

vec3 viewPosition(vec2 uv) {
    float depth = max(sampleInput(fp.inputs.x, uv).r, 1e-6);
    float z = fp.params[0].z / depth;  // reversed, infinite: depth = near / z
    vec2 ndc = uv * 2.0 - 1.0;
    return vec3(ndc.x * z / fp.params[0].x, -ndc.y * z / fp.params[0].y, -z);
}

void main() {
    // At half the render size: each entry is pixel (2x, 2y) of the depth (params[1].xy its texel).
    vec2 centre = (floor(gl_FragCoord.xy) * 2.0 + 0.5) * fp.params[1].xy;
    vec3 p = viewPosition(centre);
    vec3 n = normalize(cross(dFdx(p), dFdy(p)));
    float radius = fp.params[0].w;
    float occlusion = 0.0;
    const int kSamples = 8;
    for (int i = 0; i < kSamples; ++i) {
        float a = (float(i) + 0.5) / float(kSamples) * 2.0 * kPi;
        vec2 offset = vec2(cos(a), sin(a)) * radius * (0.3 + 0.7 * fract(float(i) * 0.618)) / max(-p.z, 0.1);
        vec2 uv = centre + offset * vec2(fp.params[0].x, fp.params[0].y) * 0.5;
        vec3 q = viewPosition(uv);
        vec3 d = q - p;
        float dist = length(d);
        occlusion += max(dot(n, d / max(dist, 1e-4)) - fp.params[1].w, 0.0) * clamp(1.0 - dist / radius, 0.0, 1.0);
    }
    float ao = clamp(1.0 - occlusion / float(kSamples) * fp.params[1].z, 0.0, 1.0);
    outAo = vec2(ao, -p.z);
}
