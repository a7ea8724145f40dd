#pragma once
// Components drawn by the renderer. Angles in radians.

#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "ecs/Handles.h"

namespace zv {

struct MeshRendererComponent {
    MeshHandle mesh;          // drawn at the entity's world transform
    MaterialHandle material;
    bool castShadows = true;
    bool visible = true;
};

struct PointLightComponent {
    Vec3 color{1.0f, 0.85f, 0.7f};  // linear
    float intensity = 20.0f;
    float radius = 12.0f;           // range
    bool shadows = false;
    bool spot = false;
    float spotInner = 0.34906584f;  // 20°, sharp cone
    float spotOuter = 0.55850536f;  // 32°, soft cone; kept >= spotInner by the editor
};

struct ReflectionProbeComponent {
    Vec3 extents{8, 4, 8};
    float intensity = 1.0f;
    float blend = 1.0f;
    bool realtime = false;      // recaptured continually rather than once
    bool needsCapture = true;   // run time
    int32_t slot = -1;          // run time: renderer probe slot, -1 none
};

struct CameraComponent {
    float fov = 1.2217305f;  // 70°, vertical
    float near = 0.05f;
    bool primary = true;     // the camera used for play
    bool orthographic = false;
    float orthoHeight = 10.0f;
    float far = 500.0f;      // orthographic only: the perspective projection has no far plane
};

struct DecalComponent {
    MaterialHandle material;
    float opacity = 1.0f;
    float angleFade = 0.2f;
    float lifetime = 0.0f;  // seconds until the entity is destroyed; 0 keeps it
    float age = 0.0f;       // run time
};

struct Particle {
    Vec3 position;  // world space
    Vec3 velocity;
    float age = 0.0f;
    float lifetime = 0.0f;
    float rotation = 0.0f;
    float spin = 0.0f;
};

struct ParticleEmitterComponent {
    float rate = 40.0f;  // per second
    float lifetime = 1.2f;
    float lifetimeJitter = 0.3f;
    Vec3 velocity{0, 1.5f, 0};
    float spread = 0.35f;
    float speedJitter = 0.3f;
    Vec3 emitBox{0.1f, 0.05f, 0.1f};
    Vec3 gravity{0, 0.5f, 0};
    float drag = 0.8f;
    float sizeStart = 0.35f;
    float sizeEnd = 0.08f;
    Vec3 colorStart{6.0f, 2.4f, 0.6f};  // linear, may exceed 1
    Vec3 colorEnd{1.5f, 0.15f, 0.02f};
    float alphaStart = 1.0f;
    float alphaEnd = 0.0f;
    bool additive = true;
    bool emitting = true;
    int32_t shape = 0;
    int32_t maxParticles = 1000;
    std::vector<Particle> particles;  // run time
    float spawnAccumulator = 0.0f;    // run time
    uint32_t pendingBurst = 0;        // run time
    uint32_t rng = 0x9E3779B9;        // run time: this value asks the update to seed from the entity id
};

}  // namespace zv
