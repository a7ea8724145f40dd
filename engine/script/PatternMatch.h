#pragma once
// string.find, string.match, string.gmatch and string.gsub with Lua's pattern
// syntax and results, done by a matcher of our own that counts its work: a
// backtracking pattern can take exponential time inside one call, where no
// instruction hook ever runs.

#include <cstdint>

struct lua_State;

namespace zv {

// Takes matching work, counted in Lua instructions of the same time, from the
// budget of the call running on L; raises a Lua error (and never returns) when
// the budget is spent.
using PatternCharge = void (*)(lua_State* L, int64_t instructions);

// Steps the matcher takes between two charges.
inline constexpr int kPatternStepBatch = 1000;
// Nested matching levels one call may use, as Lua's own matcher allows.
inline constexpr int kPatternMaxDepth = 200;

// Replaces find, match, gmatch and gsub in the global string table (the
// strings' metatable reaches them there too). A null charge: no budget.
void installPatternFunctions(lua_State* L, PatternCharge charge);

}  // namespace zv
