// One triangle covering the target; uv runs 0..1 with v growing downwards.
layout(location = 0) out vec2 outUv;

void fullscreenVertex(float depth) {
    vec2 p = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    outUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, depth, 1.0);
}
