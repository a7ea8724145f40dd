#version 460
// The sky: a full-screen triangle at the far plane (reversed depth 0).
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "Fullscreen.glsl"

void main() { fullscreenVertex(0.0); }
