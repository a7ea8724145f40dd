#include "script/Prelude.h"

namespace zv {

// The timer functions the engine calls come back as the chunk's results, so
// that no script can reach them; the library functions they use are taken
// once, here.
const char* const kScriptPrelude = R"lua(
local names, functions, guarded_call, current_owner = ...
local pairs, ipairs, sort, max = pairs, ipairs, table.sort, math.max

local methods = {}
for _, name in ipairs(names) do
    methods[name] = functions[name]
end

print = zv.log

local timers = {}
local next_id = 1

function zv.after(seconds, f)
    local id = next_id
    next_id = next_id + 1
    timers[id] = {left = seconds, f = f, owner = current_owner()}
    return id
end

function zv.every(seconds, f)
    local id = zv.after(seconds, f)
    timers[id].period = max(seconds, 0.001)
    return id
end

function zv.cancel(id)
    timers[id] = nil
end

local function tick(dt)
    local due = {}
    for id, t in pairs(timers) do
        t.left = t.left - dt
        if t.left <= 0 then due[#due + 1] = id end
    end
    sort(due)
    for _, id in ipairs(due) do
        local t = timers[id]
        if t then
            if t.period then t.left = t.left + t.period else timers[id] = nil end
            -- One that failed, or whose instance is gone, would fail again at every tick.
            if not guarded_call(t.f, t.owner) then timers[id] = nil end
        end
    end
end

local function clear()
    timers = {}
end

local function drop(owner)
    for id, t in pairs(timers) do
        if t.owner == owner then timers[id] = nil end
    end
end

return methods, tick, clear, drop
)lua";

}  // namespace zv
