#pragma once

namespace zv {

// The Lua chunk run once per state: entity methods, print, the timers. It
// receives the entity function names (in order), a table from each name to
// its function, the engine's private guarded call for timer callbacks
// (f, owner) -> keep, and the function that names the instance a new timer
// belongs to. It returns the methods table and the engine's own timer
// functions: tick(dt), clear() and drop(owner).
extern const char* const kScriptPrelude;

}  // namespace zv
