/*
 * Stores the tree flat: the roots, and for each parent slot s the range m_begin[s] to m_begin[s +
 * 1] of m_kids. After a world change, update must run before children is asked; it rebuilds and
 * raises the version only if links, layout or lives differ.
 */
#include "editor/panels/HierarchyTree.h"

#include "ecs/World.h"

namespace zv {

bool HierarchyTree::update(World& world) {
    const auto& transforms = world.pool<TransformComponent>();
    const size_t count = transforms.dense.size();
    if (m_built && m_layout == transforms.layoutVersion && m_lives == world.lifeVersion() &&
        m_parents.size() == count) {
        size_t i = 0;
        while (i < count && transforms.components[i].parent == m_parents[i]) ++i;
        if (i == count) return false;
    }
    m_built = true;
    m_layout = transforms.layoutVersion;
    m_lives = world.lifeVersion();
    ++m_version;

    // A counting sort by parent slot keeps each list in pool order; the
    // parents' lives are read once, in the first pass.
    m_parents.resize(count);
    m_slots.resize(count);
    m_roots.clear();
    m_begin.assign(1, 0);
    for (size_t i = 0; i < count; ++i) {
        const Entity p = transforms.components[i].parent;
        m_parents[i] = p;
        if (!world.alive(p)) {
            m_slots[i] = kRoot;
            m_roots.push_back(transforms.dense[i]);
            continue;
        }
        const uint32_t s = p.index();
        m_slots[i] = s;
        if (s + size_t(2) > m_begin.size()) m_begin.resize(s + size_t(2), 0);
        // Counted one place up, so the running sum turns counts into starts: two children in slot
        // 0 and one in slot 2 give 0, 2, 0, 1, then 0, 2, 2, 3.
        ++m_begin[s + size_t(1)];
    }
    const size_t slots = m_begin.size() - 1;
    m_holders.assign(slots, Entity::kNone);
    for (size_t s = 0; s < slots; ++s) m_begin[s + 1] += m_begin[s];
    m_kids.resize(m_begin[slots]);
    m_fill.assign(m_begin.begin(), m_begin.end() - 1);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t s = m_slots[i];
        if (s == kRoot) continue;
        m_holders[s] = m_parents[i];
        m_kids[m_fill[s]++] = transforms.dense[i];
    }
    return true;
}

std::span<const Entity> HierarchyTree::children(Entity e) const {
    const uint32_t s = e.index();
    // Compares the whole entity, not just its slot, so another entity with the same index gets an
    // empty range.
    if (e == Entity::kNone || s >= m_holders.size() || m_holders[s] != e) return {};
    return {m_kids.data() + m_begin[s], m_kids.data() + m_begin[s + 1]};
}

}  // namespace zv
