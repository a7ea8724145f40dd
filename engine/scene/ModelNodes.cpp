/*
 * Links node entities to the model roots that built them, for both directions of a scene document.
 * On a save, collectForSave builds one ModelNodes table over the hierarchy, uses it to tell node
 * entities from the others, and lists the entities worth writing. On a load, NodeNames turns a
 * saved node element back into the entity its model has built. The table is a snapshot of the
 * world at its construction.
 */
#include "scene/ModelNodes.h"

#include "assets/Model.h"
#include "ecs/AnimationComponents.h"
#include "scene/Context.h"
#include "ecs/World.h"
#include "scene/Registry.h"
#include "scene/SceneFile.h"

namespace zv::serial {

ModelNodes::ModelNodes(World& world, const HierarchyIndex& hierarchy) : m_hierarchy(hierarchy) {
    auto& models = world.pool<ModelComponent>();
    for (size_t m = 0; m < models.dense.size(); ++m) {
        const std::vector<Entity>& nodes = models.components[m].nodes;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const Entity n = nodes[i];
            if (!world.alive(n)) continue;
            // Entries of one slot form a chain through m_entries, newest first. If the first two
            // entries both fall on slot 5, entry 0 gets next = kEnd, entry 1 gets next = 0, and
            // m_first[5] ends as 1.
            if (n.index() >= m_first.size()) m_first.resize(n.index() + size_t(1), kEnd);
            m_entries.push_back({n, models.dense[m], uint32_t(i), m_first[n.index()]});
            m_first[n.index()] = uint32_t(m_entries.size() - 1);
        }
    }
}

Entity ModelNodes::ownerOf(Entity e, size_t& index) const {
    if (e.index() >= m_first.size()) return Entity::kNone;
    for (uint32_t k = m_first[e.index()]; k != kEnd; k = m_entries[k].next) {
        const Entry& entry = m_entries[k];
        // A slot is only an entity's index, so the whole handle is compared as well. A node that
        // was moved out from under its model root fails the ancestor test and counts as an
        // ordinary entity.
        if (entry.node == e && m_hierarchy.isAncestor(entry.owner, e)) {
            index = entry.index;
            return entry.owner;
        }
    }
    return Entity::kNone;
}

}  // namespace zv::serial

namespace zv::serial {

Entity NodeNames::find(World& world, const ModelComponent& mc, const nlohmann::json& element, int64_t index) {
    if (!mc.model || index < 0) return Entity::kNone;
    const std::vector<ModelNode>& modelNodes = mc.model->nodes;
    const auto it = element.find("nodeName");
    if (it != element.end() && it->is_string()) {
        const std::string& name = it->get_ref<const std::string&>();
        if (size_t(index) >= modelNodes.size() || modelNodes[size_t(index)].name != name) {
            // A model's name table is built at its first mismatch and reused for later elements.
            // Node names arm, leg, arm give arm = -1 and leg = 1, so an ambiguous name finds no
            // node rather than an arbitrary one.
            auto [names, made] = m_byName.try_emplace(mc.model.get());
            if (made) {
                for (size_t i = 0; i < modelNodes.size(); ++i) {
                    const auto [at, added] = names->second.try_emplace(modelNodes[i].name, int64_t(i));
                    if (!added) at->second = -1;
                }
            }
            const auto found = names->second.find(name);
            index = found == names->second.end() ? -1 : found->second;
        }
    }
    // The model's node list and the entities made from it are separate vectors, so the index is
    // checked against the second one too.
    if (index < 0 || size_t(index) >= mc.nodes.size() || !world.alive(mc.nodes[size_t(index)])) return Entity::kNone;
    return mc.nodes[size_t(index)];
}

namespace {

// A node entity carries a component the model would not build again.
bool nodeHoldsOwnData(World& world, Entity e) {
    for (const ComponentCodec& codec : registeredComponents())
        if (codec.name != "Transform" && codec.name != "MeshRenderer" && codec.has(world, e)) return true;
    return false;
}

}  // namespace

void collectForSave(World& world, const std::vector<Entity>& roots, std::vector<Entity>& out) {
    const HierarchyIndex index(world);
    const ModelNodes nodes(world, index);
    // Each subtree is walked once, depth first; whether an untouched node
    // holds something the model would not build again is settled bottom-up
    // over the walk afterwards, so deep chains cost linear time.
    struct Visit {
        Entity e;
        uint32_t parent;  // position in the walk, or kNoParent
        bool node;
    };
    constexpr uint32_t kNoParent = 0xFFFFFFFF;
    std::vector<Visit> walk;
    std::vector<uint32_t> atDepth;
    std::vector<uint8_t> keep;
    for (const Entity root : roots) {
        if (!world.alive(root)) continue;
        if (!world.has<TransformComponent>(root)) {
            out.push_back(root);  // nothing hangs below it
            continue;
        }
        walk.clear();
        atDepth.clear();
        index.walk(root, [&](Entity e, uint32_t depth) {
            // Shrinking drops the levels left over from the previous branch; depth-first order
            // then makes atDepth[depth - 1] the parent of e.
            atDepth.resize(depth + size_t(1));
            atDepth[depth] = uint32_t(walk.size());
            size_t slot = 0;
            walk.push_back({e, depth == 0 ? kNoParent : atDepth[depth - 1],
                            !nodes.empty() && nodes.ownerOf(e, slot) != Entity::kNone});
            return true;
        });
        keep.assign(walk.size(), 0);
        // Parents precede their children in the walk, so going backwards settles each child before
        // its parent. For root > A > B > light, with A and B untouched nodes, light keeps B and B
        // keeps A.
        for (size_t i = walk.size(); i-- > 0;) {
            const Visit& v = walk[i];
            if (!v.node) keep[i] = 1;
            else if (!keep[i]) keep[i] = nodeHoldsOwnData(world, v.e);
            if (keep[i] && v.parent != kNoParent) keep[v.parent] |= walk[v.parent].node ? 1 : 0;
        }
        for (size_t i = 0; i < walk.size(); ++i)
            if (keep[i]) out.push_back(walk[i].e);
    }
}

}  // namespace zv::serial
