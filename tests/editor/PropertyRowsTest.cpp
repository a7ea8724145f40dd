/*
 * Drives the inspector's property rows through simulated mouse and keyboard input and checks both
 * the text they draw and the values they store. Each case has a Gui of its own and passes it a
 * lambda that calls the rows, because ImGui needs the widgets submitted again every frame. That
 * lambda also records the last item's rectangle, which tells the next click where to go, so a
 * frame must be shown before anything is clicked. The texture cases add an AssetManager over a
 * temporary folder, and their changes are counted frame by frame to catch a row that reports
 * twice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "editor/inspector/PropertyRows.h"
#include "models/ModelTestSupport.h"
#include "support/TempDir.h"
#include "RowsGui.h"

namespace zv {
namespace {

using test::centre;
using test::Gui;
using test::kFontFile;
using test::lastItem;
using test::squeezed;
using test::validUtf8;

// An asset folder with images of every listed extension and files that are
// not images; textures are recorded, not uploaded.
struct Assets {
    // The files hold just "x", which is enough because the names alone decide the listing and
    // textures are only recorded. The raw pointer is taken before the move, since the manager owns
    // the resources afterwards.
    Assets() {
        for (const char* f : {"textures/n.png", "textures/a.jpg", "textures/B.TGA", "textures/c.jpeg",
                              "textures/d.bmp", "readme.txt", "sons/pas.wav", ".cache/e.png"})
            EXPECT_TRUE(writeTextFile(dir / f, "x"));
        auto owned = std::make_unique<test::RecordingResources>();
        resources = owned.get();
        assets = std::make_unique<AssetManager>(std::move(owned), dir.path());
    }
    // Declared first so that it is destroyed last: the folder outlives the manager that reads it.
    test::TempDir dir{"zv_rows"};
    // Not owned; valid as long as assets is.
    test::RecordingResources* resources = nullptr;
    std::unique_ptr<AssetManager> assets;
};

// One texture row over an asset folder of its own.
struct TextureRow {
    Assets a;
    rhi::TextureHandle texture;
    bool srgb = true;
    ImRect combo;
    std::vector<bool> changes;  // the row's result, frame by frame
    // Captures this, so a TextureRow must stay where it was built: a copy's lambda would still
    // write to the first object.
    std::function<void()> rows = [this] {
        changes.push_back(propertyTexture(*a.assets, "Texture", &texture, srgb));
        combo = lastItem();
    };
    // The first frame is needed to learn the combo's rectangle, and the click then opens the list.
    void open(Gui& gui) {
        gui.show(rows);
        gui.click(centre(combo), rows);
    }
    // Clicks an entry of the open list.
    void choose(Gui& gui, const std::string& entry) {
        const Gui::Line* line = gui.find(entry);
        ASSERT_NE(line, nullptr) << entry;
        // Forgets the frames before the choice, so the count of true values covers the click and
        // what follows it.
        changes.clear();
        gui.click({line->x + 20, line->y + 6}, rows);
    }
};

// A failed ASSERT in run leaves only that case's lambda, and the loop goes on to the next case.
struct RowCase {
    const char* name;
    std::function<void(Gui&)> run;
};

TEST(PropertyRows, RowsShowStoreAndReportTheirValues) {
    ASSERT_TRUE(std::filesystem::is_regular_file(kFontFile)) << "fonts-dejavu-core (tools/setup.sh)";
    const RowCase cases[] = {
        {"an angle shows degrees and stores radians",
         [](Gui& gui) {
             float angle = std::numbers::pi_v<float> / 2;
             ImRect slider;
             const auto rows = [&] {
                 // The limits are in degrees although the variable is in radians: 180 here ends up
                 // stored as pi.
                 propertyAngle("Angle", &angle, 0, 180);
                 slider = lastItem();
             };
             gui.show(rows);
             EXPECT_TRUE(gui.drew("90.0°"));
             EXPECT_TRUE(gui.drew("Angle"));
             gui.click({slider.Max.x - 2, centre(slider).y}, rows);  // the far end: 180°
             EXPECT_NEAR(angle, std::numbers::pi_v<float>, 1e-3f);
             EXPECT_TRUE(gui.drew("180.0°"));
         }},
        {"a vector is never clamped",
         [](Gui& gui) {
             float v[3] = {1e6f, -1e6f, 5};
             ImRect field;
             const auto rows = [&] {
                 propertyVec3("Position", v);
                 field = lastItem();
             };
             gui.show(rows);
             // Ten pixels in from the left edge is inside the x component, so y and z must come
             // out untouched.
             const ImVec2 start{field.Min.x + 10, centre(field).y};
             gui.moveTo(start, rows);
             gui.button(true, rows);
             // The pointer moves 40 pixels in five frames with the button held, as a drag takes
             // its change from movement between frames.
             for (int step = 1; step <= 5; ++step) gui.moveTo({start.x + 8.0f * step, start.y}, rows);
             gui.button(false, rows);
             EXPECT_GT(v[0], 1e6f) << "dragged further out, not pulled back";
             EXPECT_EQ(v[1], -1e6f);
             EXPECT_EQ(v[2], 5.0f);
         }},
        {"a long text comes back as valid UTF-8 within the field",
         [](Gui& gui) {
             // "é" takes bytes 254 and 255: a cut at byte 255 would split it.
             const std::string original = std::string(254, 'a') + "é" + std::string(44, 'b');
             // 254 + 2 + 44 bytes, well past the 255 the field can hold.
             ASSERT_EQ(original.size(), 300u);
             std::string text = original;
             ImRect field;
             const auto rows = [&] {
                 propertyText("Nom", text);
                 field = lastItem();
             };
             gui.show(rows);
             gui.click({field.Min.x + 4, centre(field).y}, rows);
             gui.type('x', rows);
             EXPECT_NE(text, original) << "the typed character changed it";
             EXPECT_LE(text.size(), 255u);
             EXPECT_TRUE(validUtf8(text));
             EXPECT_NE(text.find('x'), std::string::npos);
             // No 'a' is lost, so 'x' was inserted and replaced nothing. The 254 letters plus the
             // typed byte make exactly 255, which leaves no room for the "é".
             EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), 254);
         }},
        {"the picker names no texture, an embedded one and a file without its linear suffix",
         [](Gui& gui) {
             Assets a;
             rhi::TextureHandle none;
             static const uint8_t kBytes[] = {1, 2, 3};
             TextureSource embedded;
             embedded.data = kBytes;
             embedded.size = sizeof kBytes;
             // Created directly on the resources, so the asset manager knows no path for it and
             // the row must use its label for embedded textures.
             rhi::TextureHandle fromModel = a.resources->createTexture(embedded);
             rhi::TextureHandle normal = a.assets->getTexture("textures/n.png", false);
             ASSERT_TRUE(normal);
             ASSERT_NE(a.assets->texturePath(normal), nullptr);
             // The manager marks a texture loaded as linear with "|lin" in its path, and the row
             // must strip that before showing it.
             EXPECT_EQ(*a.assets->texturePath(normal), "textures/n.png|lin");
             ImRect normalCombo;
             const auto rows = [&] {
                 propertyTexture(*a.assets, "Aucune", &none, true);
                 propertyTexture(*a.assets, "Modèle", &fromModel, true);
                 propertyTexture(*a.assets, "Normales", &normal, false);
                 normalCombo = lastItem();
             };
             gui.show(rows);
             EXPECT_TRUE(gui.drew("—"));
             EXPECT_TRUE(gui.drew("(intégrée au modèle)"));
             EXPECT_TRUE(gui.drew("textures/n.png"));
             EXPECT_FALSE(gui.drew("textures/n.png|lin"));
             EXPECT_TRUE(gui.selectedLines().empty()) << "no list open yet";

             gui.click(centre(normalCombo), rows);
             for (const char* listed : {"— aucune", "textures/B.TGA", "textures/a.jpg", "textures/c.jpeg",
                                        "textures/d.bmp"})
                 EXPECT_TRUE(gui.drew(listed)) << listed;
             for (const char* hidden : {"readme.txt", "sons/pas.wav", ".cache/e.png"})
                 EXPECT_FALSE(gui.drew(hidden)) << hidden;
             // The highlighted entry has to match the current texture although its stored path
             // carries the suffix.
             EXPECT_EQ(gui.selectedLines(), std::vector<std::string>{"textures/n.png"});
             const Gui::Line* first = gui.find("— aucune");
             const Gui::Line* last = gui.find("textures/d.bmp");
             ASSERT_TRUE(first && last);
             EXPECT_LT(first->y, last->y) << "no texture first, then the files in order";
         }},
        {"choosing \"— aucune\" clears the texture and reports it in that frame only",
         [](Gui& gui) {
             TextureRow row;
             row.texture = row.a.assets->getTexture("textures/a.jpg", true);
             row.open(gui);
             EXPECT_EQ(gui.selectedLines(), std::vector<std::string>{"textures/a.jpg"});
             row.choose(gui, "— aucune");
             // One more frame after the choice shows whether the row goes on reporting a change;
             // the count must still be 1.
             gui.frame(row.rows);
             EXPECT_FALSE(row.texture);
             EXPECT_EQ(std::count(row.changes.begin(), row.changes.end(), true), 1);
             EXPECT_TRUE(gui.drew("—"));
         }},
        {"choosing a file loads it in the row's colour space",
         [](Gui& gui) {
             TextureRow row;
             // The row passes its own colour space to the load, which shows later as "|lin" in the
             // path.
             row.srgb = false;
             row.open(gui);
             EXPECT_EQ(gui.selectedLines(), std::vector<std::string>{squeezed("— aucune")});
             row.choose(gui, "textures/c.jpeg");
             EXPECT_EQ(std::count(row.changes.begin(), row.changes.end(), true), 1);
             ASSERT_NE(row.a.assets->texturePath(row.texture), nullptr);
             EXPECT_EQ(*row.a.assets->texturePath(row.texture), "textures/c.jpeg|lin");
             EXPECT_TRUE(gui.drew("textures/c.jpeg"));
         }},
        {"a file added while the list is open shows within a second",
         [](Gui& gui) {
             TextureRow row;
             row.open(gui);
             ASSERT_TRUE(gui.drew("textures/a.jpg"));
             // Written after the list has already been drawn, so the name can appear only if the
             // open list scans the folder again.
             ASSERT_TRUE(writeTextFile(row.a.dir / "textures/0.png", "x"));
             for (int i = 0; i < 66; ++i) gui.frame(row.rows);  // 1.1 s of GUI time
             EXPECT_TRUE(gui.drew("textures/0.png"));
         }},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Gui for each case, so no open list, focus or mouse position carries over.
        Gui gui;
        ASSERT_TRUE(gui.hasFont());
        c.run(gui);
    }
}

}  // namespace
}  // namespace zv
