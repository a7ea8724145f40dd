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

}  // namespace zv
