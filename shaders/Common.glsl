// The records and the push constants of the mesh passes.
#extension GL_GOOGLE_include_directive : require
#include "Records.glsl"

layout(push_constant) uniform MeshPush {
    int frameConstants;
    int instances;
    int materials;
    uint firstInstance;
    uvec4 pass;
} pc;

#define FRAME FrameBuffers[pc.frameConstants].items[0]

