/*
 * Runs a World through small scenes and compares ids, pool contents and visiting order with values
 * worked out by hand. An Entity packs a slot index with a generation: destroying frees the slot,
 * creating reuses it one generation later, and the older id then no longer matches. Each test
 * builds its own World, so slots and generations start from zero. The death test at the end covers
 * the calls that abort on a stale id instead of ignoring it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ecs/ComponentQueries.h"
#include "ecs/Components.h"
#include "ecs/World.h"

namespace zv {
namespace {

TEST(World, RecyclesSlotsLastFreedFirstWithNewGenerations) {
    World w;
    EXPECT_FALSE(w.alive(Entity::kNone));
    EXPECT_FALSE(w.alive(Entity::make(7, 0)));  // never issued
    std::vector<Entity> e;
    for (int i = 0; i < 6; ++i) e.push_back(w.create("e"));
    EXPECT_EQ(e[0].id, 0u);

    w.destroy(e[3]);
    w.destroy(e[5]);
    // Slot 5 was freed after slot 3, so it is handed out first; both come back at generation 1.
    const Entity a = w.create("a");
    const Entity b = w.create("b");
    EXPECT_EQ(a, Entity::make(5, 1));
    EXPECT_EQ(b, Entity::make(3, 1));
    EXPECT_EQ(w.entityCount(), 6u);

    // The stale ids name the old occupants only: nothing reaches the new ones.
    for (const Entity stale : {e[3], e[5]}) {
        EXPECT_FALSE(w.alive(stale));
        EXPECT_FALSE(w.has<TransformComponent>(stale));
        EXPECT_EQ(w.tryGet<NameComponent>(stale), nullptr);
        // On a stale id this must do nothing: the slot now belongs to a or b, whose names are read
        // below.
        w.remove<NameComponent>(stale);
    }
    EXPECT_STREQ(w.name(a), "a");
    EXPECT_STREQ(w.name(b), "b");
}

TEST(World, GenerationWrapsAfter256Reuses) {
    World w;
    const Entity first = w.create();
    Entity current = first;
    for (int i = 0; i < 256; ++i) {
        // Each round adds one to the generation of slot 0. It has 256 values, so the last round
        // takes it from 255 back to 0 and the id equals first again.
        w.destroy(current);
        current = w.create();
        EXPECT_EQ(current.index(), 0u);
    }
    EXPECT_EQ(current, first);
    EXPECT_TRUE(w.alive(first));
}

TEST(World, UidsStepByTheGoldenConstantAndSurviveClear) {
    World w;
    const Entity a = w.create();
    const Entity b = w.create();
    EXPECT_NE(w.uid(a), 0u);
    EXPECT_EQ(w.uid(b) - w.uid(a), 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(w.findByUid(w.uid(b)), b);
    EXPECT_EQ(w.findByUid(12345), Entity::kNone);

    const uint64_t last = w.uid(b);
    w.clear();
    EXPECT_EQ(w.entityCount(), 0u);
    EXPECT_FALSE(w.alive(a));
    const Entity c = w.create();
    EXPECT_EQ(c.id, 0u);  // indices start again...
    EXPECT_EQ(w.uid(c) - last, 0x9E3779B97F4A7C15ull);  // ...uids go on
    EXPECT_TRUE(w.alive(a));  // an id from before the clear names the new slot 0
}

TEST(World, FindKeepsFirstNameAndLastUid) {
    World w;
    const Entity a = w.create("même");
    const Entity b = w.create("même");
    // Gives both entities one uid on purpose: the name lookup returns the earlier match, the uid
    // lookup the later one.
    w.get<NameComponent>(b).uid = w.uid(a);
    EXPECT_EQ(w.find("même"), a);
    EXPECT_EQ(w.find("Même"), Entity::kNone);
    EXPECT_EQ(w.findByUid(w.uid(a)), b);
    w.remove<NameComponent>(a);
    EXPECT_STREQ(w.name(a), "(sans nom)");
    EXPECT_EQ(w.uid(a), 0u);
}

TEST(World, ReadOnlyLookupsCreateNoPool) {
    struct Unused {};
    World w;
    const Entity e = w.create();
    const size_t before = w.poolCount();
    EXPECT_FALSE(w.has<Unused>(e));
    EXPECT_EQ(w.tryGet<Unused>(e), nullptr);
    EXPECT_EQ(w.poolCount(), before);
    w.remove<Unused>(e);
    // The pool list is indexed by type id, so reaching a new type extends it to that id plus one.
    // remove creates the pool, unlike has and tryGet.
    EXPECT_EQ(w.poolCount(), size_t(typeId<Unused>()) + 1);
    EXPECT_EQ(w.pool<Unused>().size(), 0u);
}

TEST(World, TransformCannotBeRemovedThroughTheGenericPath) {
    World w;
    const Entity parent = w.create("p", {10, 0, 0});
    const Entity child = w.create("c", {1, 0, 0});
    w.setParent(child, parent);
    w.remove<TransformComponent>(parent);
    ASSERT_TRUE(w.has<TransformComponent>(parent));
    w.remove<WorldTransformComponent>(parent);  // the update copes with a parent lacking it
    w.updateTransforms();
    // With no world matrix on the parent, its 10 units are not added and only the child's own
    // offset is left.
    EXPECT_EQ(w.worldMatrix(child).translation(), Vec3(1, 0, 0));
}

TEST(World, EachWalksTheSmallestPoolAndToleratesChanges) {
    World w;
    std::vector<Entity> e;
    for (int i = 0; i < 10; ++i) {
        e.push_back(w.create());
        w.add<PointLightComponent>(e.back());
    }
    for (int i : {7, 2, 5}) w.add<CameraComponent>(e[i]);

    std::vector<Entity> seen;
    w.each<PointLightComponent, CameraComponent>([&](Entity x, PointLightComponent&, CameraComponent&) { seen.push_back(x); });
    EXPECT_EQ(seen, (std::vector<Entity>{e[7], e[2], e[5]}));  // camera pool order

    // Destroying the next entity skips it; entities created meanwhile are not visited.
    seen.clear();
    // Ten lights, one destroyed before its turn, give nine visits. The create() in the first visit
    // takes the slot e[1] has just left, under a new generation, and that entity must not turn up
    // either.
    w.each<PointLightComponent>([&](Entity x, PointLightComponent&) {
        seen.push_back(x);
        if (x == e[0]) w.destroy(e[1]);
        w.add<PointLightComponent>(w.create());
    });
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), e[1]), 0);
}

TEST(World, ViewsSeeAddsAndRemovesMadeBetweenFrames) {
    World w;
    std::vector<Entity> e;
    for (int i = 0; i < 6; ++i) {
        e.push_back(w.create());
        w.add<RigidBodyComponent>(e.back());
    }
    auto walk = [&] {
        std::vector<Entity> viewed, eached;
        // The view adds 1 to the mass at each visit, so the mass later tells how many walks saw
        // the entity.
        w.view<TransformComponent, RigidBodyComponent>().each(
            [&](Entity x, TransformComponent&, RigidBodyComponent& rb) { viewed.push_back(x), rb.mass += 1; });
        w.each<TransformComponent, RigidBodyComponent>(
            [&](Entity x, TransformComponent&, RigidBodyComponent&) { eached.push_back(x); });
        EXPECT_EQ(viewed, eached);
        // Sorting by id makes the result independent of pool order. The generation weighs more
        // than the index, so late, in slot 3 at generation 1, comes after slot 5.
        std::sort(viewed.begin(), viewed.end(), [](Entity a, Entity b) { return a.id < b.id; });
        return viewed;
    };
    EXPECT_EQ(walk().size(), 6u);

    w.remove<RigidBodyComponent>(e[0]);
    w.destroy(e[3]);
    const Entity late = w.create();
    w.add<RigidBodyComponent>(late);  // reuses slot 3 with a new generation
    EXPECT_EQ(walk(), (std::vector<Entity>{e[1], e[2], e[4], e[5], late}));
    EXPECT_EQ(w.get<RigidBodyComponent>(e[1]).mass, 2.0f);
    EXPECT_EQ(w.get<RigidBodyComponent>(late).mass, 1.0f);
}

TEST(World, QueriesOfScriptsAndPrefabInstances) {
    World w;
    const Entity a = w.create(), b = w.create(), c = w.create();
    w.add<ScriptComponent>(a, std::string("joueur.lua"));
    w.add<ScriptComponent>(b);
    w.add<PrefabComponent>(a, std::string("arbre.zvprefab"));
    w.add<PrefabComponent>(b);
    w.add<PrefabComponent>(c);
    std::vector<Entity> scripted, empties;
    collectScripted(w, scripted);
    // b and c were built alike; c is left out because it is the entity passed in.
    instancesOf(w, "", c, empties);
    EXPECT_EQ(scripted, std::vector<Entity>{a});
    EXPECT_EQ(empties, std::vector<Entity>{b});
}

using WorldDeathTest = ::testing::Test;

TEST_F(WorldDeathTest, StaleIdsBreakTheChecks) {
    struct Case {
        const char* message;
        void (*run)(World&, Entity);
    };
    const Case cases[] = {
        {"Vérification échouée : alive\\(e\\)", [](World& w, Entity e) { w.add<CameraComponent>(e); }},
        {"Vérification échouée : c", [](World& w, Entity e) { w.get<TransformComponent>(e); }},
    };
    for (const Case& c : cases) {
        // The message is a regular expression, hence the escaped brackets in the table. The World
        // is built inside the statement, so it lives in the process that dies.
        EXPECT_DEATH(
            {
                World w;
                const Entity e = w.create();
                w.destroy(e);
                w.create();  // same slot, next generation
                c.run(w, e);
            },
            c.message);
    }
}

}  // namespace
}  // namespace zv
