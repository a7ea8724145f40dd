#version 460
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    vec2 ndc = uvToNdc(inUv);
    vec4 a = FRAME.inverseViewProjection * vec4(ndc, 1.0, 1.0);
    vec4 b = FRAME.inverseViewProjection * vec4(ndc, 0.5, 1.0);
    vec3 origin = a.xyz / a.w;
    vec3 dir = b.xyz / b.w - origin;
    if (abs(dir.y) < 1e-6) discard;
    float t = -origin.y / dir.y;
    if (t <= 0.0) discard;
    vec3 p = origin + dir * t;
    vec4 clip = FRAME.viewProjection * vec4(p, 1.0);
    gl_FragDepth = clip.z / clip.w;
    vec2 cell = abs(fract(p.xz - 0.5) - 0.5) / fwidth(p.xz);
    float line = 1.0 - min(min(cell.x, cell.y), 1.0);
    float fade = exp(-length(p - FRAME.cameraPosition) * 0.02);
    float alpha = line * 0.5 * fade;
    vec3 color = abs(p.x) < 0.05 ? vec3(1.0, 0.2, 0.2) : abs(p.z) < 0.05 ? vec3(0.2, 0.4, 1.0) : vec3(0.6);
    outColor = vec4(color * alpha, alpha);
}
