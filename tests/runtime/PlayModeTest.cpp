// Play mode keeps the edited scene and gives it back exactly.
#include "ecs/Components.h"
#include "render/CameraView.h"
#include "runtime/EngineContexts.h"
#include "EngineTestSupport.h"

namespace zv {
namespace {

using test::EngineFixture;

// Exercises the passage into play and back: what stop restores, which camera supplies the view,
// and what happens to a mouse look. The tests edit the live engine between startPlay and stopPlay,
// then compare it with what was there before. Scene opening and a very deep parent chain are
// checked through the same engine.
class PlayMode : public EngineFixture {};

TEST_F(PlayMode, StopRestoresTheEditedSceneAndItsPath) {
    World& w = engine().world;
    const Entity a = w.create("Joueur", {1, 2, 3});
    w.add<CameraComponent>(a);
    w.add<RigidBodyComponent>(w.create("Caisse")).mass = 4;
    const std::filesystem::path scene = root() / "jeu.zvscene";
    ASSERT_TRUE(engine().saveSceneAs(scene));
    // The whole scene as text, so the comparison after the stop catches any saved value that
    // differs.
    const std::string before = serial::saveScene(engine()).dump(2);
    const Vec3 cameraAtStart = engine().camera.position;

    engine().startPlay(false);
    // A repeated start must do nothing, and so must the repeated stop below: each message is
    // expected once in the log.
    engine().startPlay(false);
    EXPECT_TRUE(engine().playing);
    // Three changes that the stop must undo: an entity destroyed, another moved, and the scene
    // path replaced.
    w.destroy(w.find("Caisse"));
    w.get<TransformComponent>(w.find("Joueur")).position = {9, 9, 9};
    engine().setScenePath("ailleurs.zvscene");
    engine().camera.position = {4, 4, 4};
    engine().stopPlay();
    engine().stopPlay();

    EXPECT_FALSE(engine().playing);
    EXPECT_EQ(engine().scenePath, scene);
    EXPECT_EQ(engine().camera.position.x, 4.0f) << "the editor camera stays where it was at the stop";
    // Stopping leaves the camera at {4, 4, 4}. It goes back to its starting position first, so
    // that it cannot make the two documents differ.
    engine().camera.position = cameraAtStart;
    EXPECT_EQ(serial::saveScene(engine()).dump(2), before);
    const std::string log = logged();
    EXPECT_EQ(count(log, "▶ Lecture"), 1u);
    EXPECT_EQ(count(log, "■ Arrêt de la lecture"), 1u);
}

TEST_F(PlayMode, ViewComesFromThePrimaryCameraOnlyWhilePlaying) {
    World& w = engine().world;
    const Entity cam = w.create("Caméra", {0, 10, 0});
    w.add<CameraComponent>(cam);
    w.updateTransforms();
    // The heights tell the views apart: 2 is the editor camera, 10 the camera entity.
    engine().camera.position = {1, 2, 3};
    EXPECT_EQ(engine().cameraView(1.0f).position.y, 2.0f);
    engine().startPlay(false);
    EXPECT_EQ(engine().cameraView(1.0f).position.y, 10.0f);
    // With no primary camera left, the view falls back to the editor camera even during play.
    w.get<CameraComponent>(cam).primary = false;
    EXPECT_EQ(engine().cameraView(1.0f).position.y, 2.0f);
    engine().stopPlay();
}

TEST_F(PlayMode, StartingPlayEndsAMouseLook) {
    FlyCamera& camera = engine().camera;
    camera.looking = camera.cursorLocked = true;  // the right button held in the viewport
    engine().startPlay(false);
    EXPECT_FALSE(camera.looking);
    EXPECT_FALSE(camera.cursorLocked) << "the capture the look took is given back";
    engine().stopPlay();
}

TEST_F(PlayMode, OpenSceneThatFailsKeepsSceneAndPath) {
    const std::filesystem::path good = root() / "bon.zvscene";
    engine().world.create("Là");
    ASSERT_TRUE(engine().saveSceneAs(good));
    EXPECT_FALSE(engine().openScene(root() / "absent.zvscene"));
    EXPECT_EQ(engine().scenePath, good);
    EXPECT_NE(engine().world.find("Là"), Entity::kNone);
    ASSERT_TRUE(engine().openScene(good));
    // Opening replaces the scene; had the file been added to it, there would be two entities.
    EXPECT_EQ(engine().world.entityCount(), 1u);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Entering and leaving play copies the scene through a document: a chain a
// hundred thousand links deep must come back whole, without recursion.
TEST_F(PlayMode, AHundredThousandLinkChainSurvivesPlay) {
    constexpr size_t kLinks = 100000;
    World& w = engine().world;
    std::vector<Entity> chain;
    std::vector<std::pair<Entity, Entity>> links;
    // The bound is inclusive: 100000 links join 100001 entities, m0 to m100000.
    for (size_t i = 0; i <= kLinks; ++i) {
        chain.push_back(w.create("m" + std::to_string(i), {0, 1, 0}));
        if (i > 0) links.emplace_back(chain[i], chain[i - 1]);
    }
    w.setParents(links);
    engine().startPlay(false);
    engine().stopPlay();
    size_t depth = 0;
    // Starts from a lookup by name, so it does not rely on handles taken before play. Each step up
    // adds one, so m100000 must give 100000.
    for (Entity e = w.find("m" + std::to_string(kLinks)); w.get<TransformComponent>(e).parent != Entity::kNone; ++depth)
        e = w.get<TransformComponent>(e).parent;
    EXPECT_EQ(depth, kLinks);
}

}  // namespace
}  // namespace zv
