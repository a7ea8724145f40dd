// Codecs of audio, navigation, network, scripts, interface, cinematics and
// the gameplay components.
#include <algorithm>

#include "core/Log.h"
#include "scene/Codecs.h"
#include "scene/Context.h"

namespace zv::serial {

namespace {

// nlohmann::json keeps floating numbers as double, so the float passes through without loss.
json num(float f) { return double(f); }

// The value is held as int64_t until its range is settled. Cast directly, 300 would become 44 in a
// uint8_t. The bounds given by the caller must therefore fit T, and so must the fallback, which
// stays in place when readInt assigns nothing.
template <typename T>
T clampedInt(const json& j, const char* key, int64_t fallback, int64_t lo, int64_t hi) {
    int64_t v = fallback;
    readInt(j, key, v, lo, hi);
    return T(v);
}

// Sound, music and scene paths held in free text members.
bool keepsInsideAssets(const std::string& path) {
    // Used where another member decides whether a text is a path at all, so readAssetPath cannot
    // be called without looking at it first. The caller has to empty the text when this returns
    // false.
    if (isSafeAssetPath(path)) return true;
    log(LogLevel::Warn, "Scène : chemin « {} » refusé : il sort du dossier des ressources", path);
    return false;
}

}  // namespace

void writeAudioSource(const AudioSourceComponent& c, json& j) {
    j["clip"] = c.clip;
    j["volume"] = num(c.volume);
    j["pitch"] = num(c.pitch);
    j["loop"] = c.loop;
    j["spatial"] = c.spatial;
    j["playOnStart"] = c.playOnStart;
    j["minDistance"] = num(c.minDistance);
    j["maxDistance"] = num(c.maxDistance);
    j["category"] = c.category;
    // Occlusion and doppler are left out when they equal the fallbacks in readAudioSource, true
    // and 1. Changing a fallback there without the condition here would alter scenes saved
    // earlier.
    if (!c.occlusion) j["occlusion"] = false;
    if (c.doppler != 1.0f) j["doppler"] = num(c.doppler);
}

void readAudioSource(AudioSourceComponent& c, const json& j) {
    readAssetPath(j, "clip", c.clip);
    readValue(j, "volume", c.volume);
    readValue(j, "pitch", c.pitch);
    readValue(j, "loop", c.loop);
    readValue(j, "spatial", c.spatial);
    readValue(j, "playOnStart", c.playOnStart);
    readValue(j, "minDistance", c.minDistance);
    readValue(j, "maxDistance", c.maxDistance);
    c.category = clampedInt<uint8_t>(j, "category", 0, 0, 2);
    c.occlusion = valueOr(j, "occlusion", true);
    c.doppler = valueOr(j, "doppler", 1.0f);
    // The voice belongs to a sound being played and is not saved, so a loaded source begins
    // without one.
    c.voice = kNoHandle;
}

void writeReverbZone(const ReverbZoneComponent& c, json& j) {
    json o = {{"radius", num(c.radius)}, {"blend", num(c.blend)}, {"roomSize", num(c.roomSize)},
              {"damping", num(c.damping)}, {"wet", num(c.wet)},     {"lowpass", num(c.lowpass)}};
    // The swap replaces everything j held before. Optional keys must be added after it, as
    // writeNetwork does; added earlier they would be lost.
    j.swap(o);
}

// Each absent key gives its default, so nothing the component held before the read survives.
void readReverbZone(ReverbZoneComponent& c, const json& j) {
    c.radius = valueOr(j, "radius", 10.0f);
    c.blend = valueOr(j, "blend", 3.0f);
    c.roomSize = valueOr(j, "roomSize", 0.75f);
    c.damping = valueOr(j, "damping", 0.4f);
    c.wet = valueOr(j, "wet", 0.35f);
    c.lowpass = valueOr(j, "lowpass", 0.0f);
}

void writeNavAgent(const NavAgentComponent& c, json& j) {
    json o = {{"speed", num(c.speed)},   {"acceleration", num(c.acceleration)}, {"radius", num(c.radius)},
              {"height", num(c.height)}, {"stopping", num(c.stopping)},         {"turnSpeed", num(c.turnSpeed)},
              {"avoidOthers", c.avoidOthers}};
    j.swap(o);
}

void readNavAgent(NavAgentComponent& c, const json& j) {
    readValue(j, "speed", c.speed);
    readValue(j, "acceleration", c.acceleration);
    readValue(j, "radius", c.radius);
    readValue(j, "height", c.height);
    readValue(j, "stopping", c.stopping);
    readValue(j, "turnSpeed", c.turnSpeed);
    readValue(j, "avoidOthers", c.avoidOthers);
    // Movement state is not in the file: a loaded agent starts at rest and without a place in the
    // crowd.
    c.moving = false;
    c.crowdIndex = -1;
}

void writeNetwork(const NetworkComponent& c, json& j) {
    json o = {{"syncTransform", c.syncTransform}, {"interpolate", c.interpolate}};
    j.swap(o);
    // Zero is what readNetwork assumes for an absent key, so only positive limits are written. A
    // relevance of 50 is stored, while 0 or -1 leaves no key and reads back as 0.
    if (c.relevance > 0) j["relevance"] = num(c.relevance);
    if (c.maxSpeed > 0) j["maxSpeed"] = num(c.maxSpeed);
}

void readNetwork(NetworkComponent& c, const json& j) {
    c.syncTransform = valueOr(j, "syncTransform", true);
    c.interpolate = valueOr(j, "interpolate", true);
    c.relevance = valueOr(j, "relevance", 0.0f);
    c.maxSpeed = valueOr(j, "maxSpeed", 0.0f);
    // The network id is not written to the scene; a loaded component starts again from 0.
    c.netId = 0;
}

void writeScript(const ScriptComponent& c, json& j) { j["path"] = c.path; }
void readScript(ScriptComponent& c, const json& j) { readAssetPath(j, "path", c.path); }
void writePrefab(const PrefabComponent& c, json& j) { j["path"] = c.path; }
void readPrefab(PrefabComponent& c, const json& j) { readAssetPath(j, "path", c.path); }

void writeUiScreen(const UiScreenComponent& c, json& j) {
    json o = {{"path", c.path}};
    j.swap(o);
}

void readUiScreen(UiScreenComponent& c, const json& j) {
    // Cleared first, so the previous path does not linger when the scene gives no usable one.
    c.path.clear();
    readAssetPath(j, "path", c.path);
}

void writeUiWorld(const UiWorldComponent& c, json& j) {
    json o = {{"path", c.path},
              {"offset", vec3ToJson(c.offset)},
              {"scale", num(c.scale)},
              {"maxDistance", num(c.maxDistance)},
              {"constantSize", c.constantSize}};
    j.swap(o);
    // Added after the swap, and only when there are variables; readUiWorld clears the map first,
    // so a missing key means none.
    if (!c.vars.empty()) {
        json vars = json::object();
        for (const auto& [name, value] : c.vars) vars[name] = value;
        j["vars"] = std::move(vars);
    }
}

void readUiWorld(UiWorldComponent& c, const json& j) {
    c.path.clear();
    readAssetPath(j, "path", c.path);
    readVec3(j, "offset", c.offset);
    c.scale = valueOr(j, "scale", 1.0f);
    c.maxDistance = valueOr(j, "maxDistance", 40.0f);
    c.constantSize = valueOr(j, "constantSize", false);
    c.vars.clear();
    // The checks must precede the indexing: on a const json, operator[] throws for a value that is
    // not an object and is undefined for a missing key. A "vars" of another type is noted and
    // leaves the map empty.
    if (j.is_object() && j.contains("vars")) {
        if (j["vars"].is_object()) {
            for (const auto& [name, value] : j["vars"].items()) c.vars[name] = value;
        } else {
            noteTypeMismatch("vars");
        }
    }
}

// Keys and events become arrays of objects. There is no swap here, so entries already in j under
// other names remain. The rotation is stored as x, y, z, w, the order readQuat expects.
void writeCinematic(const CinematicComponent& c, json& j) {
    json keys = json::array();
    for (const CameraKey& k : c.keys)
        keys.push_back({{"t", num(k.t)},
                        {"p", vec3ToJson(k.p)},
                        {"r", json::array({double(k.r.x), double(k.r.y), double(k.r.z), double(k.r.w)})},
                        {"fov", num(k.fov)},
                        {"easeIn", k.easeIn},
                        {"easeOut", k.easeOut}});
    json events = json::array();
    for (const CinematicEvent& e : c.events)
        events.push_back({{"t", num(e.t)}, {"type", e.type}, {"value", e.value}, {"duration", num(e.duration)}});
    j["keys"] = std::move(keys);
    j["events"] = std::move(events);
    j["playOnStart"] = c.playOnStart;
    j["loop"] = c.loop;
    j["letterbox"] = c.letterbox;
    j["skippable"] = c.skippable;
    j["onEnd"] = c.onEnd;
    j["onEndTarget"] = c.onEndTarget;
}

// Both lists are emptied before reading, so loading over an existing component replaces its track
// instead of extending it.
void readCinematic(CinematicComponent& c, const json& j) {
    c.keys.clear();
    c.events.clear();
    if (j.is_object() && j.contains("keys") && j["keys"].is_array()) {
        for (const json& e : j["keys"]) {
            CameraKey k;
            k.t = valueOr(e, "t", 0.0f);
            k.p = {0, 0, 0};
            // Only an array of exactly three elements is taken as a position; any other form
            // leaves the key at the origin.
            if (e.is_object() && e.contains("p") && e["p"].is_array() && e["p"].size() == 3) readVec3(e, "p", k.p);
            k.r = {0, 0, 0, 1};
            // The rotation must have exactly four numbers; otherwise readQuat returns the identity
            // set above.
            if (e.is_object() && e.contains("r")) k.r = readQuat(e["r"], 4, 4);
            k.fov = valueOr(e, "fov", 60.0f);
            k.easeIn = valueOr(e, "easeIn", true);
            k.easeOut = valueOr(e, "easeOut", true);
            c.keys.push_back(k);
        }
    }
    if (j.is_object() && j.contains("events") && j["events"].is_array()) {
        for (const json& e : j["events"]) {
            CinematicEvent ev;
            ev.t = valueOr(e, "t", 0.0f);
            ev.type = clampedInt<uint8_t>(e, "type", 0, 0, 5);
            ev.value = valueOr(e, "value", "");
            ev.duration = valueOr(e, "duration", 3.0f);
            // Only for types 1 and 2 is the value treated as a path. A refused path is emptied,
            // but the event keeps its place, time and type.
            if ((ev.type == 1 || ev.type == 2) && !keepsInsideAssets(ev.value)) ev.value.clear();
            c.events.push_back(std::move(ev));
        }
    }
    c.playOnStart = valueOr(j, "playOnStart", true);
    c.loop = valueOr(j, "loop", false);
    c.letterbox = valueOr(j, "letterbox", true);
    c.skippable = valueOr(j, "skippable", true);
    c.onEnd = clampedInt<uint8_t>(j, "onEnd", 0, 0, 3);
    c.onEndTarget = valueOr(j, "onEndTarget", "");
    // The same rule for the end of the track: only an onEnd of 1 makes the target a path, and
    // other values leave the text as read.
    if (c.onEnd == 1 && !keepsInsideAssets(c.onEndTarget)) c.onEndTarget.clear();
    // Must run once the last key is in, so that a file may list its keys in any order.
    c.sortKeys();
    // Playback state is cleared, so a cinematic saved while it ran loads as one that has not
    // begun.
    c.playing = false;
    c.started = false;
    c.finished = false;
}

void writeAiTarget(const AiTargetComponent& c, json& j) {
    json o = {{"team", c.team}, {"visibility", num(c.visibility)}};
    j.swap(o);
}

void readAiTarget(AiTargetComponent& c, const json& j) {
    // The default team differs from the one in readAiBrain, so a target and a brain without a
    // stored team end up on different sides.
    c.team = valueOr(j, "team", "joueurs");
    c.visibility = valueOr(j, "visibility", 1.0f);
}

void writeAiBrain(const AiBrainComponent& c, json& j) {
    json o = {{"team", c.team},       {"tree", c.tree},        {"sight", num(c.sight)},
              {"fov", num(c.fov)},     {"hearing", num(c.hearing)}, {"memory", num(c.memory)},
              {"eye", num(c.eye)},     {"attack", num(c.attack)},   {"run", num(c.run)},
              {"walk", num(c.walk)},   {"patrol", c.patrol},        {"enabled", c.enabled}};
    j.swap(o);
}

void readAiBrain(AiBrainComponent& c, const json& j) {
    c.team = valueOr(j, "team", "ennemis");
    c.tree.clear();
    readAssetPath(j, "tree", c.tree);
    c.sight = valueOr(j, "sight", 20.0f);
    c.fov = valueOr(j, "fov", 110.0f);
    c.hearing = valueOr(j, "hearing", 10.0f);
    c.memory = valueOr(j, "memory", 6.0f);
    c.eye = valueOr(j, "eye", 1.6f);
    c.attack = valueOr(j, "attack", 1.8f);
    c.run = valueOr(j, "run", 5.5f);
    c.walk = valueOr(j, "walk", 2.2f);
    c.patrol.clear();
    if (j.is_object() && j.contains("patrol") && j["patrol"].is_array()) {
        for (const json& p : j["patrol"]) {
            // An entry that is not a string is noted and skipped; the remaining points keep their
            // order.
            if (p.is_string()) c.patrol.push_back(p.get<std::string>());
            else noteTypeMismatch("patrol");
        }
    }
    c.enabled = valueOr(j, "enabled", true);
    // Drops the tree built for the earlier settings, which may come from another file than the
    // path just read.
    c.runtimeTree.reset();
}

void writeStreamingVolume(const StreamingVolumeComponent& c, json& j) {
    json o = {{"scene", c.scene}, {"load", num(c.load)}, {"unload", num(c.unload)}, {"startLoaded", c.startLoaded}};
    j.swap(o);
}

void readStreamingVolume(StreamingVolumeComponent& c, const json& j) {
    // An absent scene key has to leave an empty path, not the one of an earlier read.
    c.scene.clear();
    readAssetPath(j, "scene", c.scene);
    // The default distances leave a band of 30 between load and unload. Both are read
    // independently of each other.
    c.load = valueOr(j, "load", 120.0f);
    c.unload = valueOr(j, "unload", 150.0f);
    c.startLoaded = valueOr(j, "startLoaded", false);
}

}  // namespace zv::serial
