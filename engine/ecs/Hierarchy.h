#pragma once
// The parent links of a World indexed in one pass, for walks over whole
// hierarchies (saving, copying, collecting subtrees) that must cost linear
// time and no recursion however deep the chains are. A snapshot: valid until
// a parent link changes or an entity is created or destroyed.

#include <cstdint>
#include <span>
#include <vector>

#include "ecs/Entity.h"

namespace zv {

class World;

class HierarchyIndex {
public:
    explicit HierarchyIndex(World& world);

    // The live children of e, in transform-pool order (the order of World::children).
    std::span<const Entity> children(Entity e) const;
    // True when a stands above e on e's chain of live parents. Entities that
    // no root reaches (a loop written directly into components) have no
    // ancestors here.
    bool isAncestor(Entity a, Entity e) const;

    // Calls visit(entity, depth) for e and its descendants, depth first, each
    // before its children, children in the order of children(). visit returns
    // whether to go below the entity. An entity already visited by a walk of
    // this index (a loop, or subtrees that overlap) is skipped.
    template <typename F>
    void walk(Entity e, F&& visit) const;

private:
    bool known(Entity e) const { return e.index() < m_ids.size() && m_ids[e.index()] == e; }
    void buildOrder() const;

    std::vector<Entity> m_ids;        // per slot: the live entity there, or kNone
    std::vector<uint32_t> m_begin;    // per slot + 1: its children in m_children
    std::vector<Entity> m_children;
    std::vector<Entity> m_roots;
    // Depth-first entry and exit numbers from the roots (0: not reached), made on first use.
    mutable std::vector<uint32_t> m_enter, m_leave;
    mutable std::vector<uint8_t> m_seen;  // per slot: visited by a walk
};

template <typename F>
void HierarchyIndex::walk(Entity e, F&& visit) const {
    if (!known(e)) return;
    struct Step {
        Entity e;
        uint32_t next, end, depth;
    };
    std::vector<uint8_t>& seen = m_seen;
    if (seen.empty()) seen.assign(m_ids.size(), 0);
    if (seen[e.index()]) return;
    std::vector<Step> stack;
    auto enter = [&](Entity x, uint32_t depth) {
        seen[x.index()] = 1;
        if (visit(x, depth)) stack.push_back({x, m_begin[x.index()], m_begin[x.index() + 1], depth});
    };
    enter(e, 0);
    while (!stack.empty()) {
        Step& top = stack.back();
        if (top.next == top.end) {
            stack.pop_back();
            continue;
        }
        const Entity c = m_children[top.next++];
        const uint32_t depth = top.depth + 1;
        if (!seen[c.index()]) enter(c, depth);
    }
}

}  // namespace zv
