#include "script/ScriptSystem.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <lua.hpp>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "core/Log.h"
#include "ecs/ComponentQueries.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/Physics.h"
#include "script/CallWatchdog.h"
#include "script/PatternMatch.h"
#include "script/Prelude.h"
#include "script/Sandbox.h"
#include "script/ScriptArgs.h"
#include "script/ScriptTables.h"

namespace zv {

void scriptHook(lua_State* L, lua_Debug* ar);

namespace {

// A call that lasts longer gets the hook on its main thread. Ordinary calls
// never have it there: a count hook slows every Lua instruction down.
constexpr auto kPatience = std::chrono::milliseconds(20);
constexpr int64_t kNoStamp = INT64_MIN;
const char* const kOverBudget = "temps d'exécution dépassé";

void* allocate(void* ud, void* block, size_t oldSize, size_t newSize) {
    auto& memory = *static_cast<ScriptSystem::Memory*>(ud);
    const size_t held = block ? oldSize : 0;  // without a block, oldSize names a type
    if (newSize == 0) {
        std::free(block);
        memory.used -= held;
        return nullptr;
    }
    if (memory.enforced && newSize > held && memory.used - held + newSize > memory.limit) return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown) memory.used = memory.used - held + newSize;
    return grown;
}

int panic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    fatalError(fmt::format("Lua : erreur hors de tout appel protégé : {}", message ? message : "?"),
               "engine/script/Script", __LINE__);
}

int traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (!message) message = lua_pushfstring(L, "(erreur de type %s)", luaL_typename(L, 1));
    luaL_traceback(L, L, message, 1);
    return 1;
}

// Coroutines carry the budget hook from birth: the watchdog can reach only
// the main thread, and a coroutine could loop on its own for ever.
// The debugger's line events go along when the creating thread has them.
void hookCoroutine(lua_State* L, lua_State* co) {
    if (co) lua_sethook(co, scriptHook, LUA_MASKCOUNT | (lua_gethookmask(L) & LUA_MASKLINE), ScriptSystem::kHookPeriod);
}

int createCoroutine(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    hookCoroutine(L, lua_tothread(L, -1));
    return 1;
}

// coroutine.wrap's function holds its coroutine as its first upvalue.
int wrapCoroutine(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    if (lua_getupvalue(L, -1, 1)) {
        hookCoroutine(L, lua_tothread(L, -1));
        lua_pop(L, 1);
    }
    return 1;
}

// Lua calls a message handler where the error is raised, and again for an
// error raised inside the handler. The budget's and the stop's errors are
// raised inside the count hook, where Lua runs no hook at all: a script's
// handler called there would run beyond any budget, and one that ran out of
// budget would be called there again. Those errors pass it by untouched;
// every other one reaches it as before. Upvalue: the script's handler.
int budgetedHandler(lua_State* L) {
    if (ScriptSystem::of(L).unwinding()) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// xpcall's results, also when its function yielded on the way. Stack: the
// handler, true, then the function's results or the error.
int finishXpcall(lua_State* L, int status, lua_KContext) {
    if (status == LUA_OK || status == LUA_YIELD) return lua_gettop(L) - 1;
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
}

// xpcall(f, handler, ...), its handler behind budgetedHandler. A
// continuation, so that f may still yield.
int budgetedXpcall(lua_State* L) {
    const int argumentCount = lua_gettop(L) - 2;
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, budgetedHandler, 1);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    // f, handler, arguments, budgeted handler, true, f -> budgeted handler, true, f, arguments
    lua_rotate(L, 3, 3);
    lua_rotate(L, 1, -2);
    lua_pop(L, 2);
    return finishXpcall(L, lua_pcallk(L, argumentCount, LUA_MULTRET, 1, 0, finishXpcall), 0);
}

// Collector work a script asks for, in Lua instructions of the same time. A
// cycle over a heap of small objects, the slowest to collect, takes about as
// long per KiB as 100 instructions.
constexpr int64_t kCollectInstructionsPerKiB = 128;
constexpr int64_t kCollectInstructions = 2000;  // the part of a cycle that any heap costs

// One call runs the collection, where no count hook fires: it is charged to
// the budget first, at what a whole cycle of the heap as it stands costs. A
// step costs as much, since it may finish the cycle under way, whatever
// amount it asks for. Upvalue: the library's collectgarbage. Called by the
// sandbox's guard of the options, whose caller the error names.
int chargedCollect(lua_State* L) {
    const char* option = luaL_optstring(L, 1, "collect");
    if (std::strcmp(option, "collect") == 0 || std::strcmp(option, "step") == 0) {
        ScriptSystem& s = ScriptSystem::of(L);
        const int64_t cycle =
            kCollectInstructions + static_cast<int64_t>(s.memoryUsed() >> 10) * kCollectInstructionsPerKiB;
        s.chargeWork(L, cycle, 2);
    }
    return callWrapped(L);
}

int64_t fileStamp(const std::filesystem::path& file) {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(file, ec);
    return ec ? kNoStamp : static_cast<int64_t>(time.time_since_epoch().count());
}

// self:name(...) of an entity function: the instance table gives way to its
// entity and the function runs in this very call, without a Lua frame between.
// Upvalues: the key "entity", then the function.
int selfMethod(lua_State* L) {
    if (lua_istable(L, 1)) {
        pushSelfEntity(L);
        lua_replace(L, 1);
    }
    return lua_tocfunction(L, lua_upvalueindex(2))(L);
}

// The function an entity table made to be the method of that name, if any.
lua_CFunction ownMethod(const ScriptTable& table, const char* name) {
    for (const luaL_Reg* m = table.methods; m && m->name; ++m)
        if (std::strcmp(m->name, name) == 0) return m->func;
    return nullptr;
}

// Raw reads, so that no metamethod a script set runs outside a guarded call.
void rawField(lua_State* L, int table, const char* name) {
    lua_pushstring(L, name);
    lua_rawget(L, table < 0 ? table - 1 : table);
}

void pushGlobal(lua_State* L, const char* name) {
    lua_pushglobaltable(L);
    rawField(L, -1, name);
    lua_remove(L, -2);
}

void chargePatternWork(lua_State* L, int64_t instructions) { ScriptSystem::of(L).chargeWork(L, instructions); }

}  // namespace

// One hook serves the budget and the debugger, on every thread of the state.
void scriptHook(lua_State* L, lua_Debug* ar) {
    ScriptSystem& s = ScriptSystem::of(L);
    if (ar->event == LUA_HOOKCOUNT) {
        s.onBudgetHook(L);
    } else if (ar->event == LUA_HOOKLINE) {
        if (ScriptSystem::debugger == &s) {
            s.onLine(L, ar);
            // Raised here, where no C++ object of the stop is left to unwind.
            if (s.m_stopped) s.failStopped(L);
        } else if (L != s.m_lua) lua_sethook(L, scriptHook, lua_gethookmask(L) & ~LUA_MASKLINE, lua_gethookcount(L));
    }
}

// In the watchdog's signal handler, on the main thread, in the middle of a call.
void ScriptSystem::interruptLongCall(void* system) {
    auto* s = static_cast<ScriptSystem*>(system);
    s->m_counting.store(true, std::memory_order_relaxed);
    lua_sethook(s->m_lua, scriptHook, LUA_MASKCOUNT | s->lineMask(), kHookPeriod);
}

int ScriptSystem::lineMask() const { return m_lineHook.load(std::memory_order_relaxed) ? LUA_MASKLINE : 0; }

void ScriptSystem::applyMainHook() {
    // The watchdog's signal may land between the read and the store: then
    // its count bit is put back at once.
    for (;;) {
        const bool counting = m_counting.load(std::memory_order_relaxed);
        const int mask = (counting ? LUA_MASKCOUNT : 0) | lineMask();
        const int period = counting ? std::max(lua_gethookcount(m_lua), 1) : 0;
        if (mask) lua_sethook(m_lua, scriptHook, mask, period);
        else lua_sethook(m_lua, nullptr, 0, 0);
        if (m_counting.load(std::memory_order_relaxed) == counting) return;
    }
}

// The prelude's road to run one timer callback (f, owner) with a budget of its
// own; the tick is the engine's alone. Returns whether the timer stays: one
// that raised is cancelled, and so is one whose instance is gone or failed.
int timerCall(lua_State* L) {
    ScriptSystem& s = ScriptSystem::of(L);
    lua_settop(L, 2);
    Entity owner = Entity::kNone;
    std::string path;
    if (!lua_isnil(L, 2)) {
        owner = Entity{static_cast<uint32_t>(lua_tointeger(L, 2))};
        const auto it = s.m_instances.find(owner);
        if (it == s.m_instances.end() || it->second.failed || !s.m_context.world.alive(owner)) {
            lua_pushboolean(L, 0);
            return 1;
        }
        path = it->second.path;  // the call may release the instance
    }
    lua_pop(L, 1);
    lua_pushcfunction(L, traceback);
    lua_insert(L, 1);
    s.armBudget();
    const Entity outer = std::exchange(s.m_owner, owner);
    const int status = lua_pcall(L, 0, 0, 1);
    s.m_owner = outer;
    if (status == LUA_OK) {
        lua_pushboolean(L, 1);
        return 1;
    }
    s.m_lastError = s.popError(status);
    if (s.m_stopped) {
        lua_pushboolean(L, 0);
        return 1;
    }
    s.armBudget();  // the rest of the tick goes on
    if (owner == Entity::kNone) log(LogLevel::Error, "Lua (minuterie) : {}", s.m_lastError);
    else log(LogLevel::Error, "Script {} (minuterie) : {}", path, s.m_lastError);
    lua_pushboolean(L, 0);
    return 1;
}

// The instance a new timer belongs to: the one whose call runs, nil for none.
int timerOwner(lua_State* L) {
    const Entity owner = ScriptSystem::of(L).m_owner;
    if (owner == Entity::kNone) lua_pushnil(L);
    else lua_pushinteger(L, static_cast<lua_Integer>(owner.id));
    return 1;
}

// Every call from the engine: a fresh budget at the outermost level, and the memory cap.
class ScriptSystem::Guard {
public:
    explicit Guard(ScriptSystem& s) : m_s(s) {
        if (m_s.m_callDepth++ == 0) m_s.armBudget();
        m_wasEnforced = m_s.m_memory.enforced;
        m_s.m_memory.enforced = true;
    }
    ~Guard() {
        if (--m_s.m_callDepth == 0 && m_s.m_watchdog) m_s.m_watchdog->end();
        m_s.m_memory.enforced = m_wasEnforced;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    ScriptSystem& m_s;
    bool m_wasEnforced = false;
};

ScriptSystem::ScriptSystem(ScriptContext context) : m_context(std::move(context)) {
    m_memory.limit = m_context.limits.memoryLimit;
    m_lua = lua_newstate(allocate, &m_memory);
    ENGINE_CHECK(m_lua != nullptr);
    *static_cast<ScriptSystem**>(lua_getextraspace(m_lua)) = this;
    lua_atpanic(m_lua, panic);
    lua_State* L = m_lua;

    // Only what scripts may use: no io, os, package or debug.
    static const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},         {LUA_MATHLIBNAME, luaopen_math},
                                    {LUA_STRLIBNAME, luaopen_string},  {LUA_TABLIBNAME, luaopen_table},
                                    {LUA_UTF8LIBNAME, luaopen_utf8},   {LUA_COLIBNAME, luaopen_coroutine}};
    for (const luaL_Reg& lib : libs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    installPatternFunctions(L, chargePatternWork);
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, luaPrint, 1);
    lua_setglobal(L, "print");
    // The file loaders would run any file; dump makes the bytecode that load refuses.
    for (const char* unsafe : {"dofile", "loadfile"}) {
        lua_pushnil(L);
        lua_setglobal(L, unsafe);
    }
    if (m_context.limits.instructionBudget > 0) {
        m_watchdog = std::make_unique<CallWatchdog>(interruptLongCall, this, kPatience);
        lua_getglobal(L, LUA_COLIBNAME);
        lua_getfield(L, -1, "create");
        lua_pushcclosure(L, createCoroutine, 1);
        lua_setfield(L, -2, "create");
        lua_getfield(L, -1, "wrap");
        lua_pushcclosure(L, wrapCoroutine, 1);
        lua_setfield(L, -2, "wrap");
        lua_pop(L, 1);
    }
    lua_pushcfunction(L, budgetedXpcall);
    lua_setglobal(L, "xpcall");
    lua_getglobal(L, "collectgarbage");
    lua_pushcclosure(L, chargedCollect, 1);
    lua_setglobal(L, "collectgarbage");
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);

    lua_newtable(L);
    for (const ScriptTable& table : scriptTables()) luaL_setfuncs(L, table.functions, 0);
    lua_setglobal(L, "zv");

    lua_pushliteral(L, "update");
    m_updateName = luaL_ref(L, LUA_REGISTRYINDEX);

    if (luaL_loadbufferx(L, kScriptPrelude, std::strlen(kScriptPrelude), "=prélude", "t") != LUA_OK)
        fatalError(fmt::format("Lua : prélude : {}", lua_tostring(L, -1)), "engine/script/Script", __LINE__);
    lua_newtable(L);  // entity names, in order
    lua_newtable(L);  // name -> the entity table's function
    lua_Integer count = 0;
    for (const ScriptTable& table : scriptTables()) {
        if (table.kind != ScriptTableKind::Entity) continue;
        for (const luaL_Reg* f = table.functions; f->name; ++f) {
            lua_pushstring(L, f->name);
            lua_rawseti(L, -3, ++count);
            lua_pushliteral(L, "entity");
            if (const lua_CFunction own = ownMethod(table, f->name)) {
                lua_pushcclosure(L, own, 1);
            } else {
                lua_pushcfunction(L, f->func);
                lua_pushcclosure(L, selfMethod, 2);
            }
            lua_setfield(L, -2, f->name);
        }
    }
    lua_pushcfunction(L, timerCall);
    lua_pushcfunction(L, timerOwner);
    if (protectedCall(4, 4, 0) != LUA_OK)
        fatalError(fmt::format("Lua : prélude : {}", lua_tostring(L, -1)), "engine/script/Script", __LINE__);
    m_dropTimers = luaL_ref(L, LUA_REGISTRYINDEX);
    m_clearTimers = luaL_ref(L, LUA_REGISTRYINDEX);
    m_tickTimers = luaL_ref(L, LUA_REGISTRYINDEX);
    // Last: whatever is installed after this is not protected.
    sealScriptState(L);
    log(LogLevel::Info, "Scripts : {}", LUA_RELEASE);
}

ScriptSystem::~ScriptSystem() {
    // Disarmed, so that `debugger` never names a system that is gone.
    stepMode = 0;
    pauseRequested = false;
    clearBreakpoints();
    m_watchdog.reset();
    // Finalizers that scripts left behind get no time at all.
    m_overBudget = true;
    lua_sethook(m_lua, scriptHook, LUA_MASKCOUNT, 1);
    lua_close(m_lua);
}

void ScriptSystem::armBudget() {
    if (m_context.limits.instructionBudget <= 0) return;
    m_budgetLeft = m_context.limits.instructionBudget;
    m_overBudget = false;
    m_watchdog->begin();
    if (m_counting.load(std::memory_order_relaxed) || lua_gethook(m_lua)) {
        m_counting.store(false, std::memory_order_relaxed);
        applyMainHook();
    }
}

void ScriptSystem::onBudgetHook(lua_State* L) {
    if (m_stopped) failStopped(L);
    const int spent = lua_gethookcount(L);
    // A coroutine that failed an earlier budget comes back to the normal period.
    if (!m_overBudget && spent != kHookPeriod) lua_sethook(L, scriptHook, LUA_MASKCOUNT | lineMask(), kHookPeriod);
    spendBudget(L, spent, 0);
}

// Counted where instructions are: in coroutines at once, on the main thread
// once the watchdog has armed its hook.
void ScriptSystem::chargeWork(lua_State* L, int64_t instructions, int level) {
    if (!(lua_gethookmask(L) & LUA_MASKCOUNT)) return;
    spendBudget(L, instructions, level);
}

void ScriptSystem::spendBudget(lua_State* L, int64_t instructions, int level) {
    if (!m_overBudget) {
        m_budgetLeft -= instructions;
        if (m_budgetLeft > 0) return;
        m_overBudget = true;
    }
    failOverBudget(L, level);
}

void ScriptSystem::failOverBudget(lua_State* L, int level) {
    // From now on every instruction fails, so a script's own pcall cannot
    // catch the error and loop again, nor the thread that resumed this one.
    lua_sethook(L, scriptHook, LUA_MASKCOUNT, 1);
    if (L != m_lua) lua_sethook(m_lua, scriptHook, LUA_MASKCOUNT | lineMask(), 1);
    luaL_where(L, level);
    lua_pushstring(L, kOverBudget);
    lua_concat(L, 2);
    lua_error(L);
}

void ScriptSystem::failStopped(lua_State* L) {
    // Every instruction fails from now on, here and where control returns to.
    lua_sethook(L, scriptHook, LUA_MASKCOUNT, 1);
    if (L != m_lua) lua_sethook(m_lua, scriptHook, LUA_MASKCOUNT, 1);
    lua_pushstring(L, kGameStopped);
    lua_error(L);
}

int ScriptSystem::protectedCall(int argumentCount, int resultCount, int handler) {
    if (m_stopped) {
        lua_settop(m_lua, lua_gettop(m_lua) - argumentCount - 1);
        lua_pushstring(m_lua, kGameStopped);
        return LUA_ERRRUN;
    }
    Guard guard(*this);
    return lua_pcall(m_lua, argumentCount, resultCount, handler);
}

std::string ScriptSystem::popError(int status) {
    lua_State* L = state();
    std::string message;
    if (status == LUA_ERRMEM) {
        message = fmt::format("mémoire des scripts épuisée (limite de {} Mio)", m_memory.limit >> 20);
    } else {
        size_t size = 0;
        const char* text = lua_tolstring(L, -1, &size);
        message = text ? std::string(text, size) : std::string("(erreur sans message)");
    }
    lua_pop(L, 1);
    return message;
}

bool ScriptSystem::pushCallback(const ScriptInstance& instance, const char* name, int nameRef) {
    lua_State* L = m_lua;
    // A name kept in the registry is read back; a C string would be interned again.
    const auto field = [&](int table) {
        if (nameRef != LUA_NOREF) lua_rawgeti(L, LUA_REGISTRYINDEX, nameRef);
        else lua_pushstring(L, name);
        lua_rawget(L, table);
        lua_replace(L, table);
    };
    if (instance.envRef == LUA_NOREF) {
        lua_pushnil(L);  // never loaded
    } else {
        lua_rawgeti(L, LUA_REGISTRYINDEX, instance.envRef);
        field(lua_gettop(L));
    }
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushglobaltable(L);
        field(lua_gettop(L));
    }
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

void ScriptSystem::fail(Entity e, const std::string& message) {
    m_lastError = message;
    if (auto it = m_instances.find(e); it != m_instances.end()) it->second.failed = true;
}

void ScriptSystem::release(ScriptInstance& instance) {
    luaL_unref(m_lua, LUA_REGISTRYINDEX, instance.envRef);
    luaL_unref(m_lua, LUA_REGISTRYINDEX, instance.selfRef);
    instance.envRef = instance.selfRef = LUA_NOREF;
}

void ScriptSystem::dropTimers(Entity e) {
    lua_State* L = m_lua;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_dropTimers);
    lua_pushinteger(L, static_cast<lua_Integer>(e.id));
    if (protectedCall(1, 0, 0) != LUA_OK) lua_pop(L, 1);
}

void ScriptSystem::update(float dt) {
    lua_State* L = m_lua;
    World& world = m_context.world;

    for (auto it = m_instances.begin(); it != m_instances.end();) {
        const ScriptComponent* c = world.tryGet<ScriptComponent>(it->first);
        if (c && c->path == it->second.path) {
            ++it;
            continue;
        }
        const Entity gone = it->first;
        release(it->second);
        it = m_instances.erase(it);
        dropTimers(gone);
    }

    m_reloadTimer -= dt;
    if (m_reloadTimer <= 0) {
        m_reloadTimer = 0.5f;
        checkHotReload();
    }

    m_scripted.clear();
    collectScripted(world, m_scripted);
    for (const Entity e : m_scripted) {
        if (m_stopped) return;  // the game stops after this phase; nothing more runs in it
        if (!world.alive(e)) continue;  // destroyed by a script earlier in the loop
        auto it = m_instances.find(e);
        if (it == m_instances.end()) {
            const ScriptComponent* c = world.tryGet<ScriptComponent>(e);
            if (!c || c->path.empty()) continue;
            ScriptInstance instance;
            instance.path = c->path;
            lua_createtable(L, 0, 4);
            lua_pushinteger(L, static_cast<lua_Integer>(e.id));
            lua_setfield(L, -2, "entity");
            pushEntityMetatable(L);
            lua_setmetatable(L, -2);
            instance.selfRef = luaL_ref(L, LUA_REGISTRYINDEX);
            m_instances.emplace(e, std::move(instance));
            loadScript(e, false);
            it = m_instances.find(e);
            if (it == m_instances.end()) continue;
        }
        ScriptInstance& instance = it->second;
        if (instance.failed) continue;
        if (!instance.started) {
            instance.started = true;
            if (!callInstance(e, instance, "start", 0)) continue;
            // start may have released every instance (a scene load).
            it = m_instances.find(e);
            if (it == m_instances.end()) continue;
        }
        lua_pushnumber(L, static_cast<lua_Number>(dt));
        callInstance(e, it->second, "update", 1, m_updateName);
    }

    lua_rawgeti(L, LUA_REGISTRYINDEX, m_tickTimers);
    lua_pushnumber(L, static_cast<lua_Number>(dt));
    const int status = protectedCall(1, 0, 0);
    if (status != LUA_OK) log(LogLevel::Error, "Minuteries : {}", popError(status));

    if (!m_context.contacts) return;
    const std::vector<ContactEvent>& contacts = *m_context.contacts;
    for (size_t i = 0; i < contacts.size(); ++i) {
        const ContactEvent contact = contacts[i];
        const Entity pairs[2][2] = {{contact.a, contact.b}, {contact.b, contact.a}};
        for (const auto& pair : pairs) {
            // A destroyed entity's script hears nothing more, even within the frame.
            const auto it = m_instances.find(pair[0]);
            if (it == m_instances.end() || it->second.failed || !world.alive(pair[0])) continue;
            pushEntity(L, pair[1]);
            lua_pushnumber(L, static_cast<lua_Number>(contact.speed));
            callInstance(pair[0], "on_contact", 2);
        }
    }
}

bool ScriptSystem::loadScript(Entity e, bool reload) {
    lua_State* L = m_lua;
    auto it = m_instances.find(e);
    if (it == m_instances.end()) return false;
    const std::string path = it->second.path;
    const std::filesystem::path file = m_context.assets.resolvePath(path);
    if (file.empty()) {
        m_lastError = "Script refusé : " + path;
        log(LogLevel::Error, "{}", m_lastError);
        it->second.failed = true;
        return false;
    }
    // readTextFile takes regular files only and never waits on a pipe: a pipe,
    // a folder or a file that cannot be read is no script; an empty file is one.
    const std::optional<std::string> text = readTextFile(file);
    std::error_code ec;
    const bool exists = text || std::filesystem::exists(file, ec);
    // Watched all the same: the script loads once the file appears or changes.
    m_fileStamps[path] = exists ? fileStamp(file) : kNoStamp;
    if (!text) {
        m_lastError = (exists ? "Script illisible : " : "Script introuvable : ") + path;
        log(LogLevel::Error, "{}", m_lastError);
        it->second.failed = true;
        return false;
    }
    // The timers of the previous run go with it.
    if (reload) dropTimers(e);

    if (!reload || it->second.envRef == LUA_NOREF) {
        if (it->second.envRef != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, it->second.envRef);
        pushScriptEnvironment(L);
        it->second.envRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    lua_pushcfunction(L, traceback);
    const int handler = lua_gettop(L);
    const std::string chunkName = "@" + path;
    // Text only: a precompiled file could break out of the sandbox.
    int status = luaL_loadbufferx(L, text->data(), text->size(), chunkName.c_str(), "t");
    if (status == LUA_OK) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, it->second.envRef);
        lua_setupvalue(L, -2, 1);
        const Entity outer = std::exchange(m_owner, e);
        status = protectedCall(0, 0, handler);
        m_owner = outer;
    }
    if (status == LUA_OK) {
        lua_settop(L, handler - 1);
        if (auto again = m_instances.find(e); again != m_instances.end()) again->second.failed = false;
        return true;
    }
    const std::string message = popError(status);
    lua_settop(L, handler - 1);
    log(LogLevel::Error, "Script {} : {}", path, message);
    fail(e, message);
    return false;
}

void ScriptSystem::checkHotReload() {
    std::vector<std::string> changed;
    for (const auto& [path, stamp] : m_fileStamps) {
        const std::filesystem::path file = m_context.assets.resolvePath(path);
        const int64_t now = file.empty() ? kNoStamp : fileStamp(file);
        if (now != kNoStamp && now != stamp) changed.push_back(path);
    }
    for (const std::string& path : changed) {
        log(LogLevel::Info, "Script modifié, rechargé : {}", path);
        std::vector<Entity> users;
        for (const auto& [e, instance] : m_instances)
            if (instance.path == path) users.push_back(e);
        if (users.empty()) m_fileStamps[path] = fileStamp(m_context.assets.resolvePath(path));
        for (const Entity e : users) {
            if (!loadScript(e, true)) continue;
            const auto it = m_instances.find(e);
            if (it != m_instances.end() && it->second.started) callInstance(e, "reload", 0);
        }
    }
}

bool ScriptSystem::callInstance(Entity e, const char* name, int argumentCount) {
    const auto it = m_instances.find(e);
    if (it != m_instances.end()) return callInstance(e, it->second, name, argumentCount);
    lua_settop(m_lua, lua_gettop(m_lua) - argumentCount);
    return true;
}

bool ScriptSystem::callInstance(Entity e, const ScriptInstance& instance, const char* name, int argumentCount,
                                int nameRef) {
    lua_State* L = m_lua;
    const int base = lua_gettop(L) - argumentCount;
    // handler, function, self, then the arguments moved above them in one rotation
    lua_pushcfunction(L, traceback);
    if (!pushCallback(instance, name, nameRef)) {
        lua_settop(L, base);
        return true;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, instance.selfRef);
    if (argumentCount > 0) lua_rotate(L, base + 1, 3);
    // The path for the error line: the call may release the instance (a scene
    // load clears them all). One reused buffer per nesting level, so the copy
    // allocates nothing after the first frames.
    const size_t level = m_callPathLevel++;
    if (m_callPaths.size() <= level) m_callPaths.emplace_back();
    m_callPaths[level] = instance.path;
    const Entity outer = std::exchange(m_owner, e);
    const int status = protectedCall(argumentCount + 1, 0, base + 1);
    m_owner = outer;
    --m_callPathLevel;
    bool ok = true;
    if (status != LUA_OK) {
        const std::string message = popError(status);
        if (!m_stopped) {
            log(LogLevel::Error, "Script {} ({}) : {}", m_callPaths[level], name, message);
            fail(e, message);
        }
        ok = false;
    }
    lua_settop(L, base);
    return ok;
}

void ScriptSystem::broadcast(const char* name, const LuaArgumentPusher& pusher) {
    lua_State* L = m_lua;
    std::vector<Entity> ids;
    ids.reserve(m_instances.size());
    for (const auto& [e, instance] : m_instances)
        if (instance.started && !instance.failed) ids.push_back(e);
    for (const Entity e : ids) {
        const auto it = m_instances.find(e);
        if (it == m_instances.end() || it->second.failed || !m_context.world.alive(e)) continue;
        if (!pushCallback(it->second, name)) continue;
        lua_pop(L, 1);
        callInstance(e, name, pusher ? pusher(L) : 0);
    }
    pushGlobal(L, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    callPushed(name, pusher);
}

void ScriptSystem::callPushed(const char* name, const LuaArgumentPusher& pusher) {
    lua_State* L = m_lua;
    const int base = lua_gettop(L) - 1;
    lua_pushcfunction(L, traceback);
    lua_insert(L, base + 1);
    const int n = pusher ? pusher(L) : 0;
    const int status = protectedCall(n, 0, base + 1);
    if (status != LUA_OK) {
        m_lastError = popError(status);
        if (!m_stopped) log(LogLevel::Error, "Lua ({}) : {}", name, m_lastError);
    }
    lua_settop(L, base);
}

bool ScriptSystem::callEntityFunction(Entity e, const char* name, const LuaArgumentPusher& pusher) {
    const auto it = m_instances.find(e);
    if (it == m_instances.end() || !it->second.started || it->second.failed || !m_context.world.alive(e))
        return false;
    if (!pushCallback(it->second, name)) return true;
    lua_pop(m_lua, 1);
    return callInstance(e, name, pusher ? pusher(m_lua) : 0);
}

bool ScriptSystem::pushFunction(const char* name) {
    lua_State* L = m_lua;
    if (!name || !*name) return false;
    pushGlobal(L, name);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    for (const auto& [e, instance] : m_instances) {
        if (instance.failed || instance.envRef == LUA_NOREF || !m_context.world.alive(e)) continue;
        lua_rawgeti(L, LUA_REGISTRYINDEX, instance.envRef);
        rawField(L, -1, name);
        lua_remove(L, -2);
        if (lua_isfunction(L, -1)) return true;
        lua_pop(L, 1);
    }
    return false;
}

bool ScriptSystem::hasFunction(const char* name) {
    if (!pushFunction(name)) return false;
    lua_pop(m_lua, 1);
    return true;
}

bool ScriptSystem::callFunction(const char* name) { return callFunctionArgs(name, {}); }

bool ScriptSystem::callFunctionArgs(const char* name, const LuaArgumentPusher& pusher) {
    if (!pushFunction(name)) return false;
    callPushed(name, pusher);
    return true;
}

void ScriptSystem::clearInstances() {
    lua_State* L = m_lua;
    if (m_stopped) {
        m_stopped = false;
        m_counting.store(false, std::memory_order_relaxed);
        applyMainHook();
    }
    for (auto& [e, instance] : m_instances) release(instance);
    m_instances.clear();
    m_lastError.clear();
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_clearTimers);
    if (protectedCall(0, 0, 0) != LUA_OK) lua_pop(L, 1);
    Guard guard(*this);  // finalizers of scripts run here
    lua_gc(L, LUA_GCCOLLECT);
}

std::string ScriptSystem::runCode(const std::string& source) {
    lua_State* L = m_lua;
    const int base = lua_gettop(L);
    lua_pushcfunction(L, traceback);
    int status = loadGuardedChunk(L, source, "=console");
    if (status == LUA_OK) status = protectedCall(0, 0, base + 1);
    std::string message = status == LUA_OK ? std::string() : popError(status);
    lua_settop(L, base);
    return message;
}

std::string ScriptSystem::evaluate(const std::string& expression, bool& truth) {
    truth = false;
    lua_State* L = m_lua;
    const int base = lua_gettop(L);
    const std::string chunk = "return (" + expression + ")";
    // Text only, named by its own code so that errors quote it.
    int status = loadGuardedChunk(L, chunk, chunk.c_str());
    if (status == LUA_OK) status = protectedCall(0, 1, 0);
    std::string message;
    if (status == LUA_OK) truth = lua_toboolean(L, -1) != 0;
    else message = popError(status);
    lua_settop(L, base);
    return message;
}

std::string newScriptTemplate() {
    return "-- Script Zorvan (Lua). Fonctions disponibles : docs/SCRIPTS.md\n"
           "\n"
           "-- Au début de la partie\n"
           "function start(self)\n"
           "    self.vitesse = 90 -- degrés par seconde\n"
           "end\n"
           "\n"
           "-- À chaque image (dt : secondes écoulées depuis l'image précédente)\n"
           "function update(self, dt)\n"
           "    self:rotate(0, 1, 0, self.vitesse * dt)\n"
           "end\n"
           "\n"
           "-- Quand un corps physique touche cette entité (il lui faut un corps rigide)\n"
           "-- function on_contact(self, autre, vitesse)\n"
           "--     zv.play(\"sons/choc.wav\")\n"
           "-- end\n";
}

}  // namespace zv
