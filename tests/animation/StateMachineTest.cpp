/*
 * Checks the run-time rules of the animation state machine without a model or clip data. A
 * hand-built machine with nine transitions feeds a table: each case sets the current state and the
 * parameters, asks chooseTransition for an index, then looks at what became of the trigger. The
 * other tests cover single conditions, lookups by name, the choice of two clips and a weight, and
 * the machine derived from clip names. Expected results are transition indexes, so the order of
 * the list in machine() is part of the tests.
 */
#include <gtest/gtest.h>

#include "animation/StateMachine.h"

namespace zv {
namespace {

// An exitTime of -1 means none. A transition with neither conditions nor an exit time is never
// taken, as number 6 in machine() shows.
AnimTransition transition(int32_t from, int32_t to, std::vector<AnimCondition> conditions, float exitTime = -1.0f) {
    AnimTransition t;
    t.from = from;
    t.to = to;
    t.conditions = std::move(conditions);
    t.exitTime = exitTime;
    return t;
}

AnimState state(const std::string& name) {
    AnimState s;
    s.name = name;
    s.clip = name;
    return s;
}

// Three states, a number, a bool and a trigger; transitions of every kind.
AnimStateMachine machine() {
    AnimStateMachine m;
    // The two numbers are the default and the current value, equal here so that the machine starts
    // as reset would leave it.
    m.params = {{"vitesse", AnimParamType::Number, 0, 0},
                {"au_sol", AnimParamType::Bool, 1, 1},
                {"coup", AnimParamType::Trigger, 0, 0}};
    m.states = {state("repos"), state("course"), state("frappe")};
    // The order matters. Numbers 1 and 2 join the same pair, so the earlier must win when both
    // hold. Number 0 leaves from any state and comes first, which lets a case show that
    // transitions of the current state still go before it.
    m.transitions = {
        transition(-1, 2, {{"coup", AnimConditionOp::IsTrue, 0}}),                      // 0: any -> frappe
        transition(0, 1, {{"vitesse", AnimConditionOp::Greater, 1}}),                   // 1
        transition(0, 1, {{"vitesse", AnimConditionOp::Greater, 0.5f}}),                // 2 (later, same pair)
        transition(1, 0, {{"vitesse", AnimConditionOp::Less, 0.5f}}),                   // 3
        transition(2, 0, {}, 0.95f),                                                     // 4: exit time only
        transition(1, 1, {{"au_sol", AnimConditionOp::IsFalse, 0}}),                     // 5: to itself
        transition(0, 2, {}),                                                            // 6: never taken
        transition(1, 2, {{"absent", AnimConditionOp::IsTrue, 0}}),                      // 7: missing param
        transition(0, 7, {{"vitesse", AnimConditionOp::Greater, -100}}),                 // 8: bad target
    };
    return m;
}

TEST(StateMachine, TransitionTable) {
    struct Case {
        const char* what;
        int current;
        float vitesse, auSol, coup, normalizedTime;
        int expected;  // transition index
        // The trigger falls to 0 only when the chosen transition reads it. In the fourth case
        // transition 1 wins on speed alone, so the trigger stays at 1 for a later choice.
        float coupAfter;
    };
    // At speed 0.7 the threshold of 1 fails and that of 0.5 holds, hence index 2. From state 1
    // with speed 2 on the ground, 3 and 5 fail and 7 names a missing parameter, so the any-state
    // transition 0 is taken. In state 2 that one is passed over, since it would lead to the state
    // already playing.
    const Case cases[] = {
        {"rien ne change", 0, 0.2f, 1, 0, 0.5f, -1, 0},
        {"la première transition du couple gagne", 0, 2, 1, 0, 0.5f, 1, 0},
        {"seuil plus bas, seconde transition", 0, 0.7f, 1, 0, 0.5f, 2, 0},
        {"depuis l'état courant avant « tout état »", 0, 2, 1, 1, 0.5f, 1, 1},
        {"le déclencheur est consommé", 1, 2, 1, 1, 0.5f, 0, 0},
        {"retour au repos", 1, 0.1f, 1, 0, 0.5f, 3, 0},
        {"vers soi-même", 1, 2, 0, 0, 0.5f, 5, 0},
        {"temps de sortie pas atteint", 2, 0, 1, 0, 0.94f, -1, 0},
        {"temps de sortie atteint", 2, 0, 1, 0, 0.95f, 4, 0},
        {"tout état ne vise pas l'état courant", 2, 0, 1, 1, 0.5f, -1, 1},
        {"sans état courant, tout état d'abord", -1, 2, 1, 1, 0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh machine for each case, because choosing can use up the trigger.
        AnimStateMachine m = machine();
        m.current = c.current;
        setParam(m, "vitesse", c.vitesse);
        setParam(m, "au_sol", c.auSol);
        setParam(m, "coup", c.coup);
        EXPECT_EQ(chooseTransition(m, c.normalizedTime), c.expected);
        EXPECT_EQ(getParam(m, "coup"), c.coupAfter);
    }
}

TEST(StateMachine, ConditionsAndLookups) {
    // Equality has a tolerance: a difference of 0.00005 still counts as equal, 0.0002 does not.
    EXPECT_TRUE(conditionHolds(AnimConditionOp::Equal, 1.00005f, 1));
    EXPECT_FALSE(conditionHolds(AnimConditionOp::Equal, 1.0002f, 1));
    EXPECT_TRUE(conditionHolds(AnimConditionOp::NotEqual, 1.0002f, 1));
    EXPECT_TRUE(conditionHolds(AnimConditionOp::IsTrue, 0.5f, 0));
    EXPECT_TRUE(conditionHolds(AnimConditionOp::IsTrue, std::nanf(""), 0));
    // 1 against 0 would satisfy Greater, NotEqual and IsTrue, so false shows that an unknown
    // operator is not taken for one of them.
    EXPECT_FALSE(conditionHolds(static_cast<AnimConditionOp>(9), 1, 0));

    AnimStateMachine m = machine();
    EXPECT_TRUE(setParam(m, "au_sol", 0.5f));
    EXPECT_EQ(getParam(m, "au_sol"), 0.5f);
    // Writing an unknown name reports false, but reading one gives 0, which looks the same as a
    // parameter whose value is 0.
    EXPECT_FALSE(setParam(m, "absent", 1));
    EXPECT_EQ(getParam(m, "absent"), 0.0f);
    EXPECT_EQ(findState(m, "frappe"), 2);
    // Index 5 is past the three states; the name comes back empty instead of being read out of
    // bounds.
    m.current = 5;
    EXPECT_EQ(currentStateName(m), "");
    m.current = 1;
    EXPECT_EQ(currentStateName(m), "course");
    m.entry = 2;
    // Reset leaves the entry state alone and puts parameters back to their defaults: au_sol goes
    // from 0.5 to 1.
    reset(m);
    EXPECT_EQ(m.current, -1);
    EXPECT_EQ(m.entry, 2);
    EXPECT_EQ(getParam(m, "au_sol"), 1.0f);
}

TEST(StateMachine, BlendResolution) {
    AnimStateMachine m;
    m.params = {{"v", AnimParamType::Number, 0, 0}};
    AnimState s;
    s.blendParam = "v";
    s.blend = {{5, "run"}, {0, "idle"}, {1.5f, "walk"}};  // out of order on purpose
    struct Case {
        float v;
        const char *a, *b;
        float w;
    };
    // The weight is the share of the way from a to b: 3 lies between 1.5 and 5, so (3 - 1.5) / (5
    // - 1.5) = 0.4286. At or below the lowest point, or beyond the highest, one clip plays alone
    // with weight 0. Exactly on the middle point, the lower pair is used with weight 1.
    const Case cases[] = {{3, "walk", "run", 0.4286f}, {0, "idle", "", 0}, {-1, "idle", "", 0},
                          {7, "run", "", 0},           {1.5f, "idle", "walk", 1}, {0.75f, "idle", "walk", 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        setParam(m, "v", c.v);
        std::string a, b;
        // Starts outside the range of weights, so a weight that was never written fails the check.
        float w = -1;
        resolveClips(m, s, a, b, w);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        EXPECT_NEAR(w, c.w, 0.0001f);
    }
    std::string a, b;
    float w = 0;
    // A missing blend parameter gives the point at 0, in line with the 0 that getParam returns for
    // an unknown name.
    s.blendParam = "absent";
    resolveClips(m, s, a, b, w);
    EXPECT_EQ(a, "idle");

}

TEST(StateMachine, AutomaticMachine) {
    // Five clips give three states: idle, walk and run become the points of one blended state,
    // while jump and attack get a state each. The names carry suffixes, so a match on the whole
    // name would not be enough.
    AnimStateMachine m = stateMachineFromClips({"Idle", "Walk_Forward", "Run", "Jump_Start", "Attack01"});
    ASSERT_EQ(m.states.size(), 3u);
    EXPECT_EQ(m.states[0].name, "Déplacement");
    EXPECT_EQ(m.states[0].blendParam, "vitesse");
    ASSERT_EQ(m.states[0].blend.size(), 3u);
    EXPECT_EQ(m.states[0].blend[1].clip, "Walk_Forward");
    EXPECT_EQ(m.states[0].blend[2].t, 5.0f);
    EXPECT_EQ(m.states[0].clip, "Idle");
    EXPECT_EQ(m.states[1].name, "Saut");
    EXPECT_EQ(m.states[1].clip, "Jump_Start");
    EXPECT_FALSE(m.states[1].loop);
    EXPECT_EQ(m.states[2].clip, "Attack01");
    ASSERT_EQ(m.transitions.size(), 4u);
    // Pairs of from and to. The attack is entered from any state (-1) and goes back to state 0 at
    // its exit time.
    const int pairs[4][2] = {{0, 1}, {1, 0}, {-1, 2}, {2, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.transitions[static_cast<size_t>(i)].from, pairs[i][0]);
        EXPECT_EQ(m.transitions[static_cast<size_t>(i)].to, pairs[i][1]);
    }
    EXPECT_EQ(m.transitions[3].exitTime, 0.95f);
    ASSERT_EQ(m.params.size(), 3u);
    EXPECT_EQ(m.params[1].value, 1.0f);

    EXPECT_EQ(stateMachineFromClips({"Standing_Idle", "Breathing"}).states[0].blend[0].clip, "Standing_Idle");
    // One clip that is no idle still gives two states, and both play it.
    const AnimStateMachine hair = stateMachineFromClips({"Hair_Sway"});
    ASSERT_EQ(hair.states.size(), 2u);
    EXPECT_EQ(hair.states[0].clip, "Hair_Sway");
    EXPECT_EQ(hair.states[1].clip, "Hair_Sway");
    const AnimStateMachine attack = stateMachineFromClips({"Attack"});
    ASSERT_EQ(attack.states.size(), 2u);
    EXPECT_TRUE(attack.states[0].blendParam.empty());
    EXPECT_EQ(attack.states[1].name, "Action");
    // With no clips there is still one state, so entry 0 names a state that exists.
    const AnimStateMachine none = stateMachineFromClips({});
    ASSERT_EQ(none.states.size(), 1u);
    EXPECT_TRUE(none.states[0].clip.empty());
    EXPECT_TRUE(none.transitions.empty());
}

}  // namespace
}  // namespace zv
