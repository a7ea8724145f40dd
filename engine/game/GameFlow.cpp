#include "game/GameFlow.h"

#include "editor/Editor.h"

#include <algorithm>

#include "core/Files.h"
#include "core/Log.h"
#include "assets/AssetManager.h"
#include "platform/UserFolder.h"
#include "ui/UiText.h"
#include "runtime/Engine.h"

namespace zv {

namespace {
constexpr const char* kSettingsFile = "parametres.json";
}

void GameFlow::loadSettings() {
    settings = PlayerSettings{};
    settings.fullscreen = m_engine.project.fullscreen;
    if (const std::filesystem::path dir = userDataDir(); !dir.empty()) {
        if (!settings.load(dir / kSettingsFile)) settings.vsync = m_engine.config.vsync;
    }
    bindings.rebuild(m_engine.project.startup.actions, settings.bindings);
    loadTranslations();
}

void GameFlow::saveSettings() {
    const std::filesystem::path dir = userDataDir();
    const std::filesystem::path path = dir.empty() ? std::filesystem::path(kSettingsFile) : dir / kSettingsFile;
    if (dir.empty() || !settings.save(path)) log(LogLevel::Warn, "Paramètres non enregistrés : {}", pathToUtf8(path));
}

void GameFlow::loadTranslations() {
    translations.loadCsv(m_engine.assets->resolvePath("langues/textes.csv"));
    const std::vector<std::string> offered = translations.languages();
    auto offers = [&](const std::string& code) {
        return !code.empty() && std::find(offered.begin(), offered.end(), code) != offered.end();
    };
    std::string code = settings.language;
    if (!offers(code)) code = userLocaleLanguage();
    if (!offers(code)) code = !translations.codes.empty() ? translations.codes[0] : std::string("fr");
    translations.setLanguage(code);
    log(LogLevel::Info, "Langue : {}", translations.current);
}

void GameFlow::setLanguage(const std::string& code) {
    settings.language = code;
    translations.setLanguage(code);
}

std::filesystem::path GameFlow::userDataDir() const {
    const std::filesystem::path base = roamingAppDataFolder();
    if (base.empty()) return {};
    const std::string name = m_engine.project.present ? m_engine.project.name : "Zorvan";
    return base / pathFromUtf8(sanitizeFileName(name));
}

void GameFlow::update(float) {}

bool GameFlow::isGameRunning() const { return m_inGame; }

void GameFlow::draw() {}

void GameFlow::start(bool) {
    m_inGame = true;
    if (m_engine.project.lockCursor) m_engine.setCursorLocked(true);
}

void GameFlow::stop() {
    m_inGame = false;
    cinematics.playing = false;
}

void GameFlow::quit() {
    if (m_engine.editor && m_engine.editor->enabled) m_engine.stopPlay();
    else m_engine.quitRequested = true;
}

}  // namespace zv
