/*
 * Exercises a sparse-set pool by reading its arrays directly: sparse maps an entity index to a
 * position, and dense and components hold the entity and its data at that position. The tests
 * therefore depend on this layout as well as on the public calls.
 */
#include <gtest/gtest.h>

#include "ecs/Pool.h"

namespace zv::detail {
namespace {

struct Item {
    // Nonzero, so a reset to the default can be told from zeroed memory.
    int value = 7;
};

TEST(Pool, SparseGrowsToIndexOrDouble) {
    Pool<Item> p;
    p.emplace(Entity::make(10, 0));
    ASSERT_EQ(p.sparse.size(), 11u);
    EXPECT_EQ(p.sparse[9], Pool<Item>::kEmpty);
    EXPECT_EQ(p.sparse[10], 0u);
    p.emplace(Entity::make(11, 0));
    // Index 11 needs 12 slots, but doubling 11 gives 22, and the larger wins.
    EXPECT_EQ(p.sparse.size(), 22u);
    p.emplace(Entity::make(1000, 0));
    EXPECT_EQ(p.size(), 3u);
}

TEST(Pool, EmplaceTwiceKeepsThePositionAndResetsOrAssigns) {
    Pool<Item> p;
    const Entity a = Entity::make(0, 0), b = Entity::make(1, 0);
    p.emplace(a);
    p.emplace(b, Item{3});
    p.emplace(b, Item{5});
    EXPECT_EQ(p.tryGet(b)->value, 5);
    p.tryGet(a)->value = 9;
    p.emplace(a);
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(p.dense[0], a);
    EXPECT_EQ(p.components[0].value, 7);
}

TEST(Pool, RemoveSwapsTheLastIntoTheHole) {
    Pool<Item> p;
    const Entity e0 = Entity::make(0, 0), e1 = Entity::make(1, 0), e2 = Entity::make(2, 0);
    p.emplace(e0, Item{0});
    p.emplace(e1, Item{1});
    p.emplace(e2, Item{2});
    p.remove(e0);
    // The last entity, e2, fills position 0, so removal does not preserve order.
    EXPECT_EQ(p.dense, (std::vector<Entity>{e2, e1}));
    EXPECT_EQ(p.components[0].value, 2);
    EXPECT_EQ(p.sparse[2], 0u);
    EXPECT_EQ(p.sparse[0], Pool<Item>::kEmpty);

    // An earlier generation of a held slot matches nothing.
    const Entity old = Entity::make(1, 255);
    EXPECT_FALSE(p.has(old));
    p.remove(old);
    EXPECT_EQ(p.size(), 2u);

    const size_t sparseLength = p.sparse.size();
    p.remove(e1);
    p.remove(e2);
    EXPECT_TRUE(p.dense.empty() && p.components.empty());
    EXPECT_EQ(p.sparse.size(), sparseLength);
}

}  // namespace
}  // namespace zv::detail
