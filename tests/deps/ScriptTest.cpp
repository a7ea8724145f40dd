#include <lua.hpp>

#include <gtest/gtest.h>

#include <string>

TEST(Deps, LuaRunsAChunk) {
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    ASSERT_EQ(luaL_loadstring(L, "return 2 + 3, string.rep('a', 3)"), LUA_OK) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 2, 0), LUA_OK) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tointeger(L, -2), 5);
    EXPECT_STREQ(lua_tostring(L, -1), "aaa");
    lua_pop(L, 2);
    // A runtime error comes back as a status and a message, not a crash.
    ASSERT_EQ(luaL_loadstring(L, "error('boom')"), LUA_OK);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("boom"), std::string::npos);
    lua_close(L);
}
