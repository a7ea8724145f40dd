// What the scene reader asks of the engine through its context.
#include "ecs/Components.h"
#include "navigation/Navigation.h"
#include "scene/SceneFile.h"
#include "SceneTestSupport.h"

namespace zv {
namespace {

using nlohmann::json;
using test::SceneEngine;

class SceneContextCalls : public SceneEngine {
protected:
    // The base class goes first because it prepares the engine whose callbacks are replaced here
    // by counters.
    void SetUp() override {
        SceneEngine::SetUp();
        engine().resetSceneSystems = [this] { ++resets; };
        engine().navigationChanged = [this] { ++navigationChanges; };
    }
    void TearDown() override {
        // The callbacks capture this fixture, and GoogleTest destroys it after each test, so they
        // are emptied before the pointer they hold goes stale.
        engine().resetSceneSystems = {};
        engine().navigationChanged = {};
    }
    int resets = 0;
    int navigationChanges = 0;
};

TEST_F(SceneContextCalls, OnlyADocumentThatIsTakenResetsTheEngineSystems) {
    engine().world.create("Reste");
    // Differs from the default, so the test can tell settings left alone by a refusal from
    // settings reset by an accepted load.
    engine().navigation.tileSize = 7;
    // Not an object, a foreign format, and no entity list: each must be refused before anything is
    // reset or cleared.
    for (const json& refused : {json::array(), json{{"format", "autre"}, {"entities", json::array()}},
                                json{{"format", "zorvan-scene"}}}) {
        EXPECT_FALSE(serial::loadScene(engine(), refused)) << refused.dump();
    }
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(navigationChanges, 0);
    EXPECT_EQ(engine().navigation.tileSize, 7);
    EXPECT_NE(engine().world.find("Reste"), Entity::kNone);

    const json scene = {{"format", "zorvan-scene"}, {"version", 1}, {"entities", json::array()}};
    ASSERT_TRUE(serial::loadScene(engine(), scene));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(navigationChanges, 1);
    EXPECT_EQ(engine().navigation.tileSize, NavSettings{}.tileSize) << "no navigation member: the defaults";
    EXPECT_EQ(engine().world.find("Reste"), Entity::kNone);
}

}  // namespace
}  // namespace zv
