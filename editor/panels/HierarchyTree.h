#pragma once
// The scene's parent links as the hierarchy panel walks them, kept from frame
// to frame. Each frame checks them in one pass over the transform pool's
// parent fields (links may be written straight into the components); the
// lists of children are rebuilt only when that pass, the pool's layout or an
// entity's life changed, so a scene of a hundred thousand entities does not
// pay for a map of lists every frame.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "ecs/Entity.h"

namespace zv {

class World;

class HierarchyTree {
public:
    // Brings the tree to the world's links; true when it was rebuilt.
    bool update(World& world);
    // Entities whose parent is none or dead, in transform-pool order.
    const std::vector<Entity>& roots() const { return m_roots; }
    // The transform-pool entities whose parent is e, in pool order: empty for
    // a leaf and for an entity the last update did not see alive.
    std::span<const Entity> children(Entity e) const;
    bool hasChildren(Entity e) const { return !children(e).empty(); }
    // Advanced by every rebuild: what is derived from the tree keys on it.
    uint64_t version() const { return m_version; }

private:
    static constexpr uint32_t kRoot = 0xFFFFFFFF;
    bool m_built = false;
    uint64_t m_layout = 0;  // the transform pool's layout version when built
    uint64_t m_lives = 0;   // the world's life version when built
    uint64_t m_version = 0;
    std::vector<Entity> m_parents;   // each transform's parent field, in pool order, as built
    std::vector<Entity> m_roots;
    std::vector<Entity> m_holders;   // per slot: the live parent its children were counted under
    std::vector<uint32_t> m_begin;   // per slot: where its children start in m_kids (one more at the end)
    std::vector<Entity> m_kids;
    std::vector<uint32_t> m_slots;  // per pool position: its parent's slot, kRoot for a root (rebuild scratch)
    std::vector<uint32_t> m_fill;   // rebuild scratch
};

// What the hierarchy keeps between frames: the tree and the rows its last walk
// through the open nodes gave, with what that walk read.
struct HierarchyCache {
    HierarchyTree tree;
    uint64_t rowsTree = ~uint64_t(0);     // the tree version the rows were walked from
    const void* rowsStorage = nullptr;    // the window's open states the walk read
    uint32_t rowsSeed = 0;                // the window's ID seed the node ids hashed with
    std::vector<unsigned char> rowsOpen;  // those open states' bytes as the walk found them
    std::vector<std::pair<Entity, uint32_t>> rows;  // entity and depth, depth first
};

}  // namespace zv
