#include "autotest/Autotest.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "autotest/AutotestChecks.h"
#include "assets/AssetManager.h"
#include "core/Files.h"
#include "core/Log.h"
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

void Autotest::update(Engine& engine) {
    if (finished) return;
    if (!m_headlessAsked) {
        headless = engine.device && engine.device->isHeadless();
        m_headlessAsked = true;
        std::error_code ec;
        for (const std::filesystem::path& p : autotest::scratchPaths(engine))
            if (std::filesystem::exists(std::filesystem::symlink_status(p, ec))) m_preexisting.push_back(p);
    }
    const uint32_t c = frame;
    frame = c + 1;
    if (c >= 51 && c <= 169 && engine.physics && !engine.physics->contacts.empty()) contactsSeen = true;
    for (const Step& step : kSchedule)
        if (step.frame == c) step.work(*this, engine);
    if (c == kLastFrame) finish(*this, engine);
}

}  // namespace zv
