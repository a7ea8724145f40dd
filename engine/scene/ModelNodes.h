#pragma once
// Which model root built each node entity, for the scene writer: looked up
// for every entity of a save, so it is indexed once per save.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "ecs/Entity.h"
#include "ecs/Hierarchy.h"

namespace zv {
class World;
struct Model;
struct ModelComponent;
}

namespace zv::serial {

class ModelNodes {
public:
    // The index must stay alive as long as this table.
    ModelNodes(World& world, const HierarchyIndex& hierarchy);
    bool empty() const { return m_entries.empty(); }
    // The model root that lists e among its nodes and stands above it, and
    // e's index there; kNone when e is no node of a model above it.
    Entity ownerOf(Entity e, size_t& index) const;

private:
    struct Entry {
        Entity node, owner;
        uint32_t index, next;  // next entry of the same slot, or kEnd
    };
    static constexpr uint32_t kEnd = 0xFFFFFFFF;
    const HierarchyIndex& m_hierarchy;
    std::vector<uint32_t> m_first;  // per slot: first entry, or kEnd
    std::vector<Entry> m_entries;
};

// The node entity a node element of a document names in its model: by
// index, checked against the node name written with it; when the model's
// file changed and that index holds another node, by that name when one node
// alone has it. kNone when the model (or the node) is not there.
class NodeNames {
public:
    Entity find(World& world, const ModelComponent& model, const nlohmann::json& element, int64_t index);

private:
    std::unordered_map<const Model*, std::unordered_map<std::string, int64_t>> m_byName;  // -1: several
};

}  // namespace zv::serial
