/*
 * Drives the inspector's picker and text rows through a small ImGui harness and reads back both
 * the drawn lines and the edited strings. In each interface test a `rows` lambda draws the widgets
 * under test and records their rectangles, and the harness runs it again for every frame, click or
 * typed key. File pickers work on a real temporary folder through an AssetManager, while the clip
 * and bone pickers read a Model built in memory. A rectangle is known only once a frame has been
 * shown, so `show` comes before the first click.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "assets/Model.h"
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
using test::validUtf8;

// Written in lower case with the dot; the tests below expect `.GLB` and `.FbX` to match them too.
const std::vector<std::string_view> kModelExtensions = {".glb", ".gltf", ".fbx"};

// A temporary asset folder with its manager. `dir` is declared before `assets`, so the manager is
// destroyed first, while the folder still exists.
struct Folder {
    explicit Folder(const std::vector<std::string>& files) {
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor. Names such as "Modeles/Robot.GLB" need their parent folder made by the
        // same call.
        for (const std::string& f : files) EXPECT_TRUE(writeTextFile(dir / f, "x")) << f;
        assets = std::make_unique<AssetManager>(std::make_unique<test::RecordingResources>(), dir.path());
    }
    test::TempDir dir{"zv_feature_rows"};
    std::unique_ptr<AssetManager> assets;
};

TEST(FeatureRows, ModelFilesAreTakenByTheirLastExtensionInByteOrder) {
    Folder folder({"Modeles/Robot.GLB", "archive.tar.glb", "model.glb.bak", "sansPoint", "b.gltf", "B.fbx",
                   "a/z.glb", "sons/pas.wav", "glb"});
    // Byte order puts capitals before small letters: 'B' (0x42), 'M' (0x4D), then 'a' (0x61).
    // "a/z.glb" precedes "archive.tar.glb" because '/' (0x2F) is below 'r'. A sort that ignored
    // case would fail here.
    const std::vector<std::string> expected = {"B.fbx", "Modeles/Robot.GLB", "a/z.glb", "archive.tar.glb", "b.gltf"};
    EXPECT_EQ(listAssetFiles(*folder.assets, kModelExtensions), expected);

    struct Case {
        const char* path;
        bool taken;
    };
    // "x/.glb" counts as a model although std::filesystem gives such a name no extension. "x.gl"
    // and "x.glbx" rule out matching by prefix in either direction, and "glb" shows that the dot
    // is required.
    const Case cases[] = {
        {"Modeles/Robot.GLB", true}, {"archive.tar.glb", true}, {"x/.glb", true},  {"model.glb.bak", false},
        {".", false},                {"..", false},             {"x/..", false},   {"glb", false},
        {"x.gl", false},             {"x.glbx", false},         {"x.FbX", true},   {"x.", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasExtension(c.path, kModelExtensions), c.taken) << c.path;
}

// Clicks the drawn line of that text.
void clickLine(Gui& gui, const std::string& text, const std::function<void()>& rows) {
    // The ASSERT leaves only this helper when the text is not drawn; the calling test goes on.
    const Gui::Line* line = gui.find(text);
    ASSERT_NE(line, nullptr) << text;
    gui.click({line->x + 10, line->y + 6}, rows);
}

TEST(FeatureRows, PickersListTheirItemsAnewAndClearThroughTheirFirstItem) {
    ASSERT_TRUE(std::filesystem::is_regular_file(kFontFile)) << "fonts-dejavu-core (tools/setup.sh)";
    {
        SCOPED_TRACE("asset file");
        Gui gui;
        Folder folder({"Modeles/Robot.GLB", "m.fbx", "lisez.txt"});
        std::string path = "m.fbx";
        ImRect combo;
        int changes = 0;
        // Runs once per frame, so `changes` adds up the frames in which the row reported an edit.
        // `lastItem` has to follow the row at once, before another item replaces it.
        const auto rows = [&] {
            changes += propertyAssetFile(*folder.assets, "Fichier", path, kModelExtensions);
            combo = lastItem();
        };
        gui.show(rows);
        gui.click(centre(combo), rows);
        EXPECT_TRUE(gui.drew("Modeles/Robot.GLB"));
        EXPECT_FALSE(gui.drew("lisez.txt"));
        EXPECT_EQ(gui.selectedLines(), std::vector<std::string>{"m.fbx"});
        // Written while the popup is still open, so a listing taken only on opening would miss it.
        ASSERT_TRUE(writeTextFile(folder.dir / "Nouveau.glb", "x"));
        gui.frame(rows);
        gui.frame(rows);
        EXPECT_TRUE(gui.drew("Nouveau.glb")) << "a file added while the list is open shows at once";
        clickLine(gui, "—", rows);
        EXPECT_TRUE(path.empty());
        // Opening the list and drawing it for several frames report nothing; only the choice
        // counts.
        EXPECT_EQ(changes, 1);
    }
    {
        SCOPED_TRACE("clip and bone");
        Gui gui;
        Model model;
        for (const char* n : {"Racine", "Hanche", "Tête"}) {
            ModelNode node;
            node.name = n;
            model.nodes.push_back(node);
        }
        // Deliberately not alphabetical: a sorted list would put "course" above "marche".
        for (const char* n : {"marche", "course"}) {
            AnimationClip clip;
            clip.name = n;
            model.animations.push_back(clip);
        }
        std::string clip, bone;
        ImRect clipCombo, boneCombo;
        const auto rows = [&] {
            propertyClip(&model, "Clip", clip);
            clipCombo = lastItem();
            propertyBone(&model, "Os", bone);
            boneCombo = lastItem();
        };
        gui.show(rows);
        EXPECT_TRUE(gui.drew("—"));
        EXPECT_TRUE(gui.drew("(tout / auto)"));
        gui.click(centre(clipCombo), rows);
        const Gui::Line* walk = gui.find("marche");
        const Gui::Line* run = gui.find("course");
        ASSERT_TRUE(walk && run);
        EXPECT_LT(walk->y, run->y) << "model order, not sorted";
        clickLine(gui, "course", rows);
        EXPECT_EQ(clip, "course");

        gui.click(centre(boneCombo), rows);
        const Gui::Line* root = gui.find("Racine");
        const Gui::Line* head = gui.find("Tête");
        ASSERT_TRUE(root && head);
        EXPECT_LT(root->y, head->y);
        // The bone is still empty, so the item that stands for no bone is the only one marked as
        // current.
        EXPECT_EQ(gui.selectedLines(), std::vector<std::string>{"(tout/auto)"});
        clickLine(gui, "Tête", rows);
        EXPECT_EQ(bone, "Tête");
        gui.click(centre(boneCombo), rows);
        clickLine(gui, "(tout / auto)", rows);
        EXPECT_TRUE(bone.empty());
    }
}

// The open list is kept while the folders stay as they were: files added
// later, even to an empty folder or in a new one, and files removed still show.
TEST(FeatureRows, AnOpenFileListFollowsTheFoldersAfterItsFirstListing) {
    ASSERT_TRUE(std::filesystem::is_regular_file(kFontFile)) << "fonts-dejavu-core (tools/setup.sh)";
    Gui gui;
    Folder folder({"Modeles/Robot.glb", "m.fbx"});
    std::filesystem::create_directories(folder.dir / "vide");
    // Folder times well in the past, so that only a new change moves them.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // The empty name stands for the root folder itself. The times are set after all files and
    // folders exist, because creating an entry moves the time of the folder that holds it.
    for (const char* d : {"", "Modeles", "vide"}) std::filesystem::last_write_time(folder.dir / d, past);
    std::string path;
    ImRect combo;
    const auto rows = [&] {
        propertyAssetFile(*folder.assets, "Fichier", path, kModelExtensions);
        combo = lastItem();
    };
    gui.show(rows);
    gui.click(centre(combo), rows);
    gui.frame(rows);
    ASSERT_TRUE(gui.drew("Modeles/Robot.glb"));
    // One change made on disk while the list stays open. `shown` must be drawn afterwards; `gone`
    // is null when nothing should disappear.
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* shown;
        const char* gone;
    };
    // Steps build on one another. Adding to "Modeles" or "vide" moves that folder's time and not
    // the root's, so watching the root alone is not enough, and "vide" matters although it gave no
    // file to the first listing. The third step places its file two levels below the root.
    const Step steps[] = {
        {"a file beside others", [&] { writeTextFile(folder.dir / "Modeles" / "Nouveau.glb", "x"); }, "Modeles/Nouveau.glb", nullptr},
        {"a file in an empty folder", [&] { writeTextFile(folder.dir / "vide" / "Autre.gltf", "x"); }, "vide/Autre.gltf", nullptr},
        {"a new folder", [&] {
             std::filesystem::create_directories(folder.dir / "neuf" / "sous");
             writeTextFile(folder.dir / "neuf" / "sous" / "Plus.fbx", "x");
         }, "neuf/sous/Plus.fbx", nullptr},
        {"a file removed", [&] { std::filesystem::remove(folder.dir / "m.fbx"); }, "Modeles/Robot.glb", "m.fbx"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // A single frame is allowed for the change to appear.
        gui.frame(rows);
        EXPECT_TRUE(gui.drew(step.shown));
        if (step.gone) {
            EXPECT_FALSE(gui.drew(step.gone));
        }
    }
}

TEST(FeatureRows, ALongTextIsKeptUntilEditedThenCutOnACharacterBoundary) {
    ASSERT_TRUE(std::filesystem::is_regular_file(kFontFile)) << "fonts-dejavu-core (tools/setup.sh)";
    struct Case {
        const char* name;
        size_t limit;
        bool (*row)(const char*, std::string&);
    };
    // The limits are the longest texts in bytes, one below 1024 and 512, which leaves room for the
    // terminating null.
    const Case cases[] = {{"long", 1023, propertyLongText}, {"short", 511, propertyShortText}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gui gui;
        // "é" takes the last byte the buffer can hold and the one after it.
        const std::string original = std::string(c.limit - 1, 'a') + "é" + std::string(1500 - c.limit - 1, 'b');
        // For the long row: 1022 'a', two bytes of "é" and 476 'b' make 1500. A plain cut at 1023
        // bytes would keep only the first half of "é".
        ASSERT_EQ(original.size(), 1500u);
        std::string text = original;
        ImRect field;
        int changes = 0;
        const auto rows = [&] {
            changes += c.row("Texte", text);
            field = lastItem();
        };
        gui.show(rows);
        gui.click({field.Min.x + 4, centre(field).y}, rows);
        gui.frame(rows);
        EXPECT_EQ(text, original) << "looking and clicking leave it whole";
        EXPECT_EQ(changes, 0);
        gui.type('x', rows);
        EXPECT_EQ(changes, 1);
        EXPECT_LE(text.size(), c.limit);
        EXPECT_TRUE(validUtf8(text));
        EXPECT_NE(text.find('x'), std::string::npos);
        // Every 'a' survives: only the split "é" and the 'b' tail are dropped, which leaves one
        // byte for the typed 'x'.
        EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), static_cast<long>(c.limit - 1));
    }
}

}  // namespace
}  // namespace zv
