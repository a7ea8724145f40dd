// Achievements against a user folder of their own: unlocks, progress and its
// bounds, the exact progress file, damaged and unwritable files, and toasts.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <regex>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "gameplay/Achievements.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace zv {
namespace {

using nlohmann::json;

// Runs one Achievements object against hooks owned by the fixture, so a test can read back what
// reached the disk, the scripts, the toasts and the log. A call looks its id up in `definitions`
// and stores its result in succes.json below `folder`; an unlock also queues a toast and
// broadcasts an event, which land in `a.toasts` and `events`. The hook returns `folder` as it
// stands at each call, so a test can redirect or clear it midway. The derived ToastTest adds an
// ImGui context and measures the vertices the queued toasts produce.
class AchievementsTest : public ::testing::Test {
protected:
    AchievementsTest() : dir("zv_achievements") {
        // The last number is the goal: 0 for one that a single step unlocks, 5 and 100 for the two
        // that count up.
        definitions = {{"porte", "La porte", "Ouvrir la porte", "", false, 0},
                       {"caisses", "Déménageur", "Pousser cinq caisses", "icones/c.png", true, 5},
                       {"pas", "Marcheur", "Marcher", "", false, 100}};
        // The hooks capture `this` and read the members when called, not here, which is why
        // `folder` may be set after them. `a` is declared after `definitions` and `folder`, so it
        // is destroyed before the data its hooks reach.
        a.hooks.find = [this](const std::string& id) { return findAchievement(definitions, id); };
        a.hooks.userFolder = [this] { return folder; };
        a.hooks.broadcast = [this](const std::string& event, const std::vector<json>& args) {
            // Event name and arguments become one string, the arguments as a JSON array, so a
            // single comparison checks both.
            events.push_back(event + json(args).dump());
        };
        // One key is translated and the others pass through unchanged, which lets a test tell a
        // translated title from a raw one.
        a.hooks.translate = [](const std::string& key) { return key == "La porte" ? "The door" : key; };
        folder = dir / "Jeu";
    }
    std::string file() const { return readFileToString(folder / "succes.json"); }

    test::TempDir dir;
    std::filesystem::path folder;
    std::vector<AchievementDef> definitions;
    Achievements a;
    std::vector<std::string> events;
};

TEST_F(AchievementsTest, UnlockOnceWritesTheFileAndTellsScripts) {
    test::LogCapture log;
    EXPECT_FALSE(a.unlock("inconnu"));
    EXPECT_TRUE(log.contains("Succès inconnu : inconnu (à déclarer dans Projet › Succès)"));
    EXPECT_TRUE(a.toasts.empty());
    EXPECT_TRUE(events.empty());
    // An unknown id must fail before the folder is created, not just before the file is written.
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing to store yet";

    ASSERT_TRUE(a.unlock("porte"));
    EXPECT_TRUE(log.contains("Succès obtenu : La porte")) << "the log names it untranslated";
    EXPECT_EQ(events, std::vector<std::string>{R"(on_achievement["porte"])"});
    ASSERT_EQ(a.toasts.size(), 1u);
    EXPECT_EQ(a.toasts[0].title, "The door");
    EXPECT_EQ(a.toasts[0].text, "Ouvrir la porte");
    // The date is checked by shape because the clock is not under the test's control. The whole
    // text must match: two-space indent, "dates" before "progress", no newline at the end. An
    // achievement with goal 0 is stored with a progress of 1.
    const std::string written = file();
    EXPECT_TRUE(std::regex_match(written, std::regex("\\{\n  \"dates\": \\{\n    \"porte\": \"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\"\n"
                                                     "  \\},\n  \"progress\": \\{\n    \"porte\": 1\n  \\}\n\\}")))
        << written;
    // The default-constructed iterator is the end of the listing, so the distance is the number of
    // entries in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file is left";

    // Comparing the text is not enough: the date stops at the minute, so a rewrite within that
    // minute could give the same bytes. With the file's time set back an hour, a rewrite shows
    // even where the file system's clock is coarse.
    const auto past = std::filesystem::last_write_time(folder / "succes.json") - std::chrono::hours(1);
    std::filesystem::last_write_time(folder / "succes.json", past);
    EXPECT_FALSE(a.unlock("porte"));
    EXPECT_EQ(file(), written);
    EXPECT_EQ(std::filesystem::last_write_time(folder / "succes.json"), past)
        << "a second unlock leaves the file alone";
    EXPECT_EQ(a.toasts.size(), 1u);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(AchievementsTest, ProgressIsBoundedNeverGoesDownAndUnlocksAtTheGoal) {
    EXPECT_TRUE(a.setProgress("caisses", 2));
    EXPECT_EQ(json::parse(file())["progress"]["caisses"], 2);
    // A lower count is accepted, hence true, yet the stored 2 stays.
    EXPECT_TRUE(a.setProgress("caisses", 1));
    EXPECT_EQ(a.progress("caisses"), 2u) << "progress never goes down";
    EXPECT_FALSE(a.isUnlocked("caisses"));
    // 9 is cut to the goal of 5, and reaching the goal unlocks within the same call, which also
    // sends the event.
    EXPECT_TRUE(a.setProgress("caisses", 9));
    EXPECT_EQ(a.progress("caisses"), 5u) << "beyond the goal counts as the goal";
    EXPECT_TRUE(a.isUnlocked("caisses"));
    EXPECT_EQ(events, std::vector<std::string>{R"(on_achievement["caisses"])"});
    EXPECT_FALSE(a.setProgress("caisses", 6)) << "an unlocked one takes no more progress";
    EXPECT_FALSE(a.setProgress("inconnu", 3));

    struct Case {
        double count;
        uint32_t stored;
        bool unlocked;
    };
    // Negative and NaN counts give 0 and fractions are dropped. 1e20 does not fit a uint32_t, so
    // it has to be bounded to the goal of 100 before the conversion, which would otherwise be
    // undefined.
    const Case cases[] = {{-5, 0, false}, {NAN, 0, false}, {42.9, 42, false}, {1e20, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Without a reset the cases would affect each other, since progress does not go down and
        // an unlocked achievement refuses more.
        ASSERT_TRUE(a.reset());
        EXPECT_TRUE(a.setProgress("pas", c.count));
        EXPECT_EQ(a.progress("pas"), c.stored);
        // This also proves that a 0 is written: a missing entry would read as null, which does not
        // equal 0.
        EXPECT_EQ(json::parse(file())["progress"]["pas"], c.stored);
        EXPECT_EQ(a.isUnlocked("pas"), c.unlocked);
    }

    // Drops the events left by "caisses" and by the 1e20 case, so the count of 1 below belongs to
    // "porte" alone.
    events.clear();
    EXPECT_FALSE(a.setProgress("porte", 0)) << "goal 0: a count of 0 does nothing";
    EXPECT_FALSE(a.isUnlocked("porte"));
    EXPECT_TRUE(a.setProgress("porte", 1));
    EXPECT_EQ(a.progress("porte"), 1u);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(AchievementsTest, ResetWritesTheEmptyFormAndAllowsUnlockingAgain) {
    ASSERT_TRUE(a.unlock("porte"));
    ASSERT_TRUE(a.reset());
    // Both members stay present as empty objects.
    EXPECT_EQ(file(), "{\n  \"dates\": {},\n  \"progress\": {}\n}");
    EXPECT_EQ(a.toasts.size(), 1u) << "toasts on screen stay";
    // True here means that the reset cleared memory as well as the file; a repeated unlock would
    // return false.
    EXPECT_TRUE(a.unlock("porte"));
}

TEST_F(AchievementsTest, FileIsReadLenientlyAndOnlyAtLoad) {
    std::filesystem::create_directories(folder);
    // Each entry tests one leniency: a decimal, a negative number, a text where a number belongs,
    // and a date that is a number. Only "porte" has a usable date, and the date is what makes it
    // unlocked.
    ASSERT_TRUE(writeTextFile(folder / "succes.json", R"({"progress": {"caisses": 3.9, "pas": -4, "x": "7",
        "porte": 1}, "dates": {"porte": "2026-03-01 14:05", "caisses": 5}})"));
    EXPECT_FALSE(a.isUnlocked("porte")) << "answers from memory before any load";
    a.load();
    EXPECT_TRUE(a.isUnlocked("porte"));
    EXPECT_EQ(a.progress("caisses"), 3u) << "a decimal is cut toward zero";
    EXPECT_FALSE(a.isUnlocked("caisses")) << "a date that is not a string does not count";
    EXPECT_EQ(a.progress("pas"), 0u);
    EXPECT_EQ(a.progress("x"), 0u);
    // 4 is above the 3 that was read and below the goal of 5, so this writes the file without
    // unlocking.
    EXPECT_TRUE(a.setProgress("caisses", 4));
    EXPECT_EQ(a.unlockDates.at("porte"), "2026-03-01 14:05") << "a later write keeps what was read";
}

TEST_F(AchievementsTest, BrokenFileIsKeptAsideNotOverwritten) {
    std::filesystem::create_directories(folder);
    // Cut off inside the date string, so the text is not valid JSON although "porte" can still be
    // recognised in it.
    const std::string broken = R"({"progress": {"porte": 1}, "dates": {"porte": "2026-0)";
    ASSERT_TRUE(writeTextFile(folder / "succes.json", broken));
    test::LogCapture log;
    // There is no load() before this: the unlock itself has to read the file first, or it would
    // overwrite the broken text without a copy.
    ASSERT_TRUE(a.unlock("caisses"));
    EXPECT_FALSE(a.isUnlocked("porte")) << "a broken file counts as nothing unlocked";
    EXPECT_TRUE(log.contains("illisible"));
    EXPECT_EQ(readFileToString(folder / "succes.json.bak"), broken) << "its content is kept";
    EXPECT_TRUE(json::parse(file())["dates"].contains("caisses"));

    // Valid JSON whose root is not an object is treated as broken too. The .bak name is taken, so
    // this copy goes to .bak2, and load() makes it without waiting for a write.
    ASSERT_TRUE(writeTextFile(folder / "succes.json", "[1, 2]"));
    a.load();
    EXPECT_EQ(readFileToString(folder / "succes.json.bak"), broken) << "an older copy is never written over";
    EXPECT_EQ(readFileToString(folder / "succes.json.bak2"), "[1, 2]");

    ASSERT_TRUE(writeTextFile(folder / "succes.json", ""));
    a.load();
    EXPECT_FALSE(std::filesystem::exists(folder / "succes.json.bak3")) << "an empty file holds nothing to keep";
}

// Members of the wrong kind are skipped; the rewrite that follows must not be
// the only copy left of what the player's file held.
TEST_F(AchievementsTest, WrongKindMembersWarnOnceAndTheOriginalIsKeptBeforeTheRewrite) {
    struct Case {
        const char* text;
        const char* member;  // the one the warning names
        bool porteUnlocked;
    };
    // A date that is a string unlocks even when its form is wrong: "hier", month 13 and added
    // seconds are each warned about, yet "porte" counts. A number as date, or a "dates" that is
    // not an object, unlocks nothing.
    const Case cases[] = {
        {R"({"progress": {"pas": "7"}, "dates": {"porte": "2026-03-01 14:05"}})", "progress.pas", true},
        {R"({"progress": {"pas": true}})", "progress.pas", false},
        {R"({"progress": [1, 2], "dates": {}})", "progress", false},
        {R"({"dates": {"porte": 5}})", "dates.porte", false},
        {R"({"dates": {"porte": "hier"}})", "dates.porte", true},
        {R"({"dates": {"porte": "2026-13-01 14:05"}})", "dates.porte", true},
        {R"({"dates": {"porte": "2026-03-01 14:05:00"}})", "dates.porte", true},
        {R"({"dates": "2026-03-01 14:05"})", "dates", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same object goes through all the cases, so load() must replace what memory held:
        // "caisses", unlocked in the round before, has to be locked again for the unlock below to
        // return true.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(writeTextFile(folder / "succes.json", c.text));
        test::LogCapture log;
        a.load();
        EXPECT_EQ(log.count("membre invalide"), 1u) << log.text();
        EXPECT_TRUE(log.contains(pathToUtf8(folder / "succes.json"))) << log.text();
        EXPECT_TRUE(log.contains(std::string("« ") + c.member + " »")) << log.text();
        EXPECT_EQ(a.isUnlocked("porte"), c.porteUnlocked) << "a date that is a string still counts";
        EXPECT_FALSE(std::filesystem::exists(folder / "succes.json.bak")) << "nothing is copied until a write";

        // The first write after a damaged read copies the original and then replaces it. The
        // setProgress below writes again and must not make a second copy, which would hold the
        // repaired file.
        ASSERT_TRUE(a.unlock("caisses"));
        EXPECT_EQ(readFileToString(folder / "succes.json.bak"), c.text);
        EXPECT_TRUE(json::parse(file())["dates"].contains("caisses"));
        ASSERT_TRUE(a.setProgress("pas", 3));
        EXPECT_FALSE(std::filesystem::exists(folder / "succes.json.bak2")) << "one copy per damaged file read";
        EXPECT_EQ(log.count("membre invalide"), 1u);
    }

    // Several bad members still give one line; a clean file gives none and no copy.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Three members are invalid: one is named and the line adds the other 2.
    ASSERT_TRUE(writeTextFile(folder / "succes.json", R"({"progress": {"pas": null, "caisses": {}}, "dates": {"x": []}})"));
    test::LogCapture log;
    a.load();
    EXPECT_EQ(log.count("membre invalide"), 1u);
    EXPECT_TRUE(log.contains("et 2 autre(s)")) << log.text();
    // No write followed the damaged load above, so its copy is still due. Loading a clean file
    // must cancel that, or the unlock would make a .bak.
    ASSERT_TRUE(writeTextFile(folder / "succes.json", R"({"progress": {"pas": 3}, "dates": {"porte": "2026-03-01 14:05"}})"));
    a.load();
    ASSERT_TRUE(a.unlock("caisses"));
    EXPECT_EQ(log.count("membre invalide"), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "succes.json.bak")) << "a clean file is rewritten without a copy";
}

TEST_F(AchievementsTest, UnwritableFolderWarnsAndTheCallSaysSo) {
    ASSERT_TRUE(writeTextFile(dir / "fichier", "x"));
    // A path below a plain file cannot be created whatever the user's rights, so the failure does
    // not depend on permissions.
    folder = dir / "fichier" / "Jeu";  // below a plain file: nothing can be created there
    test::LogCapture log;
    EXPECT_FALSE(a.unlock("porte"));
    EXPECT_TRUE(log.contains("Succès non enregistrés : "));
    // A failed write must leave memory, toasts and scripts as they were; otherwise the player
    // would be told of an unlock that is gone at the next start.
    EXPECT_FALSE(a.isUnlocked("porte")) << "memory does not claim what the file lacks";
    EXPECT_TRUE(a.toasts.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(a.setProgress("caisses", 2));
    EXPECT_EQ(a.progress("caisses"), 0u);
    EXPECT_FALSE(a.reset());

    folder.clear();  // no user folder at all
    EXPECT_FALSE(a.unlock("porte"));
    EXPECT_TRUE(log.contains("Succès non enregistrés : aucun dossier utilisateur"));

    folder = dir / "Jeu";
    // The failures above must not leave the achievement marked as unlocked, or this call would
    // return false.
    EXPECT_TRUE(a.unlock("porte")) << "a later call stores it once the folder can be written";
}

// Toast geometry, measured on the vertices added to the foreground list.
class ToastTest : public AchievementsTest {
protected:
    // ImGui needs a context and a built font atlas before NewFrame. No renderer builds the atlas
    // here, so asking for its pixels does it, and the pixels themselves go unused. Clearing
    // IniFilename keeps ImGui from writing a settings file.
    void SetUp() override {
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        a.hooks.hasGui = [] { return true; };
    }
    void TearDown() override { ImGui::DestroyContext(); }
    // The bounding box of what was drawn, in a view of that height.
    ImVec4 frame(float height) {
        ImGui::GetIO().DisplaySize = {1920, height};
        ImGui::NewFrame();
        a.drawToasts();
        // Starts inside out so that the first vertex sets all four sides. With nothing drawn it
        // stays that way, left greater than right, which is how a test recognises an empty frame.
        ImVec4 box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const ImDrawVert& v : ImGui::GetForegroundDrawList()->VtxBuffer)
            box = {std::min(box.x, v.pos.x), std::min(box.y, v.pos.y), std::max(box.z, v.pos.x), std::max(box.w, v.pos.y)};
        ImGui::EndFrame();
        return box;
    }
};

TEST_F(ToastTest, ToastsFadeStackAndScale) {
    ASSERT_TRUE(a.unlock("porte"));
    a.updateToasts(1);
    // The outline, 2 s thick, lies across the box's edge.
    const ImVec4 one = frame(1000);
    // Half of the 2-pixel outline lies outside on each side: 420 + 2 = 422 wide, 82 + 2 = 84 high,
    // with top and left edges 1 pixel further out. The tolerance leaves room for smoothed edges.
    EXPECT_NEAR(one.z - one.x, 420 + 2, 1.5f) << "420 x 82 at uiScale 1 in a 1000-pixel area";
    EXPECT_NEAR(one.w - one.y, 82 + 2, 1.5f);
    EXPECT_NEAR(one.y, 30 - 1, 1);
    EXPECT_NEAR(one.x, (1920 - 420) / 2.0f - 1, 1);
    // Three times the height enlarges the box 2.2 times, not 3: 422 x 2.2 = 928.4.
    EXPECT_NEAR(frame(3000).z - frame(3000).x, (420 + 2) * 2.2f, 1.5f) << "the scale stops at 2.2";

    ASSERT_TRUE(a.unlock("caisses"));
    // 100 is the goal of "pas", so this queues the third toast.
    ASSERT_TRUE(a.setProgress("pas", 100));
    a.updateToasts(0.35f);
    const ImVec4 three = frame(1000);
    // Boxes follow each other every 92 pixels, 82 of box and 10 of gap: 82 + 2 x 92 + 2 = 268.
    EXPECT_NEAR(three.w - three.y, 82 + 2 * 92 + 2, 1.5f) << "three boxes stack downwards";

    // The first toast is now 1 + 0.35 + 3.7 = 5.05 s old and goes; the other two are at 4.05 s.
    a.updateToasts(3.7f);
    EXPECT_EQ(a.toasts.size(), 2u) << "the first is gone after 5 s";
    EXPECT_EQ(a.toasts[0].title, "Déménageur") << "the others keep their order";
    a.hooks.hasGui = [] { return false; };
    EXPECT_GT(frame(1000).x, frame(1000).z) << "nothing drawn without a GUI host";
    // Toasts age even without a GUI host: 4.05 + 1 = 5.05 s removes the last two.
    a.updateToasts(1);
    EXPECT_TRUE(a.toasts.empty());
}

}  // namespace
}  // namespace zv
