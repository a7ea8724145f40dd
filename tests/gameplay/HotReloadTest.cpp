// The asset scan of hot reload: which files it reloads, when, and what it
// leaves alone.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "gameplay/HotReload.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;

// Runs the asset scan of HotReload on a temporary folder, with callbacks that note the kind and
// path of what they are asked to reload. Two clocks are at work: update is given the time that
// paces the scans, while the age of a file comes from its real modification stamp. A first update
// must therefore record the folder before a changed file can be noticed. The accept flag is what
// the callbacks return, which lets a test play a reload that fails.
class HotReloadTest : public ::testing::Test {
protected:
    HotReloadTest() : m_dir("zv_hot_reload") {
        logPath();
        fs::create_directories(root());
    }
    fs::path root() const { return m_dir / "assets"; }
    // Written with a stamp in the past, as a file saved a while ago.
    void write(const std::string& assetPath, const std::string& text, int ageSeconds = 30) {
        const fs::path file = root() / assetPath;
        fs::create_directories(file.parent_path());
        // The stream is a temporary and closes at the end of this statement. That has to come
        // before the stamp is set, as a later flush would set the time back to now.
        std::ofstream(file, std::ios::binary) << text;
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    }
    HotReload make() {
        HotReloadContext c;
        c.assetRoot = [this] { return root(); };
        // Makes one callback for each kind of file. The accept flag is read when the callback
        // runs, so a test can change it after make.
        auto note = [this](const char* kind) {
            return [this, kind](const std::string& path) {
                calls.push_back(std::string(kind) + " " + path);
                return accept;
            };
        };
        c.reloadUi = note("ui");
        c.reloadDialogue = note("dialogue");
        c.reloadBehaviourTrees = note("bt");
        c.reloadPrefab = note("prefab");
        c.reloadTranslations = note("langues");
        return HotReload(std::move(c));
    }

    std::vector<std::string> calls;
    bool accept = true;

private:
    TempDir m_dir;
};

TEST_F(HotReloadTest, EachKindOfChangedFileReloadsOnceASecond) {
    for (const char* path : {"ui/hud.zvui", "dialogues/a.zvdialog", "ia/garde.zvbt", "prefabs/caisse.zvprefab",
                             "langues/textes.csv", "langues/autre.csv", "donnees/table.csv", "ui/HUD.ZVUI",
                             "scripts/a.lua"})
        write(path, "v1");
    HotReload hot = make();
    LogCapture log;
    // The first update scans at once, long before a second has gone by, and stores the time of
    // each file as the base for later comparisons.
    hot.update(0.016f);
    EXPECT_TRUE(hot.scanned);
    EXPECT_TRUE(calls.empty()) << "the first scan only records";

    // All but langues/textes.csv get a newer stamp. Five of these eight are expected to reload;
    // the CSV outside langues, the upper-case extension and the Lua script are not.
    for (const char* path : {"ui/hud.zvui", "dialogues/a.zvdialog", "ia/garde.zvbt", "prefabs/caisse.zvprefab",
                             "langues/autre.csv", "donnees/table.csv", "ui/HUD.ZVUI", "scripts/a.lua"})
        write(path, "v2", 10);
    write("ui/neuf.zvui", "v1");
    hot.update(0.5f);
    EXPECT_TRUE(calls.empty()) << "no scan before a second has passed";
    // 0.5 + 0.5 completes the second, so this update scans.
    hot.update(0.5f);
    // Sorted because the order in which the scan meets the files is not part of what is checked.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"bt ia/garde.zvbt", "dialogue dialogues/a.zvdialog",
                                               "langues langues/autre.csv", "prefab prefabs/caisse.zvprefab",
                                               "ui ui/hud.zvui"}))
        << "other CSV files, other cases and new files are not reloaded";
    EXPECT_EQ(hot.reloadCount, 5);
    EXPECT_EQ(log.count("info  Rechargé à chaud : "), 5u) << log.text();
    EXPECT_TRUE(log.contains("Rechargé à chaud : ui/hud.zvui"));

    // Nothing changed; then the new file changes, and a deleted one is silent.
    calls.clear();
    hot.update(1);
    EXPECT_TRUE(calls.empty());
    // The file was recorded when it first appeared in the scan above, so this second stamp counts
    // as a change.
    write("ui/neuf.zvui", "v2", 5);
    fs::remove(root() / "ui/hud.zvui");
    hot.update(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"ui ui/neuf.zvui"}));
    EXPECT_EQ(hot.lastReloaded, "ui/neuf.zvui");
    // A deleted file that comes back with another time counts as changed.
    write("ui/hud.zvui", "v3", 2);
    calls.clear();
    hot.update(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"ui ui/hud.zvui"}));

    hot.enabled = false;
    write("ui/hud.zvui", "v4", 1);
    // Five seconds would be enough for a scan; the single call left is the one from before the
    // switch.
    hot.update(5);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(HotReloadTest, AFileThatCannotBeUsedWarnsOnceAndKeepsItsPlace) {
    write("ui/hud.zvui", "{}");
    HotReload hot = make();
    hot.update(1);
    accept = false;
    write("ui/hud.zvui", "{cassé", 10);
    LogCapture log;
    hot.update(1);
    // The refused file keeps its recorded new time, so this second scan sees no change: no retry
    // and no second warning until the file is written again.
    hot.update(1);
    EXPECT_EQ(calls.size(), 1u) << "tried once per change";
    EXPECT_EQ(hot.reloadCount, 0);
    EXPECT_FALSE(log.contains("Rechargé à chaud"));
    EXPECT_EQ(log.count("warn  Rechargement à chaud impossible : ui/hud.zvui"), 1u) << log.text();
    accept = true;
    // Another stamp makes it a new change, so the file is tried again and now counts as a reload.
    write("ui/hud.zvui", "{}", 5);
    hot.update(1);
    EXPECT_EQ(hot.reloadCount, 1);
}

TEST_F(HotReloadTest, ABurstOfWritesIsReloadedOnceWhenItSettles) {
    write("prefabs/caisse.zvprefab", "v1");
    HotReload hot = make();
    hot.update(1);
    // Just written: it may still be half-written, so the scan looks again shortly.
    write("prefabs/caisse.zvprefab", "{\"entities\"", 0);
    // The scan sees the change but puts it off, since the stamp is too recent, and shortens its
    // timer to come back within a quarter of a second.
    hot.update(1);
    EXPECT_TRUE(calls.empty());
    EXPECT_LE(hot.timer, 0.25f);
    write("prefabs/caisse.zvprefab", "{\"entities\": []}", 0);
    // Real waiting is needed here: the age of the file is measured on the system clock, which
    // update does not move.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    hot.update(0.25f);
    EXPECT_EQ(calls, (std::vector<std::string>{"prefab prefabs/caisse.zvprefab"}));
    // With nothing left to settle, the timer is back at its full second.
    EXPECT_FLOAT_EQ(hot.timer, 1.0f);
    hot.update(1);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(HotReloadTest, OnlyFilesInsideTheAssetRootAreRead) {
    // Lies beside the asset root but still in the temporary folder, so it is removed along with
    // it.
    const fs::path outside = root().parent_path() / "dehors";
    fs::create_directories(outside / "ui");
    std::ofstream(outside / "secret.zvui") << "{}";
    std::ofstream(outside / "ui" / "b.zvui") << "{}";
    write("ui/a.zvui", "{}");
    fs::create_symlink(outside / "secret.zvui", root() / "ui" / "lien.zvui");
    // Here the folder is the link and the file behind it is an ordinary one, so checking the file
    // alone for being a link would not be enough.
    fs::create_directory_symlink(outside / "ui", root() / "dossier");
    fs::create_symlink(root() / "ui" / "a.zvui", root() / "interne.zvui");
    HotReload hot = make();
    // A first scan calls no reload, so the test looks at fileTimes, whose keys are paths relative
    // to the asset root.
    hot.update(1);
    EXPECT_EQ(hot.fileTimes.count("ui/lien.zvui"), 0u);
    EXPECT_EQ(hot.fileTimes.count("dossier/b.zvui"), 0u);
    EXPECT_EQ(hot.fileTimes.count("interne.zvui"), 1u) << "a link that stays inside is followed";

    // No folder, or a file in its place: nothing is scanned and nothing breaks.
    fs::remove_all(root());
    hot.update(1);
    // The root path now names a plain file, which cannot be listed as a folder.
    std::ofstream(root()) << "x";
    hot.update(1);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace zv::test
