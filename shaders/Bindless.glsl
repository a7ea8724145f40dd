// Set 0, the one bindless set shared by every pipeline. Indices arrive in
// push constants (at most 128 bytes) and constant records; -1 means none.
#extension GL_EXT_nonuniform_qualifier : require

layout(set = 0, binding = 0) uniform texture2D bindlessTextures[];
layout(set = 0, binding = 1) uniform texture2DArray bindlessTextureArrays[];
layout(set = 0, binding = 2) uniform textureCube bindlessCubes[];
// 0 linear repeat anisotropic, 1 linear clamp, 2 nearest clamp, 3 linear repeat.
layout(set = 0, binding = 3) uniform sampler bindlessSamplers[4];
layout(set = 0, binding = 6) uniform samplerShadow bindlessShadowSampler;

// Storage buffers share binding 4; each shader declares the layouts it reads:
// ZV_STORAGE_BUFFER(Name, Element) gives Name[index].items[i].
#define ZV_STORAGE_BUFFER(Name, Element) \
    layout(std430, set = 0, binding = 4) readonly buffer Name##Block { Element items[]; } Name[]
