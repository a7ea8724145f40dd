/*
 * Keeps the process-wide list of component codecs through which scene and prefab files are written
 * and read. The first call to registeredComponents or addCodec fills it by way of ensureRegistry,
 * built-in types first and gameplay types after them. The order of the list matters, as a load
 * reads the components of an entity in that order.
 */
#include "scene/Registry.h"

#include "scene/Codecs.h"

namespace zv::serial {

namespace {

bool g_populated = false;

// Model stands before Animator, so saved animator values are read after the model has made its own
// animator. Moving an entry changes when it is read relative to the others.
void registerBuiltins() {
    registerComponent<TransformComponent>("Transform", writeTransform, readTransform);
    registerComponent<MeshRendererComponent>("MeshRenderer", writeMeshRenderer, readMeshRenderer);
    registerComponent<PointLightComponent>("PointLight", writePointLight, readPointLight);
    registerComponent<ReverbZoneComponent>("ReverbZone", writeReverbZone, readReverbZone);
    registerComponent<JointComponent>("Joint", writeJoint, readJoint);
    registerComponent<VehicleComponent>("Vehicle", writeVehicle, readVehicle);
    registerComponent<RagdollComponent>("Ragdoll", writeRagdoll, readRagdoll);
    registerComponent<DecalComponent>("Decal", writeDecal, readDecal);
    registerComponent<UiWorldComponent>("UiWorld", writeUiWorld, readUiWorld);
    registerComponent<UiScreenComponent>("UiScreen", writeUiScreen, readUiScreen);
    registerComponent<ReflectionProbeComponent>("ReflectionProbe", writeReflectionProbe, readReflectionProbe);
    registerComponent<CameraComponent>("Camera", writeCamera, readCamera);
    // The model read builds the node entities (and the animator) itself.
    addCodec({"Model", [](World& w, Entity e) { return w.has<ModelComponent>(e); }, writeModel, readModel,
              [](World& w, Entity e) { w.remove<ModelComponent>(e); }});
    addCodec({"Animator", [](World& w, Entity e) { return w.has<AnimatorComponent>(e); }, writeAnimator,
              readAnimator, [](World& w, Entity e) { w.remove<AnimatorComponent>(e); }});
    registerComponent<ParticleEmitterComponent>("ParticleEmitter", writeParticleEmitter, readParticleEmitter);
    registerComponent<RigidBodyComponent>("RigidBody", writeRigidBody, readRigidBody);
    registerComponent<ColliderComponent>("Collider", writeCollider, readCollider);
    registerComponent<CharacterControllerComponent>("CharacterController", writeCharacterController,
                                                    readCharacterController);
    registerComponent<ScriptComponent>("Script", writeScript, readScript);
    registerComponent<AudioSourceComponent>("AudioSource", writeAudioSource, readAudioSource);
    registerComponent<NavAgentComponent>("NavAgent", writeNavAgent, readNavAgent);
    registerComponent<NetworkComponent>("Network", writeNetwork, readNetwork);
    registerComponent<TerrainComponent>("Terrain", writeTerrain, readTerrain);
    registerComponent<PrefabComponent>("Prefab", writePrefab, readPrefab);
    registerComponent<CinematicComponent>("Cinematic", writeCinematic, readCinematic);
}

}  // namespace

// A local static exists from the first call on, so a registration during static initialization
// finds a constructed vector.
std::vector<ComponentCodec>& registry() {
    static std::vector<ComponentCodec> entries;
    return entries;
}

void ensureRegistry() {
    if (g_populated) return;
    g_populated = true;  // before registering: the registrations below come back through addCodec
    registerBuiltins();
    registerGameplayComponents();
}

std::vector<ComponentCodec>& registeredComponents() {
    ensureRegistry();
    return registry();
}

void addCodec(ComponentCodec codec) {
    // The built-in entries must come first: a codec added from outside then replaces the one of
    // its name. The other way round, the built-in registration would run later and overwrite it.
    ensureRegistry();
    for (ComponentCodec& entry : registry()) {
        if (entry.name == codec.name) {
            // The entry keeps its place, and with it its turn in the read order.
            entry = std::move(codec);
            return;
        }
    }
    // Appending can reallocate the vector, so references to entries taken earlier do not survive
    // it.
    registry().push_back(std::move(codec));
}

}  // namespace zv::serial

namespace zv {

void registerGameplayComponents() {
    serial::registerComponent<AiTargetComponent>("AiTarget", serial::writeAiTarget, serial::readAiTarget);
    serial::registerComponent<AiBrainComponent>("AiBrain", serial::writeAiBrain, serial::readAiBrain);
    serial::registerComponent<StreamingVolumeComponent>("StreamingVolume", serial::writeStreamingVolume,
                                                        serial::readStreamingVolume);
}

}  // namespace zv
