#version 460
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"

layout(location = 0) in vec2 inUv;
layout(location = 1) in vec3 inRay;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = vec4(skyRadiance(normalize(inRay), normalize(FRAME.sunDirection), FRAME.sunColor, FRAME.skyIntensity,
                                FRAME.sunAngularSize, true), 1.0);
}
