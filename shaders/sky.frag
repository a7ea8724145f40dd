#version 460
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    vec2 ndc = uvToNdc(inUv);
    // Two points on the view ray; works for perspective and orthographic views.
    vec4 a = FRAME.inverseViewProjection * vec4(ndc, 1.0, 1.0);
    vec4 b = FRAME.inverseViewProjection * vec4(ndc, 0.5, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
    outColor = vec4(skyRadiance(dir, normalize(FRAME.sunDirection), FRAME.sunColor, FRAME.skyIntensity,
                                FRAME.sunAngularSize, true), 1.0);
}
