#version 460
// Sky radiance over the sphere of directions: u azimuth, v elevation (up at 0).
#extension GL_GOOGLE_include_directive : require
#include "Records.glsl"
#include "FullscreenPush.glsl"

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    FrameConstants f = FrameBuffers[fp.inputs.x].items[0];
    float azimuth = inUv.x * 2.0 * kPi;
    float elevation = (0.5 - inUv.y) * kPi;
    vec3 dir = vec3(sin(azimuth) * cos(elevation), sin(elevation), cos(azimuth) * cos(elevation));
    outColor = vec4(skyRadiance(dir, normalize(f.sunDirection), f.sunColor, f.skyIntensity, f.sunAngularSize, false), 1.0);
}
