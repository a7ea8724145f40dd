#version 460
#extension GL_GOOGLE_include_directive : require
#include "Bindless.glsl"

layout(push_constant) uniform Push {
    int vertexBuffer;
    int texture;
} pc;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 colour;

void main() {
    colour = texture(sampler2D(bindlessTextures[pc.texture], bindlessSamplers[2]), uv);
}
