// Records shared with the renderer (byte layouts fixed on the C++ side).
#extension GL_GOOGLE_include_directive : require
#include "Bindless.glsl"

struct Vertex {
    vec3 position;
    float u;
    vec3 normal;
    float v;
    vec4 tangent;
};

struct GpuInstance {
    mat4 model;
    mat4 normalMatrix;
    uint materialIndex;
    int vertexBuffer;
    uint flags;
    uint entity;
    int skinBuffer;
    int jointBuffer;
    uint firstJoint;
    uint jointCount;
};

struct GpuMaterial {
    vec4 baseColor;
    vec3 emissive;
    float emissiveIntensity;
    float metallic;
    float roughness;
    float normalScale;
    float alphaCutoff;
    ivec4 textures;  // base colour, normal, metallic-roughness, emissive
    int occlusionTexture;
    uint flags;
    int splatTexture;
    int reserved;
    ivec4 layerTextures;
    uvec4 packedColors;
    uvec4 parameters;
};

struct FrameConstants {
    mat4 view;
    mat4 projection;
    mat4 viewProjection;
    mat4 inverseViewProjection;
    vec3 cameraPosition;
    float time;
    vec3 sunDirection;
    float skyIntensity;
    vec3 sunColor;
    float sunAngularSize;
    vec4 lighting;  // ambient, exposure, fog density, fog height falloff
    vec4 renderSize;  // width, height, 1 / width, 1 / height
    vec4 cascadeData[2];
    vec4 shadowParams;  // texel size, bias, softness, distance
    ivec4 textureIndices;  // shadow cascades, sky LUT, sky irradiance, SSAO
    uvec4 counts;  // visible lights, cascade count, frame number, debug view
    uvec4 clusterData[2];
    ivec4 probeInfo;  // probes buffer, probe count
    vec4 specular;  // F0 of dielectrics
    mat4 previousViewProjection;
    ivec4 historyIndices;  // previous colour, scene depth, decals, decal count
    vec4 ssr;
    vec4 wind;
    ivec4 sceneOpaque;
    mat4 cascadeViewProjection[4];
};

ZV_STORAGE_BUFFER(FrameBuffers, FrameConstants);
ZV_STORAGE_BUFFER(InstanceBuffers, GpuInstance);
ZV_STORAGE_BUFFER(MaterialBuffers, GpuMaterial);
ZV_STORAGE_BUFFER(VertexBuffers, Vertex);
ZV_STORAGE_BUFFER(SkinBuffers, uvec4);
ZV_STORAGE_BUFFER(JointBuffers, mat4);

// The matrix placing vertex `index` of an instance: its joints' blend when
// it is skinned (the record's model is then unused), else the model matrix.
// Every pass that draws meshes poses them the same way.
mat4 instanceModel(GpuInstance inst, uint index) {
    if (inst.skinBuffer < 0 || inst.jointBuffer < 0) return inst.model;
    uvec4 s = SkinBuffers[nonuniformEXT(inst.skinBuffer)].items[index];
    uint joints[4] = uint[4](s.x & 0xFFFFu, s.x >> 16, s.y & 0xFFFFu, s.y >> 16);
    float weights[4] = float[4](float(s.z & 0xFFFFu), float(s.z >> 16), float(s.w & 0xFFFFu), float(s.w >> 16));
    mat4 skin = mat4(0.0);
    float total = 0.0;
    for (int i = 0; i < 4; ++i) {
        // A joint the skeleton does not have weighs nothing.
        if (weights[i] <= 0.0 || joints[i] >= inst.jointCount) continue;
        skin += JointBuffers[nonuniformEXT(inst.jointBuffer)].items[inst.firstJoint + joints[i]] * weights[i];
        total += weights[i];
    }
    return total > 0.0 ? skin * (1.0 / total) : mat4(1.0);
}

// Instance flags (the record's word at byte 136).
const uint kInstanceMirrored = 1u;  // negative determinant: the winding is reversed

const float kPi = 3.14159265;

// The engine's projections put clip-space y up; Vulkan rasterises y down.
// Every vertex shader that projects with them ends with this, which also
// keeps counter-clockwise triangles front-facing.
vec4 toRasterClip(vec4 clip) { return vec4(clip.x, -clip.y, clip.z, clip.w); }

// Normalised device coordinates (y up) of a full-screen uv (v down).
vec2 uvToNdc(vec2 uv) { return vec2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0); }

// Sky radiance towards dir, before exposure: a horizon-to-zenith gradient lit
// by the sun's height, and the sun's disk. Below the horizon the directions
// see the ground: a 20 % grey lit by the sun and by the sky above it, so that
// what faces down (and what reflects downwards) darkens with the daylight.
vec3 skyRadiance(vec3 dir, vec3 sunDir, vec3 sunColor, float intensity, float sunSize, bool disk) {
    float up = clamp(dir.y, -1.0, 1.0);
    float day = clamp(sunDir.y * 3.0 + 0.35, 0.04, 1.0);
    float scale = intensity * 0.085 * day;
    vec3 zenith = vec3(0.16, 0.34, 0.78);
    vec3 horizon = vec3(0.62, 0.74, 0.92);
    float sunDot = max(dot(dir, sunDir), 0.0);
    vec3 glow = sunColor * (0.05 * 0.085 * day) * pow(sunDot, 8.0);
    vec3 result = mix(horizon, zenith, pow(max(up, 0.0), 0.45)) * scale + glow;
    if (up < 0.0) {
        vec3 ground = vec3(0.2, 0.19, 0.17) * (sunColor * max(sunDir.y, 0.0) / kPi + mix(horizon, zenith, 0.6) * scale);
        result = mix(result, ground, 1.0 - exp(7.0 * up));  // distant ground fades into the horizon haze
    }
    if (disk && sunDot > cos(max(sunSize, 1e-3)) && sunDir.y > -0.05) result += sunColor * 40.0;
    return result;
}
