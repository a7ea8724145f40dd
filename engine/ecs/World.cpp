/*
 * Runs the life of entities and their parent links over the component pools. An id pairs a slot
 * with a generation: create() takes a freed slot or a new one, and release() advances the
 * generation and gives the slot back. A parent link is held twice, in the TransformComponent,
 * which matrices and scans read, and in linkedParents with childCounts, which spares destroy() its
 * scan for childless entities; link() keeps that second copy in step. updateTransforms() brings
 * the matrices to a new epoch through a plan and falls back on computeWorld() when links form a
 * loop.
 */
#include "ecs/World.h"

#include <algorithm>
#include <random>

#include "ecs/AnimationComponents.h"
#include "ecs/Hierarchy.h"

namespace zv {

namespace {

// Odd, so repeated addition modulo 2^64 passes through every value before one comes back.
constexpr uint64_t kUidStep = 0x9E3779B97F4A7C15ull;

using TransformPool = detail::Pool<TransformComponent>;
using WorldPool = detail::Pool<WorldTransformComponent>;

// The general walk: e after its chain of parents, cut kMaxParentDepth links
// up. A matrix that `current` accepts is reused.
template <typename Current>
const WorldTransformComponent& computeWorld(TransformPool& tp, WorldPool& wp, Entity e, const TransformComponent& t,
                                            WorldTransformComponent& wt, uint64_t epoch, const Current& current,
                                            uint32_t depth) {
    if (current(e, wt)) return wt;
    // An exact-id match in both pools means a live parent that kept its
    // transforms; anything else is treated as no parent.
    const Mat4* parentWorld = nullptr;
    // The depth limit is what ends the recursion on a loop, since epochs are stamped only on the
    // way back. At the limit the entity is composed as a root.
    if (t.parent != Entity::kNone && depth < detail::kMaxParentDepth) {
        const uint32_t pt = tp.find(t.parent);
        const uint32_t pw = wp.find(t.parent);
        if (pt != TransformPool::kEmpty && pw != WorldPool::kEmpty)
            parentWorld =
                &computeWorld(tp, wp, t.parent, tp.components[pt], wp.components[pw], epoch, current, depth + 1).world;
    }
    detail::composeWorld(t, parentWorld, wt.world);
    // Stamped after the matrix is written, so siblings visited later in this epoch reuse it
    // instead of climbing again.
    wt.epoch = epoch;
    return wt;
}

}  // namespace

Entity World::create(const std::string& name, Vec3 position, Quat rotation, Vec3 scale) {
    uint32_t index;
    // A reused slot already carries its advanced generation: slot 5 released at generation 2 comes
    // back as generation 3, so old ids do not match it. release() has also cleared its link and
    // child count.
    if (!freeIndices.empty()) {
        index = freeIndices.back();
        freeIndices.pop_back();
    } else {
        index = uint32_t(generations.size());
        ENGINE_CHECK(index <= Entity::kIndexMask);
        generations.push_back(0);
        linkedParents.push_back(Entity::kNone);
        childCounts.push_back(0);
    }
    ++liveCount;
    ++lifeChanges;
    const Entity e = Entity::make(index, generations[index]);
    add<NameComponent>(e, NameComponent{name, nextUid()});
    add<TransformComponent>(e, TransformComponent{position, rotation, scale, Entity::kNone});
    // The default epoch marks this matrix as not composed yet.
    add<WorldTransformComponent>(e);
    return e;
}

// A state of 0 means not seeded yet. The seed's low bit is forced to 1 so it cannot be 0, and a
// sum that wraps to 0 becomes 1, because uid() returns 0 for an entity without a name component.
uint64_t World::nextUid() {
    uint64_t seed = uidState;
    if (seed == 0) {
        std::random_device device;
        const uint64_t high = device();
        const uint64_t low = device();
        seed = (high << 32) | low | 1;
    }
    uidState = seed + kUidStep;
    if (uidState == 0) uidState = 1;
    return uidState;
}

uint64_t World::uid(Entity e) const {
    const NameComponent* n = tryGet<NameComponent>(e);
    return n ? n->uid : 0;
}

// With duplicate uids the last match in dense order wins, whereas find() returns the first match
// for a name.
Entity World::findByUid(uint64_t value) {
    const auto& names = pool<NameComponent>();
    Entity found = Entity::kNone;
    for (size_t i = 0; i < names.dense.size(); ++i)
        if (names.components[i].uid == value) found = names.dense[i];
    return found;
}

// Slots start again at index 0, generation 0, so ids kept from before can equal new ones. uidState
// is left alone: uids go on from where they were.
void World::clear() {
    pools.clear();
    entityLists.clear();
    generations.clear();
    freeIndices.clear();
    pendingDestroy.clear();
    liveCount = 0;
    ++lifeChanges;
    linkedParents.clear();
    childCounts.clear();
    // New pools count their layout versions from 0 again and could reach the remembered numbers,
    // which would make the old plan look valid.
    transformUpdate.forget();
}

const char* World::name(Entity e) const {
    const NameComponent* n = tryGet<NameComponent>(e);
    return n ? n->name.c_str() : "(sans nom)";
}

Entity World::find(const std::string& wanted) {
    const auto& names = pool<NameComponent>();
    for (size_t i = 0; i < names.dense.size(); ++i)
        if (names.components[i].name == wanted) return names.dense[i];
    return Entity::kNone;
}

// Direct children only, found by scanning every transform. It reads the components, so links
// written directly are seen at once.
std::vector<Entity> World::children(Entity e) {
    const auto& tp = pool<TransformComponent>();
    std::vector<Entity> result;
    for (size_t i = 0; i < tp.dense.size(); ++i)
        if (tp.components[i].parent == e) result.push_back(tp.dense[i]);
    return result;
}

std::vector<Entity> World::roots() {
    const auto& tp = pool<TransformComponent>();
    std::vector<Entity> result;
    for (size_t i = 0; i < tp.dense.size(); ++i) {
        const Entity p = tp.components[i].parent;
        // An entity whose parent has died counts as a root; one without a transform is not listed.
        if (p == Entity::kNone || !alive(p)) result.push_back(tp.dense[i]);
    }
    return result;
}

void World::collectSubtree(Entity e, std::vector<Entity>& out) {
    if (!has<TransformComponent>(e)) {
        out.push_back(e);
        return;
    }
    const HierarchyIndex index(*this);
    index.walk(e, [&](Entity x, uint32_t) {
        out.push_back(x);
        return !has<ModelComponent>(x);
    });
}

// Changes only the link. The local pose stays as it is, so the entity moves in the world if the
// two parents' matrices differ.
void World::setParent(Entity child, Entity parent) {
    TransformComponent* t = tryGet<TransformComponent>(child);
    if (!t) return;
    if (parent != Entity::kNone && !alive(parent)) return;
    // Refuse a parent inside the child's subtree. The walk is bounded in case
    // links written directly into components already hold a cycle above.
    size_t steps = 0;
    // Starting at the parent itself also refuses child == parent. A chain without a cycle visits
    // each slot at most once, so the slot count is enough to reach its top.
    for (Entity a = parent; a != Entity::kNone && steps <= generations.size(); ++steps) {
        if (a == child) return;
        const TransformComponent* up = tryGet<TransformComponent>(a);
        if (!up) break;
        a = up->parent;
    }
    t->parent = parent;
    link(child, parent);
}

// Gives the result of calling setParent on each link in turn, but walks each chain once instead of
// climbing again for every link.
void World::setParents(const std::vector<std::pair<Entity, Entity>>& links) {
    const size_t slots = generations.size();
    // Position + 1 of each child's link; 0 for entities outside the batch.
    std::vector<uint32_t> linkOf(slots, 0);
    bool fresh = true;
    for (size_t k = 0; k < links.size() && fresh; ++k) {
        const auto [child, parent] = links[k];
        const TransformComponent* t = tryGet<TransformComponent>(child);
        if (!t) continue;
        // A child listed twice or already under a live parent makes the outcome depend on the
        // order of the links, so the batch then goes through setParent one by one.
        if (linkOf[child.index()] != 0 || (t->parent != Entity::kNone && alive(t->parent))) fresh = false;
        linkOf[child.index()] = uint32_t(k + 1);
    }
    if (!fresh) {
        for (const auto& [child, parent] : links) setParent(child, parent);
        return;
    }
    // Each entity has one parent, so the links and the existing parents form
    // chains that can close at most one loop each. Every entity is walked
    // once (0 unseen, 1 on the walk in progress, 2 settled); a loop found
    // drops the link of that loop listed last, the one setParent would refuse.
    std::vector<uint8_t> refused(links.size(), 0);
    // The parent an entity will have after the batch: its link if not refused, otherwise what its
    // component holds.
    auto up = [&](Entity e) -> Entity {
        const uint32_t k = linkOf[e.index()];
        if (k != 0 && !refused[k - 1]) return links[k - 1].second;
        const TransformComponent* t = tryGet<TransformComponent>(e);
        return t ? t->parent : Entity::kNone;
    };
    std::vector<uint8_t> state(slots, 0);
    std::vector<Entity> walked;
    for (size_t k = 0; k < links.size(); ++k) {
        const auto [child, parent] = links[k];
        // A dead parent further down the list may not be marked yet when a walk meets it; the walk
        // stops at the dead id all the same.
        if (parent != Entity::kNone && !alive(parent)) refused[k] = 1;
        if (!alive(child) || linkOf[child.index()] != k + 1 || state[child.index()] != 0) continue;
        walked.clear();
        Entity a = child;
        while (a != Entity::kNone && alive(a) && state[a.index()] == 0) {
            state[a.index()] = 1;
            walked.push_back(a);
            a = up(a);
        }
        // Meeting a 1 again means this walk closed a loop. Going back from the end of walked to a
        // covers the loop without the tail leading into it. For links A to B, B to C, C to A,
        // linkOf gives 1, 2, 3, so the third is refused. If last stays 0, the loop was already in
        // the components and no link is dropped.
        if (a != Entity::kNone && alive(a) && state[a.index()] == 1) {
            uint32_t last = 0;
            for (size_t i = walked.size(); i-- > 0;) {
                last = std::max(last, linkOf[walked[i].index()]);
                if (walked[i] == a) break;
            }
            if (last != 0) refused[last - 1] = 1;
        }
        for (const Entity w : walked) state[w.index()] = 2;
    }
    for (size_t k = 0; k < links.size(); ++k) {
        const auto [child, parent] = links[k];
        TransformComponent* t = refused[k] ? nullptr : tryGet<TransformComponent>(child);
        if (!t) continue;
        t->parent = parent;
        link(child, parent);
    }
}

// Keeps childCounts[p] equal to the number of slots whose linkedParents entry is p. A dead old
// parent is skipped because its slot may belong to a new entity by now. A dead parent or the child
// itself is recorded as none.
void World::link(Entity child, Entity parent) {
    const uint32_t i = child.index();
    const Entity old = linkedParents[i];
    if (old != Entity::kNone && alive(old)) --childCounts[old.index()];
    if (parent != Entity::kNone && parent != child && alive(parent)) {
        linkedParents[i] = parent;
        ++childCounts[parent.index()];
    } else {
        linkedParents[i] = Entity::kNone;
    }
}

void World::destroy(Entity e) {
    if (!alive(e)) return;
    // No counted child, so the scan below can be skipped. Links written directly into components
    // are not counted until updateTransforms() has seen them.
    if (childCounts[e.index()] == 0) {
        release(e);
        return;
    }
    // One scan groups the children of every slot in transform-pool order
    // (counting sort); the subtree is then freed depth first, each entity after
    // its descendants, without recursion.
    const auto& tp = pool<TransformComponent>();
    const size_t slots = generations.size();
    // Counts go one place to the right so that the running sum turns them into starts: child
    // counts 2, 0, 1 give begin 0, 2, 2, 3, and slot 2's only child is kids[2].
    std::vector<uint32_t> begin(slots + 1, 0);
    for (const TransformComponent& t : tp.components)
        if (t.parent != Entity::kNone && alive(t.parent)) ++begin[t.parent.index() + 1];
    for (size_t s = 0; s < slots; ++s) begin[s + 1] += begin[s];
    // Holds ids rather than dense positions, since each release() below reorders the pools.
    std::vector<Entity> kids(begin[slots]);
    // A separate cursor per slot, because begin must keep the starts for the walk.
    std::vector<uint32_t> fill(begin.begin(), begin.end() - 1);
    for (size_t i = 0; i < tp.dense.size(); ++i) {
        const Entity p = tp.components[i].parent;
        if (p != Entity::kNone && alive(p)) kids[fill[p.index()]++] = tp.dense[i];
    }

    struct Step {
        Entity e;
        uint32_t next;  // position in kids of the next child to visit
    };
    std::vector<uint8_t> seen(slots, 0);  // cuts cycles written directly into components
    std::vector<Step> stack{{e, begin[e.index()]}};
    seen[e.index()] = 1;
    while (!stack.empty()) {
        Step& top = stack.back();
        if (top.next < begin[top.e.index() + 1]) {
            // next is advanced before the push_back below, which may move the stack and leave top
            // dangling.
            const Entity c = kids[top.next++];
            if (seen[c.index()]) continue;
            seen[c.index()] = 1;
            stack.push_back({c, begin[c.index()]});
            continue;
        }
        const Entity done = top.e;
        stack.pop_back();
        release(done);
    }
}

void World::release(Entity e) {
    for (const auto& p : pools)
        if (p) p->remove(e);
    const uint32_t i = e.index();
    // Takes e off its parent's count while e's own slot is still unchanged.
    link(e, Entity::kNone);
    // destroy() frees children first, so this is mostly for flushDestroyed(), which releases a
    // parent without its children.
    if (childCounts[i] != 0) {
        // Children left behind keep a dead parent id; forget their links so a
        // later occupant of this slot does not inherit them.
        for (Entity& linked : linkedParents)
            if (linked == e) linked = Entity::kNone;
        childCounts[i] = 0;
    }
    // Wraps from 255 to 0.
    uint8_t next = uint8_t(generations[i] + 1);
    // The last slot's generation 255 would spell kNone: skip it.
    if (i == Entity::kIndexMask && next == 0xFF) next = 0;
    generations[i] = next;
    freeIndices.push_back(i);
    --liveCount;
    ++lifeChanges;
}

// Releases only the listed entities, not their descendants. The list is moved out first, so
// anything queued meanwhile waits for the next flush, and the alive test skips ids listed twice.
void World::flushDestroyed() {
    const std::vector<Entity> listed = std::move(pendingDestroy);
    pendingDestroy.clear();
    for (const Entity e : listed)
        if (alive(e)) release(e);
}

void World::updateTransforms() {
    // Advanced first, so no matrix of an earlier update passes for current in this one.
    ++transformEpoch;
    auto& tp = pool<TransformComponent>();
    auto& wp = pool<WorldTransformComponent>();
    switch (transformUpdate.update(tp, wp, transformEpoch, linkedParents)) {
    case detail::TransformUpdate::Outcome::Updated: return;
    case detail::TransformUpdate::Outcome::Rebuilt:
        // Links written directly into components: count them as setParent would.
        for (const Entity e : transformUpdate.relinks()) link(e, tp.components[tp.find(e)].parent);
        return;
    case detail::TransformUpdate::Outcome::Loop: break;
    }
    // There is no valid plan here, so only the exact epoch counts. Matrices that the rebuild
    // composed before it met the loop carry it and are reused.
    const auto thisEpoch = [this](Entity, const WorldTransformComponent& wt) { return wt.epoch == transformEpoch; };
    for (size_t i = 0; i < tp.dense.size(); ++i) {
        const Entity e = tp.dense[i];
        const uint32_t w = wp.find(e);
        if (w == WorldPool::kEmpty) continue;
        const TransformComponent& t = tp.components[i];
        if (linkedParents[e.index()] != t.parent) [[unlikely]]
            link(e, t.parent);
        computeWorld(tp, wp, e, t, wp.components[w], transformEpoch, thisEpoch, 0);
    }
}

WorldTransformComponent& World::updateWorldTransform(Entity e, uint32_t depth) {
    WorldTransformComponent& wt = get<WorldTransformComponent>(e);
    const TransformComponent& t = get<TransformComponent>(e);
    // Matrices of the last update stay current until the next one, also
    // those it kept unchanged under an older epoch.
    const auto current = [this](Entity x, const WorldTransformComponent& w) {
        // An older epoch is accepted only for a planned entity, whose matrix the update found
        // unchanged. The default epoch is refused even then: that record was added or reset and
        // holds no composed matrix.
        return w.epoch == transformEpoch || (w.epoch != WorldTransformComponent{}.epoch && transformUpdate.planned(x));
    };
    computeWorld(pool<TransformComponent>(), pool<WorldTransformComponent>(), e, t, wt, transformEpoch, current, depth);
    return wt;
}

// Returns a copy, so the caller may add or remove components while going through it.
std::vector<Entity> World::transformedEntities() {
    const auto& tp = pool<TransformComponent>();
    const auto& wp = pool<WorldTransformComponent>();
    std::vector<Entity> result;
    result.reserve(tp.dense.size());
    for (const Entity e : tp.dense)
        if (wp.has(e)) result.push_back(e);
    return result;
}

// Gives the stored matrix without recomputing it; a pose changed since the last update does not
// show yet.
Mat4 World::worldMatrix(Entity e) const {
    const WorldTransformComponent* wt = tryGet<WorldTransformComponent>(e);
    return wt ? wt->world : Mat4{};
}

// pools and entityLists share their index, so the pool's position finds its list. The list is
// returned as a copy, empty for an unknown pool.
std::vector<Entity> World::entitiesOf(const detail::PoolBase* p) const {
    for (size_t i = 0; i < pools.size(); ++i)
        if (pools[i].get() == p) return *entityLists[i];
    return {};
}

}  // namespace zv
