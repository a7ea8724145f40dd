#version 460
// Metal-roughness shading: the sun with its cascaded shadow, the clustered
// point and spot lights with their shadow cubes, sky irradiance with ambient
// occlusion, reflection probes, decals, emission and fog. Output is linear
// radiance before exposure.
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "Material.glsl"
#include "Lighting.glsl"
#include "AmbientOcclusion.glsl"

layout(location = 0) in vec3 inWorld;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inTangent;
layout(location = 3) in vec2 inUv;
layout(location = 4) flat in uint inMaterial;
layout(location = 5) flat in uint inFlags;
layout(location = 0) out vec4 outColor;

float distributionGgx(float nh, float a) {
    float a2 = a * a;
    float d = nh * nh * (a2 - 1.0) + 1.0;
    return a2 / (kPi * d * d);
}

float visibilitySmith(float nv, float nl, float a) {
    float k = a * 0.5;
    return 0.25 / ((nv * (1.0 - k) + k) * (nl * (1.0 - k) + k));
}

vec3 brdf(vec3 n, vec3 v, vec3 l, vec3 base, float metallic, float roughness, vec3 f0) {
    vec3 h = normalize(v + l);
    float nl = max(dot(n, l), 0.0);
    float nv = max(dot(n, v), 1e-4);
    float nh = max(dot(n, h), 0.0);
    float vh = max(dot(v, h), 0.0);
    vec3 fresnel = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
    float a = roughness * roughness;
    vec3 specular = fresnel * distributionGgx(nh, a) * visibilitySmith(nv, nl, a);
    vec3 diffuse = (1.0 - fresnel) * (1.0 - metallic) * base / kPi;
    return (diffuse + specular) * nl;
}

// Adds the point and spot lights of one cluster at this fragment. A cluster
// lists every light whose sphere may touch it, most of which miss a given
// point: only the sphere stored beside the index is read before the
// distance test, the index and the light only for those that reach it.
void addClusterLights(inout vec3 color, uint cluster, vec3 n, vec3 v, vec3 base, float metallic, float roughness,
                      vec3 f0, vec3 geometricNormal, out uint lightCount) {
    int lightBuffer = int(FRAME.clusterData[0].x);
    int indexBuffer = int(FRAME.clusterData[0].z);
    int sphereBuffer = int(FRAME.clusterData[1].w);
    ClusterCell cell = ClusterBuffers[nonuniformEXT(int(FRAME.clusterData[0].y))].items[cluster];
    lightCount = cell.count;
    for (uint i = 0u; i < cell.count; ++i) {
        vec4 sphere = ClusterSphereBuffers[nonuniformEXT(sphereBuffer)].items[cell.offset + i];
        vec3 toLight = sphere.xyz - inWorld;
        float d2 = dot(toLight, toLight);
        if (d2 >= sphere.w * sphere.w) continue;
        uint li = ClusterIndexBuffers[nonuniformEXT(indexBuffer)].items[cell.offset + i];
        GpuLight light = LightBuffers[nonuniformEXT(lightBuffer)].items[li];
        vec3 ld = toLight * inversesqrt(max(d2, 1e-8));
        float x = d2 / (light.radius * light.radius);
        float window = clamp(1.0 - x * x, 0.0, 1.0);
        float attenuation = light.intensity * window * window / (d2 + 1.0);
        if (light.isSpot != 0u) {
            vec2 cones = unpackHalf2x16(light.cone);  // x outer, y inner
            float c = dot(-ld, octahedralDecode(light.direction));
            attenuation *= smoothstep(cones.x, max(cones.y, cones.x + 1e-4), c);
        }
        if (attenuation <= 0.0) continue;
        attenuation *= pointShadow(light.shadowIndex, -toLight + geometricNormal * 0.02 * sqrt(d2));
        color += brdf(n, v, ld, base, metallic, roughness, f0) * light.color * attenuation;
    }
}

// Whether a world point lies behind this frame's depth, and by how much
// (view depth; a huge gap when it is off the screen or behind the camera).
bool ssrBehind(FrameConstants f, vec3 p, out float gap) {
    vec4 clip = f.viewProjection * vec4(p, 1.0);
    gap = 1e9;
    if (clip.w <= 1e-4) return false;
    vec2 uv = vec2(clip.x / clip.w * 0.5 + 0.5, 0.5 - clip.y / clip.w * 0.5);
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return false;
    float sceneDepth = textureLod(sampler2D(bindlessTextures[nonuniformEXT(f.historyIndices.y)], bindlessSamplers[2]),
                                  uv, 0.0).r;
    gap = 0.0;
    if (sceneDepth <= 0.0) return false;  // the sky: nothing to hit
    gap = clip.w - f.projection[3][2] / sceneDepth;
    return gap > 0.0;
}

void main() {
    GpuMaterial m = MaterialBuffers[pc.materials].items[inMaterial];
    vec4 base = materialBaseColor(m, inUv);
    if ((m.flags & 2u) != 0u) {
        // Terrain: four layers weighted by the splat map, each its colour
        // times its texture tiled over the world.
        vec4 w = sampleTexture(m.splatTexture, inUv, vec4(1.0, 0.0, 0.0, 0.0));
        w /= max(w.x + w.y + w.z + w.w, 1e-4);
        vec3 c = vec3(0.0);
        for (int i = 0; i < 4; ++i) {
            vec3 layer = unpackUnorm4x8(m.packedColors[i]).rgb;
            vec2 tiled = inWorld.xz * uintBitsToFloat(m.parameters[i]);
            layer *= sampleTexture(m.layerTextures[i], tiled, vec4(1.0)).rgb;
            c += layer * w[i];
        }
        base = vec4(c, 1.0);
    }
    if (m.alphaCutoff > 0.0 && base.a < m.alphaCutoff) discard;

    vec3 n = normalize(inNormal);
    // Mirrored instances are wound the other way: their front faces face away.
    bool front = gl_FrontFacing != ((inFlags & kInstanceMirrored) != 0u);
    if (!front) n = -n;
    vec3 geometricNormal = n;
    if (m.textures.y >= 0 && dot(inTangent.xyz, inTangent.xyz) > 1e-8) {
        vec3 t = normalize(inTangent.xyz - n * dot(n, inTangent.xyz));
        vec3 b = cross(n, t) * (inTangent.w < 0.0 ? -1.0 : 1.0);
        vec3 tn = sampleTexture(m.textures.y, inUv, vec4(0.5, 0.5, 1.0, 1.0)).xyz * 2.0 - 1.0;
        tn.xy *= m.normalScale;
        n = normalize(t * tn.x + b * tn.y + n * tn.z);
    }
    vec4 mr = sampleTexture(m.textures.z, inUv, vec4(1.0));
    float metallic = clamp(m.metallic * mr.b, 0.0, 1.0);
    float roughness = clamp(m.roughness * mr.g, 0.045, 1.0);
    float occlusion = sampleTexture(m.occlusionTexture, inUv, vec4(1.0)).r;

    // Decals replace the surface's colour (and roughness, metallic) inside their box.
    if (FRAME.historyIndices.z >= 0) {
        uint decalCount = min(uint(FRAME.historyIndices.w), 128u);
        for (uint i = 0u; i < decalCount; ++i) {
            GpuDecal dc = DecalBuffers[nonuniformEXT(FRAME.historyIndices.z)].items[i];
            vec3 q = (dc.worldToDecal * vec4(inWorld, 1.0)).xyz;
            if (any(greaterThan(abs(q), vec3(0.5)))) continue;
            vec3 up = normalize(vec3(dc.worldToDecal[0][1], dc.worldToDecal[1][1], dc.worldToDecal[2][1]));
            float facing = clamp((dot(geometricNormal, up) - dc.angleFade) / max(1.0 - dc.angleFade, 1e-3), 0.0, 1.0);
            vec4 c = vec4(dc.color, 1.0);
            if (dc.textures.x >= 0) c *= sampleTexture(dc.textures.x, vec2(q.x + 0.5, 0.5 - q.z), vec4(1.0));
            float a = clamp(c.a * dc.opacity * facing, 0.0, 1.0);
            base.rgb = mix(base.rgb, c.rgb, a);
            if (dc.roughness >= 0.0) roughness = mix(roughness, clamp(dc.roughness, 0.045, 1.0), a);
            if (dc.metallic >= 0.0) metallic = mix(metallic, clamp(dc.metallic, 0.0, 1.0), a);
        }
    }

    vec3 v = normalize(FRAME.cameraPosition - inWorld);
    vec3 l = normalize(FRAME.sunDirection);
    vec3 f0 = mix(vec3(FRAME.specular.x), base.rgb, metallic);
    float viewDepth = -(FRAME.view * vec4(inWorld, 1.0)).z;
    float shadow = sunShadow(FRAME, inWorld, geometricNormal, viewDepth);
    vec3 color = brdf(n, v, l, base.rgb, metallic, roughness, f0) * FRAME.sunColor * shadow;

    // Clustered point and spot lights.
    uint lightCount = 0u;
    if (int(FRAME.clusterData[0].x) >= 0)
        addClusterLights(color, clusterOf(FRAME, gl_FragCoord.xy, viewDepth), n, v, base.rgb, metallic, roughness,
                         f0, geometricNormal, lightCount);

    // Ambient: the sky (and the lit ground below the horizon) integrated over
    // the normal's hemisphere for the diffuse part, and along the reflected
    // ray for the specular part, each scaled by the ambient setting.
    float ao = 1.0;
    if (FRAME.textureIndices.w >= 0)
        ao = ambientOcclusion(FRAME.textureIndices.w, FRAME.renderSize, gl_FragCoord.xy, viewDepth);
    float nv = max(dot(n, v), 1e-4);
    vec2 envBrdf = environmentBrdf(roughness, nv);
    vec3 specularAlbedo = f0 * envBrdf.x + envBrdf.y;
    vec3 ambientDiffuse =
        base.rgb * (1.0 - metallic) * (1.0 - specularAlbedo) * skyIrradiance(FRAME, n) * FRAME.lighting.x;
    vec3 r = reflect(-v, n);
    // Rough lobes lean towards the normal.
    vec3 lobe = normalize(mix(r, n, roughness * roughness));
    vec3 reflection = skyReflection(FRAME, lobe, roughness) * FRAME.lighting.x;
    // Reflection probes: the cube of the probe whose box holds the point.
    if (FRAME.probeInfo.x >= 0 && FRAME.probeInfo.y > 0) {
        for (int i = 0; i < min(FRAME.probeInfo.y, 16); ++i) {
            GpuProbe p = ProbeBuffers[nonuniformEXT(FRAME.probeInfo.x)].items[i];
            vec3 q = abs(inWorld - p.position) / p.extents;
            float inside = max(q.x, max(q.y, q.z));
            if (inside >= 1.0 || p.cubeIndex < 0) continue;
            float w = clamp((1.0 - inside) / max(p.blend, 0.01) * 4.0, 0.0, 1.0);
            vec3 c = textureLod(samplerCube(bindlessCubes[nonuniformEXT(p.cubeIndex)], bindlessSamplers[1]), lobe,
                                roughness * float(max(p.mipCount, 1u) - 1u)).rgb * p.intensity;
            reflection = mix(reflection, c, w);
            break;
        }
    }
    reflection *= occlusion * ao;
    // Screen-space reflections: march the reflected ray against this frame's
    // depth in steps that grow with the distance; at the first step that
    // passes behind the depth, halve the last interval to find the crossing,
    // and take its colour from last frame's picture. The hit fades out
    // towards the end of the ray and at the screen's edges, where the
    // reflection above takes over.
    // The march runs only where its hit can weigh a hundredth of the pixel:
    // on a rough dielectric it would move the colour by less than that.
    float ssrStrength = FRAME.ssr.x * clamp(1.0 - roughness / max(FRAME.ssr.w, 1e-3), 0.0, 1.0);
    float ssrWeight = ssrStrength * max(specularAlbedo.r, max(specularAlbedo.g, specularAlbedo.b));
    if (ssrWeight >= 0.01 && FRAME.historyIndices.x >= 0 && FRAME.historyIndices.y >= 0) {
        const int kSteps = 32;
        const float kGrowth = 1.15;
        float maxDistance = max(FRAME.ssr.y, 1e-3);
        float stepLength = maxDistance * (kGrowth - 1.0) / (pow(kGrowth, float(kSteps)) - 1.0);
        vec3 origin = inWorld + geometricNormal * 0.01;
        float travelled = 0.0, hitDistance = 0.0;
        bool crossed = false, inFront = true;
        for (int i = 0; i < kSteps; ++i) {
            float before = travelled;
            travelled += stepLength;
            stepLength *= kGrowth;
            float gap;
            if (!ssrBehind(FRAME, origin + r * travelled, gap)) {
                if (gap > 1e3) break;  // off the screen or behind the camera
                inFront = true;
                continue;
            }
            if (!inFront) continue;  // still behind what it passed
            // In front at `before`, behind at `travelled`: halve towards the crossing.
            float lo = before, hi = travelled;
            for (int k = 0; k < 7; ++k) {
                float mid = 0.5 * (lo + hi);
                if (ssrBehind(FRAME, origin + r * mid, gap)) hi = mid;
                else lo = mid;
            }
            ssrBehind(FRAME, origin + r * hi, gap);
            // Behind by more than the thickness: the ray passed behind an
            // object rather than into it; march on until it is in front again.
            if (gap < FRAME.ssr.z + 0.02 * hi) {
                crossed = true;
                hitDistance = hi;
                break;
            }
            inFront = false;
        }
        if (crossed) {
            vec3 p = origin + r * hitDistance;
            vec4 prev = FRAME.previousViewProjection * vec4(p, 1.0);
            vec2 prevUv = vec2(prev.x / prev.w * 0.5 + 0.5, 0.5 - prev.y / prev.w * 0.5);
            vec2 edge = min(prevUv, 1.0 - prevUv);
            float fade = smoothstep(0.0, 0.08, min(edge.x, edge.y)) *
                         (1.0 - smoothstep(0.6, 1.0, hitDistance / maxDistance));
            if (prev.w > 0.0 && fade > 0.0) {
                vec3 hit = textureLod(sampler2D(bindlessTextures[nonuniformEXT(FRAME.historyIndices.x)],
                                                bindlessSamplers[1]), prevUv, 0.0).rgb;
                reflection = mix(reflection, min(hit, vec3(64.0)), clamp(ssrStrength * fade, 0.0, 1.0));
            }
        }
    }
    vec3 ambientSpecular = reflection * specularAlbedo;
    color += ambientDiffuse * occlusion * ao + ambientSpecular;

    vec3 emissive = m.emissive * m.emissiveIntensity;
    if (m.textures.w >= 0) emissive *= sampleTexture(m.textures.w, inUv, vec4(1.0)).rgb;
    color += emissive;
    float alpha = (m.flags & 1u) != 0u ? base.a : 1.0;
    if ((m.flags & 4u) != 0u && FRAME.sceneOpaque.x >= 0) {
        // Water: the opaque scene behind, bent by the surface normal and
        // absorbed towards the deep colour with the depth of water crossed.
        vec2 screen = gl_FragCoord.xy * FRAME.renderSize.zw;
        float refraction = float((m.packedColors[2] >> 8) & 0xFFu) / 255.0;
        vec2 uv = clamp(screen + n.xz * refraction * 0.05, vec2(0.0), vec2(1.0));
        vec3 behind = textureLod(sampler2D(bindlessTextures[nonuniformEXT(FRAME.sceneOpaque.x)], bindlessSamplers[1]),
                                 uv, 0.0).rgb;
        float thickness = 2.0;
        if (FRAME.historyIndices.y >= 0) {
            float d = textureLod(sampler2D(bindlessTextures[nonuniformEXT(FRAME.historyIndices.y)], bindlessSamplers[2]),
                                 screen, 0.0).r;
            thickness = d > 0.0 ? max(FRAME.projection[3][2] / d - viewDepth, 0.0) : 50.0;
        }
        float absorption = uintBitsToFloat(m.parameters[3]);
        float clarity = exp(-thickness * max(absorption, 0.0));
        vec3 deep = unpackUnorm4x8(m.packedColors[0]).rgb, shallow = unpackUnorm4x8(m.packedColors[1]).rgb;
        vec3 skyLight = skyIrradiance(FRAME, vec3(0.0, 1.0, 0.0)) * FRAME.lighting.x;
        vec3 water = mix(deep, shallow, clarity) * (FRAME.sunColor * max(l.y, 0.0) * 0.1 + skyLight);
        color = mix(water, behind, clarity * 0.8) + color * 0.35;
        alpha = 1.0;
    }
    color = applyFog(FRAME, color, inWorld);

    uint debugView = FRAME.counts.w;
    if (debugView == 1u) color = n * 0.5 + 0.5;
    else if (debugView == 2u) color = vec3(shadow);
    else if (debugView == 3u) {
        const vec3 tints[5] = vec3[5](vec3(1, 0.2, 0.2), vec3(0.2, 1, 0.2), vec3(0.2, 0.4, 1), vec3(1, 1, 0.2), vec3(0.5));
        color = tints[cascadeIndex(FRAME, viewDepth)] * (0.3 + 0.7 * shadow);
    } else if (debugView == 4u) color = vec3(ao * occlusion);
    else if (debugView == 5u) color = mix(vec3(0.0, 0.0, 0.3), vec3(1.0, 0.2, 0.0), clamp(float(lightCount) / 16.0, 0.0, 1.0));
    outColor = vec4(color, alpha);
}
