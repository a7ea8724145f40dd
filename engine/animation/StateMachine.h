#pragma once
// Behaviour of an animator's state machine (the records live in
// ecs/AnimStateMachine.h): lookups, transition choice, blend resolution, the
// JSON form stored under an animator's "graph" key, and the machine built from
// clip names. Main thread only; nothing here logs except the checked reader and
// checkStateMachine, which report bad content.

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ecs/AnimStateMachine.h"

namespace zv {

struct Model;

inline bool hasStates(const AnimStateMachine& m) { return !m.states.empty(); }
inline size_t stateCount(const AnimStateMachine& m) { return m.states.size(); }
// First match by exact (case-sensitive) name; -1 when none.
int findParam(const AnimStateMachine& m, const std::string& name);
int findState(const AnimStateMachine& m, const std::string& name);
// The value, 0 for a missing parameter.
float getParam(const AnimStateMachine& m, const std::string& name);
// Stores the value unchanged (no type test, no clamp); false for a missing parameter.
bool setParam(AnimStateMachine& m, const std::string& name, float value);
// No bounds test: callers walk indices below params.size().
inline AnimParam& param(AnimStateMachine& m, size_t index) { return m.params[index]; }
// Parameters back to their defaults and no current state; entry is kept.
void reset(AnimStateMachine& m);
// The current state's name, or a shared empty string when current is not a state.
const std::string& currentStateName(const AnimStateMachine& m);
bool conditionHolds(AnimConditionOp op, float v, float c);
// Index of the transition to take now, or -1. Transitions out of the current
// state come first, then those from any state (never to the current one); the
// triggers tested by the returned transition are consumed.
int chooseTransition(AnimStateMachine& m, float normalizedTime);
// The state's clip(s): clipB is blended over clipA with weight (share of clipB).
void resolveClips(const AnimStateMachine& m, const AnimState& state, std::string& clipA, std::string& clipB,
                  float& weight);

// Replaces out with the machine read from j (an object). Throws the JSON
// library's type error on a value of the wrong type; out then holds what was
// read so far.
void stateMachineFromJson(const nlohmann::json& j, AnimStateMachine& out);
nlohmann::json stateMachineToJson(const AnimStateMachine& m);
// The reader for outside files: a wrong type logs a warning naming the owner
// and leaves out empty. True when the machine was read.
bool readStateMachine(const nlohmann::json& j, AnimStateMachine& out, const std::string& owner);
// Logs one warning per transition aiming at a missing state and per state
// (or blend point) naming a clip the model lacks. Returns the number of problems.
int checkStateMachine(const AnimStateMachine& m, const Model* model, const std::string& owner);

// The first clip whose lower-cased name contains a synonym, synonyms tried in order.
std::string findClipBySynonyms(const std::vector<std::string>& clipNames, const std::vector<std::string>& synonyms);
// Locomotion blend, jump and one-shot action built from a model's clip names.
AnimStateMachine stateMachineFromClips(const std::vector<std::string>& clipNames);

}  // namespace zv
