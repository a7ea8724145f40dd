/*
 * Evaluates a parameter-driven animation state machine, loads and saves it as JSON, checks it, and
 * builds a default one from clip names. Parameters are looked up by name, while transitions refer
 * to states by index, so reordering the states changes what the transitions mean. chooseTransition
 * only returns the index of a transition and clears its triggers; moving current to the new state
 * is left to the caller. resolveClips then turns a state into one clip, or two clips and a weight,
 * using the parameter values of that moment.
 */
#include "animation/StateMachine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

#include "animation/Animator.h"
#include "assets/Model.h"
#include "core/Log.h"

namespace zv {

using nlohmann::json;

// Exact, case-sensitive match. With duplicate names the first entry wins, so later ones can't be
// reached by name.
int findParam(const AnimStateMachine& m, const std::string& name) {
    for (size_t i = 0; i < m.params.size(); ++i)
        if (m.params[i].name == name) return static_cast<int>(i);
    return -1;
}

int findState(const AnimStateMachine& m, const std::string& name) {
    for (size_t i = 0; i < m.states.size(); ++i)
        if (m.states[i].name == name) return static_cast<int>(i);
    return -1;
}

// An unknown name reads as 0 and can't be told from a parameter whose value is 0; use findParam
// where that matters.
float getParam(const AnimStateMachine& m, const std::string& name) {
    const int i = findParam(m, name);
    return i < 0 ? 0.0f : m.params[static_cast<size_t>(i)].value;
}

// An unknown name is reported and not added. Bool and trigger parameters go through here as well,
// stored as floats.
bool setParam(AnimStateMachine& m, const std::string& name, float value) {
    const int i = findParam(m, name);
    if (i < 0) return false;
    m.params[static_cast<size_t>(i)].value = value;
    return true;
}

// Restores pending triggers to their defaults too, and leaves the machine without a current state,
// which is what -1 stands for.
void reset(AnimStateMachine& m) {
    for (AnimParam& p : m.params) p.value = p.defaultValue;
    m.current = -1;
}

const std::string& currentStateName(const AnimStateMachine& m) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string empty;
    if (m.current >= 0 && static_cast<size_t>(m.current) < m.states.size())
        return m.states[static_cast<size_t>(m.current)].name;
    return empty;
}

bool conditionHolds(AnimConditionOp op, float v, float c) {
    switch (op) {
        case AnimConditionOp::Greater: return v > c;
        case AnimConditionOp::Less: return v < c;
        // Values closer than 0.0001 count as equal, so 1.00005 equals 1. For a NaN neither Equal
        // nor NotEqual holds.
        case AnimConditionOp::Equal: return std::fabs(v - c) < 0.0001f;
        case AnimConditionOp::NotEqual: return std::fabs(v - c) >= 0.0001f;
        case AnimConditionOp::IsTrue: return v != 0.0f;  // NaN counts as true
        case AnimConditionOp::IsFalse: return v == 0.0f;
    }
    return false;
}

namespace {

// Tests a transition without changing the machine, so a candidate that fails leaves its triggers
// set for the next one.
bool qualifies(const AnimStateMachine& m, const AnimTransition& t, float normalizedTime) {
    if (t.to < 0 || static_cast<size_t>(t.to) >= m.states.size()) return false;
    // A negative exitTime means the transition doesn't wait for the clip.
    if (t.exitTime >= 0.0f && t.exitTime > normalizedTime) return false;
    // Without conditions the exit time alone decides. If there is none either, the transition
    // never fires, rather than firing at once on every call.
    if (t.conditions.empty()) return t.exitTime >= 0.0f;
    for (const AnimCondition& c : t.conditions) {
        const int p = findParam(m, c.param);
        // All conditions must hold, and one naming an unknown parameter blocks the transition.
        if (p < 0 || !conditionHolds(c.op, m.params[static_cast<size_t>(p)].value, c.value)) return false;
    }
    return true;
}

// Consumes the triggers of the chosen transition only. A trigger thus fires one transition and
// stays set until one that tests it is taken.
int take(AnimStateMachine& m, size_t index) {
    for (const AnimCondition& c : m.transitions[index].conditions) {
        const int p = findParam(m, c.param);
        if (p >= 0 && m.params[static_cast<size_t>(p)].type == AnimParamType::Trigger)
            m.params[static_cast<size_t>(p)].value = 0.0f;
    }
    return static_cast<int>(index);
}

}  // namespace

// List order is priority order. Transitions leaving the current state are tried first, and those
// from any state (from = -1) only when none of them qualifies.
int chooseTransition(AnimStateMachine& m, float normalizedTime) {
    for (size_t i = 0; i < m.transitions.size(); ++i) {
        const AnimTransition& t = m.transitions[i];
        // With no current state this also takes the transitions from any state.
        if (t.from == m.current && qualifies(m, t, normalizedTime)) return take(m, i);
    }
    for (size_t i = 0; i < m.transitions.size(); ++i) {
        const AnimTransition& t = m.transitions[i];
        // Skipping transitions into the current state keeps a condition that stays true from
        // restarting that state on every call.
        if (t.from == -1 && t.to != m.current && qualifies(m, t, normalizedTime)) return take(m, i);
    }
    return -1;
}

void resolveClips(const AnimStateMachine& m, const AnimState& state, std::string& clipA, std::string& clipB,
                  float& weight) {
    // Weight 0 with an empty clipB is the form for a single clip; the early returns below rely on
    // these two lines.
    weight = 0.0f;
    clipB.clear();
    if (state.blendParam.empty() || state.blend.empty()) {
        clipA = state.clip;
        return;
    }
    // The state is const, so a copy is sorted. The stable sort keeps points with equal t in their
    // stored order.
    std::vector<AnimBlendPoint> points = state.blend;
    std::stable_sort(points.begin(), points.end(), [](const AnimBlendPoint& a, const AnimBlendPoint& b) { return a.t < b.t; });
    const float v = getParam(m, state.blendParam);
    if (points.size() == 1 || !(v > points.front().t)) {
        clipA = points.front().clip;  // also a NaN parameter
        return;
    }
    if (v >= points.back().t) {
        clipA = points.back().clip;
        return;
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // With points at 0, 1.5 and 5, v = 3.25 picks the second and third clips with weight 1.75
        // / 3.5 = 0.5. A value exactly on a middle point matches the earlier pair first and gives
        // its second clip full weight.
        if (points[i].t <= v && v <= points[i + 1].t) {
            float d = points[i + 1].t - points[i].t;
            if (d < 0.00001f) d = 0.00001f;
            clipA = points[i].clip;
            clipB = points[i + 1].clip;
            weight = (v - points[i].t) / d;
            return;
        }
    }
    clipA = points.front().clip;
}

// ---- JSON form ----

namespace {

// Integers are read through double so that a huge or fractional number can
// never reach an out-of-range integer conversion.
int32_t readInt(const json& v, int64_t lo, int64_t hi) {
    const double d = v.get<double>();
    // The negated test also sends a NaN to lo. With the range 0 to 5, 2.7 becomes 2, 9 becomes 5
    // and -3 becomes 0. A value such as a string throws in get.
    if (!(d >= static_cast<double>(lo))) return static_cast<int32_t>(lo);
    if (d > static_cast<double>(hi)) return static_cast<int32_t>(hi);
    return static_cast<int32_t>(d);
}

// Full range for state indices: out-of-range ones are kept as read, so checkStateMachine can
// report them and qualifies can refuse them.
constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();

// A missing key counts as an empty list. A value that isn't an array makes get_ref throw, and so
// does an element that isn't an object.
template <typename F>
void eachObject(const json& j, const char* key, F&& f) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    for (const json& e : it->get_ref<const json::array_t&>()) {
        if (!e.is_object()) throw json::type_error::create(302, "l'élément n'est pas un objet", &e);
        f(e);
    }
}

// A missing key leaves out at the default it already has; a present key of the wrong type throws.
template <typename T>
void readKey(const json& j, const char* key, T& out) {
    const auto it = j.find(key);
    if (it != j.end()) out = it->get<T>();
}

}  // namespace

// Throws a json exception on a value of the wrong type, by which time out may be partly filled.
// Call readStateMachine where the input may be malformed.
void stateMachineFromJson(const json& j, AnimStateMachine& out) {
    out = AnimStateMachine{};
    if (!j.is_object()) throw json::type_error::create(302, "la machine n'est pas un objet", &j);
    eachObject(j, "params", [&](const json& e) {
        AnimParam p;
        readKey(e, "name", p.name);
        // Clamped before the cast, so a number outside 0 to 2 becomes the nearest end instead of
        // an enum value without a meaning.
        if (const auto it = e.find("type"); it != e.end()) p.type = static_cast<AnimParamType>(readInt(*it, 0, 2));
        readKey(e, "default", p.defaultValue);
        p.value = p.defaultValue;
        out.params.push_back(std::move(p));
    });
    eachObject(j, "states", [&](const json& e) {
        AnimState s;
        readKey(e, "name", s.name);
        readKey(e, "clip", s.clip);
        readKey(e, "speed", s.speed);
        readKey(e, "loop", s.loop);
        // A pos of another shape is ignored and the default stays, but a two-element array holding
        // something other than numbers still throws.
        if (const auto it = e.find("pos"); it != e.end() && it->is_array() && it->size() == 2) {
            s.pos[0] = (*it)[0].get<float>();
            s.pos[1] = (*it)[1].get<float>();
        }
        readKey(e, "speedParam", s.speedParam);
        readKey(e, "blendParam", s.blendParam);
        // Pushed before its blend points are read, because the nested lambda appends to
        // states.back(). s is moved from here and must not be used afterwards.
        out.states.push_back(std::move(s));
        eachObject(e, "blend", [&](const json& b) {
            AnimBlendPoint point;
            readKey(b, "t", point.t);
            readKey(b, "clip", point.clip);
            out.states.back().blend.push_back(std::move(point));
        });
    });
    eachObject(j, "transitions", [&](const json& e) {
        AnimTransition t;
        if (const auto it = e.find("from"); it != e.end()) t.from = readInt(*it, kIntMin, kIntMax);
        if (const auto it = e.find("to"); it != e.end()) t.to = readInt(*it, kIntMin, kIntMax);
        readKey(e, "fade", t.fade);
        readKey(e, "exitTime", t.exitTime);
        out.transitions.push_back(std::move(t));
        eachObject(e, "conditions", [&](const json& c) {
            AnimCondition cond;
            readKey(c, "param", cond.param);
            if (const auto it = c.find("op"); it != c.end()) cond.op = static_cast<AnimConditionOp>(readInt(*it, 0, 5));
            readKey(c, "value", cond.value);
            out.transitions.back().conditions.push_back(std::move(cond));
        });
    });
    // Has to follow the reading of the states, as it depends on their count. With three states an
    // entry of 9 becomes 2; with none the bound is 0, so entry is 0 and names no state.
    const int64_t lastState = std::max<int64_t>(static_cast<int64_t>(out.states.size()) - 1, 0);
    if (const auto it = j.find("entry"); it != j.end()) out.entry = readInt(*it, 0, lastState);
    out.current = -1;
}

// Saves the definition, not the running state: current and the live parameter values are left out,
// and loading starts again from the defaults.
json stateMachineToJson(const AnimStateMachine& m) {
    // Every float fits a double exactly, so the stored number converts back to the same float.
    const auto num = [](float f) { return json(static_cast<double>(f)); };
    json params = json::array();
    for (const AnimParam& p : m.params)
        params.push_back({{"name", p.name}, {"type", static_cast<int>(p.type)}, {"default", num(p.defaultValue)}});
    json states = json::array();
    for (const AnimState& s : m.states) {
        json o = {{"name", s.name},
                  {"clip", s.clip},
                  {"speed", num(s.speed)},
                  {"loop", s.loop},
                  {"pos", json::array({num(s.pos[0]), num(s.pos[1])})}};
        if (!s.speedParam.empty()) o["speedParam"] = s.speedParam;
        // Blend points are written only with a blend parameter; without one resolveClips ignores
        // them and plays clip.
        if (!s.blendParam.empty()) {
            o["blendParam"] = s.blendParam;
            json blend = json::array();
            for (const AnimBlendPoint& b : s.blend) blend.push_back({{"t", num(b.t)}, {"clip", b.clip}});
            o["blend"] = std::move(blend);
        }
        states.push_back(std::move(o));
    }
    json transitions = json::array();
    for (const AnimTransition& t : m.transitions) {
        json conditions = json::array();
        for (const AnimCondition& c : t.conditions)
            conditions.push_back({{"param", c.param}, {"op", static_cast<int>(c.op)}, {"value", num(c.value)}});
        transitions.push_back({{"from", t.from},
                               {"to", t.to},
                               {"fade", num(t.fade)},
                               {"exitTime", num(t.exitTime)},
                               {"conditions", std::move(conditions)}});
    }
    return {{"params", std::move(params)},
            {"states", std::move(states)},
            {"transitions", std::move(transitions)},
            {"entry", m.entry}};
}

bool readStateMachine(const json& j, AnimStateMachine& out, const std::string& owner) {
    try {
        stateMachineFromJson(j, out);
        return true;
    } catch (const json::exception&) {
        // Drops whatever was read before the exception, so a caller never sees half a machine.
        out = AnimStateMachine{};
        log(LogLevel::Warn, "Machine à états de « {} » illisible (une valeur JSON n'a pas le type attendu) : "
            "machine vide", owner);
        return false;
    }
}

// Logs and counts problems but repairs nothing, so the machine can still be used when the result
// isn't 0.
int checkStateMachine(const AnimStateMachine& m, const Model* model, const std::string& owner) {
    int problems = 0;
    const int count = static_cast<int>(m.states.size());
    for (size_t i = 0; i < m.transitions.size(); ++i) {
        const AnimTransition& t = m.transitions[i];
        // -1 is valid for from, where it means any state, but not for to.
        if (t.to < 0 || t.to >= count || t.from < -1 || t.from >= count) {
            log(LogLevel::Warn, "Machine à états de « {} » : la transition {} ({} → {}) nomme un état absent ; "
                "elle ne sera jamais prise", owner, i, t.from, t.to);
            ++problems;
        }
    }
    if (!model) return problems;
    // An empty clip name is not reported; it means the state plays nothing.
    const auto missing = [&](const std::string& clip) { return !clip.empty() && findAnimation(*model, clip) < 0; };
    for (const AnimState& s : m.states) {
        std::vector<std::string> clips;
        // Follows the choice in resolveClips: with a usable blend, clip is never played, so only
        // the blend points are checked.
        if (s.blendParam.empty() || s.blend.empty()) clips.push_back(s.clip);
        else
            for (const AnimBlendPoint& b : s.blend) clips.push_back(b.clip);
        for (const std::string& clip : clips) {
            if (!missing(clip)) continue;
            log(LogLevel::Warn, "Machine à états de « {} » : l'état « {} » joue l'animation absente « {} »", owner,
                s.name, clip);
            ++problems;
        }
    }
    return problems;
}

// ---- Automatic machine ----

std::string findClipBySynonyms(const std::vector<std::string>& clipNames, const std::vector<std::string>& synonyms) {
    // Synonyms are the outer loop, so their order outranks the clip order: for run before course,
    // the clips "Course" and "Run" yield "Run". Only the clip name is lowered, so synonyms must be
    // given in lower case. The match may lie anywhere in the name, and the original spelling is
    // returned.
    for (const std::string& synonym : synonyms) {
        for (const std::string& name : clipNames) {
            std::string lower = name;
            // tolower is undefined for negative values, which a plain char can hold for non-ASCII
            // bytes.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower.find(synonym) != std::string::npos) return name;
        }
    }
    return {};
}

AnimStateMachine stateMachineFromClips(const std::vector<std::string>& clipNames) {
    AnimStateMachine m;
    m.params.push_back({"vitesse", AnimParamType::Number, 0.0f, 0.0f});
    // Starts at 1 so that the jump transition, which tests for false, doesn't fire before the
    // caller has set anything.
    m.params.push_back({"au_sol", AnimParamType::Bool, 1.0f, 1.0f});
    m.params.push_back({"action", AnimParamType::Trigger, 0.0f, 0.0f});

    const std::string idle = findClipBySynonyms(clipNames, {"idle", "repos", "stand", "breath"});
    const std::string walk = findClipBySynonyms(clipNames, {"walk", "marche"});
    const std::string run = findClipBySynonyms(clipNames, {"run", "course", "sprint", "gallop"});
    const std::string jump = findClipBySynonyms(clipNames, {"jump", "saut", "fall", "air"});
    const std::string attack =
        findClipBySynonyms(clipNames, {"attack", "attaque", "punch", "shoot", "tir", "interact", "wave"});

    AnimState move;
    move.name = "Déplacement";
    if (!idle.empty() || !walk.empty() || !run.empty()) {
        move.blendParam = "vitesse";
        // Points are added in ascending order and a missing clip just leaves its point out: with
        // idle and run only, a vitesse of 2.5 mixes them half and half.
        if (!idle.empty()) move.blend.push_back({0.0f, idle});
        if (!walk.empty()) move.blend.push_back({1.5f, walk});
        if (!run.empty()) move.blend.push_back({5.0f, run});
        // At least one point exists in this branch, so front() is valid. Without any matching
        // clip, the first clip of the list plays unblended.
        move.clip = move.blend.front().clip;
    } else if (!clipNames.empty()) {
        move.clip = clipNames.front();
    }
    // Always pushed first: the transitions below return to index 0.
    m.states.push_back(std::move(move));

    const auto transition = [](int32_t from, int32_t to, std::vector<AnimCondition> conditions, float fade,
                               float exitTime) {
        AnimTransition t;
        t.from = from;
        t.to = to;
        t.conditions = std::move(conditions);
        t.fade = fade;
        t.exitTime = exitTime;
        return t;
    };
    if (!jump.empty()) {
        AnimState s;
        s.name = "Saut";
        s.clip = jump;
        s.loop = false;
        s.pos[0] = 220.0f;
        s.pos[1] = -90.0f;
        m.states.push_back(std::move(s));
        // Read back after the push because the position depends on which clips were found: the
        // action state is 1 without a jump and 2 with one.
        const int32_t index = static_cast<int32_t>(m.states.size() - 1);
        m.transitions.push_back(transition(0, index, {{"au_sol", AnimConditionOp::IsFalse, 0.0f}}, 0.15f, -1.0f));
        m.transitions.push_back(transition(index, 0, {{"au_sol", AnimConditionOp::IsTrue, 0.0f}}, 0.2f, -1.0f));
    }
    if (!attack.empty()) {
        AnimState s;
        s.name = "Action";
        s.clip = attack;
        s.loop = false;
        s.pos[0] = 220.0f;
        s.pos[1] = 90.0f;
        m.states.push_back(std::move(s));
        const int32_t index = static_cast<int32_t>(m.states.size() - 1);
        // From any state, so an action can interrupt a jump. While the action state is current,
        // chooseTransition skips this entry and leaves the trigger set, so a trigger raised then
        // starts the action again after the return to state 0.
        m.transitions.push_back(transition(-1, index, {{"action", AnimConditionOp::IsTrue, 0.0f}}, 0.1f, -1.0f));
        // No conditions, so the exit time alone ends the action, once normalizedTime reaches 0.95.
        m.transitions.push_back(transition(index, 0, {}, 0.25f, 0.95f));
    }
    return m;
}

}  // namespace zv
