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
        Rebuilt,  // the plan was made again and every matrix composed
        Loop,     // parent links hold a loop: nothing written, take the general walk
    };

    // Brings every entity holding both transforms to `epoch`.
    Outcome update(Pool<TransformComponent>& transforms, Pool<WorldTransformComponent>& worlds, uint64_t epoch);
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

    bool build(const Pool<TransformComponent>& transforms, const Pool<WorldTransformComponent>& worlds);
    template <bool kInOrder, bool kAll>
    bool pass(const Pool<TransformComponent>& transforms, Pool<WorldTransformComponent>& worlds, uint64_t epoch);
    bool run(const Pool<TransformComponent>& transforms, Pool<WorldTransformComponent>& worlds, uint64_t epoch,
             bool all);

    std::vector<Node> m_nodes;     // parents before children
    std::vector<Slot> m_slots;     // per node; empty when node k is dense position k in both pools
    std::vector<uint8_t> m_dirty;  // per node, during a pass: composed this pass
    // Scratch of build(), kept to reuse its memory.
    std::vector<uint32_t> m_nodeOf;
    std::vector<Slot> m_chain;
    uint64_t m_transformsLayout = 0, m_worldsLayout = 0;
    bool m_valid = false;
};

}  // namespace zv::detail
