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

    // A counting sort by parent slot keeps each list in pool order.
    m_parents.resize(count);
    m_roots.clear();
    uint32_t slots = 0;
    for (size_t i = 0; i < count; ++i) {
        const Entity p = transforms.components[i].parent;
        m_parents[i] = p;
        if (world.alive(p) && p.index() >= slots) slots = p.index() + 1;
    }
    m_holders.assign(slots, Entity::kNone);
    m_begin.assign(size_t(slots) + 1, 0);
    for (size_t i = 0; i < count; ++i) {
        const Entity p = m_parents[i];
        if (world.alive(p)) {
            m_holders[p.index()] = p;
            ++m_begin[p.index() + size_t(1)];
        } else {
            m_roots.push_back(transforms.dense[i]);
        }
    }
    for (size_t s = 0; s < slots; ++s) m_begin[s + 1] += m_begin[s];
    m_kids.resize(m_begin[slots]);
    std::vector<uint32_t> fill(m_begin.begin(), m_begin.end() - 1);
    for (size_t i = 0; i < count; ++i) {
        const Entity p = m_parents[i];
        if (world.alive(p)) m_kids[fill[p.index()]++] = transforms.dense[i];
    }
    return true;
}

std::span<const Entity> HierarchyTree::children(Entity e) const {
    const uint32_t s = e.index();
    if (e == Entity::kNone || s >= m_holders.size() || m_holders[s] != e) return {};
    return {m_kids.data() + m_begin[s], m_kids.data() + m_begin[s + 1]};
}

}  // namespace zv
