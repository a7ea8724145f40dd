#pragma once

namespace zv {

// The Lua chunk run once per state: entity methods, print, the timers. It
// receives the entity function names (in order), a table from each name to
// its function, and the engine's private guarded call for timer callbacks.
extern const char* const kScriptPrelude;

}  // namespace zv
