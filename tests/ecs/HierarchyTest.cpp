#include <gtest/gtest.h>

#include "ecs/World.h"

namespace zv {
namespace {

TEST(Hierarchy, SetParentRefusesCycles) {
    World w;
    const Entity a = w.create("a"), b = w.create("b"), c = w.create("c");
    w.setParent(b, a);
    w.setParent(c, b);
    w.setParent(a, a);
    w.setParent(a, b);
    w.setParent(a, c);  // grandchild
    EXPECT_EQ(w.get<TransformComponent>(a).parent, Entity::kNone);
    const Entity gone = w.create();
    w.destroy(gone);
    w.setParent(c, gone);  // a dead parent is refused too
    EXPECT_EQ(w.get<TransformComponent>(c).parent, b);
    w.setParent(b, Entity::kNone);
    EXPECT_EQ(w.roots(), (std::vector<Entity>{a, b}));
    EXPECT_EQ(w.children(b), std::vector<Entity>{c});
}

TEST(Hierarchy, ReparentingKeepsTheLocalPose) {
    World w;
    const Entity parent = w.create("p", {10, 0, 0});
    const Entity child = w.create("c", {1, 0, 0});
    EXPECT_EQ(w.worldMatrix(child), Mat4{});  // identity until the first update
    w.updateTransforms();
    w.setParent(child, parent);
    w.updateTransforms();
    EXPECT_EQ(w.worldMatrix(child).translation(), Vec3(11, 0, 0));
    EXPECT_EQ(w.get<TransformComponent>(child).position, Vec3(1, 0, 0));

    // A rotated, scaled parent carries its child along.
    auto& pt = w.get<TransformComponent>(parent);
    pt.rotation = quatFromAxisAngle({0, 1, 0}, radians(90));
    pt.scale = {2, 2, 2};
    w.updateTransforms();
    const Vec3 p = w.worldMatrix(child).translation();
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.z, -2, 1e-5);
}

TEST(Hierarchy, DeepChainsAreCutAt64Links) {
    // chain[i] is i links below chain[0]; each sits one unit along x from its parent.
    auto build = [](World& w, bool deepestFirst) {
        std::vector<Entity> chain(71);
        for (int k = 0; k <= 70; ++k) chain[size_t(deepestFirst ? 70 - k : k)] = w.create("", {1, 0, 0});
        for (size_t i = 1; i <= 70; ++i) w.setParent(chain[i], chain[i - 1]);
        w.updateTransforms();
        return chain;
    };
    World rootFirst;
    const auto a = build(rootFirst, false);
    EXPECT_EQ(rootFirst.worldMatrix(a[70]).translation().x, 71.0f);

    World deepFirst;
    const auto b = build(deepFirst, true);
    EXPECT_EQ(deepFirst.worldMatrix(b[6]).translation().x, 1.0f);  // 64 links above the first one updated
    EXPECT_EQ(deepFirst.worldMatrix(b[70]).translation().x, 65.0f);
    EXPECT_EQ(deepFirst.worldMatrix(b[5]).translation().x, 6.0f);
    // The cut holds while the chain stands: moving the top moves only what hangs below it up to the cut.
    deepFirst.get<TransformComponent>(b[0]).position.x = 2;
    deepFirst.updateTransforms();
    EXPECT_EQ(deepFirst.worldMatrix(b[5]).translation().x, 7.0f);
    EXPECT_EQ(deepFirst.worldMatrix(b[6]).translation().x, 1.0f);
    EXPECT_EQ(deepFirst.worldMatrix(b[70]).translation().x, 65.0f);
}

TEST(Hierarchy, DestroyTakesTheSubtreeDeepestFirst) {
    World w;
    const Entity root = w.create("r"), a = w.create("a"), b = w.create("b"), g = w.create("g"), other = w.create("o");
    w.setParent(a, root);
    w.setParent(b, root);
    w.setParent(g, a);
    w.destroy(root);
    for (const Entity e : {root, a, b, g}) EXPECT_FALSE(w.alive(e));
    EXPECT_TRUE(w.alive(other));
    EXPECT_EQ(w.entityCount(), 1u);
    EXPECT_EQ(w.create().index(), root.index());  // the root's slot was freed last

    // A dead id, a second destroy or kNone change nothing.
    const uint32_t count = w.entityCount();
    w.destroy(root);
    w.destroy(Entity::kNone);
    EXPECT_EQ(w.entityCount(), count);
    EXPECT_TRUE(w.alive(other));
}

TEST(Hierarchy, DestroyOfAVeryDeepChainDoesNotRecurse) {
    World w;
    Entity parent = w.create();
    const Entity root = parent;
    // Linked directly (setParent walks the whole chain each time); the update
    // picks the links up.
    for (int i = 0; i < 200000; ++i) {
        const Entity e = w.create();
        w.get<TransformComponent>(e).parent = parent;
        parent = e;
    }
    w.updateTransforms();
    w.destroy(root);
    EXPECT_EQ(w.entityCount(), 0u);
}

TEST(Hierarchy, LinksWrittenDirectlyAreFollowedAfterTheNextUpdate) {
    World w;
    const Entity p = w.create("p", {5, 0, 0}), c = w.create("c");
    w.get<TransformComponent>(c).parent = p;
    w.updateTransforms();
    EXPECT_EQ(w.worldMatrix(c).translation(), Vec3(5, 0, 0));
    w.destroy(p);
    EXPECT_FALSE(w.alive(c));
}

TEST(Hierarchy, FlushLeavesOrphansThatBecomeRoots) {
    World w;
    const Entity p = w.create("p", {5, 0, 0}), c = w.create("c", {1, 0, 0});
    w.setParent(c, p);
    w.queueDestroy(p);
    w.queueDestroy(p);
    w.queueDestroy(Entity::kNone);
    w.flushDestroyed();
    EXPECT_FALSE(w.alive(p));
    EXPECT_TRUE(w.alive(c));
    EXPECT_EQ(w.roots(), std::vector<Entity>{c});
    w.updateTransforms();
    EXPECT_EQ(w.worldMatrix(c).translation(), Vec3(1, 0, 0));
    // The orphan's slot bookkeeping does not leak into the parent's next occupant.
    const Entity reuse = w.create();
    EXPECT_EQ(reuse.index(), p.index());
    w.destroy(reuse);
    EXPECT_TRUE(w.alive(c));
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Links applied in one batch end exactly as the same links applied one by one.
TEST(Hierarchy, BatchLinksRefuseTheLinkThatClosesALoopAsSetParentDoes) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> links;  // (child, parent) by creation order; -1: none
    };
    const Case cases[] = {
        {"own parent", {{0, 0}, {1, 0}}},
        {"two-entity loop", {{0, 1}, {1, 0}, {2, 1}}},
        {"three-entity loop, closed last", {{0, 1}, {1, 2}, {2, 0}, {3, 2}}},
        {"three-entity loop, closed first", {{2, 0}, {0, 1}, {1, 2}}},
        {"two loops and a tail", {{0, 1}, {1, 0}, {2, 3}, {3, 4}, {4, 2}, {5, 4}}},
        {"under an entity made earlier", {{1, 4}, {2, 1}, {3, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World one, batch;
        std::vector<Entity> a, b;
        for (int i = 0; i < 6; ++i) {
            a.push_back(one.create());
            b.push_back(batch.create());
        }
        std::vector<std::pair<Entity, Entity>> links;
        for (const auto [child, parent] : c.links) {
            one.setParent(a[size_t(child)], parent < 0 ? Entity::kNone : a[size_t(parent)]);
            links.emplace_back(b[size_t(child)], parent < 0 ? Entity::kNone : b[size_t(parent)]);
        }
        batch.setParents(links);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(one.get<TransformComponent>(a[i]).parent, batch.get<TransformComponent>(b[i]).parent) << i;
    }
}

TEST(Hierarchy, AHundredThousandLinkChainIsLinkedWalkedAndDestroyedWithoutRecursion) {
    constexpr size_t kLinks = 100000;
    World w;
    std::vector<Entity> chain;
    std::vector<std::pair<Entity, Entity>> links;
    for (size_t i = 0; i <= kLinks; ++i) {
        chain.push_back(w.create("", {0, 1, 0}));
        if (i > 0) links.emplace_back(chain[i], chain[i - 1]);
    }
    links.emplace_back(chain[0], chain[kLinks]);  // would close the chain into a loop
    w.setParents(links);
    EXPECT_EQ(w.get<TransformComponent>(chain[kLinks]).parent, chain[kLinks - 1]);
    EXPECT_EQ(w.get<TransformComponent>(chain[0]).parent, Entity::kNone);
    w.setParent(chain[0], chain[kLinks / 2]);
    EXPECT_EQ(w.get<TransformComponent>(chain[0]).parent, Entity::kNone);

    std::vector<Entity> subtree;
    w.collectSubtree(chain[0], subtree);
    EXPECT_EQ(subtree, chain);
    w.updateTransforms();
    EXPECT_EQ(w.worldMatrix(chain[kLinks]).translation().y, float(kLinks + 1)) << "root first: every level counts";

    w.destroy(chain[0]);
    EXPECT_EQ(w.entityCount(), 0u);
}

}  // namespace
}  // namespace zv
