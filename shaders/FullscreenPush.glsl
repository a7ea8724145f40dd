// Push constants of the full-screen passes: two inputs, a mode, the frame
// number and twenty parameters.
layout(push_constant) uniform FullscreenPush {
    ivec2 inputs;
    uint mode;
    uint frameNumber;
    vec4 params[5];
} fp;

vec4 sampleInput(int index, vec2 uv) {
    if (index < 0) return vec4(0.0);
    return textureLod(sampler2D(bindlessTextures[nonuniformEXT(index)], bindlessSamplers[1]), uv, 0.0);
}
