#include "autotest/Autotest.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <malloc.h>

#include "autotest/AutotestChecks.h"
#include "assets/AssetManager.h"
#include "core/Files.h"
#include "core/Log.h"
#include "core/RenderSettings.h"
#include "ecs/World.h"
#include "physics/Physics.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"

namespace zv {

namespace {

struct Step {
    uint32_t frame;
    autotest::Work work;
};

// Frame → work, in the order the checks are logged. Frames not listed do nothing.
constexpr std::array kSchedule{
    Step{5, autotest::sceneRoundTrip},
    Step{10, autotest::undoRedo},
    Step{15, autotest::spawnSamples},
    Step{45, autotest::bonesAndPicking},
    Step{50, autotest::playSetup},
    Step{140, autotest::streamingNear},
    Step{150, autotest::orthoSetup},
    Step{160, autotest::orthoResult},
    Step{168, autotest::streamingAway},
    Step{170, autotest::playResults},
    Step{175, autotest::fireAndGlass},
    Step{176, autotest::dialogueAndAchievements},
    Step{205, autotest::effectsResult},
    Step{210, autotest::resize},
    Step{240, autotest::resizeResult},
    Step{280, autotest::fullscreenResult},
    Step{320, autotest::windowedResult},
    Step{325, autotest::shaderReload},
    Step{335, autotest::shaderResult},
    Step{340, autotest::playSound},
    Step{342, autotest::soundResult},
    Step{345, autotest::sceneFile},
    Step{360, autotest::heavyLoad},
    Step{390, autotest::heavyResult},
    Step{400, autotest::dropImport},
    Step{403, autotest::importResult},
    Step{430, autotest::luaSave},
    Step{440, autotest::luaTimer},
    Step{440, autotest::prefabs},
    Step{440, autotest::cinematicSetup},
    Step{470, autotest::cinematicCamera},
    Step{472, autotest::cinematicSkip},
    Step{760, autotest::mainMenu},
    Step{860, autotest::inGame},
    Step{870, autotest::heavyShown},
    Step{870, autotest::terrainSetup},
    Step{870, autotest::translation},
    Step{880, autotest::terrainResults},
    Step{880, autotest::navigation},
    Step{880, autotest::networkHost},
};

constexpr uint32_t kLastFrame = 900;
constexpr float kUnreadScale = 0.25f;  // the renderer's smallest

// The calls whose frame a check reads, first and last: the renderer's counts
// and pipelines are read at the next call, its GPU times (two frames in
// flight) at the third. The reload's ten frames are drawn whole, as the check
// says; so are the last ones of a run cut by --frames, whose last line gives
// a frame's GPU times.
constexpr std::array<std::array<uint32_t, 2>, 6> kReadFrames{{
    {43, 44},    // skinned meshes (45)
    {158, 159},  // orthographic camera (160)
    {203, 204},  // particles and transparency (205)
    {325, 334},  // shader reload (335)
    {385, 389},  // load (390)
    {876, 879},  // load's simplified objects (880)
}};

// `frame` is the run's frame, which a skipped import leaves behind the call.
bool frameRead(uint32_t call, uint64_t frame, uint32_t runFrames) {
    if (runFrames != 0 && frame + 4 >= runFrames) return true;
    return std::any_of(kReadFrames.begin(), kReadFrames.end(),
                       [call](const auto& range) { return call >= range[0] && call <= range[1]; });
}

void finish(Autotest& t, Engine& engine) {
    for (Entity e : {t.terrain, t.lamp, t.probe})
        if (engine.world.alive(e)) engine.world.destroy(e);
    log(LogLevel::Info, "AUTOTEST terminé : {} réussis, {} échecs, {} ignorés", t.passed, t.failed, t.skipped);
    t.finished = true;
}

}  // namespace

std::vector<std::filesystem::path> autotest::scratchPaths(Engine& engine) {
    const std::filesystem::path root = engine.assets ? engine.assets->root() : std::filesystem::path();
    return {root / "autotest_stream.zvscene",  root / "autotest_dialogue.zvdialog",
            root / "prefabs" / "_autotest.zvprefab", root / "import" / "boule",
            root / "import" / "caisse",        executableDirectory() / "autotest.zvscene"};
}

// The three words take seven columns ("É" is one), so the names line up.
void Autotest::check(std::string_view name, bool ok, std::string_view detail) {
    if (ok) {
        ++passed;
        log(LogLevel::Info, "AUTOTEST OK     {} {}", name, detail);
    } else {
        ++failed;
        log(LogLevel::Error, "AUTOTEST ÉCHEC  {} {}", name, detail);
    }
}

void Autotest::skip(std::string_view name, std::string_view reason) {
    ++skipped;
    log(LogLevel::Info, "AUTOTEST IGNORÉ {} ({})", name, reason);
}

bool Autotest::scratchFree(const std::filesystem::path& path) {
    return std::find(m_preexisting.begin(), m_preexisting.end(), path) == m_preexisting.end();
}

// A frame no check reads is drawn without the load and, headless, without the
// shadows, the ambient occlusion and the reflections, at a sixteenth of the
// pixels (in a window the user watches the scene as it is): on a software
// device the whole run takes a fraction of the time, and every count, time
// and pipeline a check reads comes from a frame drawn whole. The settings
// come back before each call's work, so that what the work saves or keeps
// (scene files, play snapshots) holds them as they were.
void Autotest::drawFrame(Engine& engine, uint32_t call) {
    const bool read = frameRead(call, engine.frameCount, engine.config.frames);
    // The C library keeps what the frames before freed (tens of MiB after the
    // model imports and the load): given back before the next frames take more.
    if (read != m_lastRead) ::malloc_trim(0);
    m_lastRead = read;
    if (const bool draw = loadWanted && read; draw != loadDrawn) {
        autotest::showLoad(engine, draw);
        loadDrawn = draw;
    }
    // The run ends on its settings.
    if (read || finished || !headless) return;
    RenderSettings& s = engine.renderSettings;
    m_full = {s.shadows, s.ssao, s.ssr, s.renderScale};
    s.shadows = s.ssao = s.ssr = false;
    s.renderScale = kUnreadScale;
    m_reduced = true;
}

// A setting no longer at its unread value was set since, by a scene opened or
// a game's options: that one stays.
void Autotest::restoreQuality(Engine& engine) {
    if (!m_reduced) return;
    RenderSettings& s = engine.renderSettings;
    if (!s.shadows) s.shadows = m_full.shadows;
    if (!s.ssao) s.ssao = m_full.ssao;
    if (!s.ssr) s.ssr = m_full.ssr;
    if (s.renderScale == kUnreadScale) s.renderScale = m_full.renderScale;
    m_reduced = false;
}

void Autotest::update(Engine& engine) {
    if (finished) return;
    if (!m_headlessAsked) {
        headless = engine.device && engine.device->isHeadless();
        m_headlessAsked = true;
        std::error_code ec;
        for (const std::filesystem::path& p : autotest::scratchPaths(engine))
            if (std::filesystem::exists(std::filesystem::symlink_status(p, ec))) m_preexisting.push_back(p);
    }
    restoreQuality(engine);
    const uint32_t c = frame;
    frame = c + 1;
    if (c >= 51 && c <= 169 && engine.physics && !engine.physics->contacts.empty()) contactsSeen = true;
    for (const Step& step : kSchedule)
        if (step.frame == c) step.work(*this, engine);
    if (c == kLastFrame) finish(*this, engine);
    drawFrame(engine, c);
}

}  // namespace zv
