// Level streaming against files in a temporary asset folder, with a small
// entity reader standing in for the scene reader.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/Files.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "gameplay/Streaming.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace zv {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Runs LevelStreaming on scene files in a temporary folder, with a small loader that turns their
// JSON into entities of a real World. A test places volumes, then calls update with a viewpoint
// until the background read has finished and the entities are in the world. The component on the
// volume carries the state that the tests watch: the scene name, the pending read, the loaded flag
// and the top entities. Most waits are counted in frames of 1/60 s against a check that comes
// every 0.25 s, so 16 frames or more contain at least one check.
class StreamingTest : public ::testing::Test {
protected:
    StreamingTest() : streaming(context()) {
        // Three entities at the top, the first with a child.
        writeTextFile(root.path() / "zones" / "foret.zvscene",
                      R"({"entities": [{"name": "arbre", "children": 1}, {"name": "rocher"}, {"name": "source"}]})");
    }

    StreamingContext context() {
        StreamingContext c{world, {}, {}, {}};
        c.resolvePath = [this](const std::string& path) { return root.path() / path; };
        // Expects an object that has the key "entities", because indexing a const json needs the
        // key to exist. A value of another type, such as 3, is refused with nullopt before any
        // entity is made.
        c.loadEntities = [this](const json& document, Entity parent) -> std::optional<std::vector<Entity>> {
            if (!document["entities"].is_array()) return std::nullopt;
            std::vector<Entity> roots;
            for (const json& element : document["entities"]) {
                const Entity e = world.create(element.value("name", "Entité"));
                world.setParent(e, parent);
                // Children are created in the world but not returned: the forest scene gives three
                // roots and four entities in all.
                for (int i = 0; i < element.value("children", 0); ++i) world.setParent(world.create("branche"), e);
                roots.push_back(e);
            }
            return roots;
        };
        // Loads and unloads go into one list, true for a load, so their order can be checked as
        // well.
        c.streamed = [this](const std::string& scene, bool loaded) { events.emplace_back(scene, loaded); };
        return c;
    }

    static StreamingVolumeComponent streamed(std::string scene, float load = 120, float unload = 150,
                                             bool startLoaded = false) {
        StreamingVolumeComponent v;
        v.scene = std::move(scene);
        v.load = load;
        v.unload = unload;
        v.startLoaded = startLoaded;
        return v;
    }
    Entity volume(Vec3 at, StreamingVolumeComponent v) {
        const Entity e = world.create("volume", at);
        world.add<StreamingVolumeComponent>(e, std::move(v));
        // Brings the world matrix up to date with the position just given, so that it is right
        // before the first distance check.
        world.updateTransforms();
        return e;
    }
    // Frames of 1/60 s until the predicate holds (the read runs on its own thread), at most 60 s.
    template <typename F>
    bool runUntil(Vec3 point, F done) {
        // The limit is on the real clock, as the number of frames a read takes depends on the
        // machine. Reaching it gives false, which the calling test reports.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            streaming.update(point, 1.0f / 60.0f);
            if (done()) return true;
            // Leaves the reading thread time to work between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void frames(Vec3 point, int n) {
        for (int i = 0; i < n; ++i) streaming.update(point, 1.0f / 60.0f);
    }

    test::TempDir root{"zv_streaming"};
    World world;
    std::vector<std::pair<std::string, bool>> events;
    // Declared last, because its initialiser calls context, which needs world to be constructed
    // already. It is also destroyed first, while the world and the folder still exist.
    LevelStreaming streaming;
};

TEST_F(StreamingTest, LoadsNearUnderTheVolumeAndUnloadsFarAway) {
    const test::LogCapture log;
    const Entity e = volume({100, 0, 0}, streamed("zones/foret.zvscene"));
    // Counts the volume too, so the difference after the load is what the scene brought: three
    // roots and one branch.
    const uint32_t before = world.entityCount();
    ASSERT_TRUE(runUntil({0, 0, 0}, [&] { return world.get<StreamingVolumeComponent>(e).loaded; }));
    const StreamingVolumeComponent& v = world.get<StreamingVolumeComponent>(e);
    EXPECT_EQ(v.entities.size(), 3u);
    for (const Entity loaded : v.entities) EXPECT_EQ(world.get<TransformComponent>(loaded).parent, e);
    EXPECT_EQ(world.entityCount(), before + 4);
    EXPECT_EQ(streaming.loadedCount(), 1);
    EXPECT_EQ(log.count("Streaming : zones/foret.zvscene chargée (3 objets)"), 1u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(std::string("zones/foret.zvscene"), true));

    // 60 frames are one second, about four checks. At 140 m the viewpoint is past the load
    // distance of 120 but short of the unload distance of 150, so nothing may change.
    frames({-40, 0, 0}, 60);  // 140 m: still in
    EXPECT_TRUE(world.get<StreamingVolumeComponent>(e).loaded);
    // 16 frames last about 0.27 s, just over the interval between two checks.
    frames({-51, 0, 0}, 16);  // 151 m: out at the next check
    EXPECT_FALSE(world.get<StreamingVolumeComponent>(e).loaded);
    EXPECT_EQ(world.entityCount(), before);
    EXPECT_EQ(streaming.loadedCount(), 0);
    EXPECT_EQ(log.count("Streaming : zones/foret.zvscene déchargée"), 1u);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[1].second);
}

TEST_F(StreamingTest, ChecksRunFourTimesASecond) {
    const Entity e = volume({0, 0, 0}, streamed("zones/foret.zvscene"));
    frames({500, 0, 0}, 1);  // the first check, far away
    // 14 frames last about 0.23 s. The viewpoint now stands on the volume, so a check during them
    // would have started the read.
    frames({0, 0, 0}, 14);   // under 0.25 s later: no check yet
    EXPECT_FALSE(world.get<StreamingVolumeComponent>(e).pendingLoad);
    frames({0, 0, 0}, 2);
    // Two more frames pass the 0.25 s. Either state will do, since the read may already have
    // finished on its thread.
    EXPECT_TRUE(world.get<StreamingVolumeComponent>(e).pendingLoad || world.get<StreamingVolumeComponent>(e).loaded);
}

TEST_F(StreamingTest, UnloadDistanceIsNeverBelowLoadPlusFive) {
    // An unload distance of 20 lies under the load distance of 50, so 50 + 5 = 55 is used: 54.9 m
    // stays in and 55.1 m goes out. Without that gap, a viewpoint between 20 and 50 m would load
    // and unload in turn.
    const Entity e = volume({0, 0, 0}, streamed("zones/foret.zvscene", 50, 20));
    ASSERT_TRUE(runUntil({49, 0, 0}, [&] { return world.get<StreamingVolumeComponent>(e).loaded; }));
    frames({54.9f, 0, 0}, 20);
    EXPECT_TRUE(world.get<StreamingVolumeComponent>(e).loaded);
    frames({55.1f, 0, 0}, 20);
    EXPECT_FALSE(world.get<StreamingVolumeComponent>(e).loaded);
}

TEST_F(StreamingTest, StartLoadedActsOnce) {
    const Entity e = volume({1000, 0, 0}, streamed("zones/foret.zvscene", 120, 150, true));
    // The volume is 1000 m away, far beyond its 120 m, so the flag alone causes this load. It is
    // cleared in doing so, otherwise the scene would come back after each unload.
    ASSERT_TRUE(runUntil({0, 0, 0}, [&] { return world.get<StreamingVolumeComponent>(e).loaded; }));
    EXPECT_FALSE(world.get<StreamingVolumeComponent>(e).startLoaded);
    frames({0, 0, 0}, 20);  // beyond 150 m: out, and not back
    EXPECT_FALSE(world.get<StreamingVolumeComponent>(e).loaded);
    frames({0, 0, 0}, 60);
    EXPECT_FALSE(world.get<StreamingVolumeComponent>(e).loaded || world.get<StreamingVolumeComponent>(e).pendingLoad);
    // Ordinary streaming still works afterwards: from 900 the distance is 100 m, within the load
    // distance.
    EXPECT_TRUE(runUntil({900, 0, 0}, [&] { return world.get<StreamingVolumeComponent>(e).loaded; }));
}

TEST_F(StreamingTest, UnreadableScenesAreReportedOnceAndSwitchTheVolumeOff) {
    writeTextFile(root.path() / "zones" / "casse.zvscene", R"({"entities": [)");
    writeTextFile(root.path() / "zones" / "vide.zvscene", R"({"format": "zorvan-scene"})");
    writeTextFile(root.path() / "zones" / "liste.zvscene", R"([1, 2])");
    writeTextFile(root.path() / "zones" / "refus.zvscene", R"({"entities": 3})");
    fs::create_directories(root.path() / "zones" / "dossier.zvscene");
    // In order: no file, broken JSON, no entities, an array at the top, entities of the wrong
    // type, a folder, and two paths that lead outside the asset folder. All must end with the same
    // message.
    const char* scenes[] = {"zones/absente.zvscene", "zones/casse.zvscene",  "zones/vide.zvscene",
                            "zones/liste.zvscene",   "zones/refus.zvscene",  "zones/dossier.zvscene",
                            "../dehors.zvscene",     "/etc/passwd"};
    const test::LogCapture log;
    std::vector<Entity> volumes;
    for (const char* scene : scenes) volumes.push_back(volume({0, 0, 0}, streamed(scene)));
    // The first update starts the reads, so a volume without a pending one is finished.
    ASSERT_TRUE(runUntil({0, 0, 0}, [&] {
        return std::none_of(volumes.begin(), volumes.end(),
                            [&](Entity e) { return world.get<StreamingVolumeComponent>(e).pendingLoad != nullptr; });
    }));
    // Two seconds, about eight checks. The scene name is emptied on failure, so none of these
    // checks tries again and each message stays at one.
    frames({0, 0, 0}, 120);
    for (size_t i = 0; i < volumes.size(); ++i) {
        EXPECT_EQ(log.count(std::string("Streaming : scène illisible ") + scenes[i] + "\n"), 1u) << scenes[i];
        EXPECT_TRUE(world.get<StreamingVolumeComponent>(volumes[i]).scene.empty()) << scenes[i];
    }
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(streaming.loadedCount(), 0);
}

// A streamed piece is refused past its limits, with the limit named, before
// its entities are made between two frames.
TEST_F(StreamingTest, ScenesPastTheirLimitsAreRefusedNamingTheLimit) {
    // The name is the one part that grows, so the text limit is the one being met.
    const auto holding = [](size_t textBytes) {
        return R"({"entities": [{"name": ")" + std::string(textBytes, 'x') + R"("}]})";
    };
    writeTextFile(root.path() / "zones" / "long.zvscene", holding(kStreamedSceneLimits.textBytes + 1));
    // A text of exactly the limit is still read; one byte more is refused.
    writeTextFile(root.path() / "zones" / "juste.zvscene", holding(kStreamedSceneLimits.textBytes));
    const test::LogCapture log;
    const Entity refused = volume({0, 0, 0}, streamed("zones/long.zvscene"));
    const Entity kept = volume({0, 0, 0}, streamed("zones/juste.zvscene"));
    ASSERT_TRUE(runUntil({0, 0, 0}, [&] {
        return world.get<StreamingVolumeComponent>(refused).scene.empty() && world.get<StreamingVolumeComponent>(kept).loaded;
    }));
    // Two lines come from one refusal: this one gives the reason and the limit, the next is the
    // general message that other unreadable scenes get too.
    EXPECT_EQ(log.count("warn  Streaming : scène zones/long.zvscene illisible : texte de plus de 1048576 octets\n"), 1u)
        << log.text();
    EXPECT_EQ(log.count("Streaming : scène illisible zones/long.zvscene\n"), 1u);
    EXPECT_EQ(log.count("juste.zvscene illisible"), 0u);
}

TEST_F(StreamingTest, UnloadRemovesExactlyWhatTheLoadMade) {
    const Entity e = volume({0, 0, 0}, streamed("zones/foret.zvscene"));
    const Entity player = world.create("joueur", {5, 0, 0});
    ASSERT_TRUE(runUntil({0, 0, 0}, [&] { return world.get<StreamingVolumeComponent>(e).loaded; }));
    // A copy, since the list in the component does not survive the unload while the handles are
    // still needed to ask which entities are alive.
    const std::vector<Entity> loaded = world.get<StreamingVolumeComponent>(e).entities;
    const Entity branch = world.children(loaded[0]).at(0);

    // A script takes a branch away, destroys the rock, and hangs the player
    // on the tree; a new entity takes the rock's slot.
    world.get<TransformComponent>(loaded[0]).position = {2, 0, 0};
    // The branch is no longer under the tree, yet it came with the scene and has to go: destroying
    // the children of the roots would miss it.
    world.setParent(branch, Entity::kNone);
    world.destroy(loaded[1]);
    world.setParent(player, loaded[0]);
    world.get<TransformComponent>(player).position = {3, 1, 0};  // (5, 1, 0) in the world
    // May reuse the slot of the destroyed rock, so the old handle in the component must not be
    // taken for this entity.
    const Entity newcomer = world.create("nouveau");

    frames({500, 0, 0}, 20);
    ASSERT_FALSE(world.get<StreamingVolumeComponent>(e).loaded);
    EXPECT_FALSE(world.alive(loaded[0]) || world.alive(loaded[2]) || world.alive(branch));
    EXPECT_TRUE(world.alive(newcomer));
    ASSERT_TRUE(world.alive(player));
    // The player hung on the tree but was not loaded with it, so it is handed to the volume
    // instead of being destroyed with its parent.
    EXPECT_EQ(world.get<TransformComponent>(player).parent, e) << "moved up to the volume";
    // worldMatrix has to be brought up to date after the change of parent. The position must be
    // the one held under the tree: (2, 0, 0) + (3, 1, 0) = (5, 1, 0).
    world.updateTransforms();
    const Vec3 at = world.worldMatrix(player).translation();
    EXPECT_NEAR(at.x, 5, 1e-4f);
    EXPECT_NEAR(at.y, 1, 1e-4f);
}

TEST_F(StreamingTest, ResetAndRemovalForgetWithoutDestroying) {
    const Entity a = volume({0, 0, 0}, streamed("zones/foret.zvscene"));
    const Entity b = volume({10, 0, 0}, streamed("zones/foret.zvscene"));
    // Both volumes name the same scene and each gets its own copy of the entities.
    ASSERT_TRUE(runUntil({0, 0, 0}, [&] {
        return world.get<StreamingVolumeComponent>(a).loaded && world.get<StreamingVolumeComponent>(b).loaded;
    }));
    EXPECT_EQ(streaming.loadedCount(), 2);
    const std::vector<Entity> kept = world.get<StreamingVolumeComponent>(b).entities;
    // Removing the component ends the streaming of that volume, but its entities stay in the world
    // as ordinary ones.
    world.remove<StreamingVolumeComponent>(b);
    for (const Entity k : kept) EXPECT_TRUE(world.alive(k));
    const uint32_t count = world.entityCount();
    // Forgets what was loaded without touching the world: flag and list are cleared, and the
    // number of entities stays the same.
    streaming.reset();
    EXPECT_EQ(streaming.loadedCount(), 0);
    EXPECT_FALSE(world.get<StreamingVolumeComponent>(a).loaded);
    EXPECT_TRUE(world.get<StreamingVolumeComponent>(a).entities.empty());
    EXPECT_EQ(world.entityCount(), count);

    // A reset while a read runs drops it.
    frames({0, 0, 0}, 20);
    streaming.reset();
    EXPECT_FALSE(world.get<StreamingVolumeComponent>(a).pendingLoad);
}

}  // namespace
}  // namespace zv
