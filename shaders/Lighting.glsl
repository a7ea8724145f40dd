// Scene lighting inputs: sun cascades, clustered point and spot lights with
// their shadow cubes, sky irradiance, occlusion, probes, decals and fog.

struct GpuLight {
    vec3 position;
    float radius;
    vec3 color;
    float intensity;
    int shadowIndex;
    uint direction;
    uint cone;
    uint isSpot;
};

struct ClusterCell {
    uint offset;
    uint count;
};

struct GpuProbe {
    vec3 position;
    float intensity;
    vec3 extents;
    float blend;
    int cubeIndex;
    uint mipCount;
    uint reserved0;
    uint reserved1;
};

struct GpuDecal {
    mat4 worldToDecal;
    vec3 color;
    float opacity;
    float roughness;
    float normalScale;
    float angleFade;
    float metallic;
    ivec3 textures;
    uint reserved;
};

ZV_STORAGE_BUFFER(LightBuffers, GpuLight);
ZV_STORAGE_BUFFER(ClusterBuffers, ClusterCell);
ZV_STORAGE_BUFFER(ClusterIndexBuffers, uint);
ZV_STORAGE_BUFFER(ClusterSphereBuffers, vec4);  // per index: its light's position, radius
ZV_STORAGE_BUFFER(ProbeBuffers, GpuProbe);
ZV_STORAGE_BUFFER(DecalBuffers, GpuDecal);

// Index of the cascade covering a view depth, 4 beyond the last split.
int cascadeIndex(FrameConstants f, float viewDepth) {
    for (int k = 0; k < 4; ++k)
        if (viewDepth < f.cascadeData[0][k]) return k;
    return 4;
}

// 1 lit, 0 in the sun's shadow; a 3 × 3 filter widened by the softness.
float sunShadow(FrameConstants f, vec3 world, vec3 n, float viewDepth) {
    if (f.textureIndices.x < 0) return 1.0;
    int k = cascadeIndex(f, viewDepth);
    if (k > 3) return 1.0;
    float texel = f.cascadeData[1][k];
    vec3 p = world + n * texel * max(f.shadowParams.y, 0.0);
    vec4 clip = f.cascadeViewProjection[k] * vec4(p, 1.0);
    vec3 ndc = clip.xyz / clip.w;
    vec2 uv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return 1.0;
    float spread = max(f.shadowParams.z, 0.0) * f.shadowParams.x;
    float lit = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            lit += texture(sampler2DArrayShadow(bindlessTextureArrays[nonuniformEXT(f.textureIndices.x)],
                                                bindlessShadowSampler),
                           vec4(uv + vec2(x, y) * spread, float(k), ndc.z));
    float s = lit / 9.0;
    // Fade out over the last tenth of the shadow distance.
    float fade = clamp((f.shadowParams.w - viewDepth) / max(f.shadowParams.w * 0.1, 1e-3), 0.0, 1.0);
    return mix(1.0, s, fade);
}

vec3 octahedralDecode(uint bits) {
    vec2 e = vec2(float(bits & 0xFFFFu), float(bits >> 16)) / 65535.0 * 2.0 - 1.0;
    vec3 v = vec3(e, 1.0 - abs(e.x) - abs(e.y));
    if (v.z < 0.0) v.xy = (1.0 - abs(v.yx)) * vec2(v.x >= 0.0 ? 1.0 : -1.0, v.y >= 0.0 ? 1.0 : -1.0);
    return normalize(v);
}

// Cube shadow of a point light: depth is near / major axis (reversed).
float pointShadow(int cube, vec3 fromLight) {
    if (cube < 0) return 1.0;
    vec3 a = abs(fromLight);
    float major = max(a.x, max(a.y, a.z));
    float depth = 0.05 / max(major, 1e-4);
    float stored = textureLod(samplerCube(bindlessCubes[nonuniformEXT(cube)], bindlessSamplers[2]), fromLight, 0.0).r;
    return stored <= depth * 1.04 ? 1.0 : 0.0;
}

uint clusterOf(FrameConstants f, vec2 fragCoord, float viewDepth) {
    uint tilesX = f.clusterData[0].w;
    uint tilesY = uint(uintBitsToFloat(f.clusterData[1].x));
    float scale = uintBitsToFloat(f.clusterData[1].y), bias = uintBitsToFloat(f.clusterData[1].z);
    uint x = min(uint(fragCoord.x) / 64u, tilesX - 1u);
    uint y = min(uint(fragCoord.y) / 64u, tilesY - 1u);
    uint z = uint(clamp(log(max(viewDepth, 0.1)) * scale + bias, 0.0, 23.0));
    return x + tilesX * (y + tilesY * z);
}

// Texture coordinates of a direction in the sky tables (u azimuth, v
// elevation, up at 0), v kept half a texel from the poles: the sampler
// repeats, and up-facing normals would otherwise read half of the ground row.
vec2 skyTableUv(vec3 d, float rows) {
    float u = atan(d.x, d.z) / (2.0 * kPi);
    float v = 0.5 - asin(clamp(d.y, -1.0, 1.0)) / kPi;
    return vec2(fract(u), clamp(v, 0.5 / rows, 1.0 - 0.5 / rows));
}

// Diffuse sky light reaching a surface facing n (mean radiance, times the albedo).
vec3 skyIrradiance(FrameConstants f, vec3 n) {
    if (f.textureIndices.z < 0)
        return skyRadiance(n, normalize(f.sunDirection), f.sunColor, f.skyIntensity, f.sunAngularSize, false);
    return textureLod(sampler2D(bindlessTextures[nonuniformEXT(f.textureIndices.z)], bindlessSamplers[3]),
                      skyTableUv(n, 32.0), 0.0).rgb;
}

// Light arriving along d from the sky, or from the ground below the horizon,
// blurred towards the diffuse table as the surface gets rougher.
vec3 skyReflection(FrameConstants f, vec3 d, float roughness) {
    vec3 sharp;
    if (f.textureIndices.y >= 0)
        sharp = textureLod(sampler2D(bindlessTextures[nonuniformEXT(f.textureIndices.y)], bindlessSamplers[3]),
                           skyTableUv(d, 128.0), 0.0).rgb;
    else
        sharp = skyRadiance(d, normalize(f.sunDirection), f.sunColor, f.skyIntensity, f.sunAngularSize, false);
    return mix(sharp, skyIrradiance(f, d), smoothstep(0.0, 0.8, roughness));
}

// Directional albedo of the specular lobe as scale and bias of F0, a fitted
// approximation of the pre-integrated table (Fresnel and shadowing included).
vec2 environmentBrdf(float roughness, float nv) {
    const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 r = roughness * c0 + c1;
    float a004 = min(r.x * r.x, exp2(-9.28 * nv)) * r.x + r.y;
    return vec2(-1.04, 1.04) * a004 + r.zw;
}

vec3 applyFog(FrameConstants f, vec3 color, vec3 world) {
    float density = f.lighting.z;
    if (density <= 0.0) return color;
    float d = length(world - f.cameraPosition);
    float h = max(world.y, 0.0) * f.lighting.w;
    float amount = 1.0 - exp(-density * d * exp(-h));
    vec3 dir = normalize(world - f.cameraPosition);
    vec3 fogColor = skyRadiance(normalize(vec3(dir.x, 0.05, dir.z)), normalize(f.sunDirection), f.sunColor,
                                f.skyIntensity, f.sunAngularSize, false);
    return mix(color, fogColor, clamp(amount, 0.0, 1.0));
}
