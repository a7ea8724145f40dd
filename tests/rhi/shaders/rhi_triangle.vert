#version 460
#extension GL_GOOGLE_include_directive : require
#include "Bindless.glsl"

ZV_STORAGE_BUFFER(vertexBuffers, vec4);

layout(push_constant) uniform Push {
    int vertexBuffer;
    int texture;
} pc;

layout(location = 0) out vec2 uv;

void main() {
    vec4 p = vertexBuffers[pc.vertexBuffer].items[gl_VertexIndex];
    uv = p.zw;
    gl_Position = vec4(p.xy, 0.0, 1.0);
}
