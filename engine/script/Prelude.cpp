#include "script/Prelude.h"

namespace zv {

const char* const kScriptPrelude = R"lua(
local names, functions, guarded_call = ...

local methods = {}
for _, name in ipairs(names) do
    methods[name] = functions[name]
end
methods.__index = methods
zv_entity_methods = methods

local log = zv.log
print = log

local timers = {}
local next_id = 1

function zv.after(seconds, f)
    local id = next_id
    next_id = next_id + 1
    timers[id] = {left = seconds, f = f}
    return id
end

function zv.every(seconds, f)
    local id = zv.after(seconds, f)
    timers[id].period = math.max(seconds, 0.001)
    return id
end

function zv.cancel(id)
    timers[id] = nil
end

function zv_tick_timers(dt)
    local due = {}
    for id, t in pairs(timers) do
        t.left = t.left - dt
        if t.left <= 0 then due[#due + 1] = id end
    end
    table.sort(due)
    for _, id in ipairs(due) do
        local t = timers[id]
        if t then
            if t.period then t.left = t.left + t.period else timers[id] = nil end
            local ok, err, over_budget = guarded_call(t.f)
            if not ok then
                -- One that ran out of time would take the whole budget again at every tick.
                if over_budget then timers[id] = nil end
                log("Erreur dans une minuterie : " .. tostring(err))
            end
        end
    end
end

function zv_clear_timers()
    timers = {}
end
)lua";

}  // namespace zv
