#include "platform/UserFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "core/Files.h"
#include "core/Log.h"

namespace zv {

namespace {

// The live stand-in, if any; only one exists at a time.
const TemporaryUserFolder* g_temporary = nullptr;

}  // namespace

std::filesystem::path roamingAppDataFolder() {
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local" / "share";
    return {};
}

std::filesystem::path engineCacheFolder() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "Zorvan";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".cache" / "Zorvan";
    return {};
}

std::filesystem::path gameDataFolder() { return g_temporary ? g_temporary->path() : roamingAppDataFolder(); }

TemporaryUserFolder::TemporaryUserFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    // mkdtemp makes the folder with a name nobody else holds, readable by us only.
    std::string pattern = (base / "zorvan-utilisateur-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
        m_path = pattern;
        log(LogLevel::Info, "Dossier utilisateur temporaire : {}", pathToUtf8(m_path));
    } else {
        log(LogLevel::Warn, "Dossier utilisateur temporaire impossible à créer dans {} ({}) : sauvegardes et réglages ne seront pas enregistrés",
            pathToUtf8(base), std::strerror(errno));
    }
    g_temporary = this;
}

TemporaryUserFolder::~TemporaryUserFolder() {
    if (g_temporary == this) g_temporary = nullptr;
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

}  // namespace zv
