#pragma once
// What the scene writer, the scene reader and every component codec share:
// number and angle conventions, reads that never throw, the load and save
// contexts, and entity references by uid.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"

namespace zv {

class AssetManager;
class Renderer;
class World;
struct FlyCamera;
struct NavSettings;
struct RenderSettings;

// [x, y, z], each float widened to double.
nlohmann::json vec3ToJson(const Vec3& v);
// The first three numbers of object[key] when it is an array of at least three
// numbers; the fallback otherwise.
Vec3 vec3FromJson(const nlohmann::json& object, const char* key, const Vec3& fallback);

}  // namespace zv

namespace zv::serial {

// Degrees in files, radians inside. Both conversions are made in double with
// the exact factor, so that reading what was written gives back the same
// float: a scene saved again and again does not drift.
inline constexpr double kRadToDeg = 57.29577951308232;
inline constexpr double kDegToRad = 0.017453292519943295;
inline float toRadians(double degrees) { return float(degrees * kDegToRad); }
// The shortest decimal degree value that reads back as exactly this angle
// (70 rather than 70.00000250447816 for the float nearest 70°).
double toDegrees(float radians);

// The parts of the engine that scene documents read and write, wired by the
// Engine (tools and tests build one of their own). Functions that take it call
// it `engine`: it is all of the engine they may reach.
struct SceneContext {
    World& world;
    AssetManager* assets;  // never null
    Renderer* renderer;    // never null
    RenderSettings& renderSettings;
    FlyCamera& camera;
    NavSettings& navigation;                    // the bake settings a scene carries
    std::array<MeshHandle, 5> primitiveMeshes;  // Cube, Sphère, Plan, Cylindre, Tore
    MaterialHandle defaultMaterial;
    // Drops the per-scene state of the other systems before a document
    // replaces the world.
    std::function<void()> resetSceneSystems;
    // The navigation settings were replaced: the next bake must run.
    std::function<void()> navigationChanged;
};

struct LoadContext {
    SceneContext* engine = nullptr;
    std::unordered_map<uint64_t, MaterialHandle> materials;  // document "id" -> material
    std::unordered_map<uint64_t, Entity>* uids = nullptr;   // document "uid" -> entity of this read
};

// Set by the entity reader while it applies components, null otherwise.
extern LoadContext* activeLoad;
// Set by the entity writer for its whole pass, null otherwise.
extern SceneContext* activeSave;

// The entity's uid, 0 for none, a dead entity or outside a scene write.
uint64_t writeEntityRef(Entity entity);
// The entity a uid names in the load in progress (or already in the world);
// kNone for 0, a value that is not a number, an unknown uid or outside a load.
Entity readEntityRef(const nlohmann::json& value);

// Reads that never throw. A member of the wrong JSON type keeps the target's
// value and is counted; the scene reader reports the count once per document.
// Each returns true when the member was present with a usable value.
bool readValue(const nlohmann::json& object, const char* key, float& out);
bool readValue(const nlohmann::json& object, const char* key, bool& out);
bool readValue(const nlohmann::json& object, const char* key, std::string& out);
// Integers are clamped to [lo, hi] (never cut to their low bits).
bool readInt(const nlohmann::json& object, const char* key, int64_t& out, int64_t lo, int64_t hi);
bool readUint64(const nlohmann::json& object, const char* key, uint64_t& out);
// An angle in degrees into radians.
bool readAngle(const nlohmann::json& object, const char* key, float& radians);
// Like vec3FromJson, but a present member of another form is counted.
bool readVec3(const nlohmann::json& object, const char* key, Vec3& out);
// A number element of an array; false (counted) when it is not one.
bool elementFloat(const nlohmann::json& array, size_t i, float& out);
bool elementString(const nlohmann::json& array, size_t i, std::string& out);
// Value-with-fallback forms.
float valueOr(const nlohmann::json& object, const char* key, float fallback);
bool valueOr(const nlohmann::json& object, const char* key, bool fallback);
std::string valueOr(const nlohmann::json& object, const char* key, const char* fallback);
// A path member that must stay inside the asset root: an absolute path or one
// that climbs out with ".." is refused with a warning and out is kept.
bool readAssetPath(const nlohmann::json& object, const char* key, std::string& out);
using ::zv::isSafeAssetPath;
// Counts a value of the wrong type (for codecs that test types themselves).
void noteTypeMismatch(const char* key);
// Members of the wrong type seen since the last call; resets the count.
int takeTypeMismatches();

}  // namespace zv::serial
