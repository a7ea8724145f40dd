// The hierarchy's kept tree against the world's own walk of its links, after
// each kind of change a frame can bring.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "editor/panels/HierarchyTree.h"

namespace zv {
namespace {

void expectSameAsWorld(const HierarchyTree& tree, World& world) {
    EXPECT_EQ(tree.roots(), world.roots());
    for (const Entity e : world.pool<TransformComponent>().dense) {
        const auto kids = tree.children(e);
        EXPECT_EQ(std::vector<Entity>(kids.begin(), kids.end()), world.children(e)) << world.name(e);
        EXPECT_EQ(tree.hasChildren(e), !world.children(e).empty()) << world.name(e);
    }
}

TEST(HierarchyTree, FollowsEveryChangeToLinksLivesAndThePoolAndIsKeptOtherwise) {
    World w;
    // a > b > c, d; a slot freed before, so that creations may take it again.
    w.destroy(w.create("libre"));
    const Entity a = w.create("a"), b = w.create("b"), c = w.create("c"), d = w.create("d");
    w.setParent(b, a);
    w.setParent(c, b);
    HierarchyTree tree;
    ASSERT_TRUE(tree.update(w));
    expectSameAsWorld(tree, w);

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    Entity made = Entity::kNone;
    const Change changes[] = {
        {"setParent", [&] { w.setParent(d, c); }},
        {"a parent written into the component", [&] { w.get<TransformComponent>(d).parent = a; }},
        {"a link to itself written into the component", [&] { w.get<TransformComponent>(d).parent = d; }},
        {"created in the freed slot", [&] { made = w.create("e"); }},
        {"linked under the new one", [&] { w.get<TransformComponent>(d).parent = made; }},
        {"destroyed with its subtree", [&] { w.destroy(c); }},
        {"queued destroy leaves a dead parent", [&] {
             w.queueDestroy(made);
             w.flushDestroyed();
         }},
        {"the dead parent's slot taken again", [&] { made = w.create("f"); }},
        {"a transform removed from its pool", [&] { w.pool<TransformComponent>().remove(b); }},
        {"a transform given back", [&] { w.add<TransformComponent>(b).parent = a; }},
        // Its child hides under it while it lives without a place in the tree.
        {"a parent without a transform", [&] {
             made = w.create("sans place");
             w.setParent(d, made);
             w.pool<TransformComponent>().remove(made);
         }},
        {"that parent destroyed alone", [&] {
             w.queueDestroy(made);
             w.flushDestroyed();
         }},
        {"cleared and filled again", [&] {
             w.clear();
             const Entity g = w.create("g");
             w.setParent(w.create("h"), g);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const uint64_t version = tree.version();
        change.apply();
        tree.update(w);
        expectSameAsWorld(tree, w);
        EXPECT_NE(tree.version(), version);
        // Nothing changed since: the tree is kept.
        EXPECT_FALSE(tree.update(w));
        EXPECT_EQ(tree.version(), version + 1);
    }
}

// A world whose links did not change keeps its tree whatever else changes.
TEST(HierarchyTree, NamesPosesAndOtherComponentsKeepTheTree) {
    World w;
    const Entity a = w.create("a"), b = w.create("b");
    w.setParent(b, a);
    HierarchyTree tree;
    tree.update(w);
    w.get<NameComponent>(b).name = "renommé";
    w.get<TransformComponent>(b).position = {1, 2, 3};
    w.add<PointLightComponent>(a);
    w.updateTransforms();
    EXPECT_FALSE(tree.update(w));
    expectSameAsWorld(tree, w);
}

}  // namespace
}  // namespace zv
