// Material look-ups with the shaders' fallbacks for missing textures.
vec4 sampleTexture(int index, vec2 uv, vec4 fallback) {
    if (index < 0) return fallback;
    return texture(sampler2D(bindlessTextures[nonuniformEXT(index)], bindlessSamplers[0]), uv);
}

vec4 materialBaseColor(GpuMaterial m, vec2 uv) {
    return m.baseColor * sampleTexture(m.textures.x, uv, vec4(1.0));
}
