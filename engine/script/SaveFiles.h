#pragma once
// Script save files: one JSON document per name in the player's "sauvegardes" folder.

#include <filesystem>
#include <string>

#include <lua.hpp>

namespace zv {

// The name as a file name: " * . / : < > ? \ | become '_'.
std::string saveFileName(const std::string& name);
// The file of the save named by the argument ("partie" when absent or nil).
// Empty, with a French error line, for an absolute name, one that climbs
// out with ".." or one that holds a zero byte; empty, silently, when the
// player's folder is unknown.
std::filesystem::path saveFilePath(lua_State* L, int index);

int luaSave(lua_State* L);
int luaLoad(lua_State* L);
int luaHasSave(lua_State* L);
int luaDeleteSave(lua_State* L);

}  // namespace zv
