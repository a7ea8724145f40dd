// The inspector's own sections in the real executable: drags replayed at the
// rows the run drew, read back from the saved scene.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "program/EditorAssetsRun.h"

namespace {

using namespace zv::testing;
using nlohmann::json;

class InspectorSectionsRun : public EditorAssetsRun {
protected:
    void SetUp() override {
        EditorAssetsRun::SetUp();
        // Twice: the first save writes the scene the engine's way, the second keeps it.
        ASSERT_TRUE(runEditor("2:ctrl+s", 4).ok);
        const Shot saved = runEditor("2:ctrl+s", 4);
        ASSERT_TRUE(saved.ok) << saved.run.log;
        m_fixture = zv::readFileToString(m_scene);
    }
    json savedScene() const { return json::parse(zv::readFileToString(m_scene), nullptr, false); }
    static json entityNamed(const json& scene, const std::string& name) {
        if (scene.is_object() && scene.contains("entities"))
            for (const json& e : scene["entities"])
                if (e.value("name", "") == name) return e;
        return {};
    }
    // Pressed at from in that frame, moved right over four frames, let go.
    static std::string dragRight(int frame, int x, int y, int distance) {
        std::string keys = fmt::format("{}:move:{}:{},{}:down:mouse0", frame, x, y, frame + 1);
        for (int step = 1; step <= 4; ++step) keys += fmt::format(",{}:move:{}:{}", frame + 1 + step, x + distance * step / 4, y);
        return keys + fmt::format(",{}:up:mouse0", frame + 7);
    }
    std::string m_fixture;
};

TEST_F(InspectorSectionsRun, ScaleDragChangesOnlyTheScaleAndOneUndoGivesTheFileBack) {
    const std::string select = fmt::format("2:click:{}", kMiddle);
    const Shot shown = runEditor(select, 6);
    ASSERT_TRUE(shown.ok) << shown.run.log;
    // The toolbar drew "Échelle" first, and a text is logged once: the row
    // after "Rotation" by the pitch of the rows.
    const int position = drawnAt(shown.run, "Position").second;
    const int rotation = drawnAt(shown.run, "Rotation").second;
    ASSERT_GE(position, 0) << shown.run.log;
    ASSERT_GT(rotation, position) << shown.run.log;
    const int labelY = 2 * rotation - position;
    EXPECT_TRUE(drawn(shown.run, "Transformation"));
    EXPECT_FALSE(drawn(shown.run, "Transform")) << "no JSON stand-in";
    // The inspector's first-use place is x 10 to 340: the third field ends the row.
    const std::string drag = select + "," + dragRight(5, 340 - 30, labelY + 8, 60);

    const Shot dragged = runEditor(drag + ",16:ctrl+s", 20);
    ASSERT_TRUE(dragged.ok) << dragged.run.log;
    const json before = entityNamed(json::parse(m_fixture), "Cube");
    const json after = entityNamed(savedScene(), "Cube");
    ASSERT_TRUE(after.is_object()) << zv::readFileToString(m_scene);
    const json& scale = after["components"]["Transform"]["scale"];
    ASSERT_TRUE(scale.is_array() && scale.size() == 3) << after.dump(1);
    EXPECT_EQ(scale[0], 1.0);
    EXPECT_EQ(scale[1], 1.0);
    EXPECT_GT(scale[2].get<double>(), 1.2) << "dragged to the right";
    json restored = after;
    restored["components"]["Transform"]["scale"] = before["components"]["Transform"]["scale"];
    EXPECT_EQ(restored, before) << "nothing but the scale changed";
    EXPECT_EQ(entityNamed(savedScene(), "Caisse"), entityNamed(json::parse(m_fixture), "Caisse"));

    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    const Shot undone = runEditor(drag + ",16:ctrl+z,18:ctrl+s", 22);
    ASSERT_TRUE(undone.ok) << undone.run.log;
    EXPECT_EQ(zv::readFileToString(m_scene), m_fixture);
}

}  // namespace
