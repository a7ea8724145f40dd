#version 460
// The editor's ground grid: a full-screen triangle, the plane found per pixel.
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "Fullscreen.glsl"

void main() { fullscreenVertex(0.0); }
