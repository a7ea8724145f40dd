#pragma once
// Running Lua snippets against the zv table and reading what they return.

#include <string>

#include "script/ScriptTestSupport.h"

namespace zv::test {

class ScriptFunctionTest : public ScriptTest {
protected:
    // The block's values through tostring, joined with ","; or "!" followed
    // by the error message, without the "chunk:line: " where Lua puts it.
    std::string lua(const std::string& block) {
        const std::string code = "local function f() " + block +
                                 " end\n"
                                 "local r = table.pack(pcall(f))\n"
                                 "if not r[1] then r_out = '!' .. tostring(r[2]):gsub('^[^:]*:%d+: ', '') return end\n"
                                 "local parts = {}\n"
                                 "for i = 2, r.n do parts[#parts + 1] = tostring(r[i]) end\n"
                                 "r_out = table.concat(parts, ',')";
        const std::string error = scripts->runCode(code);
        if (!error.empty()) return "!!" + error;
        return global("r_out");
    }
    // Sets the Lua global `e` to the entity.
    void setEntity(const char* name, Entity e) {
        lua_State* L = scripts->state();
        lua_pushinteger(L, static_cast<lua_Integer>(e.id));
        lua_setglobal(L, name);
    }
};

struct LuaCase {
    const char* what;
    const char* block;
    const char* expected;  // a leading '~' means "contains"
};

inline void expectLua(const LuaCase& c, const std::string& got) {
    SCOPED_TRACE(c.what);
    if (c.expected[0] == '~') EXPECT_NE(got.find(c.expected + 1), std::string::npos) << c.block << " gave " << got;
    else EXPECT_EQ(got, c.expected) << c.block;
}

}  // namespace zv::test
