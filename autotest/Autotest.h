#pragma once
// The "--autotest" suite: the engine's built-in integration test. It drives the
// systems through their ordinary operations on sample content while the frame
// loop runs, then measures; each measurement is one named log line.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "core/StartupSettings.h"
#include "ecs/Entity.h"

namespace zv {

class Engine;

class Autotest {
public:
    // One step: the work scheduled for this call, then the counter moves on.
    void update(Engine& engine);
    // One check: counted and logged as passed or failed, with its detail.
    void check(std::string_view name, bool ok, std::string_view detail = {});
    // One check that cannot run here, with the reason.
    void skip(std::string_view name, std::string_view reason);

    // A file the suite writes and removes: true when it is the suite's to
    // write. One that existed before the run belongs to the project and is
    // never touched; the check that needs it fails with "fichier existant : …".
    bool scratchFree(const std::filesystem::path& path);

    uint32_t frame = 0;  // update calls so far; the schedule's key
    uint32_t failed = 0;
    uint32_t passed = 0;
    uint32_t skipped = 0;
    bool finished = false;  // the summary is logged; ends the frame loop
    uint32_t savedEntityCount = 0;
    Entity scriptEntity = Entity::kNone;
    Entity orthoCamera = Entity::kNone;
    Entity fox = Entity::kNone;
    Entity cesiumMan = Entity::kNone;
    Entity helmet = Entity::kNone;
    Entity ball = Entity::kNone;
    Entity character = Entity::kNone;
    Entity fire = Entity::kNone;
    Entity pane = Entity::kNone;
    Quat foxBoneRotation{0, 0, 0, 1};
    bool contactsSeen = false;
    uint32_t playEntityCount = 0;
    Entity cinematic = Entity::kNone;
    Entity terrain = Entity::kNone;
    Entity lamp = Entity::kNone;
    Entity probe = Entity::kNone;
    Entity car = Entity::kNone;
    Entity chainEnd = Entity::kNone;
    Entity debris = Entity::kNone;
    Entity topBone = Entity::kNone;
    Entity guard = Entity::kNone;
    Entity target = Entity::kNone;
    Entity streamingVolume = Entity::kNone;
    float startDistance = 0;
    float topBoneHeight = 0;
    StartupSettings savedStartup;
    uint32_t shaderReloadFailures = 0;  // pipelines the reload of frame 325 left at their old version
    bool loadWanted = false;  // the load of frame 360 is measured: drawn in the frames its checks read
    bool loadDrawn = false;   // its lights shine and its objects are drawn now

    bool headless = false;  // asked of the device once, on the first call

private:
    // The render settings a frame no check reads goes without, as they were.
    struct Quality {
        bool shadows, ssao, ssr;
        float renderScale;
    };
    void drawFrame(Engine& engine, uint32_t call);
    void restoreQuality(Engine& engine);

    bool m_headlessAsked = false;
    bool m_reduced = false;
    bool m_lastRead = false;
    Quality m_full{};
    // Scratch files found before the first call; the project's, not ours.
    std::vector<std::filesystem::path> m_preexisting;
};

}  // namespace zv
