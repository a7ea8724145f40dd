#pragma once
// Components of scripts, AI, level streaming and cinematics.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

struct BtNode;         // a loaded behaviour tree
struct StreamingLoad;  // the shared state of an asynchronous scene load

struct ScriptComponent {
    std::string path;  // the Lua script of the entity
};

struct AiTargetComponent {
    std::string team = "joueurs";
    float visibility = 1.0f;  // 0 or less: never seen
};

struct AiBrainComponent {
    std::string team = "ennemis";
    std::string tree;  // empty: the built-in guard tree
    float sight = 20.0f;
    float fov = 110.0f;  // degrees
    float hearing = 10.0f;
    float memory = 6.0f;  // seconds
    float eye = 1.6f;
    float attack = 1.8f;
    float run = 5.5f;
    float walk = 2.2f;
    std::vector<std::string> patrol;  // names of patrol point entities
    bool enabled = true;
    std::shared_ptr<BtNode> runtimeTree;  // run time: this brain's own copy of its tree
    Entity target = Entity::kNone;        // run time: seen by the last perception that saw one
    Vec3 lastKnownPosition;               // run time
    Vec3 home;                            // run time: centre of wandering
    double lastSeenTime = -1e9;           // run time, AI clock: -1e9 means never
    bool seesTarget = false;              // run time
    bool heardNoise = false;              // run time
    bool homeSet = false;                 // run time
    Vec3 noisePosition;                   // run time
    float perceptionTimer = 0.0f;         // run time: seconds to the next perception
    uint64_t patrolIndex = 0;             // run time: patrol points reached so far
    std::map<std::string, nlohmann::json> blackboard;
    std::string state;  // French label of the running action
};

struct StreamingVolumeComponent {
    std::string scene;
    float load = 120.0f;    // load distance
    float unload = 150.0f;  // unload distance
    bool startLoaded = false;
    bool loaded = false;             // run time
    std::vector<Entity> entities;    // run time: top-level entities of the last load
    std::vector<Entity> created;     // run time: every entity that load made, children included
    std::shared_ptr<StreamingLoad> pendingLoad;  // run time: the background read while it runs
};

struct CameraKey {
    float t = 0.0f;  // seconds
    Vec3 p;
    Quat r;
    float fov = 60.0f;  // degrees
    bool easeIn = true;
    bool easeOut = true;
};

struct CinematicEvent {
    float t = 0.0f;
    uint8_t type = 0;  // 0 subtitle, 1 sound, 2 music, 3 fade to black, 4 fade from black, 5 Lua function
    std::string value;
    float duration = 3.0f;
};

struct CinematicComponent {
    std::vector<CameraKey> keys;         // in time order
    std::vector<CinematicEvent> events;  // in time order
    bool playOnStart = true;
    bool loop = false;
    bool letterbox = true;
    bool skippable = true;
    uint8_t onEnd = 0;  // 0 nothing, 1 open a scene, 2 main menu, 3 Lua function
    std::string onEndTarget;
    bool playing = false;    // run time
    bool started = false;    // run time
    bool finished = false;   // run time
    float time = 0.0f;       // run time
    uint64_t nextEvent = 0;  // run time

    // The track's camera at time; false without keys (outputs untouched).
    bool sampleCamera(float at, Vec3& position, Quat& rotation, float& fovDegrees) const;
    float duration() const;
    // Stable sorts of keys and events by time; times that are not finite become 0 first.
    void sortKeys();
    void restart();
};

}  // namespace zv
