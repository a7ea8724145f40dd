// Where a mesh vertex stands in the world: the depth pre-pass and the scene
// pass both place vertices through this, so that their depths agree exactly.

// A placed vertex moved by its material: water's two crossing waves, or the
// wind swaying the parts above the model's origin, more the higher they are.
vec4 animateVertex(vec4 world, vec3 objectPosition, GpuMaterial material) {
    if ((material.flags & 4u) != 0u) {
        float height = uintBitsToFloat(material.parameters.x), scale = uintBitsToFloat(material.parameters.y);
        float speed = uintBitsToFloat(material.parameters.z);
        float t = FRAME.time * speed;
        vec2 q = world.xz * max(scale, 1e-3);
        world.y += height * (sin(q.x + t) + sin(q.y * 0.8 - t * 1.3)) * 0.5;
    } else if ((material.flags & 8u) != 0u) {
        float sway = uintBitsToFloat(material.parameters.x);
        float phase = FRAME.time * FRAME.wind.w + dot(world.xz, vec2(0.35, 0.27));
        world.xyz += FRAME.wind.xyz * sway * max(objectPosition.y, 0.0) * (0.6 + 0.4 * sin(phase));
    }
    return world;
}
