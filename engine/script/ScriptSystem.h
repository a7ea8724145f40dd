#pragma once
// The Lua state, the `zv` table and the scripts attached to entities.
// Everything here runs on the main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "ecs/Entity.h"
#include "script/ScriptContext.h"

namespace zv {

class CallWatchdog;

// Pushes a callback's arguments; returns how many it pushed.
using LuaArgumentPusher = std::function<int(lua_State*)>;

// One level of the call stack captured at a debugger stop.
struct ScriptStackFrame {
    std::string function;  // Lua's name, else "(fichier)" or "(fonction)"
    std::string file;      // the script path of a file chunk, else Lua's short source
    int32_t line = 0;
    std::vector<std::pair<std::string, std::string>> locals;  // name, value text
};

// A short text for the value at index: tables show 12 entries, nested ones "{…}".
std::string formatLuaValue(lua_State* L, int index, int depth);

// print with the system as its upvalue: logs "[Lua] ..." and adds the line to the console.
int luaPrint(lua_State* L);

// One entity's script: its own environment and the table it gets as `self`.
struct ScriptInstance {
    std::string path;  // the component's path when the instance was made
    int envRef = -2;   // registry references; LUA_NOREF until made
    int selfRef = -2;
    bool started = false;
    bool failed = false;  // no calls until a successful reload
};

class ScriptSystem {
public:
    explicit ScriptSystem(ScriptContext context);
    ~ScriptSystem();
    ScriptSystem(const ScriptSystem&) = delete;
    ScriptSystem& operator=(const ScriptSystem&) = delete;

    // Once armed, the budget hook runs every this many instructions, on every
    // thread that calls under the budget.
    static constexpr int kHookPeriod = 1000;

    // The system that owns a state (or one of its coroutines). Inline: every
    // function of the zv table reaches the engine through it.
    static ScriptSystem& of(lua_State* L) { return **static_cast<ScriptSystem**>(lua_getextraspace(L)); }

    // Drops stale instances, polls for changed files, runs "start" and
    // "update", ticks the timers, delivers this frame's contacts.
    void update(float dt);
    // Loads (or reloads, keeping its environment) the script of the entity's instance.
    bool loadScript(Entity e, bool reload);
    // Reloads the scripts whose file changed since it was read.
    void checkHotReload();
    // name(self, arguments...) on the entity's instance; the top `argumentCount`
    // values of the stack are the arguments and are always removed. False only
    // when the call raised an error.
    bool callInstance(Entity e, const char* name, int argumentCount);
    // The function on every started, healthy instance that has it, then the global one.
    void broadcast(const char* name, const LuaArgumentPusher& pusher);
    // The function on the entity's started, healthy instance; false otherwise or on error.
    bool callEntityFunction(Entity e, const char* name, const LuaArgumentPusher& pusher);
    // Pushes the global function of that name, else the first healthy
    // instance's own; false, the stack unchanged, when there is none.
    bool pushFunction(const char* name);
    bool hasFunction(const char* name);
    // False when no function of that name exists; errors are logged and kept.
    bool callFunction(const char* name);
    bool callFunctionArgs(const char* name, const LuaArgumentPusher& pusher);
    // Releases every instance, removes every timer, forgets the last error.
    void clearInstances();
    // Runs Lua text in the global environment, as scripts see it (the engine's
    // own names read-only); the error text, empty on success.
    std::string runCode(const std::string& source);
    // Evaluates "return (expression)" in the global environment under the
    // same budget; the error text, empty on success, with the value's truth.
    std::string evaluate(const std::string& expression, bool& truth);

    // The console: a line of Lua as text results ("3", "ok", "Erreur : ..."),
    // run in the global environment with a budget of its own.
    std::string evaluate(const std::string& line);
    // Keeps at most 500 lines: past that the 100 oldest go.
    void appendConsoleLine(std::string text);

    // The debugger. Files are script paths as their ScriptComponent names them.
    void toggleBreakpoint(const std::string& file, int32_t line);
    bool hasBreakpoint(const std::string& file, int32_t line) const;
    void clearBreakpoints();
    // Stops at the next line of a script file that runs.
    void requestPause();
    // Installs the line hook while a breakpoint, a pause request or a step is
    // pending, and removes it otherwise.
    void updateHook();
    // One line event of the hook, on the thread L.
    void onLine(lua_State* L, lua_Debug* ar);
    // Fills `stack` (innermost first, 12 levels at most) and `pauseReason`.
    void captureStack(lua_State* L, const std::string& reason);
    // Active call levels of L.
    static int stackDepth(lua_State* L);

    // Called inside the hook while a stop holds; sets resumeCommand before returning.
    std::function<void()> pauseCallback;
    std::set<std::pair<std::string, int32_t>> breakpoints;
    std::set<std::string> breakpointFiles;
    bool paused = false;
    bool pauseRequested = false;
    bool resume = false;  // the editor's own flag to leave its pause loop
    uint8_t resumeCommand = 0;  // 0 continue, 1 step into, 2 step over, 3 step out, 4 stop play
    int32_t stepMode = 0;       // 0 none, 1 into, 2 over, 3 out
    int32_t stepDepth = 0;
    std::vector<ScriptStackFrame> stack;
    std::string pauseReason;
    std::vector<std::string> consoleLines;
    // The system whose line hook is installed; null when none.
    static inline ScriptSystem* debugger = nullptr;

    lua_State* state() const { return m_lua; }
    ScriptContext& context() { return m_context; }
    const std::unordered_map<Entity, ScriptInstance>& instances() const { return m_instances; }
    const std::string& lastError() const { return m_lastError; }
    // Bytes the Lua state holds now.
    size_t memoryUsed() const { return m_memory.used; }

    // Set by the debugger's stop command. From then on no Lua runs until the
    // instances are cleared (play stops): the stopped call ends at once with
    // the error kGameStopped, unlogged, and every later call fails the same way.
    bool stopRequested = false;
    static constexpr const char* kGameStopped = "partie arrêtée par le débogueur";

    // Work a C function does for the script running on L (a pattern search),
    // in instructions of the same time, charged to the call's budget: raises
    // the over-budget error once that is spent, at the function `level`
    // levels up L's stack (1: the caller of the C function).
    void chargeWork(lua_State* L, int64_t instructions, int level = 1);

    // The running call is over budget or stopped: its Lua only unwinds now,
    // and a script's message handler is passed by.
    bool unwinding() const { return m_overBudget || m_stopped; }

    // The allocator's account; the cap applies only while a call from the engine runs.
    struct Memory {
        size_t used = 0;
        size_t limit = 0;
        bool enforced = false;
    };

private:
    class Guard;
    friend int timerCall(lua_State* L);
    friend int timerOwner(lua_State* L);
    friend void scriptHook(lua_State* L, lua_Debug* ar);

    void armBudget();
    void onBudgetHook(lua_State* L);
    // Takes instructions off the running call's budget; past it, fails as below.
    void spendBudget(lua_State* L, int64_t instructions, int level);
    // Raises the over-budget error at the function `level` levels up L's stack.
    void failOverBudget(lua_State* L, int level);
    // Ends the running Lua of L (and of the main thread, should L be a coroutine) after a stop command.
    void failStopped(lua_State* L);
    // The hook of the main thread: the budget's count events once a call has
    // run long, the debugger's line events while it is armed, both at once.
    void applyMainHook();
    int lineMask() const;
    // From the watchdog's signal handler, on the main thread.
    static void interruptLongCall(void* system);
    // lua_pcall under the instruction budget and the memory cap.
    int protectedCall(int argumentCount, int resultCount, int handler);
    // The message of a failed call, popped from the stack.
    std::string popError(int status);
    // Pushes the instance's callback (its own, else the global one); false, nothing pushed, when none.
    // nameRef: the name as a Lua string in the registry, LUA_NOREF to push the C string.
    bool pushCallback(const ScriptInstance& instance, const char* name, int nameRef = LUA_NOREF);
    // callInstance for an instance already found.
    bool callInstance(Entity e, const ScriptInstance& instance, const char* name, int argumentCount,
                      int nameRef = LUA_NOREF);
    // Calls the function on the top of the stack with the pusher's arguments, without self.
    void callPushed(const char* name, const LuaArgumentPusher& pusher);
    void fail(Entity e, const std::string& message);
    void release(ScriptInstance& instance);
    // Cancels the timers that the entity's instance made.
    void dropTimers(Entity e);

    ScriptContext m_context;
    Memory m_memory;
    lua_State* m_lua = nullptr;
    std::unordered_map<Entity, ScriptInstance> m_instances;
    std::unordered_map<std::string, int64_t> m_fileStamps;  // last write time of each script read
    float m_reloadTimer = 0;
    std::string m_lastError;
    std::vector<Entity> m_scripted;  // reused by update
    std::vector<std::string> m_callPaths;  // the path of each nested instance call, reused
    size_t m_callPathLevel = 0;
    int m_updateName = LUA_NOREF;  // "update" in the registry
    int64_t m_budgetLeft = 0;
    bool m_overBudget = false;
    bool m_stopped = false;  // the debugger stopped the game: no Lua runs until clearInstances
    int m_callDepth = 0;
    // The prelude's timer functions, in the registry.
    int m_tickTimers = LUA_NOREF;
    int m_clearTimers = LUA_NOREF;
    int m_dropTimers = LUA_NOREF;
    Entity m_owner = Entity::kNone;  // the instance whose code runs: new timers are its own
    std::unique_ptr<CallWatchdog> m_watchdog;  // none without a budget
    // Read by the signal handler too, hence atomics.
    std::atomic<bool> m_counting{false};  // the main thread counts instructions for this call
    std::atomic<bool> m_lineHook{false};  // the debugger is armed
};

// The text of a new script file.
std::string newScriptTemplate();

}  // namespace zv
