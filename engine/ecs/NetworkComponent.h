#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Math.h"

namespace zv {

struct SnapshotSample {
    double time = 0.0;  // receiver's clock at arrival
    Vec3 position;
    Quat rotation;
};

struct NetworkComponent {
    bool syncTransform = true;
    bool interpolate = true;
    float relevance = 0.0f;  // metres; 0 or less: always relevant
    float maxSpeed = 0.0f;   // m/s; 0 or less: no check
    uint64_t netId = 0;      // run time: 0 none yet
    uint32_t owner = 1;      // player id; 1 is the host
    std::string prefab;
    std::map<std::string, nlohmann::json> vars;
    // Replication state of the network system; 1e30 means nothing recorded yet.
    std::deque<SnapshotSample> snapshots;
    Vec3 lastSentPosition{1e30f, 1e30f, 1e30f};
    Vec3 acceptedPosition{1e30f, 1e30f, 1e30f};
    double acceptedTime = 0.0;
    uint32_t corrections = 0;
    Quat lastSentRotation;
    double lastSentTime = 0.0;
    bool remotePrepared = false;
};

}  // namespace zv
