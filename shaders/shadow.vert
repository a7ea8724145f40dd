#version 460
// Sun cascades: depth only, the cascade chosen by pass word 0.
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"

void main() {
    GpuInstance inst = InstanceBuffers[pc.instances].items[pc.firstInstance + uint(gl_InstanceIndex)];
    Vertex v = VertexBuffers[nonuniformEXT(inst.vertexBuffer)].items[gl_VertexIndex];
    gl_Position = toRasterClip(FRAME.cascadeViewProjection[min(pc.pass.x, 3u)] * (instanceModel(inst, uint(gl_VertexIndex)) * vec4(v.position, 1.0)));
}
