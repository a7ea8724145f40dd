// Global functions of the game: zv.name(...).
#include <string>

#include "core/Log.h"
#include "script/SaveFiles.h"
#include "script/ScriptTables.h"

namespace zv {
namespace {

int logLine(lua_State* L) {
    const int n = lua_gettop(L);
    std::string line;
    for (int i = 1; i <= n; ++i) {
        size_t size = 0;
        const char* text = luaL_tolstring(L, i, &size);
        if (i > 1) line += "  ";
        line.append(text, size);
        lua_pop(L, 1);
    }
    log(LogLevel::Info, "[lua] {}", line);
    return 0;
}

}  // namespace

const luaL_Reg kGameFunctions[] = {
    {"log", logLine},
    {"save", luaSave},
    {"load", luaLoad},
    {"has_save", luaHasSave},
    {"delete_save", luaDeleteSave},
    {nullptr, nullptr},
};

}  // namespace zv
