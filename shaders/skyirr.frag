#version 460
// Diffuse sky light per normal direction, integrated from the sky table.
#extension GL_GOOGLE_include_directive : require
#include "Records.glsl"
#include "FullscreenPush.glsl"

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    float azimuth = inUv.x * 2.0 * kPi;
    float elevation = (0.5 - inUv.y) * kPi;
    vec3 n = vec3(sin(azimuth) * cos(elevation), sin(elevation), cos(azimuth) * cos(elevation));
    // Cosine-weighted mean radiance over the directions facing n (the table a
    // Lambertian surface multiplies by its albedo), by the midpoint rule over
    // cells of equal angle weighted by their solid angle.
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 8; ++j) {
            float az = (float(i) + 0.5) / 16.0;
            float el = (float(j) + 0.5) / 8.0;
            float a = az * 2.0 * kPi, e = (0.5 - el) * kPi;
            vec3 d = vec3(sin(a) * cos(e), sin(e), cos(a) * cos(e));
            float w = max(dot(d, n), 0.0) * cos(e);
            sum += sampleInput(fp.inputs.y, vec2(az, el)).rgb * w;
            weight += w;
        }
    }
    outColor = vec4(weight > 0.0 ? sum / weight : vec3(0.0), 1.0);
}
