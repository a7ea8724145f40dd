#pragma once
// The entity-component store: one sparse-set pool per component type, a
// generation byte per slot, a last-in first-out free list. Every entity made by
// create() carries a NameComponent, a TransformComponent and a
// WorldTransformComponent. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Log.h"
#include "core/Math.h"
#include "ecs/CoreComponents.h"
#include "ecs/Entity.h"
#include "ecs/Pool.h"
#include "ecs/TransformUpdate.h"
#include "ecs/TypeId.h"
#include "ecs/View.h"

namespace zv {

class World {
public:
    World() = default;
    ~World() = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // A new live entity with its name (and a fresh uid) and local pose, no parent.
    Entity create(const std::string& name = {}, Vec3 position = {}, Quat rotation = {}, Vec3 scale = {1, 1, 1});
    bool alive(Entity e) const {
        const uint32_t i = e.index();
        return e != Entity::kNone && i < generations.size() && generations[i] == e.generation();
    }
    uint32_t entityCount() const { return liveCount; }
    // Advanced by every create, destroyed entity and clear: while it holds,
    // alive() gives every id the answer it gave (caches keyed on lives use it).
    uint64_t lifeVersion() const { return lifeChanges; }
    // Slot indices there are: more entities than this can never live at once.
    static constexpr uint32_t kMaxEntities = Entity::kIndexMask + 1;
    // How many more entities create() can make before the index space is full.
    uint32_t spareCapacity() const {
        return uint32_t(kMaxEntities - generations.size() + freeIndices.size());
    }
    // 0 when the entity has no NameComponent.
    uint64_t uid(Entity e) const;
    // Draws the next uid of the sequence create() uses (never 0).
    uint64_t nextUid();
    // The last entity in name-pool order with this uid, or kNone.
    Entity findByUid(uint64_t uid);
    // Empties the World; uids go on from the same sequence.
    void clear();

    // The name, "(sans nom)" without a NameComponent; valid until the name changes.
    const char* name(Entity e) const;
    // The first entity in name-pool order with exactly this name, or kNone.
    Entity find(const std::string& name);
    // Entities whose parent is e, in transform-pool order.
    std::vector<Entity> children(Entity e);
    // Entities whose parent is none or dead, in transform-pool order.
    std::vector<Entity> roots();
    // Appends e and its descendants depth first; nothing below an entity with
    // a ModelComponent (its model builds those again).
    void collectSubtree(Entity e, std::vector<Entity>& out);
    // Keeps the child's local pose. Refused without change when parent is the
    // child or one of its descendants, or is neither kNone nor alive.
    void setParent(Entity child, Entity parent);
    // The links (child, parent) applied in order as setParent would apply
    // them, each refused when it would close a loop, in time linear in the
    // links: for readers that link many entities they just made. When a child
    // already has a live parent or is listed twice, the links go through
    // setParent one by one instead.
    void setParents(const std::vector<std::pair<Entity, Entity>>& links);
    // Destroys e and its whole subtree now, deepest first; a dead id does nothing.
    void destroy(Entity e);
    // Lists e for flushDestroyed (children are left with a dead parent).
    void queueDestroy(Entity e) { pendingDestroy.push_back(e); }
    void flushDestroyed();
    // Brings every world matrix to a new epoch, composing only the entities
    // whose local pose (or parent link) changed since the last update and
    // those below them; the others keep their matrix and its epoch. The
    // results equal a recomputation of every matrix.
    void updateTransforms();
    // The entity's world matrix for the current epoch (it must have both
    // transforms): computed only when the last update did not reach it.
    WorldTransformComponent& updateWorldTransform(Entity e, uint32_t depth = 0);
    // Transform-pool entities that also have a WorldTransformComponent.
    std::vector<Entity> transformedEntities();
    // The last computed world matrix, identity without a WorldTransformComponent.
    Mat4 worldMatrix(Entity e) const;
    uint64_t epoch() const { return transformEpoch; }

    // The pool of T, created empty on first use.
    template <typename T>
    detail::Pool<T>& pool();
    // Number of entries in the pool table (types seen by this World).
    size_t poolCount() const { return pools.size(); }

    // The component, which must exist for exactly this id.
    template <typename T>
    T& get(Entity e);
    template <typename T>
    const T& get(Entity e) const;
    template <typename T>
    T* tryGet(Entity e);
    template <typename T>
    const T* tryGet(Entity e) const;
    template <typename T>
    bool has(Entity e) const { return tryGet<T>(e) != nullptr; }
    // e must be alive. Without arguments the component gets T's defaults (an
    // existing one is reset); with arguments it is that value or built from them.
    template <typename T, typename... Args>
    T& add(Entity e, Args&&... args);
    // Nothing happens when e has no T. A TransformComponent is never removed:
    // the hierarchy and the transform update rely on it.
    template <typename T>
    void remove(Entity e);
    // Calls callback(Entity, T&...) for each entity holding every T, walking a
    // copy of the smallest pool's entities: the callback may add, remove,
    // create and destroy; entities made meanwhile are not visited, entities
    // that lost a component before their turn are skipped.
    template <typename... T, typename F>
    void each(F&& callback);
    // The in-place walk for hot loops (see View).
    template <typename... T>
    View<T...> view() { return View<T...>(pool<T>()...); }
    // A copy of the entities of a pool of this World, empty for another pool.
    std::vector<Entity> entitiesOf(const detail::PoolBase* pool) const;

private:
    template <typename... T, typename F, size_t... I>
    void visit(Entity e, F& callback, std::index_sequence<I...>);
    void release(Entity e);
    void link(Entity child, Entity parent);

    std::vector<std::unique_ptr<detail::PoolBase>> pools;  // by component type id
    std::vector<const std::vector<Entity>*> entityLists;   // dense entities of each pool
    std::vector<uint8_t> generations;                      // per slot ever issued
    std::vector<uint32_t> freeIndices;                     // stack of free slots
    std::vector<Entity> pendingDestroy;
    uint32_t liveCount = 0;
    uint64_t lifeChanges = 0;
    uint64_t transformEpoch = 0;
    detail::TransformUpdate transformUpdate;
    uint64_t uidState = 0;  // 0: not seeded yet
    // Parent links as last seen through the World, per slot: the parent a slot's
    // entity is counted under, and the number of live entities counted under
    // each. They let destroy() skip the child scan for leaves; updateTransforms()
    // resynchronises them with links written directly into components.
    std::vector<Entity> linkedParents;
    std::vector<uint32_t> childCounts;
};

template <typename T>
detail::Pool<T>& World::pool() {
    const uint32_t id = typeId<T>();
    if (id >= pools.size()) [[unlikely]] {
        pools.resize(id + size_t(1));
        entityLists.resize(id + size_t(1), nullptr);
    }
    if (!pools[id]) [[unlikely]] {
        auto created = std::make_unique<detail::Pool<T>>();
        entityLists[id] = &created->dense;
        pools[id] = std::move(created);
    }
    return static_cast<detail::Pool<T>&>(*pools[id]);
}

template <typename T>
T* World::tryGet(Entity e) {
    const uint32_t id = typeId<T>();
    if (id >= pools.size() || !pools[id]) return nullptr;
    return static_cast<detail::Pool<T>*>(pools[id].get())->tryGet(e);
}

template <typename T>
const T* World::tryGet(Entity e) const {
    const uint32_t id = typeId<T>();
    if (id >= pools.size() || !pools[id]) return nullptr;
    return static_cast<const detail::Pool<T>*>(pools[id].get())->tryGet(e);
}

template <typename T>
T& World::get(Entity e) {
    T* c = tryGet<T>(e);
    ENGINE_CHECK(c);
    return *c;
}

template <typename T>
const T& World::get(Entity e) const {
    const T* c = tryGet<T>(e);
    ENGINE_CHECK(c);
    return *c;
}

template <typename T, typename... Args>
T& World::add(Entity e, Args&&... args) {
    ENGINE_CHECK(alive(e));
    T& c = pool<T>().emplace(e, std::forward<Args>(args)...);
    if constexpr (std::is_same_v<T, TransformComponent>) link(e, c.parent);
    if constexpr (std::is_same_v<T, WorldTransformComponent>) transformUpdate.worldReset(e);
    return c;
}

template <typename T>
void World::remove(Entity e) {
    auto& p = pool<T>();
    if constexpr (std::is_same_v<T, TransformComponent>) {
        if (p.has(e)) log(LogLevel::Warn, "Monde : la transformation de l'entité {} ne peut pas être retirée", e.id);
    } else {
        p.remove(e);
    }
}

template <typename... T, typename F>
void World::each(F&& callback) {
    static_assert(sizeof...(T) > 0);
    const detail::PoolBase* listed[] = {&pool<T>()...};
    size_t lead = 0;
    for (size_t i = 1; i < sizeof...(T); ++i)
        if (listed[i]->size() < listed[lead]->size()) lead = i;
    const std::vector<Entity> walk = entitiesOf(listed[lead]);
    for (const Entity e : walk) visit<T...>(e, callback, std::index_sequence_for<T...>{});
}

template <typename... T, typename F, size_t... I>
void World::visit(Entity e, F& callback, std::index_sequence<I...>) {
    std::tuple<T*...> found;
    if ((((std::get<I>(found) = pool<T>().tryGet(e)) != nullptr) && ...)) callback(e, *std::get<I>(found)...);
}

}  // namespace zv
