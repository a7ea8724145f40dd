// The self-test in the real executable on its generated sample project: what
// each run logs, its exit code, and what it leaves behind (checked after every
// run by the fixture).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/AutotestRun.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;

bool anyFailed(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.starts_with("AUTOTEST ÉCHEC  ")) return true;
    return false;
}

// The numbers of a "{} entités, {} enregistrées" detail.
std::pair<int, int> roundTripCounts(const std::string& line) {
    int live = -1, saved = -1;
    const size_t at = line.find(") ");
    if (at != std::string::npos) std::sscanf(line.c_str() + at + 2, "%d entités, %d enregistrées", &live, &saved);
    return {live, saved};
}

class AutotestSceneRun : public AutotestRun {};

// Six calls reach the work of c = 5 and nothing after it; the project file
// alone decides whether "projet chargé" is logged.
TEST_F(AutotestSceneRun, SixFramesLogOnlyTheRoundTripAndTheProject) {
    struct Case {
        const char* what;
        bool projectFile;
    };
    for (const Case c : {Case{"with the project file", true}, Case{"without it", false}}) {
        SCOPED_TRACE(c.what);
        if (!c.projectFile) fs::remove(m_assets / "project.zvproject");
        const RunResult r = autotest(6);
        const std::vector<std::string> got = autotestLines(r.log);
        ASSERT_EQ(got.size(), c.projectFile ? 2u : 1u) << r.log;
        if (c.projectFile) {
            EXPECT_EQ(got[0], "AUTOTEST OK     projet chargé Essai automatique 1.0.0");
        }
        const std::string& roundTrip = got.back();
        EXPECT_TRUE(roundTrip.starts_with("AUTOTEST OK     scène JSON (aller-retour) ")) << roundTrip;
        const auto [live, saved] = roundTripCounts(roundTrip);
        if (c.projectFile) {
            EXPECT_GT(live, 0) << "the start scene";
        }
        EXPECT_EQ(live, saved);
        // No check reads these frames, but the last ones of a run cut by
        // --frames are drawn whole: its last line times every pass.
        std::smatch m;
        const std::regex lastFrame(R"(Image 6 : CPU [0-9.]+ ms · GPU [0-9.]+ ms \(([^)]*)\))");
        ASSERT_TRUE(std::regex_search(r.log, m, lastFrame)) << r.log;
        EXPECT_TRUE(contains(m[1].str(), "Ombres ") && contains(m[1].str(), "SSAO ")) << m[1].str();
        EXPECT_FALSE(contains(r.log, "AUTOTEST terminé"));
        EXPECT_EQ(r.exitCode, anyFailed(got) ? 1 : 0);
    }
}

size_t indexOf(const std::vector<std::string>& lines, const std::string& start) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].starts_with(start)) return i;
    return lines.size();
}

// Without the editor flag: no undo, no picking, no drop; the run goes from
// 400 straight to 430, so that 431 calls already reach the prefab work of 440.
TEST_F(AutotestSceneRun, WithoutTheEditorTheRunSkipsUndoAndImportAndJumpsTo430) {
    const RunResult r = autotest(431);
    const std::vector<std::string> got = autotestLines(r.log);
    EXPECT_TRUE(hasLine(got, "AUTOTEST IGNORÉ annuler/refaire (sans éditeur)")) << r.log;
    EXPECT_TRUE(hasLine(got, "AUTOTEST IGNORÉ import FBX / OBJ (pas de dossier import_test)"));
    EXPECT_EQ(indexOf(got, "AUTOTEST OK     sélection à la souris"), got.size());
    EXPECT_EQ(indexOf(got, "AUTOTEST ÉCHEC  sélection à la souris"), got.size());
    for (const char* result : {"import FBX / OBJ (glisser-déposer)", "import : fichiers copiés dans assets/import"})
        EXPECT_FALSE(contains(r.log, result)) << result;
    const size_t skipped = indexOf(got, "AUTOTEST IGNORÉ import FBX / OBJ");
    const size_t saved = indexOf(got, "AUTOTEST OK     préfabriqué : enregistrer et instancier 4 entités ajoutées");
    const size_t refreshed = indexOf(got, "AUTOTEST OK     préfabriqué : mise à jour des instances 2 instances");
    ASSERT_LT(refreshed, got.size()) << r.log;
    EXPECT_LT(skipped, saved);
    EXPECT_EQ(saved + 1, refreshed);
    EXPECT_FALSE(contains(r.log, "AUTOTEST terminé"));
    EXPECT_EQ(r.exitCode, anyFailed(got) ? 1 : 0);
}

// A file or folder the project holds under a scratch name is its own: the run
// leaves it byte for byte (the fixture checks) and the check that needed it
// fails, saying which.
TEST_F(AutotestSceneRun, TheProjectsOwnScratchFilesAreKeptAndTheirCheckFails) {
    struct Case {
        const char* what;
        std::function<fs::path()> place;  // the path the check names
        uint32_t frames;
        bool editor;
        std::vector<std::string> failing;
    };
    const Case cases[] = {
        {"a prefab of the project",
         [&] {
             placeOwn(m_assets / "prefabs" / "_autotest.zvprefab", "{\"entities\": [], \"a moi\": true}\n");
             return m_assets / "prefabs" / "_autotest.zvprefab";
         },
         412, false, {"préfabriqué : enregistrer et instancier", "préfabriqué : mise à jour des instances"}},
        {"a scene beside the executable",
         [&] {
             placeOwn(m_dir / "autotest.zvscene", "{\"format\": \"zorvan-scene\", \"a moi\": true}\n");
             return m_dir / "autotest.zvscene";
         },
         346, false, {"scène : enregistrer puis ouvrir un fichier"}},
        {"an import folder of the project",
         [&] {
             placeOwn(m_assets / "import" / "caisse" / "caisse.obj", "o Caisse du projet\n");
             return m_assets / "import" / "caisse";
         },
         404, true, {"import FBX / OBJ (glisser-déposer)", "import : fichiers copiés dans assets/import"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path own = c.place();
        const RunResult r = autotest(c.frames, c.editor ? std::vector<std::string>{"--editor"} : std::vector<std::string>{});
        const std::vector<std::string> got = autotestLines(r.log);
        for (const std::string& name : c.failing)
            EXPECT_TRUE(hasLine(got, "AUTOTEST ÉCHEC  " + name + " fichier existant : " + own.string())) << name << "\n" << r.log;
        EXPECT_EQ(r.exitCode, 1);
        // The next case starts from a clean project.
        for (const auto& [path, bytes] : m_placed) EXPECT_EQ(zv::readFileToString(path), bytes);
        for (const auto& placed : m_placed) fs::remove(placed.first);
        m_placed.clear();
        fs::remove(m_assets / "import" / "caisse");
        fs::remove(m_assets / "import");
        fs::remove(m_assets / "prefabs");
    }
}

// With the editor flag and no "import_test" beside the executable the drop
// is skipped and frames 401 to 429 never come: 405 calls run no import result.
TEST_F(AutotestSceneRun, WithoutImportFolderTheDropIsSkipped) {
    fs::remove_all(m_dir / "import_test");
    const RunResult r = autotest(405, {"--editor"});
    const std::vector<std::string> got = autotestLines(r.log);
    EXPECT_TRUE(hasLine(got, "AUTOTEST OK     annuler / refaire ")) << r.log;
    EXPECT_TRUE(hasLine(got, "AUTOTEST IGNORÉ import FBX / OBJ (pas de dossier import_test)"));
    for (const char* result : {"import FBX / OBJ (glisser-déposer)", "import : fichiers copiés dans assets/import"})
        EXPECT_FALSE(contains(r.log, result)) << result;
    EXPECT_EQ(r.exitCode, anyFailed(got) ? 1 : 0);
}

// Every file of a generated tree with its bytes and its write time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& root) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            out[fs::relative(entry.path(), root).string()] = {zv::readFileToString(entry.path()), entry.last_write_time()};
    return out;
}

// The generator: a second run touches nothing, and without the shared data the
// project still has everything but the models.
TEST(AutotestProject, GeneratingAgainChangesNothingAndTheSharedDataIsOptional) {
    const fs::path out = fs::temp_directory_path() / ("zv_autotest_project_" + std::to_string(::getpid()));
    fs::remove_all(out);
    const std::string generate = "python3 " + quote((fs::path(ZV_SOURCE_DIR) / "tools" / "make_autotest_project.py").string()) +
                                 " " + quote(out.string()) + " --testdata " + quote((out / "absent").string());
    ASSERT_EQ(std::system(generate.c_str()), 0);
    const auto first = snapshot(out);
    for (const char* file : {"assets/project.zvproject", "assets/scenes/depart.zvscene", "assets/scripts/tourne.lua",
                             "assets/sons/tir.wav", "import_test/caisse.obj", "import_test/caisse.mtl",
                             "import_test/textures/damier.png"})
        EXPECT_TRUE(first.count(file)) << file;
    for (const char* model : {"assets/Fox.glb", "assets/CesiumMan.glb", "assets/DamagedHelmet.glb", "import_test/boule.fbx"})
        EXPECT_FALSE(first.count(model)) << model;
    EXPECT_TRUE(zv::readFileToString(out / "assets" / "sons" / "tir.wav").starts_with("RIFF"));
    EXPECT_TRUE(zv::readFileToString(out / "import_test" / "caisse.mtl").find("newmtl Damier") != std::string::npos);

    ASSERT_EQ(std::system(generate.c_str()), 0);
    EXPECT_EQ(snapshot(out), first);
    fs::remove_all(out);
}

}  // namespace
