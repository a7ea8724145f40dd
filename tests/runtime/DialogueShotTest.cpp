// The dialogue box in headless captures of the real frame loop: the speaker's
// name in its colour above a line that is still being typed, with more of the
// line at a later frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image.h>
#include <unistd.h>

#include "core/Files.h"
#include "gameplay/GameplaySystems.h"
#include "runtime/Application.h"
#include "runtime/Engine.h"
#include "support/TempDir.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

struct Image {
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    bool load(const std::filesystem::path& file) {
        int channels = 0;
        stbi_uc* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 3);
        if (!pixels) return false;
        rgb.assign(pixels, pixels + size_t(w) * size_t(h) * 3);
        stbi_image_free(pixels);
        return true;
    }
    // Pixels in the rectangle that pass the test.
    template <class Test>
    int count(int x0, int y0, int x1, int y1, Test test) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
                const unsigned char* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                n += test(p[0], p[1], p[2]) ? 1 : 0;
            }
        return n;
    }
};

// Starts the dialogue when play begins and asks for captures at two frames.
class DialogueShots final : public Application {
public:
    explicit DialogueShots(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    void onPlay(Engine& engine) override {
        engine.ui->setVar("pseudo", "voyageur");
        started = engine.gameplay->dialogue.start("garde.zvdialog");
    }
    void onUpdate(Engine& engine, float) override {
        ++m_frame;
        if (m_frame == 12) engine.pendingCapture = m_folder / "tot.png";
        if (m_frame == 30) engine.pendingCapture = m_folder / "tard.png";
    }
    bool started = false;

private:
    std::filesystem::path m_folder;
    int m_frame = 0;
};

TEST(DialogueShot, BoxShowsTheSpeakerAndTheLineBeingTyped) {
    test::TempDir dir("zv_dialogue_shot");
    std::filesystem::create_directories(dir / "assets");
    ASSERT_TRUE(saveDialogue(dir / "assets" / "garde.zvdialog", makeSampleDialogue()));
    ::setenv("XDG_DATA_HOME", (dir / "donnees").c_str(), 1);  // the player's settings of this run only
    EngineConfig config;
    config.headless = true;
    config.audio = false;
    config.width = 1280;
    config.height = 720;
    config.frames = 32;
    config.assetRoot = dir / "assets";
    config.logFile = (dir / "shot.log").string();
    DialogueShots app(dir.path());
    {
        Engine engine(config);
        EXPECT_EQ(engine.run(app), 0);
    }
    ASSERT_TRUE(app.started) << readFileToString(dir / "shot.log");
    Image early, late;
    ASSERT_TRUE(early.load(dir / "tot.png")) << readFileToString(dir / "shot.log");
    ASSERT_TRUE(late.load(dir / "tard.png"));

    // At 720 pixels k = 0.72: the box is 936 wide from x = 172, its bottom 29 above the view's.
    const int left = 172, right = 172 + 936, bottom = 720 - 29;
    auto dark = [](int r, int g, int b) { return r < 90 && g < 90 && b < 100; };  // the sky is far lighter
    EXPECT_GT(early.count(left + 20, bottom - 20, right - 20, bottom - 5, dark), 900 * 10)
        << "the box's dark fill along its bottom";
    auto orange = [](int r, int g, int b) { return r > 200 && g > 150 && g < 230 && b < 160 && r - b > 80; };
    const int speaker = early.count(left, bottom - 100, left + 200, bottom - 55, orange);
    EXPECT_GT(speaker, 40) << "the speaker's name in its colour";
    EXPECT_EQ(late.count(left, bottom - 100, left + 200, bottom - 55, orange), speaker) << "the name does not type";
    auto ink = [](int r, int g, int b) { return r > 230 && g > 230 && b > 230; };
    const int typedEarly = early.count(left, bottom - 55, right, bottom, ink);
    const int typedLate = late.count(left, bottom - 55, right, bottom, ink);
    EXPECT_GT(typedEarly, 20) << "the first letters of the line";
    EXPECT_GT(typedLate, typedEarly * 2) << "more of the line at a later frame";
    EXPECT_EQ(early.count(0, 0, left - 5, 720, ink) + early.count(right + 5, 0, 1280, 720, ink), 0)
        << "nothing beside the box";
}

}  // namespace
}  // namespace zv
