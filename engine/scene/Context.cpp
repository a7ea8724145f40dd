/*
 * Turns JSON members into engine values and back, leaving the target untouched when a member is
 * missing or unusable. The keyed reads find their member through one lookup, check its type and
 * assign last. Values rejected for their type are tallied until takeTypeMismatches collects the
 * total and resets it. Entity references work only while activeLoad or activeSave is set around
 * the pass. Those pointers and the tally are plain globals without a lock, so one document must be
 * handled at a time.
 */
#include "scene/Context.h"

#include <cmath>
#include <limits>

#include "core/Log.h"
#include "ecs/World.h"

namespace zv {

using nlohmann::json;

json vec3ToJson(const Vec3& v) { return json::array({double(v.x), double(v.y), double(v.z)}); }

Vec3 vec3FromJson(const json& object, const char* key, const Vec3& fallback) {
    Vec3 v = fallback;
    serial::readVec3(object, key, v);
    return v;
}

}  // namespace zv

namespace zv::serial {

using nlohmann::json;

LoadContext* activeLoad = nullptr;
SceneContext* activeSave = nullptr;

namespace {

int g_mismatches = 0;

// Null stands for an absent key and also for a parent that is not an object, so a damaged parent
// reads like an empty one. The pointer leads into the document and is good only as long as that
// is.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// When this returns false, out may already hold an infinity or NaN, so callers pass a local and
// copy it only on success.
bool finiteNumber(const json& v, double& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return std::isfinite(out);
}

}  // namespace

double toDegrees(float radians) {
    const double exact = double(radians) * kRadToDeg;
    if (!std::isfinite(exact)) return exact;
    double scale = 1;
    // Each pass allows one more decimal and takes the first rounding that converts back to the
    // same float. For the float nearest 70° the product is about 70.0000025, the first pass rounds
    // it to 70, and 70 converts back exactly. If seven decimals are not enough, the full double is
    // returned.
    for (int decimals = 0; decimals <= 7; ++decimals, scale *= 10) {
        const double rounded = std::round(exact * scale) / scale;
        if (toRadians(rounded) == radians) return rounded;
    }
    return exact;
}

void noteTypeMismatch(const char*) { ++g_mismatches; }

int takeTypeMismatches() {
    const int n = g_mismatches;
    g_mismatches = 0;
    return n;
}

uint64_t writeEntityRef(Entity entity) {
    // The order of the tests matters: uid is asked only of an entity that is still alive.
    if (entity == Entity::kNone || !activeSave || !activeSave->world.alive(entity)) return 0;
    return activeSave->world.uid(entity);
}

Entity readEntityRef(const json& value) {
    if (!value.is_number() || !activeLoad) return Entity::kNone;
    uint64_t uid = 0;
    if (value.is_number_unsigned()) uid = value.get<uint64_t>();
    else if (value.is_number_integer()) uid = value.get<int64_t>() > 0 ? uint64_t(value.get<int64_t>()) : 0;
    else {
        const double d = value.get<double>();
        // The fraction is dropped, so 3.7 names uid 3. The bound lies just under 2^64, which keeps
        // the conversion to uint64_t defined.
        uid = std::isfinite(d) && d > 0 && d < 1.8e19 ? uint64_t(d) : 0;
    }
    if (uid == 0) return Entity::kNone;
    if (activeLoad->uids) {
        // An entity made by this read wins over one already in the world with the same uid.
        const auto it = activeLoad->uids->find(uid);
        if (it != activeLoad->uids->end()) return it->second;
    }
    return activeLoad->engine ? activeLoad->engine->world.findByUid(uid) : Entity::kNone;
}

bool readValue(const json& object, const char* key, float& out) {
    const json* v = member(object, key);
    if (!v) return false;
    double d = 0;
    if (!finiteNumber(*v, d)) {
        noteTypeMismatch(key);
        return false;
    }
    constexpr double kMax = double(std::numeric_limits<float>::max());
    // Clamping first keeps the conversion in range: 1e300 becomes the largest float.
    out = float(std::clamp(d, -kMax, kMax));
    return true;
}

bool readValue(const json& object, const char* key, bool& out) {
    const json* v = member(object, key);
    if (!v) return false;
    if (!v->is_boolean()) {
        noteTypeMismatch(key);
        return false;
    }
    out = v->get<bool>();
    return true;
}

bool readValue(const json& object, const char* key, std::string& out) {
    const json* v = member(object, key);
    if (!v) return false;
    if (!v->is_string()) {
        noteTypeMismatch(key);
        return false;
    }
    out = v->get<std::string>();
    return true;
}

bool readInt(const json& object, const char* key, int64_t& out, int64_t lo, int64_t hi) {
    const json* v = member(object, key);
    if (!v) return false;
    if (v->is_number_unsigned()) {
        const uint64_t u = v->get<uint64_t>();
        // hi must not be negative, because it is compared as unsigned. Testing against it first
        // means int64_t(u) cannot wrap below zero.
        out = u > uint64_t(hi) ? hi : std::max(int64_t(u), lo);
        return true;
    }
    if (v->is_number_integer()) {
        out = std::clamp(v->get<int64_t>(), lo, hi);
        return true;
    }
    double d = 0;
    if (!v->is_number() || std::isnan(d = v->get<double>())) {
        noteTypeMismatch(key);
        return false;
    }
    // Both bounds are tested before the cast, since converting a double outside int64_t is
    // undefined. An infinity therefore ends on a bound, and 7.9 inside the range gives 7.
    out = d <= double(lo) ? lo : d >= double(hi) ? hi : int64_t(d);
    return true;
}

bool readUint64(const json& object, const char* key, uint64_t& out) {
    const json* v = member(object, key);
    if (!v) return false;
    if (v->is_number_unsigned()) {
        out = v->get<uint64_t>();
        return true;
    }
    if (v->is_number_integer()) {
        const int64_t i = v->get<int64_t>();
        out = i > 0 ? uint64_t(i) : 0;
        return true;
    }
    double d = 0;
    if (!finiteNumber(*v, d)) {
        noteTypeMismatch(key);
        return false;
    }
    out = d <= 0 ? 0 : d >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : uint64_t(d);
    return true;
}

bool readAngle(const json& object, const char* key, float& radians) {
    const json* v = member(object, key);
    if (!v) return false;
    double d = 0;
    if (!finiteNumber(*v, d)) {
        noteTypeMismatch(key);
        return false;
    }
    radians = toRadians(std::clamp(d, -1e30, 1e30));
    return true;
}

bool elementFloat(const json& array, size_t i, float& out) {
    double d = 0;
    if (!array.is_array() || i >= array.size() || !finiteNumber(array[i], d)) {
        noteTypeMismatch("[]");
        return false;
    }
    constexpr double kMax = double(std::numeric_limits<float>::max());
    out = float(std::clamp(d, -kMax, kMax));
    return true;
}

bool elementString(const json& array, size_t i, std::string& out) {
    if (!array.is_array() || i >= array.size() || !array[i].is_string()) {
        noteTypeMismatch("[]");
        return false;
    }
    out = array[i].get<std::string>();
    return true;
}

bool readVec3(const json& object, const char* key, Vec3& out) {
    const json* v = member(object, key);
    if (!v) return false;
    if (!v->is_array() || v->size() < 3) return false;
    // Reading into r first keeps a bad third number from leaving out with two new parts and one
    // old one.
    Vec3 r;
    if (!elementFloat(*v, 0, r.x) || !elementFloat(*v, 1, r.y) || !elementFloat(*v, 2, r.z)) return false;
    out = r;
    return true;
}

float valueOr(const json& object, const char* key, float fallback) {
    // The by-value parameter doubles as the target: it is overwritten only when the read succeeds.
    readValue(object, key, fallback);
    return fallback;
}

bool valueOr(const json& object, const char* key, bool fallback) {
    readValue(object, key, fallback);
    return fallback;
}

std::string valueOr(const json& object, const char* key, const char* fallback) {
    std::string s = fallback;
    readValue(object, key, s);
    return s;
}

// False covers an absent key, a wrong type and a refused path alike. A caller that must tell them
// apart, as readModel does, has to look at the key itself.
bool readAssetPath(const json& object, const char* key, std::string& out) {
    std::string s;
    if (!readValue(object, key, s)) return false;
    if (!isSafeAssetPath(s)) {
        log(LogLevel::Warn, "Scène : chemin « {} » refusé : il sort du dossier des ressources", s);
        return false;
    }
    out = std::move(s);
    return true;
}

}  // namespace zv::serial
