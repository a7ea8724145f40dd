/*
 * Deletes states from a small animation graph and compares the indices left in its transitions,
 * entry and playing state, then reads the labels shown for state indices. States are referred to
 * by position, so a removal has to shift each index above the removed one, and -1 stands for any
 * state in a transition and for none playing in current.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ecs/AnimStateMachine.h"
#include "editor/inspector/InspectorSections.h"

namespace zv {
namespace {

// Four states A..D and transitions from, to and around each, and from any state.
AnimStateMachine fourStates(int32_t entry, int32_t current) {
    AnimStateMachine m;
    for (const char* n : {"A", "B", "C", "D"}) {
        AnimState s;
        s.name = n;
        m.states.push_back(s);
    }
    // The target 7 lies past the four states: it shows that an invalid index is shifted like the
    // others, not dropped.
    for (const auto& [from, to] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {-1, 1}, {-1, 3}, {0, 7}}) {
        AnimTransition t;
        t.from = from;
        t.to = to;
        m.transitions.push_back(t);
    }
    m.entry = entry;
    m.current = current;
    return m;
}

std::vector<std::pair<int32_t, int32_t>> links(const AnimStateMachine& m) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const AnimTransition& t : m.transitions) out.push_back({t.from, t.to});
    return out;
}

TEST(AnimationGraph, RemovingAStateRenumbersTransitionsEntryAndThePlayingState) {
    using Links = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* name;
        int32_t removed, entry, current;
        Links links;
        int32_t entryAfter, currentAfter;
    };
    // Removing state 1 drops 0→1, 1→2 and any→1; the rest shift, so 2→3 becomes 1→2 and 0→7
    // becomes 0→6. Entry 2 moves to 1 and playing state 3 to 2.
    const Case cases[] = {
        {"the second, entry and playing state after it", 1, 2, 3, Links{{1, 2}, {2, 0}, {0, 1}, {-1, 2}, {0, 6}}, 1, 2},
        {"the first, entry on it stays at 0", 0, 0, -1, Links{{0, 1}, {1, 2}, {-1, 0}, {-1, 2}}, 0, -1},
        {"the playing one: the animator starts again from the entry", 2, 3, 2,
         Links{{0, 1}, {2, 0}, {-1, 1}, {-1, 2}, {0, 6}}, 2, -1},
        {"the last, entry on it moves down", 3, 3, 1, Links{{0, 1}, {1, 2}, {0, 2}, {-1, 1}, {0, 6}}, 2, 1},
        {"an index past the list changes nothing", 4, 1, 1,
         Links{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {-1, 1}, {-1, 3}, {0, 7}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimStateMachine m = fourStates(c.entry, c.current);
        removeGraphState(m, c.removed);
        EXPECT_EQ(links(m), c.links);
        EXPECT_EQ(m.entry, c.entryAfter);
        EXPECT_EQ(m.current, c.currentAfter);
        EXPECT_EQ(m.states.size(), c.removed < 4 ? 3u : 4u);
    }
}

TEST(AnimationGraph, StateLabelsNameAnyStateAndShowInvalidIndices) {
    const AnimStateMachine m = fourStates(0, -1);
    EXPECT_EQ(stateLabel(m.states, -1), "(n'importe lequel)");
    EXPECT_EQ(stateLabel(m.states, 2), "C");
    // 4 equals the number of states, the first index out of range.
    EXPECT_EQ(stateLabel(m.states, 4), "?");
    EXPECT_EQ(stateLabel({}, 0), "?");
}

}  // namespace
}  // namespace zv
