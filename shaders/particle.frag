#version 460
// Premultiplied output: additive records leave alpha 0, blended ones cover.
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"

layout(location = 0) in vec2 inCorner;
layout(location = 1) in vec4 inColor;
layout(location = 2) flat in float inShape;
layout(location = 0) out vec4 outColor;

void main() {
    float d = length(inCorner);
    float mask = inShape > 0.5 ? 1.0 : clamp(1.0 - d, 0.0, 1.0);
    mask *= mask;
    float a = inColor.a * mask;
    outColor = vec4(inColor.rgb * a, pc.pass.y != 0u ? 0.0 : a);
}
