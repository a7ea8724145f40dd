#version 460
// Exposure, bloom, filmic curve and grading into the back buffer (an sRGB
// target encodes the output). params: exposure, bloom, vignette, sharpen,
// contrast, saturation, temperature, tint, aberration, grain, brightness,
// shadows lift, highlights, 1/W, 1/H, bloom levels. Mode: colour-blindness simulation
// (0 off, 1 protanopia, 2 deuteranopia, 3 tritanopia).
#extension GL_GOOGLE_include_directive : require
#include "Records.glsl"
#include "FullscreenPush.glsl"

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

vec3 filmic(vec3 x) {
    const float a = 2.51, b = 0.03, c = 2.43, d = 0.59, e = 0.14;
    return clamp((x * (a * x + b)) / (x * (c * x + d) + e), 0.0, 1.0);
}

const float kExposureScale = 0.46;

float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

void main() {
    vec2 uv = inUv;
    vec2 texel = vec2(fp.params[3].y, fp.params[3].z);
    vec3 c = sampleInput(fp.inputs.x, uv).rgb;
    float aberration = fp.params[2].x;
    if (aberration > 0.0) {
        vec2 shift = (uv - 0.5) * aberration * 0.01;
        c.r = sampleInput(fp.inputs.x, uv + shift).r;
        c.b = sampleInput(fp.inputs.x, uv - shift).b;
    }
    float sharpen = fp.params[0].w;
    if (sharpen > 0.0) {
        vec3 blur = (sampleInput(fp.inputs.x, uv + vec2(texel.x, 0)).rgb + sampleInput(fp.inputs.x, uv - vec2(texel.x, 0)).rgb +
                     sampleInput(fp.inputs.x, uv + vec2(0, texel.y)).rgb + sampleInput(fp.inputs.x, uv - vec2(0, texel.y)).rgb) * 0.25;
        c = max(c + (c - blur) * sharpen, vec3(0.0));
    }
    // The bloom chain holds the sum of its blurred levels: their mean is
    // blended in, so that bloom spreads light without adding a veil.
    if (fp.inputs.y >= 0)
        c = mix(c, sampleInput(fp.inputs.y, uv).rgb / max(fp.params[3].w, 1.0), clamp(fp.params[0].y, 0.0, 1.0));
    // Exposure 1 takes an 18 % grey lit by the default sun and sky (a
    // radiance near 0.29) to 0.135, which the curve turns into 0.18: middle
    // grey on the screen.
    c *= fp.params[0].x * kExposureScale;
    vec3 temperature = vec3(1.0 + fp.params[1].z * 0.2, 1.0, 1.0 - fp.params[1].z * 0.2);
    c *= temperature * vec3(1.0, 1.0 + fp.params[1].w * 0.1, 1.0);
    c = filmic(c);
    if (fp.params[3].x != 1.0) c = pow(c, vec3(1.0 / max(fp.params[3].x, 0.01)));  // highlights
    c = c * (1.0 - fp.params[2].w) + fp.params[2].w;     // shadows lift
    c = (c - 0.5) * fp.params[1].x + 0.5;
    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(luma), c, fp.params[1].y) * fp.params[2].z;
    vec2 q = inUv - 0.5;
    c *= 1.0 - fp.params[0].z * dot(q, q) * 1.2;
    if (fp.params[2].y > 0.0) c += (hash(gl_FragCoord.xy + float(fp.frameNumber % 1024u) * 7.13) - 0.5) * fp.params[2].y * 0.1;
    c = clamp(c, 0.0, 1.0);
    if (fp.mode == 1u) c = mat3(0.567, 0.558, 0.0, 0.433, 0.442, 0.242, 0.0, 0.0, 0.758) * c;
    else if (fp.mode == 2u) c = mat3(0.625, 0.7, 0.0, 0.375, 0.3, 0.3, 0.0, 0.0, 0.7) * c;
    else if (fp.mode == 3u) c = mat3(0.95, 0.0, 0.0, 0.05, 0.433, 0.475, 0.0, 0.567, 0.525) * c;
    outColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
