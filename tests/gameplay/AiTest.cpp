// AI brains in a World of their own, with a ray test against boxes standing
// in for physics and a script stand-in that records every call.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "gameplay/Ai.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

using nlohmann::json;

// Drives an AiSystem over a small World and checks what its brains perceive, decide and do. The
// AiContext hooks lead back into the fixture: tree files come from `files`, rays are tested
// against `boxes`, and script calls are appended to `calls` before a matching function from
// `scripts` runs. frames() takes the full path of update and transforms, while run() ticks one
// node and a direct perceive() serves one brain, which leaves the perception timing out. A Box is
// axis-aligned in world space and belongs to the entity that a hit on it reports.
struct Box {
    Entity entity;
    Vec3 min, max;
};

// One script call as the AI made it: the brain's entity, the function name and the entity passed
// along, such as the target spotted or lost.
struct Call {
    Entity entity;
    std::string function;
    Entity argument;
};

class AiTest : public ::testing::Test {
protected:
    // A fixed seed makes the random draws the same on each run. `ai` is the last member, so all
    // that context() refers to exists before it is built and outlives it.
    AiTest() : ai(context()) { ai.seedRandom(7); }

    AiContext context() {
        AiContext c{world, {}, {}, {}, {}, {}};
        c.readAsset = [this](const std::string& path) {
            // Counted before the lookup, so a request for a missing file counts too. A missing
            // file gives an empty text.
            ++reads[path];
            const auto it = files.find(path);
            return it == files.end() ? std::string() : it->second;
        };
        // Slab test: on each axis the ray is inside the box between two distances, and the box is
        // hit if these intervals still overlap after three axes. From z = 0 along -Z, a wall from
        // -5.2 to -4.8 gives 5.2 and 4.8, swapped to 4.8..5.2, so the hit is at 4.8. A start
        // inside the box gives 0. The results are distances as long as `d` has length 1.
        c.raycast = [this](Vec3 o, Vec3 d, float maxDistance, Entity ignored, AiRayHit& hit) {
            ++rays;
            bool any = false;
            for (const Box& b : boxes) {
                // Just this one entity is passed over; boxes of its children still stop the ray.
                if (b.entity == ignored) continue;
                float t0 = 0, t1 = maxDistance;
                bool inside = true;
                for (int a = 0; a < 3 && inside; ++a) {
                    // Along this axis the ray does not move, so dividing would give huge or
                    // undefined values. It is enough that the start lies between the two faces.
                    if (std::abs(d[a]) < 1e-9f) {
                        inside = o[a] >= b.min[a] && o[a] <= b.max[a];
                        continue;
                    }
                    float n = (b.min[a] - o[a]) / d[a], f = (b.max[a] - o[a]) / d[a];
                    if (n > f) std::swap(n, f);
                    t0 = std::max(t0, n);
                    t1 = std::min(t1, f);
                    inside = t0 <= t1;
                }
                // The nearest box wins, and at equal distance the one added first. `hit` is left
                // untouched when nothing is struck.
                if (inside && (!any || t0 < hit.distance)) hit = {b.entity, t0}, any = true;
            }
            return any;
        };
        c.callScript = [this](Entity e, const std::string& fn, Entity argument) {
            // Recorded before the script runs, so the call stays on record even if the script
            // removes the brain.
            calls.push_back({e, fn, argument});
            if (const auto it = scripts.find(fn); it != scripts.end()) it->second(e);
        };
        return c;
    }

    // The path is looked up in `files` when the brain first runs, so a test may add the text after
    // creating the brain.
    static AiBrainComponent withTree(std::string tree) {
        AiBrainComponent brain;
        brain.tree = std::move(tree);
        return brain;
    }
    // Refreshes the world transforms so that a test can call perceive or moveToward at once,
    // without running a frame. Adding a brain can move the pool, so references to other brains
    // should be fetched again afterwards.
    Entity brainAt(Vec3 p, AiBrainComponent brain = {}) {
        const Entity e = world.create("garde", p);
        world.add<AiBrainComponent>(e, std::move(brain));
        world.updateTransforms();
        return e;
    }
    Entity targetAt(Vec3 p, float visibility = 1.0f, std::string team = "joueurs") {
        const Entity e = world.create("cible", p);
        world.add<AiTargetComponent>(e, AiTargetComponent{std::move(team), visibility});
        world.updateTransforms();
        return e;
    }
    void wall(Entity e, Vec3 min, Vec3 max) { boxes.push_back({e, min, max}); }
    // Transforms are refreshed after the whole update, so what a brain moves in one frame shows in
    // the world transforms for the next.
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) {
            ai.update(dt);
            world.updateTransforms();
        }
    }
    size_t count(const std::string& fn) const {
        return size_t(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.function == fn; }));
    }
    // Skips perception and the brain's own tree. Timers and counters live in the node, so running
    // the same BtNode again continues where it stopped, while a fresh one starts over.
    BtStatus run(Entity e, BtNode& node, float dt = 1.0f / 60.0f) {
        return ai.tick(e, world.get<AiBrainComponent>(e), node, dt);
    }
    // The text must be a valid tree: the optional is dereferenced without a check.
    static BtNode node(const std::string& text) { return *readBtText(text); }

    World world;
    std::map<std::string, std::string> files;
    std::map<std::string, int> reads;
    std::map<std::string, std::function<void(Entity)>> scripts;
    std::vector<Box> boxes;
    std::vector<Call> calls;
    int rays = 0;
    AiSystem ai;
};

TEST_F(AiTest, GuardSpotsChasesAttacksEachFrameAndLosesItsTargetOnce) {
    const Entity guard = brainAt({0, 0, 0});
    const Entity target = targetAt({0, 0, -10});
    frames(1);
    ASSERT_EQ(count("on_ai_spotted"), 1u);
    EXPECT_EQ(calls[0].entity, guard);
    EXPECT_EQ(calls[0].argument, target);
    EXPECT_EQ(world.get<AiBrainComponent>(guard).state, "poursuite");

    // Runs at 5.5 m/s to 1.8 m of the target, then attacks on every frame.
    frames(120);
    const float gap = length(ai.worldPosition(target) - ai.worldPosition(guard));
    EXPECT_NEAR(gap, 1.8f, 0.1f);
    const size_t attacks = count("on_ai_attack");
    frames(30);
    EXPECT_EQ(count("on_ai_attack"), attacks + 30);
    EXPECT_GT(attacks, 0u);
    EXPECT_EQ(count("on_ai_lost"), 0u);

    // Out of sight: lost once, with the target last seen; the guard searches where it was.
    world.get<TransformComponent>(target).position = {40, 0, -10};
    // Perception does not happen on each frame, so this waits up to half a second and stops on the
    // frame of the loss, before the guard's state moves on.
    for (int i = 0; i < 30 && count("on_ai_lost") == 0; ++i) frames(1);
    ASSERT_EQ(count("on_ai_lost"), 1u);
    EXPECT_EQ(calls.back().function, "on_ai_lost");
    EXPECT_EQ(calls.back().argument, target);
    EXPECT_EQ(world.get<AiBrainComponent>(guard).state, "recherche");
    // Where it last saw the target it forgets it, and patrols again.
    frames(60);
    EXPECT_EQ(count("on_ai_lost"), 1u);
    EXPECT_EQ(count("on_ai_spotted"), 1u);
    EXPECT_EQ(world.get<AiBrainComponent>(guard).state, "patrouille");
    // A time this far back is outside any memory span the brain would use, so the target counts as
    // unknown again.
    EXPECT_EQ(world.get<AiBrainComponent>(guard).lastSeenTime, -1e9);
}

TEST_F(AiTest, WallHidesTheTargetButTheTargetsOwnCollidersDoNot) {
    // A tree that stands still keeps the geometry fixed while perception goes on.
    files["immobile.zvbt"] = R"({"type": "stop"})";
    const Entity guard = brainAt({0, 0, 0}, withTree("immobile.zvbt"));
    const Entity target = targetAt({0, 0, -10});
    const Entity wallEntity = world.create("mur");
    wall(wallEntity, {-5, -1, -5.2f}, {5, 4, -4.8f});
    frames(30);
    EXPECT_EQ(count("on_ai_spotted"), 0u);
    EXPECT_FALSE(world.get<AiBrainComponent>(guard).seesTarget);
    // Shows that the target was in range and in the cone, and that the ray was what rejected it.
    EXPECT_GT(rays, 0);

    boxes.clear();
    const Entity arm = world.create("bras");
    world.setParent(arm, target);
    // The front face is at 9.4 m and the target at 10, a gap of 0.6 m. That is beyond the 0.5 m
    // tolerance around the aim point, so the target is seen here because the struck entity is its
    // child.
    wall(arm, {-1, -1, -9.6f}, {1, 4, -9.4f});  // a child's collider in front of the aim point
    // 16 frames are about 0.27 s, long enough to contain at least one perception.
    frames(16);
    EXPECT_EQ(count("on_ai_spotted"), 1u);
}

TEST_F(AiTest, PerceptionRangeConeNearRadiusVisibilityAndTeams) {
    // The cases lie on both sides of each limit: 20 m of range, a half cone between 50 and 60
    // degrees, and a near radius between 1.4 and 2 m that works behind the back too. Visibility
    // scales the range: 0.5 x 20 = 10 m, so 9 m is seen and 11 m is not. The two angles are points
    // at 10 m: (10 sin 50°, -10 cos 50°) is (7.66, -6.43).
    struct Case {
        const char* name;
        Vec3 at;
        float visibility;
        const char* team;
        bool wallNearAim;
        bool seen;
    } cases[] = {
        {"19.9 m ahead", {0, 0, -19.9f}, 1, "joueurs", false, true},
        {"21 m ahead", {0, 0, -21}, 1, "joueurs", false, false},
        {"50 degrees off", {7.66f, 0, -6.43f}, 1, "joueurs", false, true},
        {"60 degrees off", {8.66f, 0, -5.0f}, 1, "joueurs", false, false},
        {"1.4 m behind", {0, 0, 1.4f}, 1, "joueurs", false, true},
        {"2 m behind", {0, 0, 2}, 1, "joueurs", false, false},
        {"invisible", {0, 0, -2}, 0, "joueurs", false, false},
        {"half visible at 9 m", {0, 0, -9}, 0.5f, "joueurs", false, true},
        {"half visible at 11 m", {0, 0, -11}, 0.5f, "joueurs", false, false},
        {"same team", {0, 0, -5}, 1, "ennemis", false, false},
        {"hit within 0.5 of the aim", {0, 0, -10}, 1, "joueurs", true, true},
    };
    for (const Case& c : cases) {
        world.clear();
        boxes.clear();
        const Entity guard = brainAt({0, 0, 0});
        const Entity target = targetAt(c.at, c.visibility, c.team);
        // The near face is 0.3 m short of the target and belongs to an unrelated entity, so the
        // 0.5 m tolerance alone lets it be seen.
        if (c.wallNearAim) wall(world.create("mur"), {-1, -1, -9.8f}, {1, 4, -9.7f});
        // Called directly so that each case gets exactly one perception, whatever the timing
        // between frames.
        ai.perceive(guard, world.get<AiBrainComponent>(guard));
        const AiBrainComponent& brain = world.get<AiBrainComponent>(guard);
        EXPECT_EQ(brain.seesTarget, c.seen) << c.name;
        if (c.seen) {
            EXPECT_EQ(brain.target, target) << c.name;
        }
    }
    // A brain with a 90-degree cone turned a quarter to the left.
    world.clear();
    AiBrainComponent narrow;
    narrow.fov = 90;
    const Entity guard = brainAt({0, 0, 0}, narrow);
    world.get<TransformComponent>(guard).rotation = quatFromAxisAngle({0, 1, 0}, kPi / 2);  // looks along -X
    // Creating the target also refreshes the transforms, which makes the rotation set above take
    // effect. atan(9/10) is 42 degrees, inside the 45 of half a cone; at z = 11 it is 47.7,
    // outside. Both points are less than 15 m away, so only the angle decides.
    targetAt({-10, 0, 9});
    ai.perceive(guard, world.get<AiBrainComponent>(guard));
    EXPECT_TRUE(world.get<AiBrainComponent>(guard).seesTarget) << "42 degrees off -X";
    world.get<TransformComponent>(world.get<AiBrainComponent>(guard).target).position = {-10, 0, 11};
    world.updateTransforms();
    ai.perceive(guard, world.get<AiBrainComponent>(guard));
    EXPECT_FALSE(world.get<AiBrainComponent>(guard).seesTarget) << "48 degrees off -X";
}

TEST_F(AiTest, NearestWinsTiesGoToPoolOrderAndCharactersStandInForTargets) {
    const Entity guard = brainAt({0, 0, 0});
    // This one and the next are both at √73 = 8.54 m, so the order in the pool decides. The third
    // is at 12 m and loses until it moves to 4 m.
    const Entity first = targetAt({3, 0, -8});
    targetAt({-3, 0, -8});
    const Entity nearest = targetAt({0, 0, -12});
    ai.perceive(guard, world.get<AiBrainComponent>(guard));
    EXPECT_EQ(world.get<AiBrainComponent>(guard).target, first);
    world.get<TransformComponent>(nearest).position = {0, 0, -4};
    world.updateTransforms();
    ai.perceive(guard, world.get<AiBrainComponent>(guard));
    EXPECT_EQ(world.get<AiBrainComponent>(guard).target, nearest);

    world.clear();
    const Entity watcher = brainAt({0, 0, 0});
    const Entity player = world.create("joueur", {0, 0, -5});
    world.add<CharacterControllerComponent>(player);
    // Nearer than the player, at 3 m against 5, but it has a brain and so is not taken for one.
    const Entity otherGuard = brainAt({0, 0, -3});
    world.add<CharacterControllerComponent>(otherGuard);
    world.updateTransforms();
    ai.perceive(watcher, world.get<AiBrainComponent>(watcher));
    EXPECT_EQ(world.get<AiBrainComponent>(watcher).target, player) << "a character without a brain is a player";
    // This target is far out of range and cannot be seen, yet its existence alone stops characters
    // from being considered: the player 5 m ahead no longer counts.
    targetAt({50, 0, 50});  // any target at all ends the stand-in
    ai.perceive(watcher, world.get<AiBrainComponent>(watcher));
    EXPECT_FALSE(world.get<AiBrainComponent>(watcher).seesTarget);
}

TEST_F(AiTest, PerceptionsAreStaggeredAndSpottedAndLostComeOnceEach) {
    const Entity guard = brainAt({0, 0, 0}, withTree("immobile.zvbt"));
    files["immobile.zvbt"] = R"({"type": "stop"})";
    const Entity target = targetAt({0, 0, -5});
    frames(60);  // one second: four to six perceptions
    // Each perception casts one ray here, as there is a single target in range, so the ray count
    // stands for the number of perceptions.
    EXPECT_GE(rays, 4);
    EXPECT_LE(rays, 7);
    for (int i = 0; i < 3; ++i) {
        // The target goes to 40 m, back to 5 m, then to 40 m again: with the first sighting that
        // makes two spotted and two lost. 20 frames, a third of a second, are enough for each
        // change to be noticed.
        world.get<TransformComponent>(target).position = {0, 0, i % 2 ? -5.0f : -40.0f};
        frames(20);
    }
    EXPECT_EQ(count("on_ai_spotted"), 2u);
    EXPECT_EQ(count("on_ai_lost"), 2u);
    for (const Call& c : calls) EXPECT_EQ(c.argument, target) << c.function;
    EXPECT_EQ(reads["immobile.zvbt"], 1);
    (void)guard;
}

TEST_F(AiTest, NodeSemantics) {
    const Entity e = brainAt({0, 0, 0});
    AiBrainComponent& brain = world.get<AiBrainComponent>(e);
    // Empty composites have fixed results: sequence and parallel succeed, selector and random
    // fail. A selector stops at the first child that does not fail, so the Running wait hides the
    // stop after it. In a parallel, Failure outweighs Running and Running outweighs Success.
    struct Case {
        const char* text;
        // A repeat runs its child once per tick: a count of 3 gives Running, Running, Success and
        // then starts over. 2.9 is cut to 2, the text "3" does not count as 3, and 1e300 must not
        // overflow into a small number. A wait of 0.05 s at 0.02 s per run goes 0.03, 0.01, -0.01
        // and so succeeds on the third.
        std::vector<BtStatus> expected;  // one run each
    } cases[] = {
        {R"({"type": "sequence"})", {BtStatus::Success}},
        {R"({"type": "selector"})", {BtStatus::Failure}},
        {R"({"type": "parallel"})", {BtStatus::Success}},
        {R"({"type": "random"})", {BtStatus::Failure}},
        {R"({"type": "invert"})", {BtStatus::Failure}},
        {R"({"type": "invert", "children": [{"type": "stop"}]})", {BtStatus::Failure}},
        {R"({"type": "succeed", "children": [{"type": "selector"}]})", {BtStatus::Success}},
        {R"({"type": "selector", "children": [{"type": "selector"}, {"type": "wait"}, {"type": "stop"}]})",
         {BtStatus::Running}},
        {R"({"type": "parallel", "children": [{"type": "wait"}, {"type": "stop"}]})", {BtStatus::Running}},
        {R"({"type": "parallel", "children": [{"type": "wait"}, {"type": "selector"}]})", {BtStatus::Failure}},
        {R"({"type": "repeat", "params": {"count": 3}, "children": [{"type": "stop"}]})",
         {BtStatus::Running, BtStatus::Running, BtStatus::Success, BtStatus::Running}},
        {R"({"type": "repeat", "params": {"count": 2.9}, "children": [{"type": "stop"}]})",
         {BtStatus::Running, BtStatus::Success}},
        {R"({"type": "repeat", "params": {"count": "3"}, "children": [{"type": "stop"}]})",
         {BtStatus::Running, BtStatus::Running, BtStatus::Running}},
        {R"({"type": "repeat", "params": {"count": 1e300}, "children": [{"type": "stop"}]})", {BtStatus::Running}},
        {R"({"type": "wait", "params": {"seconds": 0.05}})",
         {BtStatus::Running, BtStatus::Running, BtStatus::Success, BtStatus::Running}},
        {R"({"type": "wait", "params": {"seconds": "long"}})",
         {BtStatus::Running, BtStatus::Running, BtStatus::Running}},
        {R"({"type": "chance", "params": {"p": 1.5}})", {BtStatus::Success, BtStatus::Success}},
        {R"({"type": "chance", "params": {"p": 0}})", {BtStatus::Failure, BtStatus::Failure}},
        {R"({"type": "sees_target"})", {BtStatus::Failure}},
        {R"({"type": "near_target"})", {BtStatus::Failure}},
        {R"({"type": "chase"})", {BtStatus::Failure}},
        {R"({"type": "flee"})", {BtStatus::Failure}},
        {R"({"type": "face_target"})", {BtStatus::Failure}},
        {R"({"type": "anim", "params": {"clip": "marche"}})", {BtStatus::Success}},
        {R"({"type": "lua"})", {BtStatus::Failure}},
        {R"({"type": "call", "params": {"fn": 4}})", {BtStatus::Failure}},
    };
    for (const Case& c : cases) {
        // Parsed once per case and then run repeatedly, because repeat and wait carry their state
        // from one run to the next.
        BtNode tree = node(c.text);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(run(e, tree, 0.02f), c.expected[i]) << c.text << " run " << i;
    }

    // Blackboard: "set" then "var" with and without "equals".
    BtNode set = node(R"({"type": "set", "params": {"key": "alerte", "value": {"niveau": 2}}})");
    // Without a "value", the key is set to true.
    BtNode setTrue = node(R"({"type": "set", "params": {"key": "vu"}})");
    EXPECT_EQ(run(e, set), BtStatus::Success);
    EXPECT_EQ(run(e, setTrue), BtStatus::Success);
    EXPECT_EQ(brain.blackboard["alerte"], json({{"niveau", 2}}));
    EXPECT_EQ(brain.blackboard["vu"], true);
    // "equals" compares whole JSON values: the object matches an equal object, while the bare 2
    // does not match an object that contains 2.
    BtNode equals = node(R"({"type": "var", "params": {"key": "alerte", "equals": {"niveau": 2}}})");
    BtNode differs = node(R"({"type": "var", "params": {"key": "alerte", "equals": 2}})");
    BtNode present = node(R"({"type": "var", "params": {"key": "vu"}})");
    BtNode absent = node(R"({"type": "var", "params": {"key": "rien"}})");
    EXPECT_EQ(run(e, equals), BtStatus::Success);
    EXPECT_EQ(run(e, differs), BtStatus::Failure);
    EXPECT_EQ(run(e, present), BtStatus::Success);
    EXPECT_EQ(run(e, absent), BtStatus::Failure);
    // Without "equals" the value itself is judged, so a key that holds false fails just as an
    // absent one does.
    brain.blackboard["vu"] = false;
    EXPECT_EQ(run(e, present), BtStatus::Failure);

    // "hears" once per noise; a noise makes the target known for `memory` seconds.
    BtNode hears = node(R"({"type": "hears"})");
    BtNode knows = node(R"({"type": "knows_target"})");
    EXPECT_EQ(run(e, knows), BtStatus::Failure);
    // Noise radius and hearing add up to 20 m, so a noise at 25 m is missed and one at 15 m is
    // heard.
    ai.makeNoise({0, 0, 25}, 10);  // beyond 10 + hearing 10
    EXPECT_EQ(run(e, hears), BtStatus::Failure);
    ai.makeNoise({0, 0, 15}, 10);
    EXPECT_EQ(run(e, hears), BtStatus::Success);
    // The first "hears" uses the noise up. What the brain knows about the position is kept apart
    // from it, so "knows_target" still succeeds.
    EXPECT_EQ(run(e, hears), BtStatus::Failure);
    EXPECT_EQ(run(e, knows), BtStatus::Success);
    EXPECT_EQ(brain.lastKnownPosition, Vec3(0, 0, 15));
}

TEST_F(AiTest, CooldownBlocksItsChildAfterASuccess) {
    const Entity e = brainAt({0, 0, 0});
    BtNode cooldown = node(R"({"type": "cooldown", "params": {"seconds": 2}, "children": [{"type": "call", "params": {"fn": "tir"}}]})");
    // The success starts a 2 s block. At 0.5 s per run the next three runs come at 0.5, 1 and 1.5
    // s and fail without calling the child; the fifth comes at 2 s and passes.
    EXPECT_EQ(run(e, cooldown, 0.5f), BtStatus::Success);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run(e, cooldown, 0.5f), BtStatus::Failure);
    EXPECT_EQ(count("tir"), 1u);
    EXPECT_EQ(run(e, cooldown, 0.5f), BtStatus::Success);
    EXPECT_EQ(count("tir"), 2u);
}

TEST_F(AiTest, ScriptNodesReadTheResultTheScriptLeaves) {
    const Entity e = brainAt({0, 0, 0});
    std::optional<json> result;
    // `result` is captured by reference, so each case changes what the same script leaves. An
    // empty optional stands for a script that leaves nothing.
    scripts["agir"] = [&](Entity self) {
        if (result) world.get<AiBrainComponent>(self).blackboard["__result"] = *result;
    };
    // The two nodes differ when the answer is not clear: with no result or with a 3, "call" takes
    // the script as done and "lua" as a failed condition. "running" and the two booleans mean the
    // same to both.
    struct Case {
        std::optional<json> result;
        BtStatus call, lua;
    } cases[] = {
        {std::nullopt, BtStatus::Success, BtStatus::Failure},
        {json("running"), BtStatus::Running, BtStatus::Running},
        {json(true), BtStatus::Success, BtStatus::Success},
        {json(false), BtStatus::Failure, BtStatus::Failure},
        {json(3), BtStatus::Success, BtStatus::Failure},
    };
    BtNode call = node(R"({"type": "call", "params": {"fn": "agir"}})");
    BtNode lua = node(R"({"type": "lua", "params": {"fn": "agir"}})");
    for (const Case& c : cases) {
        result = c.result;
        EXPECT_EQ(run(e, call), c.call) << (c.result ? c.result->dump() : "none");
        EXPECT_EQ(run(e, lua), c.lua) << (c.result ? c.result->dump() : "none");
        // The result has to be erased after reading, or a script that leaves nothing later would
        // be judged by an old answer.
        EXPECT_FALSE(world.get<AiBrainComponent>(e).blackboard.contains("__result"));
    }
}

TEST_F(AiTest, ScriptsMayRemoveBrainsOrReplaceTreesWhileTheTreeRuns) {
    files["a.zvbt"] = R"({"type": "sequence", "children": [{"type": "call", "params": {"fn": "change"}},
        {"type": "set", "params": {"key": "après"}}, {"type": "call", "params": {"fn": "change"}}]})";
    std::vector<Entity> brains;
    for (int i = 0; i < 40; ++i) brains.push_back(brainAt({float(i), 0, 0}, withTree("a.zvbt")));
    int n = 0;
    // One counter serves all the brains, so successive calls take the three branches in turn: the
    // tree that holds the running node is dropped, the brain itself is removed, or 64 new brains
    // make the pool grow and possibly move. After a script call the tick therefore cannot rely on
    // a node or brain reference it held before. Getting through the frames is the main check.
    scripts["change"] = [&](Entity self) {
        switch (n++ % 3) {
            case 0: world.get<AiBrainComponent>(self).runtimeTree.reset(); break;
            case 1: world.remove<AiBrainComponent>(self); break;
            default:  // grows the pool under the running tree
                for (int i = 0; i < 64; ++i) world.add<AiBrainComponent>(world.create("renfort"));
        }
    };
    frames(3);
    // More brains than at the start, even after removals, proves that the growing branch ran.
    EXPECT_GT(world.pool<AiBrainComponent>().size(), 40u);
}

TEST_F(AiTest, MovementUsesTheFrameTimeAndStopsAtTheGoal) {
    const Entity walker = brainAt({0, 0, 0});
    AiBrainComponent& brain = world.get<AiBrainComponent>(walker);
    BtNode moveNode = node(R"({"type": "stop"})");
    // moveToward has no time parameter: it uses the frame time left by the last tick, here 0.1 s
    // for all the moves below.
    ai.tick(walker, brain, moveNode, 0.1f);  // sets the frame time used below
    EXPECT_FALSE(ai.moveToward(walker, brain, {10, 0, 0}, 2.0f, 0.5f));
    EXPECT_NEAR(world.get<TransformComponent>(walker).position.x, 0.2f, 1e-5f) << "2 m/s for 0.1 s";
    // Facing +X turns -Z toward it.
    const Vec3 forward = rotate(world.get<TransformComponent>(walker).rotation, {0, 0, -1});
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    // The next move measures from the world position, which has to catch up with the position just
    // written.
    world.updateTransforms();
    // A full step would be 100 x 0.1 = 10 m for the 0.3 m that remain, so it is cut to land on the
    // goal. The call still returns false: arrival is reported by a later call that starts within
    // the last argument's distance.
    EXPECT_FALSE(ai.moveToward(walker, brain, {0.5f, 0, 0}, 100.0f, 0.1f));
    EXPECT_NEAR(world.get<TransformComponent>(walker).position.x, 0.5f, 1e-5f) << "never past the goal";
    world.updateTransforms();
    // The goal is 3 m straight above, so the horizontal distance is 0 and the walker has arrived.
    EXPECT_TRUE(ai.moveToward(walker, brain, {0.5f, 3, 0}, 2.0f, 0.1f)) << "height does not count";

    // Creating this brain can move the pool, so `brain` from above is not used from here on.
    const Entity runner = brainAt({0, 0, 0});
    world.add<CharacterControllerComponent>(runner);
    // With a character controller the move is a velocity, direction times speed, and the transform
    // is left alone. It lasts until changed, which is why stopMoving has to clear it.
    EXPECT_FALSE(ai.moveToward(runner, world.get<AiBrainComponent>(runner), {0, 0, 8}, 3.0f, 0.5f));
    EXPECT_EQ(world.get<CharacterControllerComponent>(runner).moveVelocity, Vec3(0, 0, 3));
    EXPECT_EQ(world.get<TransformComponent>(runner).position, Vec3(0, 0, 0)) << "the controller moves it";
    ai.stopMoving(runner);
    EXPECT_EQ(world.get<CharacterControllerComponent>(runner).moveVelocity, Vec3());
}

TEST_F(AiTest, PatrolVisitsItsPointsInTurnAndPausesAtEach) {
    world.create("p1", {4, 0, 0});
    world.create("p2", {4, 0, 4});
    AiBrainComponent walker = withTree("ronde.zvbt");
    walker.walk = 4.0f;
    // "absent" names no entity, so the patrol must go past it without stalling.
    walker.patrol = {"p1", "absent", "p2"};
    const Entity e = brainAt({0, 0, 0}, walker);
    files["ronde.zvbt"] = R"({"type": "patrol", "params": {"wait": 0.5}})";
    frames(1);
    EXPECT_EQ(world.get<AiBrainComponent>(e).state, "patrouille");
    frames(60);  // 1 s to p1 at 4 m/s, then a pause
    const AiBrainComponent& brain = world.get<AiBrainComponent>(e);
    // The index moves on at arrival, before the pause ends. The walker may stop a little short of
    // the point, hence the 0.61 m of tolerance.
    EXPECT_EQ(brain.patrolIndex, 1u);
    EXPECT_NEAR(ai.worldPosition(e).x, 4.0f, 0.61f);
    frames(60);  // pause, the missing point skipped, then on toward p2
    EXPECT_EQ(world.get<AiBrainComponent>(e).patrolIndex, 2u);
    frames(40);  // at p2, pausing
    // The index keeps counting rather than wrapping: three points have been dealt with, the
    // missing one included.
    EXPECT_EQ(world.get<AiBrainComponent>(e).patrolIndex, 3u);
    EXPECT_NEAR(ai.worldPosition(e).z, 4.0f, 0.61f);
}

TEST_F(AiTest, WanderStaysAroundHome) {
    AiBrainComponent wanderer = withTree("flane.zvbt");
    wanderer.walk = 6.0f;
    const Entity e = brainAt({10, 0, 10}, wanderer);
    files["flane.zvbt"] = R"({"type": "wander", "params": {"radius": 3, "wait": 0.1}})";
    for (int i = 0; i < 20; ++i) {
        // At 6 m/s half a second is up to 3 m of walking, so the checks fall at varied places on
        // the way.
        frames(30);
        const Vec3 p = ai.worldPosition(e);
        // Home is the starting point. Goals lie within 3 m of it and a straight line between two
        // points of a disc stays in the disc, so the limit holds on the way too; 0.01 m allows for
        // rounding.
        EXPECT_LE(std::hypot(p.x - 10, p.z - 10), 3.01f);
    }
    // The index counts the goals taken, which shows that the brain did not pass the distance check
    // by standing still.
    EXPECT_GT(world.get<AiBrainComponent>(e).patrolIndex, 3u);
    EXPECT_EQ(world.get<AiBrainComponent>(e).state, "flâne");
}

TEST_F(AiTest, TreeFilesAreReadOnceSharedAndCopiedPerBrain) {
    // The tree may sit under "root"; the other tests give the node directly.
    files["attente.zvbt"] = R"({"root": {"type": "wait", "params": {"seconds": 1}}})";
    const Entity a = brainAt({0, 0, 0}, withTree("attente.zvbt"));
    frames(30);
    const Entity b = brainAt({5, 0, 0}, withTree("attente.zvbt"));
    frames(1);
    EXPECT_EQ(reads["attente.zvbt"], 1);
    const BtNode& ta = *world.get<AiBrainComponent>(a).runtimeTree;
    const BtNode& tb = *world.get<AiBrainComponent>(b).runtimeTree;
    EXPECT_NE(&ta, &tb);
    // The first brain has waited 31 frames and the second one: 1 - 31/60 is 0.5 - 1/60, about
    // 0.483 s left, against 1 - 1/60, about 0.983 s.
    EXPECT_NEAR(ta.timer, 0.5f - 1.0f / 60, 1e-4f) << "one brain's wait does not shorten the other's";
    EXPECT_NEAR(tb.timer, 1.0f - 1.0f / 60, 1e-4f);

    // The same path reread only after a reset; every brain rebuilds on reload.
    ai.reloadTrees();
    EXPECT_FALSE(world.get<AiBrainComponent>(a).runtimeTree);
    frames(1);
    // One more read serves both brains, since they share the file's parsed tree.
    EXPECT_EQ(reads["attente.zvbt"], 2);
    // The reload also set the clock back to 0, so it holds a single frame. The float is widened to
    // double as the AI does when adding it, which makes an exact comparison possible.
    EXPECT_DOUBLE_EQ(ai.clock(), double(1.0f / 60.0f));
}

TEST_F(AiTest, UnreadableTreesFallBackToTheGuardWithOneWarning) {
    const test::LogCapture log;
    // The closing brace is missing. The next three fail in other ways: nesting deep enough to
    // exhaust the stack of an unbounded recursive reader, a type that is not a string, and a child
    // that is not an object.
    files["casse.zvbt"] = R"({"type": "wait")";
    files["profond.zvbt"] = std::string(5000, '[') + std::string(5000, ']');
    files["nombre.zvbt"] = R"({"type": 3})";
    files["enfants.zvbt"] = R"({"type": "selector", "children": [{"type": "stop"}, "wait"]})";
    for (const char* path : {"profond.zvbt", "nombre.zvbt", "enfants.zvbt"}) brainAt({0, 0, -4}, withTree(path));
    // Readable, with one unknown type used twice. The tree is kept and the warning names the type
    // once, across both nodes and both brains.
    files["etrange.zvbt"] = R"({"type": "selector", "children": [{"type": "danse"}, {"type": "danse"}, {"type": "stop"}]})";
    for (int i = 0; i < 3; ++i) brainAt({float(i), 0, 0}, withTree("casse.zvbt"));
    brainAt({0, 0, 5}, withTree("absent.zvbt"));
    brainAt({0, 0, 9}, withTree("etrange.zvbt"));
    brainAt({0, 0, 9}, withTree("etrange.zvbt"));
    // Two seconds of frames, so a warning repeated per frame or per brain would push the counts
    // above 1.
    frames(120);
    EXPECT_EQ(log.count("IA : arbre casse.zvbt illisible, arbre de garde utilisé"), 1u);
    EXPECT_EQ(log.count("IA : arbre absent.zvbt illisible, arbre de garde utilisé"), 1u);
    for (const char* path : {"profond.zvbt", "nombre.zvbt", "enfants.zvbt"})
        EXPECT_EQ(log.count(std::string("IA : arbre ") + path + " illisible, arbre de garde utilisé"), 1u) << path;
    EXPECT_EQ(log.count("IA : nœud inconnu « danse »"), 1u);
    // The first brain in the pool is the one with the deeply nested file. With nobody to chase,
    // the guard tree has it patrolling.
    EXPECT_EQ(world.get<AiBrainComponent>(world.pool<AiBrainComponent>().dense[0]).state, "patrouille");
    ai.reloadTrees();
    frames(1);
    // A reload also forgets which warnings were given, so a file that is still broken is reported
    // once more.
    EXPECT_EQ(log.count("IA : arbre casse.zvbt illisible, arbre de garde utilisé"), 2u);
    EXPECT_EQ(log.count("IA : nœud inconnu « danse »"), 2u);
}

TEST_F(AiTest, DisabledBrainsNeitherPerceiveNorHearNorRun) {
    AiBrainComponent off;
    off.enabled = false;
    const Entity e = brainAt({0, 0, 0}, off);
    // Straight ahead at 3 m, where an enabled brain would see it.
    targetAt({0, 0, -3});
    frames(30);
    // Made at the brain's own position, so distance cannot be the reason it goes unheard.
    ai.makeNoise({0, 0, 0}, 5);
    const AiBrainComponent& brain = world.get<AiBrainComponent>(e);
    // Being disabled leaves no trace: no tree is built and the home point is not set either.
    EXPECT_FALSE(brain.seesTarget || brain.heardNoise || brain.runtimeTree || brain.homeSet);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(rays, 0);
}

}  // namespace
}  // namespace zv
