// The reader of the "graph" object of scene files: outside input.
#include <gtest/gtest.h>

#include "AnimTestRig.h"
#include "animation/StateMachine.h"

namespace zv {
namespace {

using nlohmann::json;

// Compares the dumps of both machines as text, so a stored field that the reader lost or changed
// shows up without a check of its own. Expectations further down cover what the dump cannot show,
// such as current values.
TEST(StateMachineJson, RoundTripIsByteIdentical) {
    AnimStateMachine m = stateMachineFromClips({"Idle", "Walk", "Run", "Jump", "Attack"});
    m.states[0].speedParam = "vitesse";
    m.states[1].speed = 0.7f;
    m.params[0].value = 3.0f;  // current values are not stored
    m.entry = 1;
    const std::string first = stateMachineToJson(m).dump();

    AnimStateMachine back;
    stateMachineFromJson(json::parse(first), back);
    EXPECT_EQ(stateMachineToJson(back).dump(), first);
    EXPECT_EQ(back.entry, 1);
    EXPECT_EQ(back.current, -1);
    // The 3.0 set above is gone: a parameter read back starts from its stored default, here 0.
    EXPECT_EQ(back.params[0].value, 0.0f);
    ASSERT_EQ(back.states.size(), 3u);
    EXPECT_EQ(back.states[0].blend.size(), 3u);
    EXPECT_FLOAT_EQ(back.states[2].pos[1], 90.0f);
    EXPECT_EQ(back.transitions[1].conditions[0].op, AnimConditionOp::IsTrue);

    // Numbers are the 32-bit values widened, integers stay integers.
    const json j = json::parse(first);
    // 0.2 has no exact float. The nearest one, printed as a double, gives these digits; writing
    // 0.2 as a double would print "0.2" and fail.
    EXPECT_EQ(j["transitions"][1]["fade"].dump(), "0.20000000298023224");
    EXPECT_TRUE(j["transitions"][2]["from"].is_number_integer());
    EXPECT_TRUE(j["params"][2]["type"].is_number_integer());
}

// The blend parameter decides what is written. Without it, one blend point leaves no "blend" key;
// with it, even an empty list is written as an array.
TEST(StateMachineJson, BlendPointsOnlyWithBlendParameter) {
    AnimStateMachine m;
    AnimState s;
    s.blend = {{1, "walk"}};
    m.states.push_back(s);
    const json j = stateMachineToJson(m);
    EXPECT_FALSE(j["states"][0].contains("blend"));
    EXPECT_FALSE(j["states"][0].contains("blendParam"));
    EXPECT_FALSE(j["states"][0].contains("speedParam"));
    m.states[0].blendParam = "v";
    m.states[0].blend.clear();
    EXPECT_TRUE(stateMachineToJson(m)["states"][0]["blend"].is_array());
}

TEST(StateMachineJson, DefaultsAndClamps) {
    AnimStateMachine m;
    stateMachineFromJson(json::object(), m);
    EXPECT_TRUE(m.params.empty() && m.states.empty() && m.transitions.empty());
    EXPECT_EQ(m.entry, 0);

    const json j = json::parse(R"({
        "params": [{"name": "a", "type": 9, "default": 2.5}, {"type": -4}],
        "states": [{"pos": [10]}, {"name": "b", "pos": [1, 2, 3], "loop": false}, {"pos": [10, 20], "speed": -2}],
        "transitions": [{"conditions": [{"param": "a", "op": -1}, {"op": 77, "value": 1}]},
                        {"from": 4, "to": 1e12, "fade": 0.5, "exitTime": 0.25}],
        "entry": 7, "inconnu": true})");
    stateMachineFromJson(j, m);
    ASSERT_EQ(m.params.size(), 2u);
    // Enum numbers are clamped, not rejected: type 9 becomes Trigger and -4 becomes Number, and
    // below, op -1 becomes Greater and 77 IsFalse.
    EXPECT_EQ(m.params[0].type, AnimParamType::Trigger);
    EXPECT_EQ(m.params[0].value, 2.5f);
    EXPECT_EQ(m.params[1].type, AnimParamType::Number);
    ASSERT_EQ(m.states.size(), 3u);
    EXPECT_EQ(m.states[0].name, "État");
    EXPECT_TRUE(m.states[0].loop);
    // A position needs exactly two numbers. [10] and [1, 2, 3] both leave the default 0, while
    // [10, 20] is taken.
    EXPECT_EQ(m.states[0].pos[0], 0.0f);
    EXPECT_EQ(m.states[1].pos[0], 0.0f);
    EXPECT_FALSE(m.states[1].loop);
    EXPECT_EQ(m.states[2].pos[1], 20.0f);
    EXPECT_EQ(m.states[2].speed, -2.0f);
    ASSERT_EQ(m.transitions.size(), 2u);
    // The first transition gives only conditions, so its other fields are defaults: from any state
    // (-1), to state 0, a fade of 0.2 and no exit time (-1).
    EXPECT_EQ(m.transitions[0].from, -1);
    EXPECT_EQ(m.transitions[0].to, 0);
    EXPECT_FLOAT_EQ(m.transitions[0].fade, 0.2f);
    EXPECT_EQ(m.transitions[0].exitTime, -1.0f);
    EXPECT_EQ(m.transitions[0].conditions[0].op, AnimConditionOp::Greater);
    EXPECT_EQ(m.transitions[0].conditions[1].op, AnimConditionOp::IsFalse);
    EXPECT_EQ(m.transitions[1].from, 4);                // stored, harmless at run time
    EXPECT_EQ(m.transitions[1].to, 2147483647);         // a huge number cannot overflow the cast
    // Entry 7 with three states is brought down to the last index, 2; below, -3 is brought up to
    // 0.
    EXPECT_EQ(m.entry, 2);

    stateMachineFromJson(json::parse(R"({"entry": -3, "states": [{}]})"), m);
    EXPECT_EQ(m.entry, 0);
    stateMachineFromJson(json::parse(R"({"entry": 5})"), m);
    EXPECT_EQ(m.entry, 0);
}

// The same bad input goes through both readers. stateMachineFromJson throws, while
// readStateMachine returns false, logs one line with the owner's name and leaves an empty machine.
TEST(StateMachineJson, WrongTypesGiveAnEmptyMachine) {
    const char* bad[] = {
        R"([1, 2])",
        R"({"states": {"name": "x"}})",
        R"({"states": [3]})",
        R"({"states": [{"name": 5}]})",
        R"({"states": [{"loop": 1}]})",
        R"({"states": [{"speed": "vite"}]})",
        R"({"states": [{"pos": ["a", 1]}]})",
        R"({"states": [{"blendParam": "v", "blend": [{"t": "x"}]}]})",
        R"({"params": [{"type": "Bool"}]})",
        R"({"transitions": [{"conditions": [null]}]})",
        R"({"transitions": [{"from": "0"}]})",
        R"({"entry": [0]})",
        R"("graph")",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        AnimStateMachine strict;
        EXPECT_THROW(stateMachineFromJson(json::parse(text), strict), json::exception);

        // The machine starts with content, so the checks for emptiness show that a failed read
        // also drops what was there before.
        AnimStateMachine m = stateMachineFromClips({"Idle"});
        const test::LogCapture log;
        EXPECT_FALSE(readStateMachine(json::parse(text), m, "Héros"));
        EXPECT_EQ(log.count("Machine à états de « Héros » illisible"), 1u);
        EXPECT_TRUE(m.states.empty() && m.params.empty() && m.transitions.empty());
        EXPECT_EQ(m.current, -1);
    }
    AnimStateMachine ok;
    EXPECT_TRUE(readStateMachine(json::parse(R"({"states": [{"name": "a"}]})"), ok, "Héros"));
    EXPECT_EQ(ok.states.size(), 1u);
}

// checkStateMachine returns the number of bad transitions: one aims at state 9 of two, the other
// leaves from -5, which is neither a state nor the -1 for any state.
TEST(StateMachineJson, MissingStatesAreReported) {
    AnimStateMachine m = stateMachineFromClips({"Idle", "Jump"});
    EXPECT_EQ(checkStateMachine(m, nullptr, "Héros"), 0);
    m.transitions[0].to = 9;
    m.transitions[1].from = -5;
    EXPECT_EQ(checkStateMachine(m, nullptr, "Héros"), 2);
    // Choosing never picks the bad transitions.
    m.current = 0;
    setParam(m, "au_sol", 0);
    EXPECT_EQ(chooseTransition(m, 0.5f), -1);
}

}  // namespace
}  // namespace zv
