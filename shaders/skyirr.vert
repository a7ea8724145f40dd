#version 460
#extension GL_GOOGLE_include_directive : require
#include "Fullscreen.glsl"

void main() { fullscreenVertex(0.0); }
