/*
 * Pins the default field values of the ECS components with a table of small checks, one row per
 * component type. A single test walks the table, makes a new entity for each row in one shared
 * World and hands both to the row's function, which adds the component and compares its fields
 * with literals. Nothing enumerates the component types, so a new type is covered only once a row
 * is written for it, and a default changed on purpose has to be changed here too.
 */
#include <functional>

#include <gtest/gtest.h>

#include "ecs/Components.h"
#include "ecs/World.h"

namespace zv {
namespace {

struct DefaultsCase {
    // Only a label for failure messages; the component type itself is fixed inside the check.
    const char* type;
    // Each lambda has a type of its own; std::function lets them share one array.
    std::function<void(World&, Entity)> check;
};

// Both arguments are converted to float and compared within 4 units in the last place, so integer
// literals such as 20 and computed values such as radians(20) can be passed as they are.
#define FEQ(a, b) EXPECT_FLOAT_EQ(a, b)

const DefaultsCase kCases[] = {
    {"Transform", [](World& w, Entity e) {
         // World::create already gives an entity its transform, so this add takes the reset path
         // rather than inserting a first record.
         auto& c = w.add<TransformComponent>(e);
         EXPECT_EQ(c.position, Vec3(0, 0, 0));
         // Components are in x, y, z, w order, so this is the identity rotation; an all-zero
         // quaternion would fail.
         EXPECT_EQ(c.rotation, Quat(0, 0, 0, 1));
         EXPECT_EQ(c.scale, Vec3(1, 1, 1));
         EXPECT_EQ(c.parent, Entity::kNone);
     }},
    {"WorldTransform", [](World& w, Entity e) {
         auto& c = w.add<WorldTransformComponent>(e);
         EXPECT_EQ(c.world, Mat4{});
         // All 64 bits set, the largest value the type holds, so a record whose epoch was merely
         // zeroed fails here.
         EXPECT_EQ(c.epoch, ~uint64_t(0));
     }},
    {"Name", [](World& w, Entity e) {
         auto& c = w.add<NameComponent>(e);
         EXPECT_TRUE(c.name.empty());
         EXPECT_EQ(c.uid, 0u);
     }},
    {"MeshRenderer", [](World& w, Entity e) {
         auto& c = w.add<MeshRendererComponent>(e);
         // Inside EXPECT_FALSE the || demands that both handles are invalid; a failure does not
         // tell which one was set.
         EXPECT_FALSE(c.mesh.isValid() || c.material.isValid());
         EXPECT_EQ(c.mesh.value(), 0u);
         EXPECT_TRUE(c.castShadows && c.visible);
     }},
    {"PointLight", [](World& w, Entity e) {
         auto& old = w.add<PointLightComponent>(e);
         // Two fields are moved off their defaults first. If the second add handed back the old
         // record untouched, the color check would see blue and the spot check would see true.
         old.color = {0, 0, 1};
         old.spot = true;
         auto& c = w.add<PointLightComponent>(e);  // adding again resets
         EXPECT_EQ(c.color, Vec3(1.0f, 0.85f, 0.7f));
         FEQ(c.intensity, 20);
         FEQ(c.radius, 12);
         EXPECT_FALSE(c.shadows || c.spot);
         FEQ(c.spotInner, radians(20));
         // The cone angles are stored in radians, about 0.35 and 0.56, with the inner one the
         // smaller.
         FEQ(c.spotOuter, radians(32));
     }},
    {"ReverbZone", [](World& w, Entity e) {
         auto& c = w.add<ReverbZoneComponent>(e);
         FEQ(c.radius, 10); FEQ(c.blend, 3); FEQ(c.roomSize, 0.75f); FEQ(c.damping, 0.4f); FEQ(c.wet, 0.35f);
         FEQ(c.lowpass, 0);
     }},
    {"Joint", [](World& w, Entity e) {
         auto& c = w.add<JointComponent>(e);
         EXPECT_EQ(c.type, 1);
         EXPECT_EQ(c.target, Entity::kNone);
         EXPECT_EQ(c.axis, Vec3(0, 1, 0));
         // The range and motor numbers have usable defaults although limits and motor both start
         // switched off.
         FEQ(c.min, -1); FEQ(c.max, 1); FEQ(c.breakForce, 0); FEQ(c.motorSpeed, 1); FEQ(c.motorForce, 500);
         EXPECT_FALSE(c.limits || c.motor || c.broken);
         EXPECT_EQ(c.constraint, kNoHandle);
     }},
    {"Vehicle", [](World& w, Entity e) {
         auto& c = w.add<VehicleComponent>(e);
         FEQ(c.wheelRadius, 0.36f); FEQ(c.wheelWidth, 0.25f); FEQ(c.halfTrack, 0.8f); FEQ(c.frontZ, 1.3f);
         FEQ(c.rearZ, -1.25f); FEQ(c.wheelY, -0.2f); FEQ(c.suspensionMin, 0.05f); FEQ(c.suspensionMax, 0.35f);
         FEQ(c.suspensionFrequency, 1.6f); FEQ(c.suspensionDamping, 0.5f); FEQ(c.engineTorque, 450);
         FEQ(c.maxRpm, 6500); FEQ(c.brakeTorque, 1800); FEQ(c.handBrakeTorque, 4000); FEQ(c.maxSteer, radians(32));
         FEQ(c.antiRoll, 1000);
         // Looping over the array checks every wheel slot, whatever its length.
         for (Entity wheel : c.wheels) EXPECT_EQ(wheel, Entity::kNone);
         EXPECT_EQ(c.gear, 0);
         EXPECT_EQ(c.vehicle, kNoHandle);
     }},
    {"Ragdoll", [](World& w, Entity e) {
         auto& c = w.add<RagdollComponent>(e);
         EXPECT_FALSE(c.active);
         FEQ(c.mass, 70); FEQ(c.boneRadius, 0.07f);
         EXPECT_EQ(c.ragdoll, kNoHandle);
     }},
    {"Decal", [](World& w, Entity e) {
         auto& c = w.add<DecalComponent>(e);
         FEQ(c.opacity, 1); FEQ(c.angleFade, 0.2f); FEQ(c.lifetime, 0); FEQ(c.age, 0);
     }},
    {"UiWorld", [](World& w, Entity e) {
         auto& c = w.add<UiWorldComponent>(e);
         EXPECT_EQ(c.offset, Vec3(0, 2.2f, 0));
         FEQ(c.scale, 1); FEQ(c.maxDistance, 40);
         EXPECT_FALSE(c.constantSize);
         EXPECT_TRUE(c.path.empty() && c.vars.empty());
     }},
    {"UiScreen", [](World& w, Entity e) { EXPECT_TRUE(w.add<UiScreenComponent>(e).path.empty()); }},
    {"ReflectionProbe", [](World& w, Entity e) {
         auto& c = w.add<ReflectionProbeComponent>(e);
         EXPECT_EQ(c.extents, Vec3(8, 4, 8));
         FEQ(c.intensity, 1); FEQ(c.blend, 1);
         EXPECT_FALSE(c.realtime);
         EXPECT_TRUE(c.needsCapture);
         // A zeroed slot would fail: -1 keeps a new probe apart from one at index 0.
         EXPECT_EQ(c.slot, -1);
     }},
    {"Camera", [](World& w, Entity e) {
         auto& c = w.add<CameraComponent>(e);
         // This fov is in radians, about 1.22, whereas CameraKey and AiBrainComponent below
         // default to the plain numbers 60 and 110. Mind the unit when copying between them.
         FEQ(c.fov, radians(70)); FEQ(c.near, 0.05f); FEQ(c.orthoHeight, 10); FEQ(c.far, 500);
         EXPECT_TRUE(c.primary);
         EXPECT_FALSE(c.orthographic);
     }},
    {"Model", [](World& w, Entity e) {
         auto& c = w.add<ModelComponent>(e);
         EXPECT_TRUE(c.path.empty() && !c.model && c.nodes.empty());
     }},
    {"SkinnedMesh", [](World& w, Entity e) {
         auto& c = w.add<SkinnedMeshComponent>(e);
         EXPECT_TRUE(c.joints.empty() && c.inverseBind.empty());
     }},
    {"Animator", [](World& w, Entity e) {
         auto& c = w.add<AnimatorComponent>(e);
         EXPECT_EQ(c.clip, 0);
         FEQ(c.speed, 1); FEQ(c.lookAtMaxAngle, 1.2f); FEQ(c.lookAtWeight, 0);
         EXPECT_TRUE(c.playing && c.enabled && c.loop);
         // The clip indices that start out unused are -1, because 0 is a real value here: clip
         // itself defaults to 0.
         EXPECT_EQ(c.fadeFromClip, -1);
         EXPECT_EQ(c.blendClip, -1);
         EXPECT_EQ(c.stateMachine.entry, 0);
         EXPECT_EQ(c.stateMachine.current, -1);
         EXPECT_TRUE(c.stateMachine.states.empty() && c.layers.empty() && c.imports.empty());
         EXPECT_FALSE(c.feet);
         EXPECT_EQ(c.rootMotion, 0);
         FEQ(c.lastEventTime, -1); FEQ(c.lastRootTime, -1);
         EXPECT_EQ(c.lastEventClip, -1);
         // Deliberately distinct from the -1 used by the other indices; neither 0 nor -1 passes.
         EXPECT_EQ(c.rootBoneIndex, -2);
         // The component's layer list starts empty, so the layer defaults need an object of their
         // own. A const object without an initializer compiles only if the type supplies its own
         // defaults.
         const AnimLayer layer;
         FEQ(layer.targetWeight, 1); FEQ(layer.fadeTime, 0.2f); FEQ(layer.speed, 1);
         EXPECT_EQ(layer.clipIndex, -1);
         // A string of exactly one byte with value 1, so an empty key does not match.
         EXPECT_EQ(layer.maskKey, std::string(1, '\x01'));
     }},
    {"ParticleEmitter", [](World& w, Entity e) {
         auto& c = w.add<ParticleEmitterComponent>(e);
         FEQ(c.rate, 40); FEQ(c.lifetime, 1.2f); FEQ(c.lifetimeJitter, 0.3f); FEQ(c.spread, 0.35f);
         FEQ(c.speedJitter, 0.3f); FEQ(c.drag, 0.8f); FEQ(c.sizeStart, 0.35f); FEQ(c.sizeEnd, 0.08f);
         FEQ(c.alphaStart, 1); FEQ(c.alphaEnd, 0);
         EXPECT_EQ(c.velocity, Vec3(0, 1.5f, 0));
         EXPECT_EQ(c.emitBox, Vec3(0.1f, 0.05f, 0.1f));
         EXPECT_EQ(c.gravity, Vec3(0, 0.5f, 0));
         EXPECT_EQ(c.colorStart, Vec3(6.0f, 2.4f, 0.6f));
         EXPECT_EQ(c.colorEnd, Vec3(1.5f, 0.15f, 0.02f));
         EXPECT_TRUE(c.additive && c.emitting);
         EXPECT_EQ(c.maxParticles, 1000);
         // One fixed nonzero start value, the same for each new emitter and each run.
         EXPECT_EQ(c.rng, 0x9E3779B9u);
     }},
    {"Terrain", [](World& w, Entity e) {
         auto& c = w.add<TerrainComponent>(e);
         FEQ(c.size, 128); FEQ(c.roughness, 0.9f);
         EXPECT_EQ(c.resolution, 256);
         EXPECT_TRUE(c.heights.empty() && !c.loaded && !c.gpu);
         EXPECT_TRUE(c.rebuildAll && c.splatDirty && c.materialDirty);
         EXPECT_EQ(c.layers[0].color, Vec3(0.30f, 0.45f, 0.18f));
         EXPECT_EQ(c.layers[3].color, Vec3(0.92f, 0.94f, 0.97f));
         // Exact comparison is fine for 0.25, which a float holds without rounding.
         for (const auto& layer : c.layers) EXPECT_TRUE(layer.texture.empty() && layer.tiling == 0.25f);
         // A standalone layer has a different color from entries 0 and 3 of the component, so the
         // two sets of defaults are pinned separately.
         EXPECT_EQ(TerrainLayer{}.color, Vec3(0.35f, 0.5f, 0.2f));
     }},
    {"RigidBody", [](World& w, Entity e) {
         auto& c = w.add<RigidBodyComponent>(e);
         EXPECT_EQ(c.type, 1);
         FEQ(c.mass, 0); FEQ(c.friction, 0.5f); FEQ(c.restitution, 0.1f); FEQ(c.linearDamping, 0.05f);
         FEQ(c.angularDamping, 0.05f); FEQ(c.gravityFactor, 1);
         EXPECT_FALSE(c.continuous || c.sensor || c.lockRotation);
         EXPECT_EQ(c.layer, 0);
         EXPECT_EQ(c.body, kNoHandle);
     }},
    {"Collider", [](World& w, Entity e) {
         auto& c = w.add<ColliderComponent>(e);
         EXPECT_EQ(c.shape, 0);
         // Half sizes: 0.5 on each axis makes a box one unit wide.
         EXPECT_EQ(c.halfExtents, Vec3(0.5f, 0.5f, 0.5f));
         FEQ(c.radius, 0.5f); FEQ(c.halfHeight, 0.5f);
     }},
    {"CharacterController", [](World& w, Entity e) {
         auto& c = w.add<CharacterControllerComponent>(e);
         FEQ(c.height, 1.8f); FEQ(c.radius, 0.35f); FEQ(c.maxSlope, radians(50)); FEQ(c.jumpSpeed, 5);
         FEQ(c.stepHeight, 0.35f);
         // Differs from RigidBodyComponent, whose layer starts at 0.
         EXPECT_EQ(c.layer, 1);
         EXPECT_EQ(c.handle, kNoHandle);
     }},
    {"Script", [](World& w, Entity e) { EXPECT_TRUE(w.add<ScriptComponent>(e).path.empty()); }},
    {"AudioSource", [](World& w, Entity e) {
         auto& c = w.add<AudioSourceComponent>(e);
         FEQ(c.volume, 1); FEQ(c.pitch, 1); FEQ(c.minDistance, 1); FEQ(c.maxDistance, 60); FEQ(c.doppler, 1);
         EXPECT_TRUE(c.spatial && c.playOnStart && c.occlusion);
         EXPECT_FALSE(c.loop || c.started);
         EXPECT_EQ(c.category, 0);
         EXPECT_EQ(c.voice, kNoHandle);
     }},
    {"NavAgent", [](World& w, Entity e) {
         auto& c = w.add<NavAgentComponent>(e);
         FEQ(c.speed, 3.5f); FEQ(c.acceleration, 12); FEQ(c.radius, 0.4f); FEQ(c.height, 1.8f);
         FEQ(c.stopping, 0.25f); FEQ(c.turnSpeed, 540);
         EXPECT_TRUE(c.avoidOthers);
         EXPECT_EQ(c.crowdIndex, -1);
     }},
    {"Network", [](World& w, Entity e) {
         auto& c = w.add<NetworkComponent>(e);
         EXPECT_TRUE(c.syncTransform && c.interpolate);
         FEQ(c.relevance, 0); FEQ(c.maxSpeed, 0);
         EXPECT_EQ(c.netId, 0u);
         EXPECT_EQ(c.owner, 1u);
         // Far from any ordinary position, so the untouched value cannot be mistaken for the
         // origin, where new transforms start.
         EXPECT_EQ(c.lastSentPosition, Vec3(1e30f, 1e30f, 1e30f));
         EXPECT_EQ(c.acceptedPosition, Vec3(1e30f, 1e30f, 1e30f));
         EXPECT_EQ(c.lastSentRotation, Quat());
     }},
    {"Cinematic", [](World& w, Entity e) {
         auto& c = w.add<CinematicComponent>(e);
         EXPECT_TRUE(c.playOnStart && c.letterbox && c.skippable);
         EXPECT_FALSE(c.loop || c.playing || c.started || c.finished);
         EXPECT_EQ(c.onEnd, 0);
         const CameraKey key;
         FEQ(key.fov, 60);
         EXPECT_TRUE(key.easeIn && key.easeOut);
         FEQ(CinematicEvent{}.duration, 3);
     }},
    {"AiTarget", [](World& w, Entity e) {
         auto& c = w.add<AiTargetComponent>(e);
         // Differs from the default team of AiBrainComponent, so a default brain and a default
         // target are not on the same team.
         EXPECT_EQ(c.team, "joueurs");
         FEQ(c.visibility, 1);
     }},
    {"AiBrain", [](World& w, Entity e) {
         auto& c = w.add<AiBrainComponent>(e);
         EXPECT_EQ(c.team, "ennemis");
         FEQ(c.sight, 20); FEQ(c.fov, 110); FEQ(c.hearing, 10); FEQ(c.memory, 6); FEQ(c.eye, 1.6f);
         FEQ(c.attack, 1.8f); FEQ(c.run, 5.5f); FEQ(c.walk, 2.2f);
         EXPECT_TRUE(c.enabled);
         EXPECT_EQ(c.target, Entity::kNone);
         // Far in the past: at time 0 the gap is already 1e9, well beyond the memory of 6, while a
         // default of 0 would look recent.
         EXPECT_EQ(c.lastSeenTime, -1e9);
     }},
    {"StreamingVolume", [](World& w, Entity e) {
         auto& c = w.add<StreamingVolumeComponent>(e);
         // The thresholds differ by 30, so a distance of 130 lies beyond load but short of unload.
         FEQ(c.load, 120); FEQ(c.unload, 150);
         EXPECT_FALSE(c.startLoaded || c.loaded || c.pendingLoad);
     }},
    {"Prefab", [](World& w, Entity e) { EXPECT_TRUE(w.add<PrefabComponent>(e).path.empty()); }},
};

TEST(ComponentDefaults, EveryTypeStartsFromItsDefaults) {
    World w;
    for (const DefaultsCase& c : kCases) {
        // Failures are reported at lines inside the table; the trace adds the type name. The
        // checks are non-fatal, so one wrong default does not hide the later rows.
        SCOPED_TRACE(c.type);
        c.check(w, w.create());
    }
}

}  // namespace
}  // namespace zv
