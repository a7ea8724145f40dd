#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ecs/World.h"

namespace zv {
namespace {

// What every world matrix must be: its parent's (when the parent holds both
// transforms under exactly that id) times its local matrix, from scratch.
Mat4 recomputed(World& w, Entity e, int depth = 0) {
    EXPECT_LT(depth, 64) << "the fixture keeps chains short of the depth cut";
    const TransformComponent& t = w.get<TransformComponent>(e);
    const Mat4 local = Mat4::fromTrs(t.position, t.rotation, t.scale);
    if (w.has<TransformComponent>(t.parent) && w.has<WorldTransformComponent>(t.parent))
        return recomputed(w, t.parent, depth + 1) * local;
    return local;
}

void expectAllRecomputed(World& w, const char* when) {
    for (const Entity e : w.transformedEntities()) {
        const Mat4 want = recomputed(w, e);
        const Mat4 got = w.worldMatrix(e);
        if (!(got == want)) {
            ADD_FAILURE() << when << ": entity " << e.id << " differs";
            return;
        }
    }
}

// A seeded forest edited the ways callers edit it between two updates: poses
// written in place, links through setParent or written directly, subtrees
// destroyed, orphans left by the pending list, world records removed, reset
// and added back, whole transforms replaced. Entities are made in random
// order of depth, so the pools are seldom parents-first.
TEST(TransformUpdate, EqualsAFullRecomputationThroughRandomEdits) {
    std::mt19937 rng(20261231);
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pose = [&](TransformComponent& t) {
        t.position = {real(-10, 10), real(-10, 10), real(-10, 10)};
        Quat q{real(-1, 1), real(-1, 1), real(-1, 1), real(-1, 1)};
        const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        t.rotation = n > 1e-3f ? Quat{q.x / n, q.y / n, q.z / n, q.w / n} : Quat{};
        t.scale = {real(0.2f, 3), real(0.2f, 3), chance(10) ? real(-2, -0.5f) : real(0.2f, 3)};
    };

    World w;
    std::vector<Entity> made;
    std::vector<int> level;  // by slot: parents only on a lower level, so chains stay short
    auto make = [&] {
        const Entity e = w.create();
        pose(w.get<TransformComponent>(e));
        if (level.size() <= e.index()) level.resize(e.index() + size_t(1));
        level[e.index()] = int(rng() % 8);
        made.push_back(e);
        return e;
    };
    auto anyLive = [&]() -> Entity {
        for (int tries = 0; tries < 16; ++tries) {
            const Entity e = made[rng() % made.size()];
            if (w.alive(e)) return e;
        }
        return Entity::kNone;
    };
    auto parentFor = [&](Entity child) -> Entity {
        const Entity p = anyLive();
        return p != Entity::kNone && level[p.index()] < level[child.index()] ? p : Entity::kNone;
    };
    for (int i = 0; i < 3000; ++i) make();
    for (const Entity e : made) w.setParent(e, parentFor(e));
    w.updateTransforms();
    expectAllRecomputed(w, "first update");

    enum Edit { kPose, kSetParent, kWriteParent, kDestroy, kQueueDestroy, kCreate, kDropWorld, kResetWorld, kReplace };
    // One kind of change per update beside the poses, so each is the only
    // reason to look again at the hierarchy; an empty menu changes nothing.
    const std::vector<std::vector<Edit>> menus = {
        {},
        {kPose},
        {kPose, kSetParent, kWriteParent},
        {kPose, kDestroy, kQueueDestroy},
        {kPose, kDropWorld},
        {kPose, kResetWorld},
        {kPose, kCreate},
        {kPose, kReplace},
        {kPose, kSetParent, kWriteParent, kDestroy, kQueueDestroy, kCreate, kDropWorld, kResetWorld, kReplace},
    };
    for (int round = 0; round < 90; ++round) {
        SCOPED_TRACE(round);
        const std::vector<Edit>& menu = menus[size_t(round) % menus.size()];
        const int edits = menu.empty() ? 0 : 1 + int(rng() % 40);
        for (int k = 0; k < edits; ++k) {
            const Entity e = anyLive();
            if (e == Entity::kNone) continue;
            switch (chance(50) ? kPose : menu[rng() % menu.size()]) {
            case kPose:
                if (auto* t = w.tryGet<TransformComponent>(e)) pose(*t);
                break;
            case kSetParent: w.setParent(e, parentFor(e)); break;
            case kWriteParent:
                if (auto* t = w.tryGet<TransformComponent>(e)) t->parent = parentFor(e);  // bypasses setParent
                break;
            case kDestroy: w.destroy(e); break;
            case kQueueDestroy: w.queueDestroy(e); break;  // leaves orphans with a dead parent
            case kCreate:
                make();
                w.setParent(made.back(), parentFor(made.back()));
                break;
            case kDropWorld: w.remove<WorldTransformComponent>(e); break;
            case kResetWorld: w.add<WorldTransformComponent>(e); break;  // a new or reset record
            case kReplace: {
                TransformComponent t;
                pose(t);
                t.parent = parentFor(e);
                w.add<TransformComponent>(e, t);
                break;
            }
            }
        }
        w.flushDestroyed();
        w.updateTransforms();
        expectAllRecomputed(w, "after edits");
        if (HasFailure()) return;
    }
}

// Links written directly can close a loop, which the plan cannot order: the
// update takes the general walk (chains cut 64 links up), keeps the matrices
// of entities outside the loop right, and is exact again once it is broken.
TEST(TransformUpdate, ALoopWrittenIntoComponentsIsCutAndLeavesTheRestRight) {
    World w;
    const Entity a = w.create("a", {1, 0, 0}), b = w.create("b", {0, 1, 0}), c = w.create("c", {0, 0, 1});
    const Entity root = w.create("r", {5, 0, 0}), kid = w.create("k", {0, 2, 0});
    w.setParent(kid, root);
    w.updateTransforms();
    w.get<TransformComponent>(a).parent = b;
    w.get<TransformComponent>(b).parent = c;
    w.get<TransformComponent>(c).parent = a;
    w.get<TransformComponent>(root).position = {6, 0, 0};
    w.updateTransforms();
    EXPECT_EQ(w.worldMatrix(kid).translation(), Vec3(6, 2, 0));
    for (const Entity e : {a, b, c}) {
        const Vec3 p = w.worldMatrix(e).translation();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
    w.get<TransformComponent>(c).parent = Entity::kNone;
    w.updateTransforms();
    EXPECT_EQ(w.worldMatrix(a).translation(), Vec3(1, 1, 1));
    EXPECT_EQ(w.worldMatrix(c).translation(), Vec3(0, 0, 1));
    // The World's own links followed the loop and its end: destroying c takes b and a.
    w.destroy(c);
    EXPECT_FALSE(w.alive(a));
    EXPECT_TRUE(w.alive(kid));
}

// One entity brought to the current epoch stands on the matrices of the last
// update, also those the update kept because nothing had changed.
TEST(TransformUpdate, OneEntityIsComposedOnTheLastUpdatesMatrices) {
    World w;
    const Entity root = w.create("r", {5, 0, 0}), mid = w.create("m", {0, 1, 0});
    w.setParent(mid, root);
    w.updateTransforms();
    w.updateTransforms();  // nothing changed: both matrices kept from the update before
    w.get<TransformComponent>(root).position = {9, 0, 0};  // not seen until the next update
    const Entity leaf = w.create("l", {0, 0, 1});
    w.setParent(leaf, mid);
    EXPECT_EQ(w.updateWorldTransform(leaf).world.translation(), Vec3(5, 1, 1));
    EXPECT_EQ(w.updateWorldTransform(mid).world.translation(), Vec3(5, 1, 0));
    w.updateTransforms();
    EXPECT_EQ(w.worldMatrix(leaf).translation(), Vec3(9, 1, 1));
}

}  // namespace
}  // namespace zv
