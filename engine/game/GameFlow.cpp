#include "game/GameFlow.h"

#include "platform/UserFolder.h"

namespace zv {

std::string safeFileName(const std::string& name, const std::string& fallback) {
    std::string out;
    for (unsigned char c : name) {
        const bool keep = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == ' ' || c == '-' || c == '_' || c == '.';
        out += keep ? static_cast<char>(c) : '_';
    }
    if (out.empty() || out == "." || out == "..") return fallback;
    return out;
}

void GameFlow::loadSettings() {
    settings = PlayerSettings{};
    settings.fullscreen = m_engine.project.fullscreen;
    bindings.rebuild(m_engine.project.startup.actions, settings.keys);
}

std::filesystem::path GameFlow::userDataDir() const {
    const std::filesystem::path base = roamingAppDataFolder();
    if (base.empty()) return {};
    const std::string name = m_engine.project.present ? m_engine.project.name : "Zorvan";
    return base / safeFileName(name, "Zorvan");
}

void GameFlow::update(float) {}

bool GameFlow::isGameRunning() const { return m_inGame; }

void GameFlow::draw() {}

void GameFlow::start(bool) {
    m_inGame = true;
    if (m_engine.project.lockCursor && m_engine.setCursorLocked) m_engine.setCursorLocked(true);
}

void GameFlow::stop() {
    m_inGame = false;
    cinematics.playing = false;
}

void GameFlow::quit() {
    if (m_engine.quit) m_engine.quit();
}

}  // namespace zv
