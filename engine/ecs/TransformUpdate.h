#pragma once
// The World's per-frame world-matrix update. It keeps a plan of the transform
// pools, every entity after its parent, made by the same walk as the general
// update (each entity after its chain of parents, cut kMaxParentDepth links
// up), and the local pose each entity had when its matrix was last composed.
// A pass compares each pose with that copy and composes only the entities
// that changed and those below them. The plan is made again when either pool
// gains, loses or resets a component, or a parent link changes.

#include <cstdint>
#include <vector>

#include "ecs/CoreComponents.h"
#include "ecs/Pool.h"

namespace zv::detail {

// Deeper chains (or loops written directly into components) are cut here.
inline constexpr uint32_t kMaxParentDepth = 64;

// world = parent x fromTrs(local); a null parent gives fromTrs(local). The
// same operations in the same order as Mat4::fromTrs followed by the affine
// product, so both give the same bits.
void composeWorld(const TransformComponent& local, const Mat4* parentWorld, Mat4& out);

class TransformUpdate {
public:
    enum class Outcome {
        Updated,  // the plan held; only changed entities were composed
        Rebuilt,  // the plan was made again, composing what changed since the last update
        Loop,     // parent links hold a loop: take the general walk (matrices written so far are right)
    };

    // Brings every entity holding both transforms to `epoch`. `linked` is
    // the parent each slot's entity is counted under; after a rebuild,
    // relinks() lists the entities whose parent differs from it.
    Outcome update(Pool<TransformComponent>& transforms, Pool<WorldTransformComponent>& worlds, uint64_t epoch,
                   const std::vector<Entity>& linked);
    const std::vector<Entity>& relinks() const { return m_relink; }
    // Whether the last update planned e, its matrix then being current.
    bool planned(Entity e) const {
        return m_valid && e.index() < m_planned.size() && m_planned[e.index()].entity == e &&
               m_planned[e.index()].build == m_build;
    }
    // e's world record was just added or reset: its matrix stands for nothing.
    void worldReset(Entity e);
    // Drops the plan (the pools it indexes are gone).
    void forget() { m_valid = false; }

private:
    static constexpr uint32_t kNoParent = 0xFFFFFFFF;

    struct Node {
        TransformComponent seen;  // the local pose last composed
        uint32_t up;              // node of the parent, kNoParent for roots and cut chains
    };
    struct Slot {
        uint32_t transform, world;  // dense positions in the two pools
    };
    struct Planned {
        Entity entity = Entity::kNone;
        uint32_t node = 0, build = 0;  // its node in the plan made by that build
    };
    struct Link {
        uint32_t transform, world;  // dense positions
        Entity entity;
        uint32_t previous;  // its node in the previous plan, when that still describes its matrix
    };

    bool rebuild(const Pool<TransformComponent>& transforms, Pool<WorldTransformComponent>& worlds, uint64_t epoch,
                 const std::vector<Entity>& linked);
    template <bool kInOrder>
    bool pass(const Pool<TransformComponent>& transforms, Pool<WorldTransformComponent>& worlds, uint64_t epoch);

    std::vector<Node> m_nodes;     // parents before children
    std::vector<Slot> m_slots;     // per node; empty when node k is dense position k in both pools
    std::vector<uint8_t> m_dirty;  // per node: composed by the last pass
    std::vector<Planned> m_planned;  // per slot index: where the last builds planned its entity
    std::vector<Entity> m_relink;
    // The plan before the current one, read while making it again.
    std::vector<Node> m_previous;
    std::vector<uint8_t> m_previousDirty;
    std::vector<Link> m_chain;  // scratch of rebuild(), kept to reuse its memory
    uint64_t m_transformsLayout = 0, m_worldsLayout = 0;
    uint32_t m_build = 0;
    uint32_t m_stoppedAt = 0;  // nodes the last pass went through before a changed link stopped it
    bool m_valid = false;
};

}  // namespace zv::detail
