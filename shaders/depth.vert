#version 460
// Depth pre-pass of opaque materials: the scene pass's positions and nothing
// else, which the pass does not read.
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "Placement.glsl"

invariant gl_Position;

void main() {
    GpuInstance inst = InstanceBuffers[pc.instances].items[pc.firstInstance + uint(gl_InstanceIndex)];
    Vertex v = VertexBuffers[nonuniformEXT(inst.vertexBuffer)].items[gl_VertexIndex];
    GpuMaterial material = MaterialBuffers[pc.materials].items[inst.materialIndex];
    vec4 world = animateVertex(instanceModel(inst, uint(gl_VertexIndex)) * vec4(v.position, 1.0), v.position, material);
    gl_Position = toRasterClip(FRAME.viewProjection * world);
}
