#pragma once

#include <cstdint>
#include <string>

#include "core/Math.h"
#include "ecs/Handles.h"

namespace zv {

struct AudioSourceComponent {
    std::string clip;  // sound file asset path
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool spatial = true;
    bool playOnStart = true;
    float minDistance = 1.0f;
    float maxDistance = 60.0f;
    uint8_t category = 0;  // 0 effects, 1 music, 2 interface
    bool occlusion = true;
    float doppler = 1.0f;
    uint32_t voice = kNoHandle;   // run time: the playing sound
    float occlusionLevel = 0.0f;  // run time, 0..1
    Vec3 lastPosition;            // run time, for the Doppler velocity
    uint32_t occlusionCounter = 0;  // run time: the occlusion test runs every sixth update
    bool playRequested = false;   // run time
    bool stopRequested = false;   // run time
    bool started = false;         // run time
};

struct ReverbZoneComponent {
    float radius = 10.0f;
    float blend = 3.0f;
    float roomSize = 0.75f;
    float damping = 0.4f;
    float wet = 0.35f;
    float lowpass = 0.0f;
};

}  // namespace zv
