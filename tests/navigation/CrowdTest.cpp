// Path and point queries, and agents moved by the crowd.

#include <cmath>

#include "navigation/NavTestSupport.h"

namespace zv::test {
namespace {

// Starts each test with the 14 m floor already baked, spanning -7 to 7 in x and z with its top at
// y = 0. Agents and targets in the tests are placed within that square unless a miss is wanted.
class Crowd : public NavWorld {
protected:
    void SetUp() override {
        floor();
        // If this fails, googletest does not run the test body, so no test queries a missing
        // navmesh.
        ASSERT_TRUE(navigation.bake(world));
    }
    // Heading about y, measured from the forward axis -Z: no rotation gives 0, facing -X gives
    // atan2(1, 0) = π/2, and facing +Z gives π or -π.
    float yawOf(Entity e) {
        const Vec3 f = rotate(world.get<TransformComponent>(e).rotation, {0, 0, -1});
        return std::atan2(-f.x, -f.z);
    }
};

TEST_F(Crowd, PathsReachTheGoalOrReportTheGap) {
    std::vector<Vec3> path;
    ASSERT_TRUE(navigation.findPath({-5, 0, -5}, {5, 0, 5}, path));
    ASSERT_FALSE(path.empty());
    EXPECT_LT(length(path.back() - Vec3{5, 0, 5}), 0.3f);

    // A second floor beyond a gap: the path stops at the near edge.
    staticBox({30, -0.5f, 0}, {7, 0.5f, 7});
    // The new box only counts after another bake. It spans x from 23 to 37, which leaves a 16 m
    // gap after the first floor's edge at 7.
    ASSERT_TRUE(navigation.bake(world));
    // False does not mean an empty path: for a goal that cannot be reached, the corners up to the
    // closest reachable point are still delivered.
    EXPECT_FALSE(navigation.findPath({0, 0, 0}, {30, 0, 0}, path));
    ASSERT_FALSE(path.empty()) << "the partial path's corners stay";
    EXPECT_LT(path.back().x, 8.0f);

    // A marker value, to show that a failed query leaves the output alone.
    Vec3 p{9, 9, 9};
    EXPECT_FALSE(navigation.closestPoint({0, 20, 0}, p)) << "beyond the search extents";
    EXPECT_EQ(p.x, 9.0f) << "untouched";
    EXPECT_FALSE(navigation.closestPoint({NAN, 0, 0}, p));
    // Unlike the unreachable goal, a point that is not finite empties the path; it still held the
    // partial path's corners before this call.
    EXPECT_FALSE(navigation.findPath({INFINITY, 0, 0}, {1, 0, 1}, path));
    EXPECT_TRUE(path.empty());
    ASSERT_TRUE(navigation.closestPoint({1, 0.5f, 1}, p));
    EXPECT_NEAR(p.y, 0.0f, 0.3f);
    // The points are random, so one draw would prove little; the limit leaves 0.5 m of slack
    // beyond the radius of 3.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(navigation.randomPointAround({0, 0, 0}, 3, p));
        EXPECT_LT(std::hypot(p.x, p.z), 3.5f);
    }
}

// Both values fit 1 + 3 × radius: 1 + 3 × 0.4 = 2.2 at the default and 1 + 3 × 1 = 4. The setting
// is read at the call, so no new bake is needed.
TEST_F(Crowd, GoalToleranceFollowsTheAgentRadius) {
    EXPECT_FLOAT_EQ(navigation.goalTolerance(), 2.2f);
    navigation.settings.agentRadius = 1.0f;
    EXPECT_FLOAT_EQ(navigation.goalTolerance(), 4.0f);
}

TEST_F(Crowd, AgentWalksToItsTargetAndArrives) {
    const Entity e = agent({-4, 0, -4});
    EXPECT_FALSE(nav(e).moving) << "arrived before any move";
    nav(e).stopping = 0;  // acts as 0.05
    ASSERT_TRUE(navigation.moveTo(e, nav(e), {4, 0, 3}));
    EXPECT_TRUE(nav(e).moving);
    frames(10);
    EXPECT_GT(length(nav(e).velocity), 0.5f);
    // With the 10 frames above, nearly 7 seconds for a straight distance of about 10.6 m.
    frames(400);
    EXPECT_FALSE(nav(e).moving);
    // Exactly zero: the velocity is cleared on arrival, not left to fade out.
    EXPECT_EQ(length(nav(e).velocity), 0.0f);
    EXPECT_LE(std::hypot(position(e).x - 4, position(e).z - 3), 0.05f + 1e-3f);
}

TEST_F(Crowd, TurnsAtMostItsTurnSpeed) {
    const Entity e = agent({0, 0, 0});
    // High enough to get past the 0.1 m/s below which the loop ignores a frame, within the few
    // frames it runs.
    nav(e).acceleration = 1000;
    ASSERT_TRUE(navigation.moveTo(e, nav(e), {0, 0, 5}));  // behind: yaw π
    float last = yawOf(e);
    // Five frames at 9° each turn it by 45° at most, so the yaw stays far from ±π, where it would
    // jump by 2π and spoil the difference. 9° per frame at 60 frames a second is 540° per second.
    for (int i = 0; i < 5; ++i) {
        frames(1);
        if (length(nav(e).velocity) <= 0.1f) continue;
        const float now = yawOf(e);
        EXPECT_LE(std::fabs(now - last), 9.0f * kPi / 180.0f + 1e-4f);
        last = now;
    }
    EXPECT_GT(std::fabs(last), 0.1f) << "it turned";
}

TEST_F(Crowd, ChildrenStayPutAndCharactersGetTheVelocity) {
    const Entity parent = world.create("Parent");
    const Entity child = agent({1, 0, 1});
    world.get<TransformComponent>(child).parent = parent;
    const Entity walker = agent({-1, 0.9f, -1});
    // With a character controller present, the crowd writes its velocity into moveVelocity and
    // leaves the transform alone. Nothing here runs the controller, so the walker's position has
    // to stay as it was.
    world.add<CharacterControllerComponent>(walker);
    ASSERT_TRUE(navigation.moveTo(child, nav(child), {5, 0, 1}));
    ASSERT_TRUE(navigation.moveTo(walker, nav(walker), {-1, 0, 5}));
    frames(30);
    EXPECT_EQ(position(child).x, 1.0f) << "a child is not moved";
    // The child still counts as under way: its move was accepted, only its transform is not
    // written.
    EXPECT_TRUE(nav(child).moving);
    const auto& c = world.get<CharacterControllerComponent>(walker);
    EXPECT_GT(c.moveVelocity.z, 0.5f) << "the controller walks the agent";
    EXPECT_EQ(c.moveVelocity.y, 0.0f);
    EXPECT_EQ(position(walker).z, -1.0f) << "the controller moves the transform, not the crowd";
}

TEST_F(Crowd, PausedStoppedAndRefused) {
    const Entity e = agent({0, 0, 0});
    ASSERT_TRUE(navigation.moveTo(e, nav(e), {5, 0, 0}));
    frames(5);
    const Vec3 before = position(e);
    frames(5, 0.0f);
    EXPECT_EQ(position(e).x, before.x) << "dt 0 changes nothing";
    EXPECT_TRUE(navigation.stopAgent(e, nav(e)));
    EXPECT_FALSE(nav(e).moving);

    // This agent was not sent anywhere yet, so it has no crowd slot; its moving state is set by
    // hand. stopAgent returns false but still clears the component.
    const Entity loose = agent({1, 0, 1});
    nav(loose).moving = true;
    nav(loose).velocity = {1, 0, 0};
    EXPECT_FALSE(navigation.stopAgent(loose, nav(loose))) << "no crowd slot";
    EXPECT_FALSE(nav(loose).moving);
    EXPECT_EQ(nav(loose).velocity.x, 0.0f);

    // A target that is not finite is refused, while the unusable speed and radius set next do not
    // stop the following move from being accepted.
    EXPECT_FALSE(navigation.moveTo(loose, nav(loose), {NAN, 0, 0}));
    nav(loose).speed = INFINITY;
    nav(loose).radius = NAN;
    ASSERT_TRUE(navigation.moveTo(loose, nav(loose), {-3, 0, -3}));
    frames(30);
    EXPECT_TRUE(std::isfinite(position(loose).x) && std::isfinite(position(loose).z));

    navigation.resetAgents(world);
    EXPECT_EQ(navigation.agentCount(), 0);
    // Resetting also cuts the component's link to its slot, so no stale index remains.
    EXPECT_EQ(nav(e).crowdIndex, -1);
}

TEST_F(Crowd, The257thAgentWarnsOnceAndAFreedSlotIsReused) {
    std::vector<Entity> agents;
    // Rows of 16: x runs from -6 to -6 + 15 × 0.8 = 6 and z from -6 to -6 + 16 × 0.7 = 5.2, so all
    // 257 stand on the floor.
    for (int i = 0; i < 257; ++i) agents.push_back(agent({-6.0f + float(i % 16) * 0.8f, 0, -6.0f + float(i / 16) * 0.7f}));
    LogCapture log;
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(navigation.moveTo(agents[size_t(i)], nav(agents[size_t(i)]), {0, 0, 0}));
    // All 256 slots are taken. The second refusal must not log again, which the count of 1 below
    // checks.
    EXPECT_FALSE(navigation.moveTo(agents[256], nav(agents[256]), {0, 0, 0}));
    EXPECT_FALSE(navigation.moveTo(agents[256], nav(agents[256]), {0, 0, 0}));
    EXPECT_EQ(log.count("Navigation : trop d'agents (256 au plus)"), 1u);
    world.destroy(agents[3]);
    // The crowd gets an update after the entity is destroyed, before its slot is expected to be
    // free: 256 - 1 = 255.
    frames(1);
    EXPECT_EQ(navigation.agentCount(), 255);
    EXPECT_TRUE(navigation.moveTo(agents[256], nav(agents[256]), {0, 0, 0}));
}

// Agent values the crowd cannot use, one field at a time: each is clamped
// with one warning naming the agent and the field, and the agent then walks
// to where it was sent instead of standing still.
TEST_F(Crowd, HostileAgentValuesAreClampedAndTheAgentStillWalks) {
    struct Case {
        const char* field;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*set)(NavAgentComponent&);
        const char* warning;
    } cases[] = {
        {"speed", [](NavAgentComponent& a) { a.speed = 1e30f; }, "(NavAgent) : speed 1e+30 → 50"},
        {"speed sign", [](NavAgentComponent& a) { a.speed = -3.5f; }, "(NavAgent) : speed -3.5 → 0.1"},
        {"acceleration", [](NavAgentComponent& a) { a.acceleration = 1e30f; }, "(NavAgent) : acceleration 1e+30 → 1000"},
        {"radius", [](NavAgentComponent& a) { a.radius = 1e30f; }, "(NavAgent) : radius 1e+30 → 2"},
        {"height", [](NavAgentComponent& a) { a.height = 1e30f; }, "(NavAgent) : height 1e+30 → 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        LogCapture log;
        const Entity e = agent({-4, 0, 0});
        c.set(nav(e));
        ASSERT_TRUE(navigation.moveTo(e, nav(e), {4, 0, 0}));
        frames(300);
        const Vec3 p = position(e);
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        // The limit is low because of the row clamped to a speed of 0.1: in 300 frames, or 5
        // seconds, that agent covers at most 0.5 m, from -4 to -3.5.
        EXPECT_GT(p.x, -3.8f) << "it walks towards its target";
        EXPECT_LT(std::fabs(p.x), 7.0f) << "on the floor";
        EXPECT_EQ(log.count(c.warning), 1u) << log.text();
        EXPECT_EQ(log.count("pour Agent"), 1u) << "one line per agent, never one per update\n" << log.text();
        // Removes the agent and runs an update before the next row, whose agent starts at the same
        // place.
        world.destroy(e);
        frames(1);
    }
}

}  // namespace
}  // namespace zv::test
