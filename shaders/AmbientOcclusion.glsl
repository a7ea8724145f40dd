// The scene shader's read of the ambient occlusion, kept at half the render
// size: entry (x, y) holds the occlusion and view depth of pixel (2x, 2y).
// Of the nearest entries, weighted by distance, only those at this pixel's
// depth count, so that occlusion does not bleed across silhouettes.
// Needs Bindless.glsl (through Records.glsl) included before it.

float ambientOcclusion(int table, vec4 renderSize, vec2 fragCoord, float viewDepth) {
    ivec2 last = ivec2((renderSize.xy + 1.0) * 0.5) - 1;
    vec2 u = floor(fragCoord) * 0.5;
    ivec2 b = ivec2(u);
    vec2 f = u - vec2(b);
    float tolerance = 0.1 + 0.02 * viewDepth;
    float sum = 0.0, weight = 0.0, nearest = 1.0, best = 1e30;
    for (int j = 0; j < 4; ++j) {
        ivec2 o = ivec2(j & 1, j >> 1);
        float w = (o.x == 1 ? f.x : 1.0 - f.x) * (o.y == 1 ? f.y : 1.0 - f.y);
        if (w <= 0.0) continue;
        vec2 s = texelFetch(sampler2D(bindlessTextures[nonuniformEXT(table)], bindlessSamplers[2]),
                            min(b + o, last), 0).rg;
        float dz = abs(s.y - viewDepth);
        if (dz < best) {
            best = dz;
            nearest = s.r;
        }
        if (dz < tolerance) {
            sum += s.r * w;
            weight += w;
        }
    }
    return weight > 0.0 ? sum / weight : nearest;
}
