#version 460
// Point-light cube faces: depth only; pass word 0 is the face matrix index
// (light × 6 + face), word 1 the bindless index of the face matrices.
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"

ZV_STORAGE_BUFFER(FaceMatrices, mat4);

void main() {
    GpuInstance inst = InstanceBuffers[pc.instances].items[pc.firstInstance + uint(gl_InstanceIndex)];
    Vertex v = VertexBuffers[nonuniformEXT(inst.vertexBuffer)].items[gl_VertexIndex];
    mat4 face = FaceMatrices[nonuniformEXT(int(pc.pass.y))].items[pc.pass.x];
    gl_Position = toRasterClip(face * (instanceModel(inst, uint(gl_VertexIndex)) * vec4(v.position, 1.0)));
}
