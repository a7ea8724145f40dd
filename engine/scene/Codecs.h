/*
 * Declares pairs of functions that carry component settings to JSON and back. A writer fills the
 * object passed in as j, and the reader of the same name takes the settings from such an object
 * into the component. The model and animator pairs receive the world and an entity in place of a
 * component reference. The two halves of a pair share their key names and units, so a change to
 * one needs the same change in the other.
 */
#pragma once
// The typed JSON codec of each storable component type.

#include <nlohmann/json.hpp>

#include "ecs/Components.h"
#include "ecs/World.h"

namespace zv::serial {

using nlohmann::json;

void writeTransform(const TransformComponent& c, json& j);
void readTransform(TransformComponent& c, const json& j);
void writeMeshRenderer(const MeshRendererComponent& c, json& j);
void readMeshRenderer(MeshRendererComponent& c, const json& j);
void writePointLight(const PointLightComponent& c, json& j);
void readPointLight(PointLightComponent& c, const json& j);
void writeDecal(const DecalComponent& c, json& j);
void readDecal(DecalComponent& c, const json& j);
void writeReflectionProbe(const ReflectionProbeComponent& c, json& j);
void readReflectionProbe(ReflectionProbeComponent& c, const json& j);
void writeCamera(const CameraComponent& c, json& j);
void readCamera(CameraComponent& c, const json& j);
void writeParticleEmitter(const ParticleEmitterComponent& c, json& j);
void readParticleEmitter(ParticleEmitterComponent& c, const json& j);
void writeTerrain(const TerrainComponent& c, json& j);
void readTerrain(TerrainComponent& c, const json& j);
void writeModel(World& w, Entity e, json& j);
void readModel(World& w, Entity e, const json& j);
// Reading looks at the entity's ModelComponent and may add an AnimatorComponent, which a plain
// component reference would not allow. The model therefore has to be read before the animator.
void writeAnimator(World& w, Entity e, json& j);
void readAnimator(World& w, Entity e, const json& j);

// Body types and collider shapes are stored by name, joint types by number. Renumbering the joint
// types would change the meaning of scenes already saved.
void writeRigidBody(const RigidBodyComponent& c, json& j);
void readRigidBody(RigidBodyComponent& c, const json& j);
void writeCollider(const ColliderComponent& c, json& j);
void readCollider(ColliderComponent& c, const json& j);
void writeCharacterController(const CharacterControllerComponent& c, json& j);
void readCharacterController(CharacterControllerComponent& c, const json& j);
void writeJoint(const JointComponent& c, json& j);
void readJoint(JointComponent& c, const json& j);
void writeVehicle(const VehicleComponent& c, json& j);
void readVehicle(VehicleComponent& c, const json& j);
void writeRagdoll(const RagdollComponent& c, json& j);
void readRagdoll(RagdollComponent& c, const json& j);

// Readers differ in how they treat a component that already holds values: readReverbZone gives a
// fixed default for each key, while readScript passes none.
void writeAudioSource(const AudioSourceComponent& c, json& j);
void readAudioSource(AudioSourceComponent& c, const json& j);
void writeReverbZone(const ReverbZoneComponent& c, json& j);
void readReverbZone(ReverbZoneComponent& c, const json& j);
void writeNavAgent(const NavAgentComponent& c, json& j);
void readNavAgent(NavAgentComponent& c, const json& j);
void writeNetwork(const NetworkComponent& c, json& j);
void readNetwork(NetworkComponent& c, const json& j);
void writeScript(const ScriptComponent& c, json& j);
void readScript(ScriptComponent& c, const json& j);
void writeUiWorld(const UiWorldComponent& c, json& j);
void readUiWorld(UiWorldComponent& c, const json& j);
void writeUiScreen(const UiScreenComponent& c, json& j);
void readUiScreen(UiScreenComponent& c, const json& j);
void writePrefab(const PrefabComponent& c, json& j);
void readPrefab(PrefabComponent& c, const json& j);
void writeCinematic(const CinematicComponent& c, json& j);
void readCinematic(CinematicComponent& c, const json& j);

// A rotation [x, y, z, w] of minSize..maxSize numbers, made unit length;
// the identity for any other form or a zero length.
Quat readQuat(const json& array, size_t minSize, size_t maxSize);

// Only settings travel through these: readAiBrain also drops the runtime tree, so it cannot
// outlive the settings it belonged to.
void writeAiTarget(const AiTargetComponent& c, json& j);
void readAiTarget(AiTargetComponent& c, const json& j);
void writeAiBrain(const AiBrainComponent& c, json& j);
void readAiBrain(AiBrainComponent& c, const json& j);
void writeStreamingVolume(const StreamingVolumeComponent& c, json& j);
void readStreamingVolume(StreamingVolumeComponent& c, const json& j);

}  // namespace zv::serial
