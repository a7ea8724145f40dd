#version 460
// Camera effects on the scene colour: depth of field by circle of confusion,
// motion blur along the camera's screen motion, and sun shafts radiating
// from the sun's screen position over the sky. params: focus distance, focus
// range, max blur (pixels), motion blur, shafts, shaft length, sun u, sun v,
// 1/W, 1/H, shaft strength, depth of field on.
#extension GL_GOOGLE_include_directive : require
#include "Records.glsl"
#include "FullscreenPush.glsl"

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    FrameConstants f = FrameBuffers[int(fp.mode)].items[0];
    vec2 texel = fp.params[2].xy;
    vec3 c = sampleInput(fp.inputs.x, inUv).rgb;
    float depth = fp.inputs.y >= 0 ? sampleInput(fp.inputs.y, inUv).r : 0.0;
    float z = f.projection[3][2] / max(depth, 1e-6);  // reversed infinite: depth = near / z
    if (fp.params[2].w > 0.5) {
        float coc = clamp(abs(z - fp.params[0].x) / max(fp.params[0].y, 1e-3), 0.0, 1.0) * fp.params[0].z;
        vec3 sum = c;
        float n = 1.0;
        for (int ring = 1; ring <= 2; ++ring)
            for (int i = 0; i < 8; ++i) {
                float a = (float(i) + 0.5 * float(ring)) / 8.0 * 2.0 * kPi;
                sum += sampleInput(fp.inputs.x, inUv + vec2(cos(a), sin(a)) * coc * float(ring) * 0.5 * texel).rgb;
                n += 1.0;
            }
        c = sum / n;
    }
    if (fp.params[0].w > 0.0) {
        // Where this pixel was last frame, from its depth and both view-projections.
        vec2 ndc = vec2(inUv.x * 2.0 - 1.0, 1.0 - inUv.y * 2.0);
        vec4 w = f.inverseViewProjection * vec4(ndc, max(depth, 1e-6), 1.0);
        vec4 prev = f.previousViewProjection * vec4(w.xyz / w.w, 1.0);
        vec2 prevUv = vec2(prev.x / prev.w * 0.5 + 0.5, 0.5 - prev.y / prev.w * 0.5);
        vec2 motion = clamp((inUv - prevUv) * fp.params[0].w, vec2(-0.05), vec2(0.05));
        vec3 sum = c;
        for (int i = 1; i < 8; ++i) sum += sampleInput(fp.inputs.x, inUv - motion * (float(i) / 7.0)).rgb;
        c = sum / 8.0;
    }
    if (fp.params[2].z > 0.0) {
        vec2 sunUv = fp.params[1].zw;
        vec2 step = (sunUv - inUv) * fp.params[1].y / 16.0;
        vec2 uv = inUv;
        vec3 rays = vec3(0.0);
        float decay = 1.0;
        for (int i = 0; i < 16; ++i) {
            uv += step;
            // Only the sky (far plane) lets light through.
            float sky = fp.inputs.y >= 0 && sampleInput(fp.inputs.y, uv).r <= 0.0 ? 1.0 : 0.0;
            rays += min(sampleInput(fp.inputs.x, uv).rgb, vec3(8.0)) * sky * decay;
            decay *= 0.92;
        }
        c += rays / 16.0 * fp.params[1].x * fp.params[2].z * 0.5;
    }
    outColor = vec4(c, 1.0);
}
