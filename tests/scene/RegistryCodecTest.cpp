// The component registry and the codecs' rules: fallbacks, clamps, angle
// conventions, and values of the wrong type that must never throw.
#include <cmath>

#include "ecs/Components.h"
#include "scene/Codecs.h"
#include "scene/Context.h"
#include "scene/Registry.h"
#include "SceneTestSupport.h"

namespace zv {
namespace {

using nlohmann::json;
using test::SceneEngine;

class Registry : public SceneEngine {};

// The order is part of what is checked, since the tests below reach codecs by position: counting
// from 0, index 11 is "Camera" and 13 is "Animator". A type inserted in the middle would shift
// those numbers, so they must be changed together with this table.
const char* const kNames[] = {"Transform",  "MeshRenderer", "PointLight", "ReverbZone",      "Joint",
                              "Vehicle",    "Ragdoll",      "Decal",      "UiWorld",         "UiScreen",
                              "ReflectionProbe", "Camera",  "Model",      "Animator",        "ParticleEmitter",
                              "RigidBody",  "Collider",     "CharacterController", "Script", "AudioSource",
                              "NavAgent",   "Network",      "Terrain",    "Prefab",          "Cinematic",
                              "AiTarget",   "AiBrain",      "StreamingVolume"};

// The registry is one list shared by the whole process, which the address comparison confirms. The
// lower-case "camera" entry added at the end of this test stays in it, so the size is checked with
// "at least 28" and loops elsewhere stop at 28 instead of at the list's size.
TEST_F(Registry, HoldsTheStorableTypesInTheirFixedOrderAndReplacesByExactName) {
    auto& codecs = serial::registeredComponents();
    ASSERT_GE(codecs.size(), 28u);
    for (size_t i = 0; i < 28; ++i) EXPECT_EQ(codecs[i].name, kNames[i]) << i;
    EXPECT_EQ(&serial::registeredComponents(), &codecs);
    const size_t before = codecs.size();

    // Same name: replaced where it stands. Other case: a new entry at the end.
    serial::ComponentCodec saved = codecs[11];
    // A codec that can be told from the real one: its writer leaves a single "mine" member and its
    // reader does nothing. Registering it under "Camera" must overwrite slot 11 and leave the size
    // alone.
    serial::registerComponent<CameraComponent>(
        "Camera", [](const CameraComponent&, json& j) { j["mine"] = true; }, [](CameraComponent&, const json&) {});
    EXPECT_EQ(codecs.size(), before);
    World& w = engine().world;
    const Entity e = w.create("cam");
    w.add<CameraComponent>(e);
    json value;
    codecs[11].write(w, e, value);
    EXPECT_EQ(value, json({{"mine", true}}));
    // Puts the real Camera codec back through the same replace-by-name path. Without this step,
    // later tests in the same process would write cameras as {"mine": true} and read nothing back.
    serial::addCodec(std::move(saved));
    serial::registerComponent<CameraComponent>("camera", serial::writeCamera, serial::readCamera);
    EXPECT_EQ(codecs.size(), before + 1);
    EXPECT_EQ(codecs.back().name, "camera");
}

// Reading through a codec adds the component when the entity lacks it, then changes only the
// members present in the JSON. Animator is the exception: its codec reads into a component that is
// already there and does not add one.
TEST_F(Registry, ReadMergesIntoTheComponentAndAnimatorNeedsOne) {
    World& w = engine().world;
    const Entity e = w.create("e");
    auto& codecs = serial::registeredComponents();
    // A new entity starts with a Transform and nothing else, so this holds for entries beyond the
    // first 28 too.
    for (const auto& codec : codecs) EXPECT_EQ(codec.has(w, e), codec.name == "Transform") << codec.name;
    codecs[11].read(w, e, {{"near", 0.5}});
    ASSERT_TRUE(w.has<CameraComponent>(e));
    EXPECT_FLOAT_EQ(w.get<CameraComponent>(e).near, 0.5f);
    EXPECT_FLOAT_EQ(w.get<CameraComponent>(e).fov, CameraComponent{}.fov);
    // Set between two reads to show that the second one merges: its JSON names "primary" alone, so
    // a height of 3 must survive it. A reader that started again from a default component would
    // lose the value.
    w.get<CameraComponent>(e).orthoHeight = 3;
    codecs[11].read(w, e, {{"primary", false}});
    EXPECT_FLOAT_EQ(w.get<CameraComponent>(e).orthoHeight, 3.0f);

    codecs[13].read(w, e, {{"speed", 2.0}});  // "Animator" never creates the component
    EXPECT_FALSE(w.has<AnimatorComponent>(e));
    codecs[11].remove(w, e);
    // The second removal finds no component left and must do no harm.
    codecs[11].remove(w, e);
    EXPECT_FALSE(w.has<CameraComponent>(e));
}

class Codecs : public SceneEngine {};

// Calls a codec's reader directly, without registry or world. The start value is taken by copy, so
// the caller's object is untouched and the return value shows the result. With the default T{} a
// test sees the fallbacks for a new component; with an explicit start it sees which members are
// kept and which are reset.
template <typename T>
T readInto(void (*read)(T&, const json&), const json& value, T start = T{}) {
    read(start, value);
    return start;
}

TEST_F(Codecs, TransformAndLightForms) {
    // Every part differs from a default transform, so a kept value cannot be mistaken for a reset
    // one. The rotation is already of unit length (0.36 + 0.64 = 1), so leaving it alone gives
    // back exactly 0.6 and 0.8.
    const TransformComponent moved{{1, 2, 3}, {0, 0, 0.6f, 0.8f}, {2, 2, 2}, Entity::kNone};
    // Rotation and position fall back differently. A rotation of (0, 0, 0, 2) is normalised to (0,
    // 0, 0, 1), and one of zero length or of the wrong type becomes the identity instead of
    // keeping the current value. A position is taken whole or not at all: two numbers, or a text
    // among three, keep (1, 2, 3), while a fourth number is ignored.
    struct Case {
        json value;
        Vec3 position;
        Quat rotation;
    } cases[] = {
        {{{"rotation", {0, 0, 0, 2}}}, {1, 2, 3}, {0, 0, 0, 1}},
        {{{"rotation", {0, 0, 0, 0}}}, {1, 2, 3}, {0, 0, 0, 1}},
        {{{"rotation", "x"}}, {1, 2, 3}, {0, 0, 0, 1}},
        {{{"position", {1, 2}}}, {1, 2, 3}, {0, 0, 0.6f, 0.8f}},
        {{{"position", {4, 5, 6, 7}}}, {4, 5, 6}, {0, 0, 0.6f, 0.8f}},
        {{{"position", {4, "y", 6}}}, {1, 2, 3}, {0, 0, 0.6f, 0.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const TransformComponent t = readInto(serial::readTransform, c.value, moved);
        EXPECT_EQ(t.position.x, c.position.x);
        EXPECT_EQ(t.position.z, c.position.z);
        EXPECT_EQ(t.rotation.z, c.rotation.z);
        EXPECT_EQ(t.rotation.w, c.rotation.w);
    }

    // Options that are off are left out of the file instead of being written as false, so the
    // reader must treat a missing member as off.
    PointLightComponent light;
    json j;
    serial::writePointLight(light, j);
    EXPECT_FALSE(j.contains("spot"));
    EXPECT_FALSE(j.contains("shadows"));
    // "spot" holds exactly two angles, inner then outer. Three values do not make a spot: the
    // light starts with the flag on and ends with it off, its inner angle still at the default.
    light = readInto(serial::readPointLight, {{"spot", {10, 20, 30}}}, PointLightComponent{.spot = true});
    EXPECT_FALSE(light.spot);
    EXPECT_EQ(light.spotInner, PointLightComponent{}.spotInner);
    // Two values switch the spot on and are converted from degrees: 20 becomes about 0.349
    // radians.
    light = readInto(serial::readPointLight, {{"spot", {10, 20}}});
    EXPECT_TRUE(light.spot);
    EXPECT_NEAR(light.spotOuter, 20 * 0.017453292f, 1e-6f);
}

// Components hold radians and files hold degrees. Saving, loading and saving again must not drift,
// so the values that come back are compared with exact equality, while the degrees in the file are
// checked within a tolerance.
TEST_F(Codecs, AnglesAreDegreesInFilesAndComeBackBitExact) {
    CameraComponent camera;
    json j;
    serial::writeCamera(camera, j);
    EXPECT_NEAR(j["fov"].get<double>(), 70.0, 1e-4);
    EXPECT_FALSE(j.contains("far")) << "a perspective camera keeps its far distance out of the file";
    EXPECT_EQ(readInto(serial::readCamera, j).fov, camera.fov);

    // Some of these are round angles in degrees (0.87266463 is 50, 1.2217305 is 70, -1.0471976 is
    // -60). 3.1 and 0.001 are not, so the conversion cannot pass by relying on round numbers.
    for (const float radians : {0.87266463f, 0.55850536f, 1.2217305f, -1.0471976f, 3.1f, 1e-3f}) {
        CharacterControllerComponent c;
        c.maxSlope = radians;
        serial::writeCharacterController(c, j);
        EXPECT_EQ(readInto(serial::readCharacterController, j).maxSlope, radians);
    }
    VehicleComponent vehicle;
    serial::writeVehicle(vehicle, j);
    EXPECT_NEAR(j["maxSteer"].get<double>(), 32.0, 1e-4);
}

// Numbers out of range go to the nearest limit, and this must happen before they are narrowed to
// the field's type. Layers run from 0 to 15: 256 cut to one byte would give 0, but clamping first
// gives 15. A missing layer is not the same for all types: 0 for a rigid body, 1 for a character
// controller.
TEST_F(Codecs, EnumerationsAndLayersAreClampedNotCut) {
    EXPECT_EQ(readInto(serial::readRigidBody, {{"layer", 40}}).layer, 15);
    EXPECT_EQ(readInto(serial::readRigidBody, {{"layer", 256}}).layer, 15) << "not its low byte";
    EXPECT_EQ(readInto(serial::readRigidBody, {{"layer", -3}}).layer, 0);
    EXPECT_EQ(readInto(serial::readRigidBody, json::object()).layer, 0);
    EXPECT_EQ(readInto(serial::readCharacterController, json::object()).layer, 1);
    EXPECT_EQ(readInto(serial::readCharacterController, {{"layer", 40}}).layer, 15);
    // These members also accept names: "Static" gives 1, "kinematic" gives 2 and "capsule" gives
    // 2, while "cylinder" ends as shape 0.
    EXPECT_EQ(readInto(serial::readRigidBody, {{"type", "Static"}}).type, 1);
    EXPECT_EQ(readInto(serial::readRigidBody, {{"type", "kinematic"}}).type, 2);
    EXPECT_EQ(readInto(serial::readCollider, {{"shape", "cylinder"}}).shape, 0);
    EXPECT_EQ(readInto(serial::readCollider, {{"shape", "capsule"}}).shape, 2);
    EXPECT_EQ(readInto(serial::readJoint, {{"type", 9}}).type, 5);
    EXPECT_EQ(readInto(serial::readJoint, {{"type", -2}}).type, 0);
    EXPECT_EQ(readInto(serial::readAudioSource, {{"category", 7}}).category, 2);
    EXPECT_EQ(readInto(serial::readAudioSource, {{"category", -1}}).category, 0);
    // 4000000000 does not fit a signed 32-bit integer, so it has to be compared with the limit of
    // 1000000 in a wider type. Narrowed first, it could turn negative and be clamped to the wrong
    // end.
    EXPECT_EQ(readInto(serial::readParticleEmitter, {{"maxParticles", 4000000000}}).maxParticles, 1000000);
    EXPECT_EQ(readInto(serial::readTerrain, {{"resolution", 1 << 30}}).resolution, 4097);

    // Clamping reaches into nested lists too: event type 8 becomes 5 and onEnd 99 becomes 3. The
    // empty second object still counts as an event and takes the default duration of 3.
    CinematicComponent cinematic = readInto(serial::readCinematic, {{"events", {{{"type", 8}}, json::object()}},
                                                                    {"onEnd", 99}});
    ASSERT_EQ(cinematic.events.size(), 2u);
    EXPECT_EQ(cinematic.events[0].type, 5);
    EXPECT_EQ(cinematic.events[1].duration, 3.0f);
    EXPECT_EQ(cinematic.onEnd, 3);
}

// A member missing from the JSON is handled in one of two ways, depending on the codec: it is set
// to a fixed value, or the component's current value stays. The difference shows when reading over
// an existing component, so the components here start away from their defaults.
TEST_F(Codecs, LiteralFallbacksResetAndCurrentFallbacksKeep) {
    JointComponent joint;
    joint.anchor = {1, 1, 1};
    joint.motorForce = 9;
    joint.constraint = 4;
    // Only "type" is given, so anchor, axis and motor force return to their fixed values (a force
    // of 9 becomes 500). The constraint handle belongs to the running engine, not to the file, and
    // is dropped so that the joint does not go on using the constraint of its old settings.
    joint = readInto(serial::readJoint, {{"type", 2}}, joint);
    EXPECT_EQ(joint.anchor.x, 0.0f);
    EXPECT_EQ(joint.axis.y, 1.0f);
    EXPECT_EQ(joint.motorForce, 500.0f);
    EXPECT_EQ(joint.constraint, kNoHandle);

    // The last value, 7, is a runtime handle and must also end as kNoHandle when the component is
    // read again.
    RagdollComponent ragdoll{true, 3, 1, 7};
    ragdoll = readInto(serial::readRagdoll, json::object(), ragdoll);
    EXPECT_FALSE(ragdoll.active);
    EXPECT_EQ(ragdoll.mass, 70.0f);
    EXPECT_EQ(ragdoll.ragdoll, kNoHandle);

    // The same member name under the two rules: UiScreen does not keep its current path, Script
    // does.
    EXPECT_EQ(readInto(serial::readUiScreen, json::object(), UiScreenComponent{"a.zvui"}).path, "");
    EXPECT_EQ(readInto(serial::readScript, json::object(), ScriptComponent{"a.lua"}).path, "a.lua");

    NetworkComponent net;
    net.netId = 5;
    net.owner = 3;
    json j;
    serial::writeNetwork(net, j);
    // The whole object is compared, so neither netId nor owner may appear in a file. On reading,
    // netId goes from 5 back to 0 while owner stays 3.
    EXPECT_EQ(j, json({{"interpolate", true}, {"syncTransform", true}}));
    net = readInto(serial::readNetwork, j, net);
    EXPECT_EQ(net.netId, 0u);
    EXPECT_EQ(net.owner, 3u);

    AudioSourceComponent audio;
    serial::writeAudioSource(audio, j);
    EXPECT_FALSE(j.contains("occlusion"));
    EXPECT_FALSE(j.contains("doppler"));

    // Keys are sorted by time on reading. Times 2, 1, 2 become 1, 2, 2, and the sort must be
    // stable so that the key at (1, 1, 1) stays before the one at (2, 2, 2). The zero rotation is
    // read as the identity, hence w = 1.
    CinematicComponent cinematic = readInto(
        serial::readCinematic,
        {{"keys", {{{"t", 2}, {"p", {1, 1, 1}}}, {{"t", 1}, {"r", {0, 0, 0}}}, {{"t", 2}, {"p", {2, 2, 2}}}}}});
    ASSERT_EQ(cinematic.keys.size(), 3u);
    EXPECT_EQ(cinematic.keys[0].t, 1.0f);
    EXPECT_EQ(cinematic.keys[0].r.w, 1.0f);
    EXPECT_EQ(cinematic.keys[1].p.x, 1.0f) << "equal times keep the file's order";
    EXPECT_EQ(cinematic.keys[2].p.x, 2.0f);

    // A layer without members is filled from the default layer at the same index, so layer 0 takes
    // the first default colour.
    TerrainComponent terrain = readInto(serial::readTerrain, {{"layers", {json::object()}}});
    EXPECT_EQ(terrain.layers[0].tiling, 0.25f);
    EXPECT_EQ(terrain.layers[0].color.x, makeDefaultTerrainLayers()[0].color.x);
    EXPECT_EQ(terrain.file, "");
}

TEST_F(Codecs, WrongTypesNeverThrowAndKeepTheValue) {
    // The mismatch counter outlives a single read, so whatever earlier reads left in it is taken
    // out first. The check after the loop then counts mismatches from this test alone.
    serial::takeTypeMismatches();
    // One document serves all 28 codecs: each looks up the members it knows, and these hold a type
    // it does not expect, at the top level or inside lists.
    const json wrong = {{"mass", "lourd"},     {"friction", nullptr}, {"continuous", 3},   {"type", 4},
                        {"layer", "x"},        {"shape", {1, 2}},     {"halfExtents", 7},  {"clip", 5},
                        {"keys", {1, "a", {{"p", {{"x", 1}}}}}},      {"events", {{{"type", "x"}}}},
                        {"vars", "nope"},      {"radius", true},      {"path", {1}},       {"wheels", {"a", 2.5}},
                        {"target", "b"},       {"patrol", {1, "p"}},  {"layers", {1, 2}},  {"file", 3}};
    auto& codecs = serial::registeredComponents();
    World& w = engine().world;
    // Each codec gets two bad inputs on the same entity, an object with unsuitable members and
    // then a value that is not an object at all. The second must not fail on a member lookup,
    // which in nlohmann::json can throw on a text.
    for (size_t i = 0; i < 28; ++i) {
        const Entity e = w.create("e");
        EXPECT_NO_THROW(codecs[i].read(w, e, wrong)) << codecs[i].name;
        EXPECT_NO_THROW(codecs[i].read(w, e, json("not an object"))) << codecs[i].name;
    }
    EXPECT_GT(serial::takeTypeMismatches(), 0);
    // "mass" is a text and "friction" is null: a null counts as an unusable value here, not as
    // zero.
    const RigidBodyComponent body = readInto(serial::readRigidBody, wrong);
    EXPECT_EQ(body.mass, RigidBodyComponent{}.mass);
    EXPECT_EQ(body.friction, RigidBodyComponent{}.friction);
}

TEST_F(Codecs, PathsThatLeaveTheAssetRootAreRefused) {
    // The ways out of the root covered here are a leading parent step, an absolute path, more
    // steps up than down ("scripts/../../x.lua" goes one in and two out), a drive letter, and the
    // same climb written with backslashes, which must count as separators on all platforms.
    for (const char* bad : {"../secret.lua", "/etc/passwd", "scripts/../../x.lua", "C:\\x.lua", "a\\..\\..\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(readInto(serial::readScript, {{"path", bad}}, ScriptComponent{"ok.lua"}).path, "ok.lua");
        EXPECT_EQ(readInto(serial::readTerrain, {{"file", bad}}).file, "");
    }
    // Five paths, each refused by two readers, give at least ten log lines.
    EXPECT_GE(count(logged(), "refusé"), 10u);
    // Only a whole ".." segment climbs. A folder whose name merely begins with two dots is an
    // ordinary one, so searching the text for ".." would be too strict.
    EXPECT_EQ(readInto(serial::readScript, {{"path", "scripts/..hidden/a.lua"}}).path, "scripts/..hidden/a.lua");
}

TEST_F(Codecs, EntityReferencesOutsideAPassAreNone) {
    // Entity references are uids that have a meaning only while a load or a save is under way.
    // With neither running, a number reads as no entity, and a live entity is written as 0, the
    // uid that stands for none.
    EXPECT_EQ(serial::readEntityRef(json(5)), Entity::kNone);
    EXPECT_EQ(serial::readEntityRef(json("5")), Entity::kNone);
    World& w = engine().world;
    const Entity e = w.create("e");
    EXPECT_EQ(serial::writeEntityRef(e), 0u);
    // An array that is too short gives the caller's fallback whole, never a mix of both: x is 9
    // and not 1. A longer array is accepted and its extra numbers are ignored.
    EXPECT_EQ(vec3FromJson({{"v", {1, 2}}}, "v", {9, 9, 9}).x, 9.0f);
    EXPECT_EQ(vec3FromJson({{"v", {1, 2, 3, 4}}}, "v", {9, 9, 9}).z, 3.0f);
}

}  // namespace
}  // namespace zv
