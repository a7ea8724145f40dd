#version 460
// Mesh vertices from the bindless vertex buffer, optionally skinned by the
// instance's joint matrices: the scene pass and the alpha-tested pre-pass.
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "Material.glsl"
#include "Placement.glsl"

layout(location = 0) out vec3 outWorld;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec4 outTangent;
layout(location = 3) out vec2 outUv;
layout(location = 4) flat out uint outMaterial;
layout(location = 5) flat out uint outFlags;

invariant gl_Position;

void main() {
    GpuInstance inst = InstanceBuffers[pc.instances].items[pc.firstInstance + uint(gl_InstanceIndex)];
    Vertex v = VertexBuffers[nonuniformEXT(inst.vertexBuffer)].items[gl_VertexIndex];
    mat4 model = instanceModel(inst, uint(gl_VertexIndex));
    mat3 normalMatrix = mat3(inst.normalMatrix);
    if (inst.skinBuffer >= 0 && inst.jointBuffer >= 0) normalMatrix = transpose(inverse(mat3(model)));
    GpuMaterial material = MaterialBuffers[pc.materials].items[inst.materialIndex];
    vec4 world = animateVertex(model * vec4(v.position, 1.0), v.position, material);
    if ((material.flags & 4u) != 0u) {
        // Water: the normal follows the slope of its waves (which move it only up and down).
        float height = uintBitsToFloat(material.parameters.x), scale = uintBitsToFloat(material.parameters.y);
        float speed = uintBitsToFloat(material.parameters.z);
        float t = FRAME.time * speed;
        vec2 q = world.xz * max(scale, 1e-3);
        vec2 slope = height * max(scale, 1e-3) * 0.5 * vec2(cos(q.x + t), 0.8 * cos(q.y * 0.8 - t * 1.3));
        normalMatrix = mat3(1.0);
        v.normal = normalize(vec3(-slope.x, 1.0, -slope.y));
    }
    outWorld = world.xyz;
    outNormal = normalMatrix * v.normal;
    // A mirrored placement reverses the bitangent along with the winding.
    bool mirrored = (inst.flags & kInstanceMirrored) != 0u;
    outTangent = vec4(mat3(model) * v.tangent.xyz, mirrored ? -v.tangent.w : v.tangent.w);
    outUv = vec2(v.u, v.v);
    outMaterial = inst.materialIndex;
    outFlags = inst.flags;
    gl_Position = toRasterClip(FRAME.viewProjection * world);
}
