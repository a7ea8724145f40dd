/*
 * Flattens the parent links into one child array with offsets per slot, so children() returns a
 * slice without allocating. isAncestor compares entry and exit numbers, which buildOrder assigns
 * on first use by walking down from the roots with an explicit stack.
 */
#include "ecs/Hierarchy.h"

#include <algorithm>

#include "ecs/World.h"

namespace zv {

HierarchyIndex::HierarchyIndex(World& world) {
    const auto& tp = world.pool<TransformComponent>();
    // Slots of live entities only: a parent id that no longer tests alive is no parent.
    size_t slots = 0;
    for (const Entity e : tp.dense) slots = std::max<size_t>(slots, e.index() + size_t(1));
    m_ids.assign(slots, Entity::kNone);
    for (const Entity e : tp.dense) m_ids[e.index()] = e;
    // Counting sort of the children by parent slot keeps transform-pool order.
    m_begin.assign(slots + 1, 0);
    for (size_t i = 0; i < tp.dense.size(); ++i) {
        const Entity p = tp.components[i].parent;
        // An entity whose parent is dead, or is itself, becomes a root. The fill pass below must
        // repeat this exact test, or the offsets would no longer match the children.
        if (known(p) && p != tp.dense[i]) ++m_begin[p.index() + 1];
        else m_roots.push_back(tp.dense[i]);
    }
    // With three slots, two children under slot 0 and one under slot 2, the counts 0,2,0,1 become
    // the offsets 0,2,2,3.
    for (size_t s = 0; s < slots; ++s) m_begin[s + 1] += m_begin[s];
    m_children.resize(m_begin[slots]);
    std::vector<uint32_t> fill(m_begin.begin(), m_begin.end() - 1);
    for (size_t i = 0; i < tp.dense.size(); ++i) {
        const Entity p = tp.components[i].parent;
        if (known(p) && p != tp.dense[i]) m_children[fill[p.index()]++] = tp.dense[i];
    }
}

std::span<const Entity> HierarchyIndex::children(Entity e) const {
    if (!known(e)) return {};
    const uint32_t i = e.index();
    return {m_children.data() + m_begin[i], m_children.data() + m_begin[i + 1]};
}

void HierarchyIndex::buildOrder() const {
    m_enter.assign(m_ids.size(), 0);
    m_leave.assign(m_ids.size(), 0);
    uint32_t clock = 0;
    std::vector<std::pair<Entity, uint32_t>> stack;  // entity, next child position
    for (const Entity root : m_roots) {
        if (m_enter[root.index()] != 0) continue;
        m_enter[root.index()] = ++clock;
        stack.push_back({root, m_begin[root.index()]});
        while (!stack.empty()) {
            auto& [e, next] = stack.back();
            if (next == m_begin[e.index() + 1]) {
                m_leave[e.index()] = ++clock;
                stack.pop_back();
                continue;
            }
            // next refers into the stack, so it is advanced before push_back, which may reallocate
            // and leave it dangling.
            const Entity c = m_children[next++];
            if (m_enter[c.index()] != 0) continue;
            m_enter[c.index()] = ++clock;
            stack.push_back({c, m_begin[c.index()]});
        }
    }
}

bool HierarchyIndex::isAncestor(Entity a, Entity e) const {
    if (!known(a) || !known(e) || a == e) return false;
    if (m_enter.empty()) buildOrder();
    const uint32_t ia = a.index(), ie = e.index();
    // A descendant's interval nests inside its ancestor's: a root numbered 1 to 4 encloses its
    // only child's 2 to 3.
    return m_enter[ia] != 0 && m_enter[ie] != 0 && m_enter[ia] < m_enter[ie] && m_leave[ie] < m_leave[ia];
}

}  // namespace zv
