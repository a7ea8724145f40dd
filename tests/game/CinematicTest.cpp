#include <gtest/gtest.h>

#include <cmath>

#include "ecs/GameplayComponents.h"
#include "ecs/World.h"
#include "gameplay/Cinematics.h"
#include "render/CameraView.h"

namespace zv {
namespace {

CameraKey key(float t, Vec3 p, bool ease = false) {
    CameraKey k;
    k.t = t;
    k.p = p;
    k.easeIn = k.easeOut = ease;
    return k;
}

TEST(Cinematics, TrackSamplingAndDuration) {
    CinematicComponent c;
    Vec3 p;
    Quat r;
    float fov = 0;
    EXPECT_FALSE(c.sampleCamera(0, p, r, fov));
    c.keys = {key(2, {10, 0, 0}), key(0, {0, 0, 0}), key(3, {15, 0, 0}), key(1, {5, 0, 0})};
    c.sortKeys();
    ASSERT_TRUE(c.sampleCamera(1.5f, p, r, fov));
    EXPECT_NEAR(p.x, 7.5f, 1e-4) << "evenly spaced keys on a line: the midpoint of the inner segment";
    c.sampleCamera(0.5f, p, r, fov);
    EXPECT_NEAR(p.x, 2.1875f, 1e-4) << "the first segment repeats its first key";
    c.sampleCamera(-1, p, r, fov);
    EXPECT_EQ(p.x, 0);
    c.sampleCamera(9, p, r, fov);
    EXPECT_EQ(p.x, 15);
    c.events = {{1, 0, "Bonjour", 4}, {3, 5, "f", 3}};
    EXPECT_FLOAT_EQ(c.duration(), 5) << "a subtitle lasts its duration, other events end at their time";
    c.events.push_back({6, 3, "", 9});
    EXPECT_FLOAT_EQ(c.duration(), 6) << "a fade ends at its start";
}

TEST(Cinematics, NonFiniteTimesNeverStallOrPoisonTheCamera) {
    World world;
    CinematicPlayer player;
    int ends = 0;
    player.hooks.callFunction = [&](const std::string& f) { ends += f == "fin" ? 1 : 0; };
    const Entity e = world.create();
    CinematicComponent& c = world.add<CinematicComponent>(e);
    c.keys = {key(NAN, {1, 2, 3}), key(INFINITY, {4, 5, 6}), key(1, {7, 8, 9})};
    c.events = {{NAN, 5, "f", NAN}};
    c.onEnd = 3;
    c.onEndTarget = "fin";
    c.sortKeys();
    for (int i = 0; i < 120; ++i) {
        player.update(world, 1.0f / 60);
        CameraView view;
        if (player.cameraView(world, 1.5f, view)) {
            EXPECT_TRUE(std::isfinite(view.position.x) && std::isfinite(view.view.m[0]));
        }
    }
    EXPECT_FALSE(world.get<CinematicComponent>(e).playing);
    EXPECT_EQ(ends, 1) << "the end action runs once";

    // A zero-length looping cinematic ends instead of firing every frame.
    const Entity z = world.create();
    CinematicComponent& zc = world.add<CinematicComponent>(z);
    zc.loop = true;
    zc.events = {{0, 5, "g", 3}};
    int g = 0;
    player.hooks.callFunction = [&](const std::string& f) { g += f == "g" ? 1 : 0; };
    for (int i = 0; i < 10; ++i) player.update(world, 1.0f / 60);
    EXPECT_EQ(g, 1);
}

TEST(Cinematics, EventsSkipAndOverlayState) {
    World world;
    CinematicPlayer player;
    std::vector<std::string> log;
    player.hooks.callFunction = [&](const std::string& f) { log.push_back("lua " + f); };
    player.hooks.playMusic = [&](const std::string& m, float, float fade) {
        log.push_back("musique " + m + " " + std::to_string(int(fade * 10)));
    };
    player.hooks.loadScene = [&](const std::string& s) { log.push_back("scène " + s); };
    const Entity e = world.create();
    CinematicComponent& c = world.add<CinematicComponent>(e);
    c.keys = {key(0, {0, 0, 0}), key(4, {0, 0, -8})};
    c.events = {{0, 5, "f", 3}, {0.5f, 0, "Bonjour", 1}, {1, 3, "", 0}, {3, 2, "fin.ogg", 0}};
    c.onEnd = 1;
    c.onEndTarget = "scenes/suite.zvscene";
    player.update(world, 1.0f / 60);
    EXPECT_EQ(log, std::vector<std::string>{"lua f"}) << "an event at 0 fires in the first frame";
    EXPECT_TRUE(player.active && player.letterbox && player.skippable);
    CameraView first, later;
    ASSERT_TRUE(player.cameraView(world, 1, first));
    for (int i = 0; i < 60; ++i) player.update(world, 1.0f / 60);
    ASSERT_TRUE(player.cameraView(world, 1, later));
    EXPECT_LT(later.position.z, first.position.z - 0.5f) << "the camera follows its keys";
    EXPECT_EQ(player.subtitle, "Bonjour");
    EXPECT_NEAR(player.fade, 0.0f + 1.0f, 0.02f) << "the 0.01 s fade reached black";

    player.skip(world);
    EXPECT_EQ(log, (std::vector<std::string>{"lua f", "musique fin.ogg 5", "scène scenes/suite.zvscene"}));
    EXPECT_FALSE(c.playing);
    EXPECT_TRUE(c.finished);
    player.update(world, 1.0f / 60);
    EXPECT_FALSE(player.active);
    EXPECT_EQ(player.fade, 0) << "a skip clears the fade";
    EXPECT_EQ(player.subtitle, "");
    EXPECT_STREQ(cinematicEventKindName(4), "Retour du noir");
    EXPECT_STREQ(cinematicEventKindName(6), "?");
}

}  // namespace
}  // namespace zv
