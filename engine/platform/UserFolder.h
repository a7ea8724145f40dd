#pragma once

#include <filesystem>

namespace zv {

// The per-user data folder that user folders of games are made in:
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share, else
// empty (no user folder is known; callers must not fall back to the current
// folder).
std::filesystem::path roamingAppDataFolder();
// The engine's cache folder: $XDG_CACHE_HOME/Zorvan when it is an absolute
// path, else $HOME/.cache/Zorvan, else empty.
std::filesystem::path engineCacheFolder();

// Where games keep saves, settings and achievement progress: the folder of the
// live TemporaryUserFolder while there is one, else roamingAppDataFolder().
// Logs, captures and crash reports stay in roamingAppDataFolder().
std::filesystem::path gameDataFolder();

// A fresh, empty folder that stands in for the player's data folder while it
// lives (the self-test must never read or write a player's own files); it is
// removed with its contents when it dies. When none can be made there is no
// game data folder at all rather than the real one.
class TemporaryUserFolder {
public:
    TemporaryUserFolder();
    ~TemporaryUserFolder();
    TemporaryUserFolder(const TemporaryUserFolder&) = delete;
    TemporaryUserFolder& operator=(const TemporaryUserFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace zv
