#pragma once
// The walls between the scripts of the one Lua state. The tables they all
// read (the libraries, `zv`, the entity methods, the string metatable and the
// global table itself) are seen through read-only views: empty proxies that
// read through to the real table and refuse writes. The base functions that
// could write past a view, reach the real globals or stop the shared garbage
// collector are fenced.

#include <string_view>

#include <lua.hpp>

namespace zv {

// Seals the state. Call it once, after every library, engine function and
// prelude is in place: what is installed later is not protected. Takes the
// entity methods (name -> function) from the top of the stack.
void sealScriptState(lua_State* L);

// The global table as every chunk must see it: reads reach the globals, new
// names are written there, the engine's own names are refused.
void pushScriptGlobals(lua_State* L);
// A new environment for a script's chunk: its globals are its own, reads
// fall through to the globals, and its metatable answers as the guarded
// globals, so that the real ones never reach a script.
void pushScriptEnvironment(lua_State* L);
// luaL_loadbufferx of text only, the chunk's environment the guarded globals.
int loadGuardedChunk(lua_State* L, std::string_view text, const char* name);
// The metatable of script instance tables: the entity methods, hidden behind
// their view.
void pushEntityMetatable(lua_State* L);
// The body of a C closure that guards a library function (its upvalue 1):
// calls it on the whole stack and returns all of its results.
int callWrapped(lua_State* L);
// Pushes the real table behind the view at that index and returns true;
// pushes nothing and returns false when the value is no view. For C code
// only: what it pushes must never reach a script.
bool pushViewedTable(lua_State* L, int index);

}  // namespace zv
