// Saves in the real editor over files the user set read-only, and the
// temporaries that killed saves leave behind.
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/Files.h"
#include "program/EditorAssetsRun.h"

namespace {

using namespace zv::testing;

fs::perms modeOf(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

// The log line of that level holding text.
bool logged(const RunResult& r, const std::string& level, const std::string& text) {
    for (const std::string& line : lines(r.log))
        if (line.starts_with(level) && contains(line, text)) return true;
    return false;
}

class SaveRun : public EditorAssetsRun {};

// The replace was a rename that never asked the file: a read-only scene was
// overwritten and came back writable, the status saying it was saved.
TEST_F(SaveRun, CtrlSLeavesAReadOnlySceneAndSaysSo) {
    const std::string before = zv::readFileToString(m_scene);
    ASSERT_EQ(::chmod(m_scene.c_str(), 0444), 0);
    const Shot refused = runEditor("3:ctrl+s", 6);
    ASSERT_TRUE(refused.ok) << refused.run.log;
    EXPECT_EQ(zv::readFileToString(m_scene), before);
    EXPECT_EQ(modeOf(m_scene), fs::perms(0444));
    EXPECT_GE(drawnAt(refused.run, "Impossible d'enregistrer la scène", false).first, 0) << refused.run.log;
    EXPECT_LT(drawnAt(refused.run, "Scène enregistrée").first, 0);
    EXPECT_TRUE(logged(refused.run, "ERREUR", "Impossible d'enregistrer la scène : essai.zvscene")) << refused.run.log;

    // Writable again, though for its owner only: saved, and still its owner's only.
    ASSERT_EQ(::chmod(m_scene.c_str(), 0600), 0);
    const Shot saved = runEditor("3:ctrl+s", 6);
    ASSERT_TRUE(saved.ok) << saved.run.log;
    EXPECT_NE(zv::readFileToString(m_scene), before) << "written the engine's way";
    EXPECT_EQ(modeOf(m_scene), fs::perms(0600));
    EXPECT_GE(drawnAt(saved.run, "Scène enregistrée").first, 0) << saved.run.log;
    for (const auto& e : fs::directory_iterator(m_scene.parent_path()))
        EXPECT_FALSE(zv::isSaveTemporary(e.path())) << e.path();
}

TEST_F(SaveRun, StartRemovesTheTemporariesOfGoneSavesOnly) {
    // Above every pid the kernel hands out; the test itself runs on.
    const fs::path gone = zv::saveTemporaryPath(m_scene, 4194304, 3);
    const fs::path live = zv::saveTemporaryPath(m_assets / "project.zvproject", uint64_t(::getpid()), 0);
    ASSERT_TRUE(zv::writeTextFile(gone, "{\"format\": \"zorvan-scene\""));
    ASSERT_TRUE(zv::writeTextFile(live, "{"));
    // The browser over the whole window, every row in view.
    ASSERT_TRUE(zv::writeTextFile(m_dir / "zorvan_editor.ini", "[Window][Ressources]\nPos=0,40\nSize=1600,800\n"));
    const Shot s = runEditor("", 3);
    ASSERT_TRUE(s.ok) << s.run.log;
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(drawn(s.run, "project.zvproject")) << s.run.log;
    EXPECT_FALSE(drawn(s.run, live.filename().string())) << "a temporary is never listed";
    EXPECT_TRUE(logged(s.run, "info", "enregistrement interrompu supprimé : " + gone.string())) << s.run.log;
}

}  // namespace
