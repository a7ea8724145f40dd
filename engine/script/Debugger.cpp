// The script system's side of the Lua console and the line-level debugger.
#include <algorithm>
#include <cstring>

#include <lua.hpp>

#include "core/Log.h"
#include "script/Sandbox.h"
#include "script/ScriptSystem.h"

namespace zv {

void scriptHook(lua_State* L, lua_Debug* ar);

namespace {

constexpr size_t kConsoleCap = 500;
// Lines are dropped in a batch, so the erase at the front does not run for every new line: the
// 501st line leaves 401.
constexpr size_t kConsoleDrop = 100;
constexpr int kStackLevels = 12;
constexpr size_t kStringShown = 120;
// In UTF-8 the ellipsis takes three bytes, so a cut string is back at 117 + 3 = 120 bytes.
constexpr size_t kStringCut = 117;
constexpr int kTableEntries = 12;

// A memory error gets a fixed text without reading the stack. Otherwise the error value is on top
// of co; one that is neither string nor number, such as a table, gives a null text and the
// fallback message.
std::string threadError(lua_State* co, int status) {
    if (status == LUA_ERRMEM) return "mémoire des scripts épuisée";
    size_t size = 0;
    const char* text = lua_tolstring(co, -1, &size);
    return text ? std::string(text, size) : std::string("(erreur sans message)");
}

}  // namespace

// Leaves the stack as it found it, which captureStack and evaluate count on. The index is made
// absolute first, because the table case pushes keys and values that would shift a negative one.
std::string formatLuaValue(lua_State* L, int index, int depth) {
    index = lua_absindex(L, index);
    switch (lua_type(L, index)) {
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER:
        if (lua_isinteger(L, index)) return std::to_string(lua_tointeger(L, index));
        return fmt::format("{:.4g}", static_cast<double>(lua_tonumber(L, index)));
    case LUA_TSTRING: {
        size_t size = 0;
        const char* text = lua_tolstring(L, index, &size);
        std::string s(text, size);
        if (s.size() > kStringShown) s = s.substr(0, kStringCut) + "…";
        return "\"" + s + "\"";
    }
    case LUA_TTABLE: {
        // Only the outermost table is opened, so a table that contains itself ends here too.
        if (depth > 0) return "{…}";
        // Raw traversal: no metamethod of a script runs here, also inside the hook.
        if (!lua_checkstack(L, 3)) return "{…}";
        std::string out = "{";
        int count = 0;
        lua_pushnil(L);
        while (lua_next(L, index)) {
            // With twelve entries written, a thirteenth has just been pushed: its key and value
            // both go before leaving the loop.
            if (count == kTableEntries) {
                out += ", …";
                lua_pop(L, 2);
                break;
            }
            if (count++ > 0) out += ", ";
            // Only string keys are read as text. lua_tolstring would turn a number key into a
            // string in place, and lua_next would then lose its position in the table.
            if (lua_type(L, -2) == LUA_TSTRING) {
                size_t size = 0;
                const char* key = lua_tolstring(L, -2, &size);
                out.append(key, size);
                out += " = ";
            }
            out += formatLuaValue(L, -1, depth + 1);
            // Pops the value only; the key stays for lua_next.
            lua_pop(L, 1);
        }
        return out + "}";
    }
    case LUA_TFUNCTION:
        return "fonction";
    default:
        return lua_typename(L, lua_type(L, index));
    }
}

int luaPrint(lua_State* L) {
    const int n = lua_gettop(L);
    std::string line;
    for (int i = 1; i <= n; ++i) {
        size_t size = 0;
        const char* text = luaL_tolstring(L, i, &size);
        if (i > 1) line += '\t';
        line.append(text, size);
        lua_pop(L, 1);
    }
    log(LogLevel::Info, "[Lua] {}", line);
    if (auto* system = static_cast<ScriptSystem*>(lua_touserdata(L, lua_upvalueindex(1))))
        system->appendConsoleLine(line);
    return 0;
}

void ScriptSystem::appendConsoleLine(std::string text) {
    consoleLines.push_back(std::move(text));
    if (consoleLines.size() > kConsoleCap)
        consoleLines.erase(consoleLines.begin(), consoleLines.begin() + static_cast<std::ptrdiff_t>(kConsoleDrop));
}

std::string ScriptSystem::evaluate(const std::string& line) {
    lua_State* L = m_lua;
    const int top = lua_gettop(L);
    // Its own thread: during a stop the main thread is inside the hook, where
    // Lua runs no hook at all, so the budget could not end an endless line there.
    // Outside the cap: a failed allocation here would be an error outside any
    // protected call (during a stop the cap holds for the interrupted call).
    const bool wasEnforced = m_memory.enforced;
    m_memory.enforced = false;
    lua_State* co = lua_newthread(L);
    m_memory.enforced = wasEnforced;
    const std::string withReturn = "return " + line;
    // The line is first tried as an expression: "1 + 1" becomes "return 1 + 1" and shows 2. "x =
    // 1" does not compile that way, so its error is popped and the line is compiled as typed; an
    // error shown to the user comes from that second attempt.
    if (loadGuardedChunk(co, withReturn, "=console") != LUA_OK) {
        lua_pop(co, 1);
        if (loadGuardedChunk(co, line, "=console") != LUA_OK) {
            const std::string message = threadError(co, LUA_ERRSYNTAX);
            lua_settop(L, top);
            return "Erreur : " + message;
        }
    }
    // A budget of its own, the interrupted call's (if any) given back after.
    const int64_t savedLeft = m_budgetLeft;
    const bool savedOver = m_overBudget;
    const bool savedEnforced = m_memory.enforced;
    const bool limited = m_context.limits.instructionBudget > 0;
    m_budgetLeft = m_context.limits.instructionBudget;
    m_overBudget = false;
    m_memory.enforced = true;
    // A new Lua thread inherits the hook of the thread that made it, so without a budget the hook
    // has to be removed explicitly.
    if (limited) lua_sethook(co, scriptHook, LUA_MASKCOUNT, kHookPeriod);
    else lua_sethook(co, nullptr, 0, 0);
    ++m_callDepth;  // calls back from the engine share this budget
    const int status = lua_pcall(co, 0, LUA_MULTRET, 0);
    --m_callDepth;
    m_budgetLeft = savedLeft;
    m_overBudget = savedOver;
    m_memory.enforced = savedEnforced;

    std::string result;
    if (status != LUA_OK) {
        result = "Erreur : " + threadError(co, status);
    } else {
        const int n = lua_gettop(co);
        for (int i = 1; i <= n; ++i) {
            if (i > 1) result += ", ";
            result += formatLuaValue(co, i, 0);
        }
        if (n == 0) result = "ok";
    }
    // Removes the console thread from the main stack, the reference that kept it from being
    // collected, so the result must be complete by now.
    lua_settop(L, top);
    return result;
}

void ScriptSystem::toggleBreakpoint(const std::string& file, int32_t line) {
    const std::pair<std::string, int32_t> key{file, line};
    if (!breakpoints.erase(key)) breakpoints.insert(key);
    // Rebuilt from what is left instead of erasing the file, since other lines of it may still
    // hold a breakpoint.
    breakpointFiles.clear();
    for (const auto& [f, l] : breakpoints) breakpointFiles.insert(f);
    updateHook();
}

bool ScriptSystem::hasBreakpoint(const std::string& file, int32_t line) const {
    return breakpoints.contains({file, line});
}

void ScriptSystem::clearBreakpoints() {
    breakpoints.clear();
    breakpointFiles.clear();
    updateHook();
}

void ScriptSystem::requestPause() {
    pauseRequested = true;
    updateHook();
}

// Run this after any change to the breakpoints, the pause request or the step mode: it derives
// from them whether line stops are armed. The shared debugger pointer is cleared only by the
// system that holds it.
void ScriptSystem::updateHook() {
    const bool armed = !breakpoints.empty() || pauseRequested || stepMode != 0;
    if (armed) debugger = this;
    else if (debugger == this) debugger = nullptr;
    m_lineHook.store(armed, std::memory_order_relaxed);
    applyMainHook();
}

// Counts the active levels of this Lua thread only; a coroutine has its own count.
int ScriptSystem::stackDepth(lua_State* L) {
    lua_Debug ar;
    int depth = 0;
    while (lua_getstack(L, depth, &ar)) ++depth;
    return depth;
}

void ScriptSystem::onLine(lua_State* L, lua_Debug* ar) {
    if (paused) return;  // Lua run during a stop never stops again
    // Lua marks chunks loaded from a file with a leading '@'. Others, such as the "=console" chunk
    // of evaluate, never stop.
    if (!lua_getinfo(L, "S", ar) || !ar->source || ar->source[0] != '@') return;
    const char* file = ar->source + 1;
    std::string reason;
    if (pauseRequested) {
        reason = "Pause demandée";
    } else if (stepMode != 0) {
        const int d = stackDepth(L);
        // Mode 1 stops at the next line anywhere, mode 2 at the same depth or shallower, mode 3
        // only shallower. From depth 3, mode 2 passes over lines at depth 4 and stops at 3 or 2,
        // while mode 3 waits for 2.
        if (stepMode == 1 || (stepMode == 2 && d <= stepDepth) || (stepMode == 3 && d < stepDepth))
            reason = "Pas à pas";
    }
    // The file set is asked first, so the pair is built and looked up only in files that have a
    // breakpoint.
    if (reason.empty() && breakpointFiles.contains(file) && breakpoints.contains({file, ar->currentline}))
        reason = fmt::format("Point d'arrêt : {}:{}", file, ar->currentline);
    if (reason.empty()) return;

    pauseRequested = false;
    stepMode = 0;
    captureStack(L, reason);
    paused = true;
    // Cleared before the callback runs, so the answer to an earlier stop cannot count for this
    // one.
    resume = false;
    resumeCommand = 0;
    log(LogLevel::Info, "Débogueur : {}", reason);
    if (pauseCallback) {
        const std::function<void()> hold = pauseCallback;  // it may replace itself
        hold();
    }
    paused = false;
    stack.clear();
    switch (resumeCommand) {
    case 1:
        stepMode = 1;
        break;
    case 2:
    case 3:
        stepMode = resumeCommand;
        // Later lines are compared with the depth of the line being left.
        stepDepth = stackDepth(L);
        break;
    case 4:
        stopRequested = true;
        m_stopped = true;
        break;
    default:
        break;
    }
    updateHook();
}

void ScriptSystem::captureStack(lua_State* L, const std::string& reason) {
    stack.clear();
    pauseReason = reason;
    lua_Debug ar;
    for (int level = 0; level < kStackLevels && lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Sln", &ar);
        ScriptStackFrame frame;
        if (ar.name) frame.function = ar.name;
        else frame.function = std::strcmp(ar.what, "main") == 0 ? "(fichier)" : "(fonction)";
        frame.file = ar.source && ar.source[0] == '@' ? ar.source + 1 : ar.short_src;
        frame.line = ar.currentline;
        // One slot for the local and three for the table traversal of formatLuaValue. If the stack
        // cannot grow, the frame is kept without its locals.
        if (lua_checkstack(L, 4)) {
            for (int i = 1;; ++i) {
                const char* name = lua_getlocal(L, &ar, i);
                if (!name) break;
                // Lua puts the names of its internal values in parentheses; they are skipped but
                // still popped.
                if (name[0] != '(') frame.locals.emplace_back(name, formatLuaValue(L, -1, 0));
                lua_pop(L, 1);
            }
        }
        stack.push_back(std::move(frame));
    }
}

}  // namespace zv
