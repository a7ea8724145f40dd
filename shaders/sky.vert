#version 460
// The sky: a full-screen triangle at the far plane (reversed depth 0). The
// view ray between two depths is linear across the screen for perspective and
// orthographic views alike, so it is found at the corners and interpolated.
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "Fullscreen.glsl"

layout(location = 1) out vec3 outRay;

void main() {
    fullscreenVertex(0.0);
    vec2 ndc = uvToNdc(outUv);
    vec4 a = FRAME.inverseViewProjection * vec4(ndc, 1.0, 1.0);
    vec4 b = FRAME.inverseViewProjection * vec4(ndc, 0.5, 1.0);
    outRay = b.xyz / b.w - a.xyz / a.w;
}
