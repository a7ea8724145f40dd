// Play-mode checks: physics, navigation, AI, streaming and scripts.
#include "autotest/AutotestChecks.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "autotest/Autotest.h"
#include "core/CollisionLayers.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "navigation/Navigation.h"
#include "physics/Physics.h"
#include "render/CameraView.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"
#include "script/ScriptSystem.h"

namespace zv::autotest {

namespace {

// Builds a small test world inside a play session and measures it after the simulation has run.
// playSetup creates the bodies, car, chain, ragdoll, script, guard and streaming volume, and keeps
// their entities in Autotest. streamingNear and streamingAway then test the volume on both sides
// of its distances, and playResults reads the rest about 120 calls after the setup before it stops
// play. The groups stand far apart so that they don't disturb each other. navigation runs much
// later and uses none of these entities.
constexpr const char* kStreamAsset = "autotest_stream.zvscene";
constexpr const char* kStreamedName = "Objet streamé (essai)";
constexpr const char* kScriptAsset = "scripts/tourne.lua";
// The physics puts every ragdoll part on layer 7: the debris takes a layer
// of its own, so that turning it away from the ground leaves the ragdoll on it.
constexpr unsigned kRagdollLayer = 7;
constexpr unsigned kDebrisLayer = 8;
constexpr float kAspect = 16.0f / 9.0f;

// The fixed 16:9 ratio only serves to ask for a view; the position is all that is used, to place
// the streaming volume relative to the camera.
Vec3 cameraPosition(Engine& engine) { return engine.cameraView(kAspect).position; }

// Creates an entity with a rigid body but no collider, which the caller adds to suit the shape.
// Type 0 is used for the ground and the track, type 1 for the bodies that have to move.
Entity body(World& world, const char* name, Vec3 position, Vec3 scale, uint8_t type, float mass) {
    const Entity e = world.create(name, position, Quat{}, scale);
    RigidBodyComponent& rb = world.add<RigidBodyComponent>(e);
    rb.type = type;
    rb.mass = mass;
    return e;
}

// Returns the new component so that a caller can adjust it further, as playSetup does for the
// ball.
ColliderComponent& sphereCollider(World& world, Entity e, float radius) {
    ColliderComponent& c = world.add<ColliderComponent>(e);
    c.shape = 1;
    c.radius = radius;
    c.halfHeight = 0.5f;
    return c;
}

// Reads the stored position, which suits the bodies created here without a parent. Bones are
// measured through worldMatrix instead. The entity must be alive and have a transform.
float height(World& world, Entity e) { return world.get<TransformComponent>(e).position.y; }

// The highest bone of the animator's skins, by world height; ties keep the first.
void findTopBone(Autotest& t, World& world, const AnimatorComponent& animator) {
    // Starts below any real height, so the first live bone wins. Without a model or a live bone,
    // topBone keeps its earlier value.
    t.topBoneHeight = -1e9f;
    if (!animator.model) return;
    for (const ModelSkin& skin : animator.model->skins)
        for (int32_t joint : skin.joints) {
            // Joints are indices into the animator's node list; a negative one or one past the end
            // is skipped rather than read out of bounds.
            if (joint < 0 || size_t(joint) >= animator.nodes.size()) continue;
            const Entity bone = animator.nodes[size_t(joint)];
            if (!world.alive(bone)) continue;
            const float y = world.worldMatrix(bone).translation().y;
            if (y > t.topBoneHeight) {
                t.topBoneHeight = y;
                t.topBone = bone;
            }
        }
}

// Writes the streamed piece: one entity saved and destroyed at once, so the
// volume is the only way it can come back. A file that cannot be written
// leaves the volume nothing to load, which its check reports.
void writeStreamFile(Engine& engine, const std::filesystem::path& file) {
    const Entity piece = engine.world.create(kStreamedName);
    // Serialized while the entity still exists. Destroying it next matters as much: left alive, it
    // would be found by name even if the volume loaded nothing.
    const nlohmann::json document = serial::saveEntities(engine, {piece});
    engine.world.destroy(piece);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Compact UTF-8 on one line. The replace handler substitutes invalid bytes, where the default
    // handler would throw.
    out << document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::filesystem::path streamPath(Engine& engine) {
    // An empty path means there is no asset manager; playSetup then makes no volume.
    return engine.assets ? engine.assets->resolvePath(kStreamAsset) : std::filesystem::path();
}

// A streaming check without its volume: the project's own file kept it from being made.
void checkWithoutVolume(Autotest& t, Engine& engine, const char* name) {
    const std::filesystem::path file = streamPath(engine);
    // Fails in both cases but tells them apart: either the scratch name was already taken by a
    // project file, or the volume is missing for another reason.
    t.check(name, false,
            t.scratchFree(file) ? std::string("pas de volume") : fmt::format("fichier existant : {}", file.string()));
}

}  // namespace

void playSetup(Autotest& t, Engine& engine) {
    World& world = engine.world;
    // Counted before play starts and before anything is created, so it is the number that stopping
    // play must bring back. Counting later would include the test's own entities.
    t.playEntityCount = world.entityCount();
    engine.startPlay(false);

    // Centred at y = -0.5 with a height of 1, the slab has its top at y = 0 and its underside at y
    // = -1. The heights expected in playResults rest on these two numbers.
    const Entity ground = body(world, "Sol physique (essai)", {30, -0.5f, 30}, {40, 1, 40}, 0, 0);
    world.add<ColliderComponent>(ground);

    // Dropped from y = 6 with a radius of 0.5, the ball must come to rest with its centre at y =
    // 0.5.
    t.ball = body(world, "Balle (essai)", {30, 6, 30}, {1, 1, 1}, 1, 0);
    world.add<MeshRendererComponent>(t.ball, MeshRendererComponent{engine.primitiveMeshes[1], engine.defaultMaterial,
                                                                   true, true});
    ColliderComponent& ballShape = sphereCollider(world, t.ball, 0.5f);
    ballShape.halfExtents = {0, 0, 0};
    ballShape.offset = {0, 0, 0};

    t.character = world.create("Personnage (essai)", {34, 3, 30});
    world.add<CharacterControllerComponent>(t.character);

    // A second slab far from the first. It spans z = 170 to 230, so the car starting at z = 190
    // has about 40 m of track ahead of it.
    const Entity track = body(world, "Piste (essai)", {200, -0.5f, 200}, {60, 1, 60}, 0, 0);
    world.add<ColliderComponent>(track);

    t.car = body(world, "Voiture (essai)", {200, 1, 190}, {1, 1, 1}, 1, 1200);
    world.add<ColliderComponent>(t.car).halfExtents = {0.9f, 0.3f, 2.0f};
    // Full throttle is set once and nothing here steers or brakes, so the car should simply gain
    // z.
    world.add<VehicleComponent>(t.car).throttle = 1;

    Entity previous = Entity::kNone;
    for (int i = 0; i < 4; ++i) {
        // The links start at y = 6, 5.4, 4.8 and 4.2. With an anchor 0.3 above its centre, a link
        // is joined halfway to the one before: for the last, 4.2 + 0.3 = 4.5, midway between 4.8
        // and 4.2.
        const Entity link = body(world, "Maillon (essai)", {44, 6 - 0.6f * float(i), 44}, {1, 1, 1}, 1, 2);
        sphereCollider(world, link, 0.2f);
        JointComponent& joint = world.add<JointComponent>(link);
        joint.type = 4;
        // The first link gets no target, so the chain hangs only if a joint without one holds to a
        // fixed point. The others hold to the link created just before.
        joint.target = previous;
        joint.anchor = {0, 0.3f, 0};
        previous = link;
    }
    t.chainEnd = previous;

    t.debris = body(world, "Débris (essai)", {26, 3, 26}, {1, 1, 1}, 1, 0);
    world.get<RigidBodyComponent>(t.debris).layer = kDebrisLayer;
    sphereCollider(world, t.debris, 0.3f);
    // This table is shared by the whole engine, not owned by the play session. playResults turns
    // the pair back on after measuring the debris.
    collisionLayers().setCollides(kDebrisLayer, 0, false);

    if (world.alive(t.cesiumMan) && world.has<AnimatorComponent>(t.cesiumMan)) {
        // The height is taken before the ragdoll is added, while the animated pose still holds.
        // Taken afterwards, it would no longer be the reference for the fall.
        findTopBone(t, world, world.get<AnimatorComponent>(t.cesiumMan));
        world.add<RagdollComponent>(t.cesiumMan).active = true;
    }

    std::error_code ec;
    // The script check is optional: without assets or without the file, scriptEntity stays kNone
    // and playResults leaves both script checks out.
    if (engine.assets && std::filesystem::is_regular_file(engine.assets->resolvePath(kScriptAsset), ec)) {
        t.scriptEntity = world.create("Script (essai)", {36, 1, 30});
        world.add<ScriptComponent>(t.scriptEntity).path = kScriptAsset;
    }

    t.guard = world.create("Garde (essai)", {320, 0, 320});
    world.add<AiBrainComponent>(t.guard).run = 4.0f;
    // 320 - 308 = 12 m from the guard along z, the distance kept in startDistance for the pursuit
    // check.
    t.target = world.create("Cible (essai)", {320, 0, 308});
    world.add<AiTargetComponent>(t.target);
    t.startDistance = 12.0f;

    // A file of that name that was there before the run is the project's: no
    // volume then, since it would bring the project's content into the world.
    const std::filesystem::path file = streamPath(engine);
    if (file.empty() || !t.scratchFree(file)) return;
    writeStreamFile(engine, file);
    // Ten metres from the camera, well inside the load distance of 40, so the piece should stream
    // in without the camera moving.
    t.streamingVolume = world.create("Streaming (essai)", cameraPosition(engine) + Vec3{0, 0, -10});
    StreamingVolumeComponent& volume = world.add<StreamingVolumeComponent>(t.streamingVolume);
    volume.scene = kStreamAsset;
    volume.load = 40;
    // Larger than the load distance, so a camera hovering around 40 m does not make the zone load
    // and unload in turn.
    volume.unload = 60;
}

void streamingNear(Autotest& t, Engine& engine) {
    constexpr const char* kName = "streaming : zone chargée à l'approche";
    World& world = engine.world;
    if (!world.alive(t.streamingVolume)) {
        checkWithoutVolume(t, engine, kName);
        return;
    }
    const Entity found = world.find(kStreamedName);
    const StreamingVolumeComponent& volume = world.get<StreamingVolumeComponent>(t.streamingVolume);
    // Both sides must agree: the volume says it is loaded, and the entity from the file is really
    // in the world.
    t.check(kName, volume.loaded && found != Entity::kNone, fmt::format("{} racine(s)", volume.entities.size()));
    // Puts the volume 500 m from the camera, far past the unload distance of 60. It is moved only
    // after the check, and streamingAway looks at the result 28 calls later.
    world.get<TransformComponent>(t.streamingVolume).position = cameraPosition(engine) + Vec3{0, 0, -500};
}

void streamingAway(Autotest& t, Engine& engine) {
    constexpr const char* kName = "streaming : déchargée en s'éloignant";
    World& world = engine.world;
    if (!world.alive(t.streamingVolume)) {
        checkWithoutVolume(t, engine, kName);
        return;
    }
    const bool loaded = world.get<StreamingVolumeComponent>(t.streamingVolume).loaded;
    t.check(kName, !loaded && world.find(kStreamedName) == Entity::kNone);
    // The volume goes before its file, so nothing is left that could ask for the piece again.
    world.destroy(t.streamingVolume);
    std::error_code ec;
    std::filesystem::remove(streamPath(engine), ec);
}

void playResults(Autotest& t, Engine& engine) {
    World& world = engine.world;
    Physics& physics = *engine.physics;

    const float ballY = height(world, t.ball);
    // The tolerance of 0.1 m around the radius rejects a ball still falling as well as one that
    // sank into the slab.
    t.check("physique : la balle tombe et se pose", std::fabs(ballY - 0.5f) < 0.1f, fmt::format("y = {:.3f} m", ballY));

    const float characterY = height(world, t.character);
    const bool grounded = world.get<CharacterControllerComponent>(t.character).onGround;
    // The expected height is 0, not half a body: the character's position is taken at its feet, on
    // the slab's top.
    t.check("physique : personnage au sol", grounded && std::fabs(characterY) < 0.1f,
            fmt::format("y = {:.3f} m", characterY));

    RaycastHit hit;
    // Straight down from y = 10 with a 50 m reach, the ray crosses the ball before the ground.
    // With the ball at rest its top is at y = 1, so the distance should be near 9 m. The mask lets
    // layers 0 to 15 through.
    const bool rayHit = physics.raycast({30, 10, 30}, {0, -1, 0}, 50, hit, Entity::kNone, 0xFFFF);
    t.check("physique : lancer de rayon", rayHit && hit.entity == t.ball,
            fmt::format("distance {:.2f} m", hit.distance));

    // contactsSeen gathers what update saw from call 51 to 169, so a contact that lasted only a
    // moment counts even if the list is empty now.
    t.check("physique : contacts signalés", t.contactsSeen || !physics.contacts.empty());

    if (world.alive(t.guard)) {
        const AiBrainComponent& brain = world.get<AiBrainComponent>(t.guard);
        const float d = length(world.get<TransformComponent>(t.guard).position -
                               world.get<TransformComponent>(t.target).position);
        // Seeing something is not enough: the brain must hold the very target created in
        // playSetup. The distance must also have dropped by more than 2 m, from 12 to under 10.
        const bool sees = brain.seesTarget && world.alive(brain.target) && brain.target == t.target;
        t.check("IA : voit la cible et la poursuit", sees && d < t.startDistance - 2,
                fmt::format("{} · {:.1f} m de la cible (départ {:.0f} m)", brain.state, d, t.startDistance));
    }

    const TransformComponent& carPose = world.get<TransformComponent>(t.car);
    const VehicleComponent& car = world.get<VehicleComponent>(t.car);
    const Vec3 p = carPose.position;
    const Quat q = carPose.rotation;
    // From z = 190, passing 191 proves real movement, while speed, engine turns and four grounded
    // wheels rule out a car that merely slid or tumbled there.
    t.check("physique : la voiture roule", p.z > 191 && car.speed > 2 && car.rpm > 0 && car.wheelsOnGround == 4,
            fmt::format("({:.2f}, {:.2f}, {:.2f}) m, {:.1f} km/h, {:.0f} tr/min, rapport {}, {} roues au sol, "
                        "rot {:.2f} {:.2f} {:.2f} {:.2f}",
                        p.x, p.y, p.z, car.speed, car.rpm, car.gear, car.wheelsOnGround, q.x, q.y, q.z, q.w));

    const float chainY = height(world, t.chainEnd);
    // The last link started at 4.2 and may sag or swing. Had the chain come loose, it would lie on
    // the slab near y = 0, far below 2.5. The handle shows that the joint really exists in the
    // physics.
    t.check("physique : chaîne (rotules)",
            chainY > 2.5f && chainY < 5 && world.get<JointComponent>(t.chainEnd).constraint != kNoHandle,
            fmt::format("bout à y = {:.2f} m", chainY));

    const float debrisY = height(world, t.debris);
    // Below y = -1 the debris has passed the slab's underside, not just sunk into its top.
    t.check("physique : couches de collision", debrisY < -1,
            fmt::format("débris à y = {:.2f} m (traverse le sol)", debrisY));
    collisionLayers().setCollides(kDebrisLayer, 0, true);

    if (world.alive(t.cesiumMan) && world.has<RagdollComponent>(t.cesiumMan)) {
        // Falls back to the origin when the bone is gone, so the lines below still have a point to
        // measure.
        const Vec3 top = world.alive(t.topBone) ? world.worldMatrix(t.topBone).translation() : Vec3{};
        const float h = top.y;
        const AnimatorComponent* animator = world.tryGet<AnimatorComponent>(t.cesiumMan);
        const bool animating = animator && animator->enabled;
        const size_t bones = animator ? animator->nodes.size() : 0;
        const size_t skins = animator && animator->model ? animator->model->skins.size() : 0;
        const uint32_t handle = world.get<RagdollComponent>(t.cesiumMan).ragdoll;
        // A ragdoll that fell through everything also ends lower: it must
        // lie on what is under it, seen past its own parts.
        RaycastHit ground;
        // The ray starts 1 m above the bone's old height, over the bone's present x and z.
        // Clearing bit 7 turns the mask into 0xFF7F, so the ragdoll's own parts can't pass for the
        // ground under it.
        const bool resting = physics.raycast({top.x, t.topBoneHeight + 1, top.z}, {0, -1, 0}, 100, ground,
                                              Entity::kNone, 0xFFFF & ~(1 << kRagdollLayer)) &&
                              h > ground.point.y;
        // Three things together: the animation no longer drives the bones, the top bone fell by
        // more than 0.2 m, and it lies above whatever surface the ray found.
        t.check("physique : poupée de chiffon", !animating && h < t.topBoneHeight - 0.2f && resting,
                fmt::format("os : {:.2f} → {:.2f} m, animation {}, {} os, {} squelettes, poignée {}, {}",
                            t.topBoneHeight, h, animating ? "active" : "coupée", bones, skins, handle,
                            ground.entity != Entity::kNone ? fmt::format("sol à {:.2f} m", ground.point.y)
                                                           : std::string("pas de sol dessous")));
    }

    if (t.scriptEntity != Entity::kNone) {
        ScriptSystem& scripts = *engine.scripts;
        // This is the quaternion's y component, not an angle. For a turn about the vertical axis
        // it is the sine of half the angle, so the 0.1 threshold is roughly 11.5 degrees.
        const float turn =
            world.alive(t.scriptEntity) ? world.get<TransformComponent>(t.scriptEntity).rotation.y : 0.0f;
        t.check("script Lua (tourne.lua)", std::fabs(turn) > 0.1f && scripts.lastError().empty(),
                fmt::format("{} instance(s), rotation y = {:.2f} {}", scripts.instances().size(), turn,
                            scripts.lastError()));
        const std::string error = scripts.runCode(
            "local x = zv.find('Script (essai)') assert(x, 'introuvable') zv.translate(x, 0, 1, 0)");
        const float raised = world.alive(t.scriptEntity) ? height(world, t.scriptEntity) : 0.0f;
        // The entity was created at y = 1 and the chunk lifts it by 1, so 2 is expected. A missing
        // entity reads as 0 and fails.
        t.check("script Lua : API zv", error.empty() && std::fabs(raised - 2) < 0.001f, error);
    }

    // Only the editor keeps a snapshot to come back to; a game plays from launch.
    const bool snapshot = engine.editor && engine.editor->editorMode;
    // Every measurement above needs the live play world, so stopping comes last. What the editor
    // can restore was noted before this call.
    engine.stopPlay();
    if (!snapshot) {
        t.skip("lecture → arrêt : scène rétablie", "sans éditeur");
        return;
    }
    const uint32_t live = world.entityCount();
    // The count must match the one from before play, and the ball must be gone. The second test
    // catches a world whose total happens to be right while test bodies remain.
    t.check("lecture → arrêt : scène rétablie", live == t.playEntityCount && !world.alive(t.ball),
            fmt::format("{} entités", live));
}

// Bakes the navigation mesh from the world as it stands at this call, then asks for a path from
// the origin to (6, 0, 6).
void navigation(Autotest& t, Engine& engine) {
    std::vector<Vec3> points;
    const bool baked = engine.navigation->bake(engine.world);
    // The path is asked for only when the bake succeeded; after a failed bake the points stay
    // empty and the log says 0.
    const bool found = baked && engine.navigation->findPath({0, 0, 0}, {6, 0, 6}, points);
    t.check("navmesh : calcul et chemin", baked && found && !points.empty(),
            fmt::format("{} points", baked ? points.size() : size_t{0}));
}

}  // namespace zv::autotest
