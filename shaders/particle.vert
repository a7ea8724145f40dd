#version 460
// Camera-facing particle quads, six vertices per record of the frame's
// particle buffer.
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"

struct GpuParticle {
    vec3 position;
    float size;
    vec3 color;
    float alpha;
    float rotation;
    float shape;
    uint reserved0;
    uint reserved1;
};
ZV_STORAGE_BUFFER(ParticleBuffers, GpuParticle);

layout(location = 0) out vec2 outCorner;
layout(location = 1) out vec4 outColor;
layout(location = 2) flat out float outShape;

void main() {
    const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    // Word 3: first record; pass word 1: 1 for additive records.
    GpuParticle p = ParticleBuffers[nonuniformEXT(pc.instances)].items[pc.firstInstance + uint(gl_VertexIndex / 6)];
    vec2 c = corners[gl_VertexIndex % 6];
    float s = sin(p.rotation), k = cos(p.rotation);
    vec2 r = vec2(c.x * k - c.y * s, c.x * s + c.y * k) * p.size;
    vec3 right = vec3(FRAME.view[0][0], FRAME.view[1][0], FRAME.view[2][0]);
    vec3 up = vec3(FRAME.view[0][1], FRAME.view[1][1], FRAME.view[2][1]);
    gl_Position = toRasterClip(FRAME.viewProjection * vec4(p.position + right * r.x + up * r.y, 1.0));
    outCorner = c;
    outColor = vec4(p.color, p.alpha);
    outShape = p.shape;
}
